// What the running executable knows about itself from its ELF headers: where it is
// loaded, its writable segments, its build id, and the name of a static at an address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AddressRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    bool contains(uintptr_t a) const { return a >= begin && a < end; }
};

struct SelfLayout {
    uintptr_t load_base = 0;             // what the executable's addresses are offset by
    AddressRange whole;                  // every loaded segment, lowest to highest
    std::vector<AddressRange> writable;  // data and bss
    std::string build_id;                // the GNU build-id note's bytes; empty when none
};

const SelfLayout& self_layout();

// The executable's own file (/proc/self/exe resolved), or empty when it cannot be read.
const std::string& self_path();

// "symbol+offset" for an address in the executable's data, from its symbol table
// (demangled), or the offset from the load base when no symbol covers it.
std::string self_symbol_at(uintptr_t address);
