// The executable's layout from its program headers (dl_iterate_phdr), and its symbol table
// read from its own file for naming statics.
#include "image/self_elf.h"

#include <cxxabi.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Walks the note entries of one PT_NOTE segment, whose name and description are each padded to 4
// bytes. Example: a GNU note with namesz 4 and descsz 20 at offset 0 has its name at 12, its
// description at 16 and the next note at 36. Stops at the first GNU build-id note or at an entry
// running past the segment.
void read_notes(SelfLayout& out, const char* begin, size_t size) {
    size_t at = 0;
    while (at + sizeof(ElfW(Nhdr)) <= size) {
        const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(begin + at);
        size_t name_at = at + sizeof(ElfW(Nhdr));
        size_t desc_at = name_at + ((note->n_namesz + 3) & ~size_t{3});
        size_t next = desc_at + ((note->n_descsz + 3) & ~size_t{3});
        if (next > size) return;
        if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
            std::memcmp(begin + name_at, "GNU", 4) == 0) {
            out.build_id.assign(begin + desc_at, note->n_descsz);
            return;
        }
        at = next;
    }
}

// Called by dl_iterate_phdr; whole spans the lowest to highest PT_LOAD segment, each writable
// segment is kept with its start rounded down to 8, and the build id comes from the first note
// segment that has one.
int take_main_program(struct dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<SelfLayout*>(data);
    out->load_base = info->dlpi_addr;
    // The start begins at the maximum so the first segment lowers it; the end starts at 0 from its
    // default.
    out->whole.begin = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD) {
            uintptr_t end = begin + ph.p_memsz;
            if (begin < out->whole.begin) out->whole.begin = begin;
            if (end > out->whole.end) out->whole.end = end;
            if (ph.p_flags & PF_W) out->writable.push_back({begin & ~uintptr_t{7}, end});
        } else if (ph.p_type == PT_NOTE && out->build_id.empty()) {
            read_notes(*out, reinterpret_cast<const char*>(begin), ph.p_memsz);
        }
    }
    return 1;  // the first object listed is the executable
}

struct SymbolEntry {
    uintptr_t address;
    size_t size;
    std::string name;
};

// Reads the whole executable file into memory and collects every symbol of each SHT_SYMTAB
// section, bounds-checked against the file, with its address moved by the load base; an unreadable
// file yields no symbols.
std::vector<SymbolEntry> read_symbols() {
    std::vector<SymbolEntry> out;
    std::string file;
    if (FILE* in = std::fopen(self_path().c_str(), "rb")) {
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) file.append(buffer, n);
        std::fclose(in);
    }
    if (file.size() < sizeof(ElfW(Ehdr))) return out;
    const auto* eh = reinterpret_cast<const ElfW(Ehdr)*>(file.data());
    if (eh->e_shoff + eh->e_shnum * sizeof(ElfW(Shdr)) > file.size()) return out;
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(file.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_SYMTAB || sections[i].sh_link >= eh->e_shnum) continue;
        const ElfW(Shdr)& strings = sections[sections[i].sh_link];
        if (sections[i].sh_offset + sections[i].sh_size > file.size() ||
            strings.sh_offset + strings.sh_size > file.size())
            continue;
        const auto* syms = reinterpret_cast<const ElfW(Sym)*>(file.data() + sections[i].sh_offset);
        size_t count = sections[i].sh_size / sizeof(ElfW(Sym));
        for (size_t k = 0; k < count; ++k) {
            // Symbols with a name offset past their string table or a value of 0 are skipped.
            if (syms[k].st_name >= strings.sh_size || syms[k].st_value == 0) continue;
            const char* raw = file.data() + strings.sh_offset + syms[k].st_name;
            int status = 0;
            // The demangled name, when there is one, is copied into the entry before the buffer
            // __cxa_demangle allocated is freed; otherwise the raw name is kept.
            char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
            out.push_back({self_layout().load_base + syms[k].st_value, syms[k].st_size,
                           demangled ? demangled : raw});
            std::free(demangled);
        }
    }
    // Sections by name after every symbol, for words no symbol covers (the dynamic
    // linker's tables).
    if (eh->e_shstrndx < eh->e_shnum) {
        // These go after every symbol because self_symbol_at takes the first entry that covers an
        // address, so a symbol wins over its section; a section's name is bracketed, as "[.got",
        // which allowed_change matches.
        const ElfW(Shdr)& names = sections[eh->e_shstrndx];
        for (int i = 0; i < eh->e_shnum; ++i)
            if (sections[i].sh_addr && !(sections[i].sh_flags & SHF_TLS) &&
                sections[i].sh_name < names.sh_size &&
                names.sh_offset + sections[i].sh_name < file.size())
                out.push_back({self_layout().load_base + sections[i].sh_addr, sections[i].sh_size,
                               std::string("[") +
                                   (file.data() + names.sh_offset + sections[i].sh_name) + "]"});
    }
    return out;
}

}  // namespace

const std::string& self_path() {
    // Computed once; readlink does not add a NUL, so the string is built from the returned length,
    // and it is empty when the link cannot be read.
    static const std::string path = [] {
        char buffer[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

const SelfLayout& self_layout() {
    // Computed on the first call and shared by every later one.
    static const SelfLayout layout = [] {
        SelfLayout out;
        dl_iterate_phdr(take_main_program, &out);
        return out;
    }();
    return layout;
}

// Searches the entries in order and returns the first that covers the address; a symbol of size 0
// covers only its own address. Example: 0x1010 inside a 32-byte symbol foo at 0x1000 gives
// "foo+16"; an uncovered address gives its offset from the load base.
std::string self_symbol_at(uintptr_t address) {
    static const std::vector<SymbolEntry> symbols = read_symbols();
    for (const SymbolEntry& s : symbols)
        if (address >= s.address && address < s.address + (s.size ? s.size : 1))
            return s.name + "+" + std::to_string(address - s.address);
    char text[64];
    std::snprintf(text, sizeof text, "offset 0x%lx",
                  static_cast<unsigned long>(address - self_layout().load_base));
    return text;
}
