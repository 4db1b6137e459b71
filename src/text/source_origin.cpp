// The source table behind error locations: file names and texts, never freed (a script's
// text is small beside what running it allocates).
#include "text/source_origin.h"

#include <algorithm>
#include <vector>

#include "text/scanner.h"

namespace {

struct SourceFile {
    std::string name;
    std::string text;
};

// Entry i + 1 is element i; 0 means no entry.
std::vector<SourceFile>& sources() {
    static auto* table = new std::vector<SourceFile>();
    return *table;
}

constexpr size_t kMaxSources = UINT16_MAX;

}  // namespace

uint16_t register_source(const std::string& name, std::string_view text) {
    auto& table = sources();
    // A script that loads the same file again and again reuses its entry.
    for (size_t i = table.size(); i-- > 0;)
        if (table[i].name == name && table[i].text == text) return static_cast<uint16_t>(i + 1);
    if (table.size() >= kMaxSources) return 0;
    table.push_back({name, std::string(text)});
    return static_cast<uint16_t>(table.size());
}

bool source_place(const Series* s, int64_t position, std::string* file, int* line) {
    if (!s || s->kind != SeriesKind::Cells || s->origin_file == 0) return false;
    auto& table = sources();
    if (s->origin_file > table.size()) return false;
    const SourceFile& source = table[s->origin_file - 1];
    size_t at = offset_of_value(source.text, s->origin_offset, position < 0 ? 0 : position);
    *file = source.name;
    *line = 1 + static_cast<int>(std::count(source.text.begin(),
                                            source.text.begin() + static_cast<long>(at), '\n'));
    return true;
}
