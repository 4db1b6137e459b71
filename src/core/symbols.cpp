// The symbol table: interned names with their folded ids.
#include "core/symbols.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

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

// A growable array of plain rows, in malloc'd memory or, in a process started from the
// image of the booted heap, in the image's own pages (mapped copy-on-write for the life of
// the process), which it uses in place until it must grow.
template <typename T>
struct Rows {
    T* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool owned = false;

    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }

    void replace(T* rows, size_t n, size_t room, bool own) {
        if (owned) std::free(data);
        data = rows;
        size = n;
        capacity = room;
        owned = own;
    }
    void push_back(const T& row) {
        if (size == capacity) {
            size_t room = capacity ? capacity * 2 : 64;
            T* grown = static_cast<T*>(std::malloc(room * sizeof(T)));
            if (!grown) throw std::bad_alloc();
            if (size) std::memcpy(grown, data, size * sizeof(T));
            replace(grown, size, room, true);
        }
        data[size++] = row;
    }
    // n zero rows, in place of the old ones.
    void assign_zeros(size_t n) {
        T* fresh = static_cast<T*>(std::calloc(n, sizeof(T)));
        if (!fresh) throw std::bad_alloc();
        replace(fresh, n, n, true);
    }
};

// Names are plain malloc copies (or the image's), not collected memory. The index is open
// addressing over symbol ids (0 marks a free slot), kept at most half full.
struct SymbolTable {
    Rows<Symbol> symbols;
    Rows<uint32_t> index;

    SymbolTable() {
        symbols.push_back({"", 0, 0, 0});  // id 0 is "no name"
        index.assign_zeros(4096);
    }

    uint32_t find(std::string_view name, uint32_t hash) const {
        size_t mask = index.size - 1;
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
        size_t mask = index.size - 1;
        size_t i = symbols[id].hash & mask;
        while (index[i] != 0) i = (i + 1) & mask;
        index[i] = id;
    }

    uint32_t add(const char* copy, std::string_view name, uint32_t hash, uint32_t fold) {
        uint32_t id = static_cast<uint32_t>(symbols.size);
        symbols.push_back({copy, static_cast<uint32_t>(name.size()), fold ? fold : id, hash});
        if (symbols.size * 2 > index.size) {
            index.assign_zeros(index.size * 2);
            for (uint32_t k = 1; k < symbols.size; ++k) place(k);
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

// The table in the image: the counts, the rows as they stand in memory (each name
// pointing where the image places it) with room for as many again, the index, then the
// names, each NUL-terminated. A process started from the image uses the rows and the
// index where they are mapped: restoring costs the same whatever the number of names.
struct SavedCounts {
    uint64_t symbols;
    uint64_t room;
    uint64_t index;
};

void save_symbols(std::string& out, uintptr_t address) {
    const SymbolTable& t = table();
    SavedCounts counts{t.symbols.size, t.symbols.size * 2, t.index.size};
    out.append(reinterpret_cast<const char*>(&counts), sizeof counts);
    size_t rows_at = out.size();
    out.append(reinterpret_cast<const char*>(t.symbols.data), t.symbols.size * sizeof(Symbol));
    out.append((counts.room - counts.symbols) * sizeof(Symbol), '\0');
    out.append(reinterpret_cast<const char*>(t.index.data), t.index.size * sizeof(uint32_t));
    for (size_t i = 0; i < t.symbols.size; ++i) {
        const char* name = reinterpret_cast<const char*>(address + out.size());
        std::memcpy(out.data() + rows_at + i * sizeof(Symbol) + offsetof(Symbol, name), &name,
                    sizeof name);
        out.append(t.symbols[i].name, t.symbols[i].length + 1);
    }
}

void restore_symbols(std::string_view saved) {
    SymbolTable& t = table();
    SavedCounts counts;
    std::memcpy(&counts, saved.data(), sizeof counts);
    // The image's pages are writable (copy-on-write).
    auto* rows = reinterpret_cast<Symbol*>(const_cast<char*>(saved.data()) + sizeof counts);
    auto* index = reinterpret_cast<uint32_t*>(rows + counts.room);
    t.symbols.replace(rows, counts.symbols, counts.room, false);
    t.index.replace(index, counts.index, counts.index, false);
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
    return static_cast<uint32_t>(table().symbols.size);
}

bool equal_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    size_t n = a.size();
    const char* p = a.data();
    const char* q = b.data();
    // Eight bytes at a time, then the tail.
    for (; n >= 8; p += 8, q += 8, n -= 8) {
        uint64_t x, y;
        std::memcpy(&x, p, 8);
        std::memcpy(&y, q, 8);
        if (x != y && fold_ascii_word(x) != fold_ascii_word(y)) return false;
    }
    if (n == 0) return true;
    uint64_t x = load_short(p, n);
    uint64_t y = load_short(q, n);
    return x == y || fold_ascii_word(x) == fold_ascii_word(y);
}
