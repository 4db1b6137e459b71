// The source table behind error locations: file names and texts, never freed (a script's
// text is small beside what running it allocates).
#include "text/source_origin.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/image_state.h"
#include "text/scanner.h"

namespace {

// Views of text kept for the life of the process: copies made when the file is
// registered, or the image's own bytes in a process started from it.
struct SourceFile {
    std::string_view name;
    std::string_view text;
};

std::string_view kept_copy(std::string_view text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
}

// Entry i + 1 is element i; 0 means no entry.
std::vector<SourceFile>& sources() {
    static auto* table = new std::vector<SourceFile>();
    IMAGE_STATIC_FRESH(table);  // made again, then filled from the image
    return *table;
}

// In the image: each entry's name and text, each after its length.
void append_sized(std::string& out, std::string_view part) {
    uint64_t size = part.size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out += part;
}

void save_sources(std::string& out, uintptr_t) {
    for (const SourceFile& source : sources()) {
        append_sized(out, source.name);
        append_sized(out, source.text);
    }
}

void restore_sources(std::string_view saved) {
    auto take = [&saved](std::string_view& part) {
        uint64_t size;
        if (saved.size() < sizeof size) return false;
        std::memcpy(&size, saved.data(), sizeof size);
        saved.remove_prefix(sizeof size);
        if (size > saved.size()) return false;
        part = saved.substr(0, size);
        saved.remove_prefix(size);
        return true;
    };
    auto& table = sources();
    SourceFile source;
    while (take(source.name) && take(source.text)) table.push_back(source);
}
IMAGE_STATE_FUNCTIONS("source files", save_sources, restore_sources);

constexpr size_t kMaxSources = UINT16_MAX;

}  // namespace

uint16_t register_source(const std::string& name, std::string_view text) {
    auto& table = sources();
    // A script that loads the same file again and again reuses its entry.
    for (size_t i = table.size(); i-- > 0;)
        if (table[i].name == name && table[i].text == text) return static_cast<uint16_t>(i + 1);
    if (table.size() >= kMaxSources) return 0;
    table.push_back({kept_copy(name), kept_copy(text)});
    return static_cast<uint16_t>(table.size());
}

bool source_place(const Series* s, int64_t position, std::string* file, int* line) {
    if (!s || s->kind != SeriesKind::Cells || s->origin_file == 0) return false;
    auto& table = sources();
    if (s->origin_file > table.size()) return false;
    const SourceFile& source = table[s->origin_file - 1];
    size_t at = offset_of_value(source.text, s->origin_offset, position < 0 ? 0 : position);
    *file = std::string(source.name);
    *line = 1 + static_cast<int>(std::count(source.text.begin(),
                                            source.text.begin() + static_cast<long>(at), '\n'));
    return true;
}
