// The prescanned form of a text: writing it, reading it back, and comparing scans.
#include "text/prescanned.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/series.h"
#include "core/symbols.h"

namespace {

// The first four bytes of every form; read_prescanned rejects a form that does not start with
// them.
constexpr char kMagic[4] = {'T', 'V', 'P', 'S'};
// Changes whenever the layout below or the meaning of a value cell's fields changes.
constexpr uint8_t kFormVersion = 1;

// How a cell's payload goes into the form: Word as an index into the form's symbol list, Series as
// a nested series, Plain as its raw payload bytes, and None for types the form cannot carry, which
// makes writing fail and reading reject the cell.
enum class CellForm { Word, Series, Plain, None };

CellForm form_of(TypeCode t) {
    switch (t) {
        case TypeCode::Word:
        case TypeCode::SetWord:
        case TypeCode::GetWord:
        case TypeCode::LitWord:
        case TypeCode::Refinement:
            return CellForm::Word;
        case TypeCode::String:
        case TypeCode::Binary:
        case TypeCode::Block:
        case TypeCode::Paren:
        case TypeCode::Path:
        case TypeCode::File:
        case TypeCode::Url:
        case TypeCode::Email:
        case TypeCode::Issue:
        case TypeCode::Tag:
        case TypeCode::Bitset:
        case TypeCode::SetPath:
        case TypeCode::GetPath:
        case TypeCode::LitPath:
            return CellForm::Series;
        case TypeCode::None:
        case TypeCode::Unset:
        case TypeCode::Logic:
        case TypeCode::Integer:
        case TypeCode::Decimal:
        case TypeCode::Char:
        case TypeCode::Tuple:
        case TypeCode::Pair:
        case TypeCode::Time:
        case TypeCode::Date:
        case TypeCode::Money:
            return CellForm::Plain;
        default:
            return CellForm::None;
    }
}

// Only the three kinds tested here are accepted from a form, so a damaged kind byte is rejected
// before a series is allocated.
bool valid_kind(uint8_t k) {
    return k == static_cast<uint8_t>(SeriesKind::Bytes) ||
           k == static_cast<uint8_t>(SeriesKind::Text) ||
           k == static_cast<uint8_t>(SeriesKind::Cells);
}

// ---- writing ----------------------------------------------------------------------

struct Writer {
    // The form is built in this caller-owned buffer; write_prescanned moves it out only when the
    // whole block was written.
    std::string& out;
    // Maps a symbol id to its position in the form's symbol list; a word whose symbol is missing
    // here cannot be written.
    std::unordered_map<uint32_t, uint32_t> symbol_index;
    // Every series already written, so a second reference to the same one makes writing fail
    // instead of coming back as a copy.
    std::unordered_set<const Series*> seen;

    void put(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
    void put_u8(uint8_t b) { out.push_back(static_cast<char>(b)); }
    // Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
    // is written as 0xAC 0x02 (44 with the continuation bit, then 2 for 256).
    void put_count(uint64_t n) {
        while (n >= 0x80) {
            put_u8(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        put_u8(static_cast<uint8_t>(n));
    }

    // Layout: kind byte, tail line-break byte, length count, then the raw bytes, or the cells one
    // by one for a cell series; a series that is watched or has an origin is refused because
    // reading could not restore that.
    bool series(const Series* s) {
        // A series reached twice would come back as two; the scanner never shares one.
        if (!seen.insert(s).second || s->watched || s->origin_file || s->origin_offset)
            return false;
        put_u8(static_cast<uint8_t>(s->kind));
        put_u8(s->tail_newline ? 1 : 0);
        put_count(static_cast<uint64_t>(s->length));
        if (s->kind != SeriesKind::Cells) {
            put(s->data.bytes, static_cast<size_t>(s->length));
            return true;
        }
        for (int64_t i = 0; i < s->length; ++i)
            if (!cell(s->data.cells[i])) return false;
        return true;
    }

    // Layout: type, flags and extra, then a symbol index for a word, or the slot followed by the
    // payload bytes or a nested series; a bound word is refused since the form keeps no binding.
    bool cell(const Value& v) {
        CellForm form = form_of(v.type);
        if (form == CellForm::None) return false;
        put_u8(static_cast<uint8_t>(v.type));
        put_u8(v.flags);
        put(&v.extra, sizeof v.extra);
        if (form == CellForm::Word) {
            auto found = symbol_index.find(v.slot);
            if (v.p.word.binding || found == symbol_index.end()) return false;
            put_count(found->second);
            return true;
        }
        put(&v.slot, sizeof v.slot);
        if (form == CellForm::Plain) {
            put(v.p.bytes, sizeof v.p.bytes);
            return true;
        }
        return !v.p.ser.unused && series(v.p.ser.series);
    }
};

// ---- reading ----------------------------------------------------------------------

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    struct Symbol {
        uint32_t id;
        uint32_t fold;  // so a word is made without a lookup
    };
    std::vector<Symbol> symbols;
    // The form of each type code's cells, looked up once per cell.
    CellForm forms[256];

    // The table has 256 entries so any type byte read from a form indexes it; codes from
    // kTypeCount up map to None.
    void init_forms() {
        for (int t = 0; t < 256; ++t)
            forms[t] = t < kTypeCount ? form_of(static_cast<TypeCode>(t)) : CellForm::None;
    }

    bool take(void* to, size_t n) {
        if (static_cast<size_t>(end - p) < n) return false;
        std::memcpy(to, p, n);
        p += n;
        return true;
    }
    bool take_u8(uint8_t& b) { return take(&b, 1); }
    // The loop reads at most ten bytes, which is enough for 64 bits; the reverse of
    // Writer::put_count, so 0xAC 0x02 gives 44 + (2 << 7) = 300.
    bool take_count(uint64_t& n) {
        if (p < end && *p < 0x80) {  // most counts fit in one byte
            n = *p++;
            return true;
        }
        n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b;
            if (!take_u8(b)) return false;
            n |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }

    // The length is checked against the bytes left before new_series_for is called, so a damaged
    // count cannot ask for a huge series.
    bool series(Series*& out) {
        uint8_t kind, tail;
        uint64_t length;
        if (!take_u8(kind) || !take_u8(tail) || !take_count(length) || !valid_kind(kind))
            return false;
        // Every element takes at least one byte of the form.
        if (length > static_cast<uint64_t>(end - p)) return false;
        Series* s = new_series_for(static_cast<SeriesKind>(kind), static_cast<int64_t>(length));
        s->tail_newline = tail != 0;
        if (s->kind != SeriesKind::Cells) {
            take(s->data.bytes, length);
            s->length = static_cast<int64_t>(length);
            // A text series also gets a NUL after its last byte.
            if (s->kind == SeriesKind::Text) s->data.bytes[length] = 0;
        } else {
            for (uint64_t i = 0; i < length; ++i)
                if (!cell(s->data.cells[i])) return false;
            // The length is set only after every cell was read.
            s->length = static_cast<int64_t>(length);
        }
        out = s;
        return true;
    }

    // A cell starts with its type, flags and extra, four bytes. `v` is a none cell (all
    // zeros), as the cells of a new series are.
    bool cell(Value& v) {
        uint8_t head[4];
        if (!take(head, sizeof head)) return false;
        // Cells whose type the form cannot carry are rejected here, before any field of `v` is
        // written.
        CellForm form = forms[head[0]];
        if (form == CellForm::None) return false;
        v.type = static_cast<TypeCode>(head[0]);
        v.flags = head[1];
        std::memcpy(&v.extra, head + 2, sizeof v.extra);
        if (form == CellForm::Word) {
            uint64_t index;
            if (!take_count(index) || index >= symbols.size()) return false;
            v.slot = symbols[index].id;
            v.p.word.fold = symbols[index].fold;
            return true;
        }
        if (!take(&v.slot, sizeof v.slot)) return false;
        if (form == CellForm::Plain) return take(v.p.bytes, sizeof v.p.bytes);
        return series(v.p.ser.series);
    }
};

}  // namespace

// Defined by the build's table of prescanned boot texts, when the program links it.
extern const PrescannedText kPrescannedTexts[] __attribute__((weak));

// `kPressedTexts` is a weak reference, so this gives null when no table was linked.
const PrescannedText* prescanned_texts() {
    return kPrescannedTexts;
}

// The first row with a matching name decides: if its hash differs the result is null, and later
// rows with that name are not looked at.
const PrescannedText* find_prescanned(const PrescannedText* table, const char* name,
                                      const char* text_hash) {
    for (const PrescannedText* row = table; row && row->name; ++row)
        if (std::strcmp(row->name, name) == 0)
            return std::strcmp(row->text_hash, text_hash) == 0 ? row : nullptr;
    return nullptr;
}

// On failure `form` is left as it was. If an id appears twice in `symbols`, words with it are
// written with the index of its first position.
bool write_prescanned(std::string& form, const Value& block, const uint32_t* symbols,
                      size_t symbol_count) {
    std::string out;
    Writer w{out, {}, {}};
    w.put(kMagic, sizeof kMagic);
    w.put_u8(kFormVersion);
    w.put_count(symbol_count);
    for (size_t i = 0; i < symbol_count; ++i) {
        uint32_t length = symbol_length(symbols[i]);
        w.put_count(length);
        w.put(symbol_name(symbols[i]), length);
        w.symbol_index.emplace(symbols[i], static_cast<uint32_t>(i));
    }
    if (block.type != TypeCode::Block || !w.cell(block)) return false;
    form = std::move(out);
    return true;
}

bool read_prescanned(Value& out, const uint8_t* form, size_t size) {
    // The symbol list and the forms table start empty; init_forms must run before any cell is
    // read.
    Reader r{form, form + size, {}, {}};
    r.init_forms();
    char magic[sizeof kMagic];
    uint8_t version;
    uint64_t count;
    // Each symbol takes at least one byte (its length count), so a count above the form's size
    // cannot be valid and is rejected before reserving.
    if (!r.take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !r.take_u8(version) || version != kFormVersion || !r.take_count(count) || count > size)
        return false;
    // Interned in the scanner's order, so that every name gets the id the scan gives it.
    r.symbols.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t length;
        // The name must lie wholly inside the form; its bytes are read in place and then skipped.
        if (!r.take_count(length) || length > static_cast<uint64_t>(r.end - r.p)) return false;
        uint32_t id = intern(std::string_view(reinterpret_cast<const char*>(r.p), length));
        r.symbols.push_back({id, fold_of_symbol(id)});
        r.p += length;
    }
    Value block;
    clear_cell(block);
    // The form must hold a single block and nothing after it; any trailing byte means damage.
    if (!r.cell(block) || block.type != TypeCode::Block || r.p != r.end) return false;
    out = block;
    return true;
}

// Series are compared by content and origin, not by identity, so a loaded block and a fresh scan
// of the same text compare equal.
bool same_scanned(const Value& a, const Value& b) {
    if (a.type != b.type || a.flags != b.flags || a.extra != b.extra || a.slot != b.slot)
        return false;
    switch (form_of(a.type)) {
        case CellForm::Word:
            return a.p.word.binding == b.p.word.binding && a.p.word.fold == b.p.word.fold;
        case CellForm::Series: {
            const Series* s = a.p.ser.series;
            const Series* t = b.p.ser.series;
            if (s->kind != t->kind || s->length != t->length ||
                s->tail_newline != t->tail_newline || s->origin_file != t->origin_file ||
                s->origin_offset != t->origin_offset)
                return false;
            if (s->kind != SeriesKind::Cells)
                return std::memcmp(s->data.bytes, t->data.bytes, static_cast<size_t>(s->length)) ==
                       0;
            for (int64_t i = 0; i < s->length; ++i)
                if (!same_scanned(s->data.cells[i], t->data.cells[i])) return false;
            return true;
        }
        // Plain cells compare by their raw payload bytes.
        default:
            return std::memcmp(a.p.bytes, b.p.bytes, sizeof a.p.bytes) == 0;
    }
}
