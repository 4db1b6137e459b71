// Writing the image: the boot's live objects copied to their places in the mapping, their
// pointers rewritten, the registered statics saved, and a check that the boot left no
// other state behind.
#include <fcntl.h>
#include <gc/gc_inline.h>
#include <gc/gc_mark.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/image_state.h"
#include "image/image.h"
#include "image/image_format.h"
#include "image/self_elf.h"

namespace {

// One reachable heap object: its address and size in this process, whether it can hold pointers,
// and the address place_objects gives it inside the mapping.
struct LiveObject {
    uintptr_t old_address;
    size_t size;
    bool pointerful;
    uintptr_t new_address = 0;
};

// One line of /proc/self/maps, used only to name the place a stray address points to.
struct Mapping {
    AddressRange range;
    std::string name;
};

// Callback for the enumeration; pointerful is filled in later by live_objects.
void note_object(void* p, size_t bytes, void* data) {
    auto* out = static_cast<std::vector<LiveObject>*>(data);
    out->push_back({reinterpret_cast<uintptr_t>(p), bytes, false});
}

// Every object the last collection found reachable, sorted by address.
std::vector<LiveObject> live_objects() {
    std::vector<LiveObject> objects;
    objects.reserve(1 << 16);
    // A full collection runs first, so the enumeration reports what is reachable now; the
    // allocation lock is held around the inner enumeration, which expects its caller to hold it.
    GC_gcollect();
    GC_alloc_lock();
    GC_enumerate_reachable_objects_inner(note_object, &objects);
    GC_alloc_unlock();
    // Objects of the collector's own kinds (uncollectable tables) and its record of this
    // thread (a normal object whose second word is the thread's id) belong to this
    // process. Should anything else point to them, that pointer fails the check.
    auto self = reinterpret_cast<uintptr_t>(pthread_self());
    // Besides dropping objects, the filter sets pointerful for every object it keeps: any kind
    // other than pointer-free. Only pointer-free, normal and uncleared-kind objects survive, less
    // the thread record.
    std::erase_if(objects, [self](LiveObject& o) {
        int kind = GC_get_kind_and_size(reinterpret_cast<void*>(o.old_address), nullptr);
        o.pointerful = kind != GC_I_PTRFREE;
        if (kind == GC_I_NORMAL && o.size >= 16 &&
            reinterpret_cast<const uintptr_t*>(o.old_address)[1] == self)
            return true;
        return kind != GC_I_PTRFREE && kind != GC_I_NORMAL && kind != gc_uncleared_kind();
    });
    // Sorting by old address lets object_at binary-search the list.
    std::sort(objects.begin(), objects.end(), [](const LiveObject& a, const LiveObject& b) {
        return a.old_address < b.old_address;
    });
    return objects;
}

std::vector<Mapping> process_mappings() {
    std::vector<Mapping> out;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return out;
    char text[4096];
    while (std::fgets(text, sizeof text, maps)) {
        std::string line(text);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        unsigned long begin = 0, end = 0;
        // Lines whose address range does not parse are skipped; a name is the text from the first
        // '/' or '[' to the end of the line.
        if (std::sscanf(line.c_str(), "%lx-%lx", &begin, &end) != 2) continue;
        size_t name_at = line.find('/');
        if (name_at == std::string::npos) name_at = line.find('[');
        out.push_back({{begin, end},
                       name_at == std::string::npos ? "anonymous memory" : line.substr(name_at)});
    }
    return out;
}

std::string hex(uintptr_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(v));
    return text;
}

class ImageWriter {
  public:
    // The mappings are read when the writer is constructed, so they describe the process as it
    // stands after the boot.
    ImageWriter() : self_(self_layout()), mappings_(process_mappings()) {}

    // The steps run in this order because each sets offsets the next needs: placement fixes the
    // object parts, objects are copied into a zero-filled buffer, statics follow on a page,
    // relocations (including those found in statics) come last on their own page, and the header
    // is copied into the first page at the end. Returns false when any problem was recorded,
    // though the buffer is still built.
    bool build() {
        if (self_.build_id.empty())
            problems_.push_back("the executable has no build id (link it with --build-id)");
        objects_ = live_objects();
        place_objects();
        file_.assign(header_.atomic_offset + header_.atomic_size, 0);
        for (const LiveObject& o : objects_) copy_object(o);
        save_statics();
        header_.relocation_offset = image_round(file_.size(), kImagePage);
        header_.relocation_count = relocations_.size();
        file_.resize(header_.relocation_offset);
        for (uint64_t offset : relocations_) append_bytes(&offset, sizeof offset);
        header_.file_size = file_.size();
        fill_header();
        return problems_.empty();
    }

    // Writes to path.new and renames it over path, so path holds either the old file or the
    // complete new one; a short write is continued, and a failed one leaves ok false.
    bool write(const char* path) const {
        std::string temporary = std::string(path) + ".new";
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        size_t done = 0;
        while (done < file_.size()) {
            ssize_t n = ::write(fd, file_.data() + done, file_.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        bool ok = close(fd) == 0 && done == file_.size();
        return ok && rename(temporary.c_str(), path) == 0;
    }

    const std::vector<std::string>& problems() const { return problems_; }
    size_t object_count() const { return objects_.size(); }
    const ImageHeader& header() const { return header_; }

  private:
    // Pointerful objects go first, starting at the second page, then pointer-free ones from the
    // next page boundary, each in a slot rounded to 16. Example: pointerful objects of 24 and 40
    // bytes land at 4096 and 4128, at ends at 4176, rounds to 8192, so pointer_size is 4096 and
    // atomic_offset 8192.
    void place_objects() {
        uint64_t at = kImagePage;
        header_.pointer_offset = at;
        for (bool pointerful : {true, false}) {
            if (!pointerful) {
                at = image_round(at, kImagePage);
                header_.pointer_size = at - header_.pointer_offset;
                header_.atomic_offset = at;
            }
            for (LiveObject& o : objects_) {
                if (o.pointerful != pointerful) continue;
                o.new_address = kImageAddress + at;
                at += image_round(o.size, 16);
            }
        }
        // The pointer-free part is padded to a whole page, so the buffer build() allocates ends on
        // a page.
        header_.atomic_size = image_round(at, kImagePage) - header_.atomic_offset;
    }

    // upper_bound finds the first object starting above p; only the one before it can contain p,
    // and it does when p is below its end, so interior pointers are found too. This relies on
    // objects_ being sorted and not overlapping.
    const LiveObject* object_at(uintptr_t p) const {
        auto it =
            std::upper_bound(objects_.begin(), objects_.end(), p,
                             [](uintptr_t v, const LiveObject& o) { return v < o.old_address; });
        if (it == objects_.begin()) return nullptr;
        --it;
        return p < it->old_address + it->size ? &*it : nullptr;
    }

    const Mapping* mapping_at(uintptr_t p) const {
        for (const Mapping& m : mappings_)
            if (m.range.contains(p)) return &m;
        return nullptr;
    }

    // Rewrites the aligned words of file_[offset, offset + size), which held `what`.
    void rewrite_words(uint64_t offset, size_t size, const std::string& what) {
        // Only whole aligned 8-byte words are examined; words below 4096 are left as they are.
        for (size_t i = 0; i + 8 <= size; i += 8) {
            uintptr_t word;
            std::memcpy(&word, file_.data() + offset + i, 8);
            if (word < 4096) continue;
            // Tested in order: a word inside a live object moves by that object's new place (a
            // word 0x10 into an object now at 0x3e0000001000 becomes 0x3e0000001010), a word in
            // the executable keeps its value and its file offset is listed for the loader, and a
            // word in any other mapping is reported; a word in none of these is kept as plain
            // data.
            if (const LiveObject* target = object_at(word)) {
                uintptr_t moved = target->new_address + (word - target->old_address);
                std::memcpy(file_.data() + offset + i, &moved, 8);
            } else if (self_.whole.contains(word)) {
                relocations_.push_back(offset + i);
            } else if (const Mapping* m = mapping_at(word)) {
                problems_.push_back(what + " holds at byte " + std::to_string(i) + " " + hex(word) +
                                    ", an address in " + m->name +
                                    ", which another process does not have");
            }
        }
    }

    // Every object is copied as it is; only pointerful objects have their words rewritten.
    void copy_object(const LiveObject& o) {
        uint64_t offset = o.new_address - kImageAddress;
        std::memcpy(file_.data() + offset, reinterpret_cast<const void*>(o.old_address), o.size);
        if (o.pointerful)
            rewrite_words(
                offset, o.size,
                "the object at " + hex(o.old_address) + " (" + std::to_string(o.size) + " bytes)");
    }

    // Pads with zeros to 8 bytes after each piece, matching the rounding read_statics expects.
    void append_bytes(const void* p, size_t n) {
        file_.append(static_cast<const char*>(p), n);
        file_.resize(image_round(file_.size(), 8));
    }

    void save_statics() {
        header_.statics_offset = image_round(file_.size(), kImagePage);
        file_.resize(header_.statics_offset);
        for (const ImageStatic& entry : image_statics()) {
            std::string bytes;
            // The bytes follow the record and the name.
            uint64_t at = file_.size() + sizeof(ImageStaticRecord) +
                          image_round(std::strlen(entry.name) + 1, 8);
            if (entry.save)
                entry.save(bytes, kImageAddress + at);
            else if (!entry.fresh)
                bytes.assign(static_cast<const char*>(entry.address), entry.size);
            ImageStaticRecord record{static_cast<uint32_t>(std::strlen(entry.name) + 1),
                                     entry.save ? 1u : 0u, bytes.size()};
            append_bytes(&record, sizeof record);
            append_bytes(entry.name, record.name_size);
            append_bytes(bytes.data(), bytes.size());
            // A plain static's words are rewritten like an object's, moving heap pointers and
            // listing executable addresses; bytes from a save function are stored unchanged.
            if (!entry.save && !entry.fresh)
                rewrite_words(at, bytes.size(), std::string("static ") + entry.name);
            ++header_.statics_count;
        }
        header_.statics_size = file_.size() - header_.statics_offset;
    }

    // Fills in the fields build() did not set and copies the header into the zero-filled first
    // page; a build id longer than 64 bytes is cut to 64.
    void fill_header() {
        std::memcpy(header_.magic, kImageMagic, sizeof kImageMagic);
        header_.version = kImageVersion;
        header_.build_id_size =
            static_cast<uint32_t>(std::min(self_.build_id.size(), sizeof header_.build_id));
        std::memcpy(header_.build_id, self_.build_id.data(), header_.build_id_size);
        header_.address = kImageAddress;
        header_.load_base = self_.load_base;
        std::memcpy(file_.data(), &header_, sizeof header_);
    }

    const SelfLayout& self_;
    std::vector<Mapping> mappings_;
    std::vector<LiveObject> objects_;
    std::vector<uint64_t> relocations_;
    std::vector<std::string> problems_;
    ImageHeader header_{};
    std::string file_;
};

// ---- the check that every static the boot changed is registered ----------------------

// Changed data that needs no saving: the collector's own state, the C++ run-time's, and
// function statics computed again, to the same value, on their first use in a process
// started from the image.
bool allowed_change(const std::string& symbol) {
    // Matched as prefixes of the symbol name, so "GC_" covers every symbol starting with it.
    static const char* const kAllowed[] = {
        // the collector
        "GC_",
        "excluded_segs.",
        "first_thread",
        "last_addr.",
        "load_segs",
        "mark_cv",
        "n_load_segs",
        "random_no.",
        // the dynamic linker's lazily bound entries
        "[.got",
        // function statics: each registered or marked fresh beside its definition
        "guard variable for ",
        // this module's own look-ups of the executable
        "self_symbol_at",
    };
    for (const char* prefix : kAllowed)
        if (symbol.rfind(prefix, 0) == 0) return true;
    return false;
}

// True when the address falls inside a registered static's range; entries with a null address
// cover nothing here.
bool registered(uintptr_t address) {
    for (const ImageStatic& entry : image_statics()) {
        auto begin = reinterpret_cast<uintptr_t>(entry.address);
        if (entry.address && address >= begin && address < begin + entry.size) return true;
    }
    return false;
}

// Copies of the executable's writable segments taken before the boot, compared word by word
// afterwards to find statics the boot changed.
struct DataSnapshot {
    std::vector<std::string> copies;

    void take() {
        copies.clear();
        for (const AddressRange& r : self_layout().writable)
            copies.emplace_back(reinterpret_cast<const char*>(r.begin), r.end - r.begin);
    }

    // The symbols of words changed since take() that no entry registers.
    std::vector<std::string> unregistered_changes() const {
        std::vector<std::string> out;
        const auto& segments = self_layout().writable;
        for (size_t s = 0; s < segments.size(); ++s) {
            const char* now = reinterpret_cast<const char*>(segments[s].begin);
            // Segment starts are rounded down to 8 by take_main_program, so these words sit at
            // 8-aligned addresses; trailing bytes short of a word are not compared.
            for (size_t i = 0; i + 8 <= copies[s].size(); i += 8) {
                if (std::memcmp(now + i, copies[s].data() + i, 8) == 0) continue;
                uintptr_t address = segments[s].begin + i;
                if (registered(address)) continue;
                std::string symbol = self_symbol_at(address);
                // Drops the "+offset" suffix; a name without '+' gives npos, and substr then keeps
                // the whole name.
                std::string name = symbol.substr(0, symbol.rfind('+'));
                if (allowed_change(name)) continue;
                // Consecutive changed words of one symbol are reported once here; the sort and
                // unique below remove any remaining duplicates.
                if (out.empty() || out.back() != name) out.push_back(name);
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
};

}  // namespace

// self_layout and self_path are called before the snapshot so their function statics are already
// set and do not show as changes made by the boot.
bool write_boot_image(const char* path, void (*boot)()) {
    self_layout();
    self_path();
    DataSnapshot before;
    before.take();
    boot();
    ImageWriter writer;
    bool built = writer.build();
    std::vector<std::string> unregistered = before.unregistered_changes();
    for (const std::string& name : unregistered)
        std::fprintf(stderr, "image: the boot changed %s, which no image entry saves\n",
                     name.c_str());
    for (const std::string& problem : writer.problems())
        std::fprintf(stderr, "image: %s\n", problem.c_str());
    // Nothing is written when the builder recorded a problem or the boot changed an unregistered
    // static; both kinds are printed first.
    if (!built || !unregistered.empty()) return false;
    if (!writer.write(path)) {
        std::fprintf(stderr, "image: cannot write %s\n", path);
        return false;
    }
    const ImageHeader& h = writer.header();
    std::fprintf(stderr,
                 "image: %zu objects, %lu KB with pointers, %lu KB without, %lu relocations, "
                 "%lu statics\n",
                 writer.object_count(), static_cast<unsigned long>(h.pointer_size / 1024),
                 static_cast<unsigned long>(h.atomic_size / 1024),
                 static_cast<unsigned long>(h.relocation_count),
                 static_cast<unsigned long>(h.statics_count));
    return true;
}
