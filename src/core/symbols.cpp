// The symbol table: interned names with their folded ids.
#include "core/symbols.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Symbol {
    const char* name;  // NUL-terminated copy, never freed
    uint32_t length;
    uint32_t fold;
};

// Names are plain malloc copies, not collected memory, so standard containers are fine.
struct SymbolTable {
    std::vector<Symbol> symbols{{"", 0, 0}};  // id 0 is "no name"
    std::unordered_map<std::string_view, uint32_t> by_name;
};

SymbolTable& table() {
    static SymbolTable* t = new SymbolTable();
    return *t;
}

bool has_upper(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

}  // namespace

uint32_t intern(std::string_view name) {
    SymbolTable& t = table();
    auto found = t.by_name.find(name);
    if (found != t.by_name.end()) return found->second;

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
    uint32_t id = static_cast<uint32_t>(t.symbols.size());
    t.symbols.push_back({copy, static_cast<uint32_t>(name.size()), fold ? fold : id});
    t.by_name.emplace(std::string_view(copy, name.size()), id);
    return id;
}

uint32_t fold_of_symbol(uint32_t symbol) { return table().symbols[symbol].fold; }
const char* symbol_name(uint32_t symbol) { return table().symbols[symbol].name; }
uint32_t symbol_length(uint32_t symbol) { return table().symbols[symbol].length; }

bool equal_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold_char(a[i]) != fold_char(b[i])) return false;
    return true;
}
