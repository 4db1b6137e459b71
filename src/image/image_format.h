// The file of the booted heap's image. The whole file is mapped at kImageAddress, so
// every offset below is also the distance from that address. Layout, each part starting
// on a page:
//   header | pointerful objects | pointer-free objects | saved statics | relocations
// Pointers between the image's objects are absolute addresses inside the mapping; a word
// holding an address in the executable is listed in the relocations, as its offset in
// the file, and moves by the executable's load base of the run.
#pragma once

#include <cstdint>

// Far from where executables, shared libraries, mmap and the stack land on x86-64 Linux.
constexpr uintptr_t kImageAddress = 0x3e0000000000;
constexpr char kImageMagic[8] = {'T', '2', 'H', 'E', 'A', 'P', '\n', 0};
constexpr uint32_t kImageVersion = 1;
constexpr uint64_t kImagePage = 4096;

struct ImageHeader {
    char magic[8];
    uint32_t version;
    uint32_t build_id_size;
    uint8_t build_id[64];
    uint64_t address;  // where the file must be mapped
    uint64_t file_size;
    uint64_t load_base;  // the executable's load base when the image was written
    uint64_t pointer_offset, pointer_size;
    uint64_t atomic_offset, atomic_size;
    uint64_t statics_offset, statics_size, statics_count;
    uint64_t relocation_offset, relocation_count;
};

// One saved static in the statics part: this record, its name (NUL-terminated), then its
// bytes, each part padded to 8 bytes.
struct ImageStaticRecord {
    uint32_t name_size;  // with the NUL
    uint32_t functions;  // 1 when saved through the entry's save function
    uint64_t size;
};

inline uint64_t image_round(uint64_t n, uint64_t to) {
    return (n + to - 1) / to * to;
}
