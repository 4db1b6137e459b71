// File names to operating-system paths: the resolution rule every file operation uses,
// and the path-text natives clean-path, split-path, to-local-file, to-tavok-file,
// dirize and suffix?. Paths are POSIX: "/" separates, and drive forms are not rewritten.
#include "io/local_path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/context.h"
#include "core/series.h"
#include "core/symbols.h"
#include "io/io_natives.h"

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_path_text(const Value& v) {
    return v.type == TypeCode::File || v.type == TypeCode::String;
}

// The field `name` of an object value, or null.
Value* object_field(const Value* object, std::string_view name) {
    if (!object || object->type != TypeCode::Object) return nullptr;
    return find_slot(object->p.ptr.context, intern(name));
}

std::string working_directory() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

std::string script_base_directory() {
    const Value* system = g_global ? global_slot("system") : nullptr;
    const Value* path = object_field(object_field(system, "script"), "path");
    if (!path || path->type != TypeCode::File) return "./";
    std::string base(text_from_index(*path));
    if (base.empty()) return "./";
    // A base set by hand without its final slash still names a directory.
    if (!is_separator(base.back())) base += '/';
    return base;
}

std::string resolve_local_path(const Value& v) {
    std::string_view text;
    if (is_path_text(v)) text = text_from_index(v);
    if (!text.empty() && is_separator(text[0])) return std::string(text);
    if (text.size() >= 2 && text[1] == ':') return std::string(text);
    std::string base = script_base_directory();
    if (text.empty() || text == "." || text == "./") return base;
    return base + std::string(text);
}

std::string clean_path_text(std::string_view text) {
    std::string full;
    if (!text.empty() && text[0] == '/') {
        full = text;
    } else {
        std::string base = script_base_directory();
        if (base[0] != '/') {
            std::string cwd = working_directory();
            if (cwd.empty()) return {};
            base = cwd + "/" + base;
        }
        full = base + std::string(text);
    }
    std::vector<std::string_view> kept;
    std::string_view rest(full);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();  // at the root ".." stays at the root
            continue;
        }
        kept.push_back(segment);
    }
    if (kept.empty()) return "/";
    std::string out;
    for (std::string_view segment : kept) {
        out += '/';
        out += segment;
    }
    return out;
}

bool names_directory(std::string_view path) {
    if (path.empty()) return false;
    if (is_separator(path.back())) return true;
    size_t slash = path.find_last_of("/\\");
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last == "." || last == "..";
}

// ---- natives ------------------------------------------------------------------------

void native_clean_path(Value& result, Value* args, int) {
    const Value& target = args[0];
    if (!is_path_text(target)) {
        result = target;
        return;
    }
    std::string clean = clean_path_text(text_from_index(target));
    if (clean.empty()) {
        result = target;
        return;
    }
    make_text(result, TypeCode::File, clean);
}

// [directory-part file-part]: the directory part keeps its final slash; a name without a
// slash splits into %./ and itself.
void native_split_path(Value& result, Value* args, int) {
    const Value& target = args[0];
    make_block(result, 2);
    if (!is_path_text(target)) return;
    std::string_view text = text_from_index(target);
    size_t slash = text.rfind('/');
    Value directory, name;
    if (slash == std::string_view::npos) {
        make_text(directory, TypeCode::File, "./");
        make_text(name, TypeCode::File, text);
    } else {
        make_text(directory, TypeCode::File, text.substr(0, slash + 1));
        make_text(name, TypeCode::File, text.substr(slash + 1));
    }
    append_cell(series_of(result), directory);
    append_cell(series_of(result), name);
}

// The local form of a name is the name itself: this system separates with "/".
void native_to_local_file(Value& result, Value* args, int) {
    const Value& path = args[0];
    if (!is_path_text(path)) {
        result = path;
        return;
    }
    make_string(result, text_from_index(path));
}

void native_to_tavok_file(Value& result, Value* args, int) {
    const Value& path = args[0];
    if (!is_path_text(path)) {
        result = path;
        return;
    }
    std::string text(text_from_index(path));
    for (char& c : text)
        if (c == '\\') c = '/';
    make_text(result, TypeCode::File, text);
}

void native_dirize(Value& result, Value* args, int) {
    const Value& path = args[0];
    if (path.type != TypeCode::File && path.type != TypeCode::Url &&
        path.type != TypeCode::String) {
        result = path;
        return;
    }
    std::string text(text_from_index(path));
    if (text.empty() || text.back() != '/') text += '/';
    make_text(result, path.type, text);
}

// The text from the last "." of the final segment (the dot included), as a file!.
void native_suffix_q(Value& result, Value* args, int) {
    const Value& path = args[0];
    make_none(result);
    if (path.type != TypeCode::File && path.type != TypeCode::Url && path.type != TypeCode::String)
        return;
    std::string_view text = text_from_index(path);
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '/') return;
        if (text[i] == '.') {
            make_text(result, TypeCode::File, text.substr(i));
            return;
        }
    }
}
