// Script files, load and save. A script file is text the scanner reads, with an optional
// `TAVOK [...]` header that the scanner splits off; the main script's header and directory
// go to system/script. load turns strings, binaries, files and URLs into values (images
// among them); save writes values as source text, and images as PNG files.
#include "text/script_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/alloc.h"
#include "core/call.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbols.h"
#include "graphics/image.h"
#include "io/ffi/external.h"
#include "io/files.h"
#include "io/local_path.h"
#include "io/sound.h"
#include "text/mold.h"
#include "text/scanner.h"
#include "text/source_origin.h"
#include "text/text_natives.h"

namespace {

Context* object_field(Context* object, std::string_view name) {
    if (!object) return nullptr;
    Value* slot = find_slot(object, intern(name));
    return slot && slot->type == TypeCode::Object ? slot->p.ptr.context : nullptr;
}

Context* script_object() {
    Value* system = g_global ? global_slot("system") : nullptr;
    if (!system || system->type != TypeCode::Object) return nullptr;
    return object_field(system->p.ptr.context, "script");
}

void set_field(Context* object, std::string_view name, const Value& v) {
    Value* slot = find_slot(object, intern(name));
    if (slot) *slot = v;
}

std::string_view bytes_view(const uint8_t* bytes, int64_t n) {
    return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)};
}

// Script text ends at its first NUL byte.
std::string_view up_to_nul(const uint8_t* bytes, int64_t n) {
    const void* nul = std::memchr(bytes, 0, static_cast<size_t>(n));
    if (nul) n = static_cast<const uint8_t*>(nul) - bytes;
    return bytes_view(bytes, n);
}

// Bytes are offered to the image decoder first, then to the sound reader (a sound file is
// only considered up to 64 MB); what neither takes loads as text.
bool load_media(Value& result, const uint8_t* bytes, int64_t n) {
    constexpr int64_t kMaxSoundBytes = 67108864;
    return decode_image_value(result, bytes, n) ||
           (n <= kMaxSoundBytes && sound_from_wave(result, bytes, n));
}

// A scanned block of exactly one value loads as that value, any other as the block.
void single_or_block(Value& result, const Value& block) {
    if (length_from_index(block) == 1)
        result = cells_at_index(block)[0];
    else
        result = block;
}

// Bytes that are not an image or a sound are scanned as source text.
void load_bytes(Value& result, const uint8_t* bytes, int64_t n) {
    if (load_media(result, bytes, n)) return;
    Value block;
    scan_text(block, bytes_view(bytes, n));
    single_or_block(result, block);
}

void load_file(Value& result, const Value& file) {
    std::string path = resolve_local_path(file);
    if (path_kind(path) == PathKind::Directory) {
        if (!names_directory(path)) raise_error("cannot-open", absolute_path_text(path));
        if (!list_directory(result, path)) make_none(result);
        return;
    }
    Series* bytes = read_file_series(path, SeriesKind::Bytes);
    if (!bytes) raise_error("cannot-open", path);
    if (load_media(result, bytes->data.bytes, bytes->length)) return;
    Value block;
    scan_text(block, up_to_nul(bytes->data.bytes, bytes->length));
    gc_free(bytes->data.bytes);  // the text may be large; the scanned values copy it
    single_or_block(result, block);
}

// The script still runs (the scanner closes what is open at the end of the text), but the
// value that swallowed the rest of the file is rarely what was meant.
void warn_unclosed(const std::string& path, std::string_view text, size_t opener) {
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + opener, '\n'));
    const char* what = text[opener] == '[' ? "block" : text[opener] == '(' ? "paren" : "string";
    std::fflush(stdout);
    std::fprintf(stderr, "** Warning: %s, line %d: the %s opened here is not closed by the end\n",
                 path.c_str(), line, what);
}

// A closer with nothing open ends the text there: the rest of the file is never run.
void warn_stray(const std::string& path, std::string_view text, size_t closer) {
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + closer, '\n'));
    std::fflush(stdout);
    std::fprintf(stderr,
                 "** Warning: %s, line %d: this %c closes nothing, and the text after it is "
                 "not read\n",
                 path.c_str(), line, text[closer]);
}

bool ends_with_png(std::string_view name) {
    return name.size() >= 4 && equal_fold(name.substr(name.size() - 4), ".png");
}

}  // namespace

void scan_script_file(Value& body, const std::string& path, Value* header) {
    Series* bytes = read_file_series(path, SeriesKind::Bytes);
    if (!bytes) raise_error("cannot-open", path);
    std::string_view text = up_to_nul(bytes->data.bytes, bytes->length);
    ScanReport report;
    report.origin = register_source(path, text);
    scan_text(body, text, header, &report);
    if (report.unclosed != std::string_view::npos) warn_unclosed(path, text, report.unclosed);
    if (report.stray_closer != std::string_view::npos) warn_stray(path, text, report.stray_closer);
    gc_free(bytes->data.bytes);
}

void set_script_header(const Value& header) {
    Context* script = script_object();
    if (!script) return;
    set_field(script, "header", header);
    Value title;
    make_string(title, "Untitled");
    if (is_cells(header)) {
        int64_t n = length_from_index(header);
        const Value* cells = cells_at_index(header);
        for (int64_t i = 0; i + 1 < n; ++i) {
            if (cells[i].type != TypeCode::SetWord || !equal_fold(word_name(cells[i]), "title"))
                continue;
            TypeCode t = cells[i + 1].type;
            if (t == TypeCode::String || t == TypeCode::File || t == TypeCode::Url)
                title = cells[i + 1];
        }
    }
    set_field(script, "title", title);
}

void set_script_path(const std::string& path) {
    Context* script = script_object();
    if (!script || path.find('\0') != std::string::npos) return;
    std::string full;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        full = real;
        ::free(real);
    } else if (!path.empty() && path[0] == '/') {
        full = path;
    } else {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return;
        full = std::string(cwd) + "/" + path;
    }
    Value directory;
    make_text(directory, TypeCode::File, full.substr(0, full.rfind('/') + 1));
    set_field(script, "path", directory);
}

void do_string(Value& result, const Value& text) {
    Value block;
    scan_text(block, text_from_index(text));
    do_block(result, block);
}

void do_file(Value& result, const Value& file) {
    Value block;
    scan_script_file(block, resolve_local_path(file));
    do_block(result, block);
}

// ---- natives --------------------------------------------------------------------------

void native_load(Value& result, Value* args, int) {
    const Value& source = args[0];
    switch (source.type) {
        case TypeCode::String:
            // With /library the text names an external library (loaded below).
            if (refinement_given(args, "library")) break;
            {
                Value block;
                scan_text(block, text_from_index(source));
                single_or_block(result, block);
            }
            return;
        case TypeCode::Binary:  // from the head whatever the index; NUL bytes do not stop it
            load_bytes(result, series_of(source)->data.bytes, series_of(source)->length);
            return;
        case TypeCode::Url: {
            Value text;
            read_url(text, source, false, false);
            if (text.type != TypeCode::String) {
                make_none(result);
                return;
            }
            load_bytes(result, bytes_at_index(text), length_from_index(text));
            return;
        }
        case TypeCode::File:
            if (refinement_given(args, "library")) break;
            load_file(result, source);
            return;
        default:
            result = source;
            return;
    }
    load_library(result, source);  // the text names a shared library
}

// Names are resolved like every other file name, so what save writes, load reads back
// from the same place.
void native_save(Value& result, Value* args, int) {
    const Value& where = args[0];
    const Value& value = args[1];
    result = where;
    if (where.type != TypeCode::File && where.type != TypeCode::String) return;
    std::string path = resolve_local_path(where);
    // A file that cannot be written gives none, as write does, rather than the target as
    // if all had gone well.
    if (value.type == TypeCode::String) {
        if (!write_file_bytes(path, bytes_at_index(value), length_from_index(value), false))
            make_none(result);
        return;
    }
    if (value.type == TypeCode::Image && image_has_pixels(value.p.ptr.image) &&
        (ends_with_png(text_from_index(where)) || refinement_given(args, "png"))) {
        if (!write_png_file(path, value.p.ptr.image)) make_none(result);
        return;
    }
    // Other values, an image without .png or /png included, are saved as their mold.
    Series* text = new_series(SeriesKind::Text, 256);
    if (value.type == TypeCode::Block) {
        for (int64_t i = 0; i < length_from_index(value); ++i) {
            if (i > 0) append_byte(text, ' ');
            mold_value(text, cells_at_index(value)[i], MoldMode::Mold);
        }
    } else {
        mold_value(text, value, MoldMode::Mold);
    }
    if (!write_file_bytes(path, text->data.bytes, text->length, false)) make_none(result);
}
