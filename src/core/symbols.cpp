// The symbol table: interned names with their folded ids.
#include "core/symbols.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/image_state.h"

namespace {

struct Symbol {
    const char* name;  // NUL-terminated copy, never freed
    uint32_t length;
    uint32_t fold;
    uint32_t hash;
};

// FNV-1a over the name's bytes: names are short, and every one is hashed once per scan.
uint32_t name_hash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

// Names are plain malloc copies, not collected memory, so standard containers are fine.
// The index is open addressing over symbol ids (0 marks a free slot), kept at most half
// full.
struct SymbolTable {
    std::vector<Symbol> symbols{{"", 0, 0, 0}};  // id 0 is "no name"
    std::vector<uint32_t> index = std::vector<uint32_t>(4096, 0);

    uint32_t find(std::string_view name, uint32_t hash) const {
        size_t mask = index.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            uint32_t id = index[i];
            if (id == 0) return 0;
            const Symbol& s = symbols[id];
            if (s.hash == hash && s.length == name.size() &&
                std::memcmp(s.name, name.data(), name.size()) == 0)
                return id;
        }
    }

    void place(uint32_t id) {
        size_t mask = index.size() - 1;
        size_t i = symbols[id].hash & mask;
        while (index[i] != 0) i = (i + 1) & mask;
        index[i] = id;
    }

    uint32_t add(const char* copy, std::string_view name, uint32_t hash, uint32_t fold) {
        uint32_t id = static_cast<uint32_t>(symbols.size());
        symbols.push_back({copy, static_cast<uint32_t>(name.size()), fold ? fold : id, hash});
        if (symbols.size() * 2 > index.size()) {
            index.assign(index.size() * 2, 0);
            for (uint32_t k = 1; k < symbols.size(); ++k) place(k);
        } else {
            place(id);
        }
        return id;
    }
};

SymbolTable& table() {
    static SymbolTable* t = new SymbolTable();
    IMAGE_STATIC_FRESH(t);  // made again, then filled from the image
    return *t;
}

// The table in the image: the symbol count, each symbol's row with its name's offset in
// the names that follow the rows, the index, then the names, each NUL-terminated.
struct SavedSymbol {
    uint32_t name_offset;
    uint32_t length;
    uint32_t fold;
    uint32_t hash;
};

void save_symbols(std::string& out) {
    const SymbolTable& t = table();
    uint64_t counts[2] = {t.symbols.size(), t.index.size()};
    out.append(reinterpret_cast<const char*>(counts), sizeof counts);
    std::string names;
    for (const Symbol& sym : t.symbols) {
        SavedSymbol row{static_cast<uint32_t>(names.size()), sym.length, sym.fold, sym.hash};
        out.append(reinterpret_cast<const char*>(&row), sizeof row);
        names.append(sym.name, sym.length + 1);
    }
    out.append(reinterpret_cast<const char*>(t.index.data()), t.index.size() * sizeof(uint32_t));
    out += names;
}

// The names stay where the image is mapped, which is for the life of the process.
void restore_symbols(std::string_view saved) {
    SymbolTable& t = table();
    uint64_t counts[2];
    std::memcpy(counts, saved.data(), sizeof counts);
    const char* rows = saved.data() + sizeof counts;
    const char* index = rows + counts[0] * sizeof(SavedSymbol);
    const char* names = index + counts[1] * sizeof(uint32_t);
    t.symbols.resize(counts[0]);
    for (uint64_t i = 0; i < counts[0]; ++i) {
        SavedSymbol row;
        std::memcpy(&row, rows + i * sizeof row, sizeof row);
        t.symbols[i] = {names + row.name_offset, row.length, row.fold, row.hash};
    }
    t.index.resize(counts[1]);
    std::memcpy(t.index.data(), index, counts[1] * sizeof(uint32_t));
}
IMAGE_STATE_FUNCTIONS("symbol table", save_symbols, restore_symbols);

bool has_upper(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

}  // namespace

uint32_t intern(std::string_view name) {
    SymbolTable& t = table();
    uint32_t hash = name_hash(name);
    if (uint32_t found = t.find(name, hash)) return found;

    // The folded form is interned first, so its id is known before this entry is added.
    uint32_t fold = 0;
    if (has_upper(name)) {
        std::string lower(name);
        for (char& c : lower) c = fold_char(c);
        fold = intern(lower);
    }
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = 0;
    return t.add(copy, name, hash, fold);
}

uint32_t fold_of_symbol(uint32_t symbol) {
    return table().symbols[symbol].fold;
}
const char* symbol_name(uint32_t symbol) {
    return table().symbols[symbol].name;
}
uint32_t symbol_length(uint32_t symbol) {
    return table().symbols[symbol].length;
}

uint32_t symbol_end() {
    return static_cast<uint32_t>(table().symbols.size());
}

bool equal_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold_char(a[i]) != fold_char(b[i])) return false;
    return true;
}
