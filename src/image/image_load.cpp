// Starting from the image: map it where it was made for, move the executable's addresses
// by this run's load base, make its pointerful part a root of the collector, and put the
// saved statics back.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/image_state.h"
#include "image/image.h"
#include "image/image_format.h"
#include "image/self_elf.h"

namespace {

// Accepts the header only when the magic, version, mapping address and recorded file size all
// match, and the build id equals this executable's own non-empty one, so an image from another
// build of the program is refused; each part must also lie inside the file.
bool header_fits(const ImageHeader& h, uint64_t file_size) {
    const SelfLayout& self = self_layout();
    auto part_fits = [&](uint64_t offset, uint64_t size) {
        // The offset is tested first and the size is compared with what is left, so offset + size
        // is never computed and cannot wrap. Example: offset 4096 and size 8192 in a 12288-byte
        // file give 8192 <= 8192, which fits.
        return offset <= file_size && size <= file_size - offset;
    };
    return std::memcmp(h.magic, kImageMagic, sizeof kImageMagic) == 0 &&
           h.version == kImageVersion && h.address == kImageAddress && h.file_size == file_size &&
           !self.build_id.empty() && h.build_id_size == self.build_id.size() &&
           std::memcmp(h.build_id, self.build_id.data(), h.build_id_size) == 0 &&
           part_fits(h.pointer_offset, h.pointer_size) &&
           part_fits(h.atomic_offset, h.atomic_size) &&
           part_fits(h.statics_offset, h.statics_size) && h.relocation_count <= file_size / 8 &&
           part_fits(h.relocation_offset, h.relocation_count * 8);
}

// Points into the mapped image at one static's record, name and bytes, so these stay valid only
// while the mapping does.
struct SavedStatic {
    const ImageStaticRecord* record;
    const char* name;
    const char* bytes;
};

// The saved statics, one per registered entry in the same order, or false when the
// image's list is not this executable's.
bool read_statics(const ImageHeader& h, const char* base, std::vector<SavedStatic>& out) {
    auto entries = image_statics();
    if (h.statics_count != entries.size()) return false;
    uint64_t at = h.statics_offset, end = h.statics_offset + h.statics_size;
    for (const ImageStatic& entry : entries) {
        // Each record is read only after checking that a whole record remains before the end of
        // the statics part.
        if (end - at < sizeof(ImageStaticRecord)) return false;
        const auto* record = reinterpret_cast<const ImageStaticRecord*>(base + at);
        at += sizeof(ImageStaticRecord);
        uint64_t name_end = at + image_round(record->name_size, 8);
        // The name occupies name_size rounded up to 8, and the record's bytes must fit in what
        // remains after it.
        if (name_end > end || record->size > end - name_end) return false;
        const char* name = base + at;
        // A record matches its entry when the names agree, both or neither go through a save
        // function, and a plain entry's size is its static's size, or 0 when the entry is fresh
        // and nothing was saved.
        if (name[record->name_size - 1] != 0 || std::strcmp(name, entry.name) != 0 ||
            (record->functions != 0) != (entry.save != nullptr) ||
            (!entry.save && record->size != (entry.fresh ? 0 : entry.size)))
            return false;
        out.push_back({record, name, base + name_end});
        // The next record starts after the bytes padded to 8, the same padding the writer's
        // append_bytes adds.
        at = name_end + image_round(record->size, 8);
    }
    return true;
}

}  // namespace

// Returns the first of these variables that is set, or null; restore_boot_image declines the image
// while any of them is set.
const char* boot_changing_variable() {
    for (const char* name : {"T2_SKIP_VIEW", "T2_LOOP_LIMIT", "T2_TRACE", "T2_SETTRACE"})
        if (std::getenv(name)) return name;
    return nullptr;
}

std::string boot_image_path() {
    const std::string& exe = self_path();
    if (exe.empty()) return {};
    return exe + ".image";
}

bool restore_boot_image() {
    if (std::getenv("T2_NO_IMAGE") || boot_changing_variable()) return false;
    std::string path = boot_image_path();
    if (path.empty()) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    ImageHeader h;
    bool usable = fstat(fd, &st) == 0 && pread(fd, &h, sizeof h, 0) == sizeof h &&
                  header_fits(h, static_cast<uint64_t>(st.st_size));
    // MAP_FIXED_NOREPLACE fails instead of replacing something already mapped at kImageAddress; a
    // kernel that does not know the flag takes the address only as a hint, which the address check
    // below catches.
    void* mapped = MAP_FAILED;
    if (usable)
        mapped = mmap(reinterpret_cast<void*>(kImageAddress), h.file_size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_FIXED_NOREPLACE, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (mapped == MAP_FAILED) return false;
    char* base = static_cast<char*>(mapped);
    std::vector<SavedStatic> saved;
    if (mapped != reinterpret_cast<void*>(kImageAddress) || !read_statics(h, base, saved)) {
        munmap(mapped, h.file_size);
        return false;
    }

    // The difference between this run's load base and the writer's. Example: written at
    // 0x555555554000 and now loaded at 0x555555560000, each listed word gains 0xc000; a negative
    // difference wraps back correctly through the unsigned addition.
    intptr_t delta = static_cast<intptr_t>(self_layout().load_base - h.load_base);
    if (delta != 0) {
        const auto* offsets = reinterpret_cast<const uint64_t*>(base + h.relocation_offset);
        for (uint64_t i = 0; i < h.relocation_count; ++i) {
            // Offsets that would read past the end of the file are skipped.
            if (offsets[i] > h.file_size - 8) continue;
            uintptr_t word;
            std::memcpy(&word, base + offsets[i], 8);
            word += static_cast<uintptr_t>(delta);
            std::memcpy(base + offsets[i], &word, 8);
        }
    }
    // The whole mapping goes to the allocator's immortal range, but only the pointerful part
    // becomes a root, so the collector scans just those words for pointers into its heap.
    gc_set_immortal_range(base, base + h.file_size);
    GC_add_roots(base + h.pointer_offset, base + h.pointer_offset + h.pointer_size);

    // saved[i] belongs to entries[i], because read_statics checked the same count and order; an
    // entry with a restore function gets its saved bytes, a plain one gets them copied back, and a
    // fresh one keeps its starting value.
    auto entries = image_statics();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].restore)
            entries[i].restore(std::string_view(saved[i].bytes, saved[i].record->size));
        else if (!entries[i].fresh)
            std::memcpy(const_cast<void*>(entries[i].address), saved[i].bytes, entries[i].size);
    }
    return true;
}
