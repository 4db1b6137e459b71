// Dialogs: the information box of alert and the file dialog of local-request-file and
// request-file.
#include <algorithm>
#include <string>
#include <vector>

#include "core/call.h"
#include "core/series.h"
#include "text/mold.h"
#include "view/face_fields.h"
#include "view/view_natives.h"
#include "view/view_state.h"

namespace {

// Bytes the back end may write the chosen names into. The result is read as NUL-terminated names
// one after another, ending at an empty name or at the buffer's end.
constexpr int kFileBuffer = 16640;
// Once the filter texts taken reach this many bytes, no further pairs are added. The pair that
// crosses the limit is still kept, so the total can go somewhat past it.
constexpr size_t kFilterTextLimit = 3840;

std::string formed(const Value& v, size_t limit) {
    // Text values are taken as they are, from their index; anything else is formed. The result is
    // cut at its first NUL and then to `limit` bytes, so a 300-character title with limit 255
    // keeps its first 255.
    std::string s = is_text(v) ? std::string(text_from_index(v)) : mold_to_text(v, MoldMode::Form);
    s = s.substr(0, s.find('\0'));
    if (s.size() > limit) s.resize(limit);
    return s;
}

// The folder part of a path, up to and including its last slash; "./" without one.
std::string folder_of(const std::string& path) {
    // Both slash kinds count as separators, so "a/b\c.txt" gives "a/b\".
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Shows the dialog for a parameter block; true when files were chosen, and then the
// block's path and files hold the choice.
bool request_files(const Value& parms) {
    // Layout of the block: 0 title, 2 directory, 3 a block whose first value is the starting file
    // name, 4 and 5 filter names and patterns, 6 only, 7 save. Index 1 is not read here. Fewer
    // than 4 values from the index shows nothing.
    if (parms.type != TypeCode::Block || length_from_index(parms) < 4) return false;
    int64_t n = length_from_index(parms);
    auto at = [&](int64_t i) -> const Value& { return cells_at_index(parms)[i]; };
    std::string title = formed(at(0), 255);
    std::string directory = formed(at(2), 259);
    std::string file;
    if (at(3).type == TypeCode::Block && length_from_index(at(3)) > 0)
        file = formed(cells_at_index(at(3))[0], 259);
    // The flags at 6 and 7 are read only when present; a missing one counts as false.
    bool only = n > 6 && is_true(at(6));
    bool save = n > 7 && is_true(at(7));

    std::vector<std::string> texts;
    size_t used = 0;
    if (n > 5 && at(4).type == TypeCode::Block && at(5).type == TypeCode::Block) {
        // Names and patterns are paired up to the shorter block. Each pair adds a display text and
        // its pattern, so texts alternates between the two. For name "Text" and pattern "*.txt",
        // the texts are "Text (*.txt)" and "*.txt", and used grows by 12 + 5 + 2 = 19.
        int64_t pairs = std::min(length_from_index(at(4)), length_from_index(at(5)));
        for (int64_t i = 0; i < pairs && used < kFilterTextLimit; ++i) {
            std::string name = formed(cells_at_index(at(4))[i], 127);
            std::string pattern = formed(cells_at_index(at(5))[i], 255);
            texts.push_back(name + " (" + pattern + ")");
            texts.push_back(pattern);
            used += texts[texts.size() - 2].size() + pattern.size() + 2;
        }
    }
    // Without any pair, the dialog gets a single all-files filter.
    if (texts.empty()) {
        texts.push_back("All Files (*.*)");
        texts.push_back("*.*");
    }
    // These pointers point into texts, which must not change from here on.
    std::vector<const char*> filters;
    for (const std::string& t : texts) filters.push_back(t.c_str());

    // The pair count is half the texts. Several files may be chosen unless only is set.
    platform::FileDialog options{title.c_str(),
                                 directory.c_str(),
                                 file.c_str(),
                                 filters.data(),
                                 static_cast<int>(filters.size() / 2),
                                 save,
                                 !only};
    std::vector<char> buffer(kFileBuffer);
    // A false return from the back end (such as a cancel) leaves parms as it was.
    if (!backend().file_dialog(options, buffer.data(), kFileBuffer)) return false;

    Value files, path, item;
    make_block(files);
    std::string first;
    // Each NUL-terminated name becomes a file! in files.
    for (size_t i = 0; i < buffer.size() && buffer[i];) {
        std::string one(&buffer[i]);
        if (first.empty()) first = one;
        make_text(item, TypeCode::File, one);
        append_cell(series_of(files), item);
        i += one.size() + 1;
    }
    // With no name returned, parms also stays unchanged.
    if (first.empty()) return false;
    // The path is the folder of the first name, so "docs/a.txt" gives "docs/".
    make_text(path, TypeCode::File, folder_of(first));
    Series* s = series_of(parms);
    // These writes go to the same cells that at(2) and at(3) read, counted from the block's index.
    int64_t base = index_of(parms);
    *cell_at(s, base + 2) = path;
    *cell_at(s, base + 3) = files;
    return true;
}

}  // namespace

void native_alert(Value& result, Value* args, int) {
    make_none(result);
    std::string text = mold_to_text(args[0], MoldMode::Form);
    // While the count is above zero, on_timer skips its timer walks, so no time events run behind
    // the open box.
    ++g_alerts_open;
    backend().message_box("TAVOK/Vazi", text.c_str());
    --g_alerts_open;
}

void native_local_request_file(Value& result, Value* args, int) {
    make_logic(result, request_files(args[0]));
}

// request-file /title /file /filter /keep /only /path /save: the chosen files as a block,
// the first one with /only, none when cancelled.
void native_request_file(Value& result, Value* args, int) {
    // The block built here has the eight-value layout that request_files reads. The none set first
    // stays the result on a cancel.
    make_none(result);
    const Value& title_arg = refinement_arg(args, "title");
    const Value& name = refinement_arg(args, "file");
    const Value& filter = refinement_arg(args, "filter");
    bool only = refinement_given(args, "only");
    bool save = refinement_given(args, "save");

    Value parms, v, files, names, patterns;
    make_block(parms, 8);
    Series* s = series_of(parms);
    // A title is taken only when it is a string; anything else gives the default text.
    make_string(v, title_arg.type == TypeCode::String ? std::string(text_from_index(title_arg))
                                                      : std::string("Select a File:"));
    append_cell(s, v);
    make_string(v, "Select");
    append_cell(s, v);
    make_text(v, TypeCode::File, ".");
    append_cell(s, v);
    // A /file block is passed on as the same block, and it receives the chosen files. A single
    // file starts a new block, and anything else starts an empty one.
    if (name.type == TypeCode::Block) {
        files = name;
    } else {
        make_block(files);
        if (name.type == TypeCode::File) append_cell(series_of(files), name);
    }
    append_cell(s, files);
    make_block(names);
    make_string(v, "All Files");
    append_cell(series_of(names), v);
    append_cell(s, names);
    make_block(patterns);
    // There is always exactly one filter pair: "All Files" with the /filter string, the first
    // value of a /filter block, or "*.*".
    if (filter.type == TypeCode::String)
        v = filter;
    else if (filter.type == TypeCode::Block && length_from_index(filter) > 0)
        v = cells_at_index(filter)[0];
    else
        make_string(v, "*.*");
    append_cell(series_of(patterns), v);
    append_cell(s, patterns);
    make_logic(v, only);
    append_cell(s, v);
    make_logic(v, save);
    append_cell(s, v);

    if (!request_files(parms)) return;
    const Value& chosen = cells_at_index(parms)[3];
    // Without /only, the result is the whole block of chosen files; with it, the result is that
    // block's first file.
    if (!only) {
        result = chosen;
    } else if (length_from_index(chosen) > 0) {
        result = cells_at_index(chosen)[0];
    }
}
