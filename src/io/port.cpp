// Port objects and the natives open, close and wait, with the insert of a value into a
// port. Only sound ports and mail ports do anything; their work is done by the scheme
// entries registered here (sound playback, the mail session). Anything else `open` is
// given becomes a plain object with no port marker.
#include "io/port.h"

#include <time.h>

#include <cerrno>
#include <initializer_list>

#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/image_state.h"
#include "core/series.h"
#include "core/symbols.h"
#include "io/io_natives.h"
#include "io/net/smtp.h"
#include "io/sound.h"

namespace {

constexpr int kMaxSchemes = 16;
const PortScheme* g_schemes[kMaxSchemes];
int g_scheme_count = 0;

// Each scheme that lives in a file of its own registers here, once, before the first
// port is used.
void register_port_schemes() {
    static bool done = false;
    if (done) return;
    done = true;
    register_mail_port_scheme();
    register_sound_port_scheme();
}

const PortScheme* find_scheme(std::string_view name) {
    register_port_schemes();
    for (int i = 0; i < g_scheme_count; ++i)
        if (equal_fold(name, g_schemes[i]->name)) return g_schemes[i];
    return nullptr;
}

void sleep_for(int64_t milliseconds) {
    struct timespec left {
        static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L
    };
    // Ctrl-C cuts the sleep short and stops the evaluation; other signals sleep on.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) check_interrupt();
}
void nothing_pending() {}

EventPump g_pump{sleep_for, nothing_pending, nothing_pending};
IMAGE_STATIC(g_pump);

// The scheme entry that serves a port: mail ports by the mail scheme, other ports by
// their scheme word, and a port whose scheme is unknown as a sound port.
const PortScheme* scheme_of(const Value& port) {
    if (is_mail_port(port)) return find_scheme("esmtp");
    const Value* scheme = port_field(port, "scheme");
    if (scheme && is_any_word(*scheme))
        if (const PortScheme* s = find_scheme(word_name(*scheme))) return s;
    return find_scheme("sound");
}

// ---- building port objects -----------------------------------------------------------

// A new object in the current context with room for `fields` fields after `self`.
Context* new_port_context(Value& object, int fields) {
    Context* k = new_context(g_current, fields + 1);
    make_object(object, k);
    uint32_t self = intern("self");
    add_fresh_word(k, self, fold_of_symbol(self), object);
    return k;
}

void add_field(Context* k, const char* name, const Value& v) {
    uint32_t symbol = intern(name);
    add_fresh_word(k, symbol, fold_of_symbol(symbol), v);
}

Value word_value(const char* name) {
    Value w;
    make_word(w, TypeCode::Word, name);
    return w;
}

Value logic_value(bool flag) {
    Value v;
    make_logic(v, flag);
    return v;
}

Value integer_value(int64_t n) {
    Value v;
    make_integer(v, n);
    return v;
}

// A port for a URL of a registered scheme (sound:// among them).
void make_url_port(Value& out, const char* scheme, const Value& url) {
    Value none;
    make_none(none);
    Context* k = new_port_context(out, 15);
    add_field(k, "scheme", word_value(scheme));
    for (const char* name : {"host", "port-id", "user", "pass", "target", "path"})
        add_field(k, name, none);
    add_field(k, "url", url);
    for (const char* name : {"data", "state", "size", "status"}) add_field(k, name, none);
    add_field(k, "__port", logic_value(true));
    add_field(k, "locals", none);
}

// The object every other spec gives: no marker, so port? answers false.
void make_plain_port(Value& out) {
    Value none;
    make_none(none);
    Context* k = new_port_context(out, 4);
    for (const char* name : {"feel", "spec", "state", "data"}) add_field(k, name, none);
}

// The value after the first set-word of that name in a spec block, unevaluated; null
// when there is none, or when that set-word is the last cell.
const Value* spec_entry(const Value& spec, const char* name) {
    uint32_t fold = fold_of_symbol(intern(name));
    const Value* cells = cells_at_index(spec);
    int64_t n = length_from_index(spec);
    for (int64_t i = 0; i < n; ++i) {
        if (cells[i].type != TypeCode::SetWord || fold_of(cells[i]) != fold) continue;
        return i + 1 < n ? &cells[i + 1] : nullptr;
    }
    return nullptr;
}

// Text stored in a mail port field: empty text is none, other text a string.
Value text_field(const std::string& text) {
    Value v;
    if (text.empty())
        make_none(v);
    else
        make_string(v, text);
    return v;
}

bool given(const Value* v) {
    return v && v->type != TypeCode::None;
}

void make_mail_port(Value& out, const Value& spec) {
    const Value* scheme = spec_entry(spec, "scheme");
    const char* scheme_name = "esmtp";
    if (scheme && is_any_word(*scheme) && equal_fold(word_name(*scheme), "smtp"))
        scheme_name = "smtp";

    const Value* host = spec_entry(spec, "host");
    if (!given(host)) host = system_value({"schemes", "default", "host"});
    if (!given(host)) host = system_value({"network", "smtp"});

    int64_t port_id = 25;
    const Value* port = spec_entry(spec, "port-id");
    if (!port || port->type != TypeCode::Integer)
        port = system_value({"schemes", "esmtp", "port-id"});
    if (port && port->type == TypeCode::Integer) port_id = port->p.i;

    const Value* user = spec_entry(spec, "user");
    if (!given(user)) user = system_value({"schemes", "esmtp", "user"});
    const Value* pass = spec_entry(spec, "pass");
    if (!given(pass)) pass = system_value({"schemes", "esmtp", "pass"});

    Value none;
    make_none(none);
    Context* k = new_port_context(out, 10);
    add_field(k, "scheme", word_value(scheme_name));
    add_field(k, "host", text_field(host ? value_text(*host) : ""));
    add_field(k, "port-id", integer_value(port_id));
    add_field(k, "user", text_field(user ? value_text(*user) : ""));
    add_field(k, "pass", text_field(pass ? value_text(*pass) : ""));
    add_field(k, "data", none);
    add_field(k, "state", none);
    add_field(k, "__port", logic_value(true));
    add_field(k, "__smtp", logic_value(true));
    add_field(k, "__sock", integer_value(-1));
}

bool is_mail_spec(const Value& spec) {
    if (spec.type != TypeCode::Block) return false;
    const Value* scheme = spec_entry(spec, "scheme");
    if (!scheme || (scheme->type != TypeCode::Word && scheme->type != TypeCode::LitWord))
        return false;
    std::string_view name = word_name(*scheme);
    return equal_fold(name, "smtp") || equal_fold(name, "esmtp");
}

// The registered scheme a URL names ("sound" for sound://...), or null.
const PortScheme* url_scheme(const Value& spec) {
    if (spec.type != TypeCode::Url) return nullptr;
    std::string_view text = text_from_index(spec);
    size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return nullptr;
    std::string_view name = text.substr(0, colon);
    if (equal_fold(name, "sound")) {
        static const PortScheme kSoundFallback{"sound", nullptr, nullptr, nullptr, nullptr};
        const PortScheme* s = find_scheme("sound");
        return s ? s : &kSoundFallback;
    }
    // Mail schemes open from a block spec only.
    if (equal_fold(name, "smtp") || equal_fold(name, "esmtp")) return nullptr;
    return find_scheme(name);
}

// Milliseconds of a wait argument; 0 or less means no waiting.
int64_t wait_milliseconds(const Value& v) {
    switch (v.type) {
        case TypeCode::Integer:
            return v.p.i > INT64_MAX / 1000 ? INT64_MAX : v.p.i * 1000;
        case TypeCode::Decimal:
            if (!(v.p.d > 0)) return 0;
            return v.p.d >= 9.2e15 ? INT64_MAX : static_cast<int64_t>(v.p.d * 1000.0);
        case TypeCode::Time:
            if (v.p.time.seconds > INT64_MAX / 1000) return INT64_MAX;
            return v.p.time.seconds * 1000 + v.p.time.nanos / 1000000;
        default:
            return 0;
    }
}

}  // namespace

// ---- registry and shared helpers -----------------------------------------------------

void register_port_scheme(const PortScheme& scheme) {
    for (int i = 0; i < g_scheme_count; ++i) {
        if (equal_fold(g_schemes[i]->name, scheme.name)) {
            g_schemes[i] = &scheme;
            return;
        }
    }
    if (g_scheme_count < kMaxSchemes) g_schemes[g_scheme_count++] = &scheme;
}

void set_event_pump(const EventPump& pump) {
    g_pump = pump;
}

const EventPump& event_pump() {
    return g_pump;
}

bool has_marker(const Value& v, const char* marker) {
    const Value* field = port_field(v, marker);
    return field && field->type == TypeCode::Logic && field->p.i != 0;
}

Value* port_field(const Value& port, const char* name) {
    if (port.type != TypeCode::Object || !port.p.ptr.context) return nullptr;
    return find_slot(port.p.ptr.context, intern(name));
}

void set_port_field(const Value& port, const char* name, const Value& v) {
    if (Value* slot = port_field(port, name)) *slot = v;
}

std::string value_text(const Value& v) {
    if (is_text(v)) return std::string(text_from_index(v));
    if (v.type == TypeCode::Word || v.type == TypeCode::LitWord) return word_name(v);
    return {};
}

const Value* system_value(std::initializer_list<const char*> names) {
    const Value* at = global_slot("system");
    for (const char* name : names) {
        if (!at || at->type != TypeCode::Object || !at->p.ptr.context) return nullptr;
        at = find_slot(at->p.ptr.context, intern(name));
    }
    return at;
}

bool insert_into_port(Value& result, const Value& target, const Value& value) {
    if (!is_port_object(target)) return false;
    result = target;
    const PortScheme* scheme = scheme_of(target);
    if (scheme && scheme->insert) {
        scheme->insert(target, value);
    } else if (is_mail_port(target)) {
        // Without a mail client there is no session to open.
        const Value* host = port_field(target, "host");
        raise_error("cannot-open", host ? value_text(*host) : std::string());
    }
    return true;
}

// ---- natives ---------------------------------------------------------------------------

void native_open(Value& result, Value* args, int) {
    const Value& spec = args[0];
    if (is_mail_spec(spec)) {
        make_mail_port(result, spec);
    } else if (const PortScheme* scheme = url_scheme(spec)) {
        make_url_port(result, scheme->name, spec);
        if (scheme->open) scheme->open(result, spec);
    } else {
        make_plain_port(result);
    }
}

void native_close(Value& result, Value* args, int) {
    const Value& port = args[0];
    make_none(result);
    if (!is_port_object(port)) return;
    if (const PortScheme* scheme = scheme_of(port))
        if (scheme->close) scheme->close(port);
    if (!is_mail_port(port)) set_port_field(port, "state", result);
}

void native_wait(Value& result, Value* args, int) {
    const Value& value = args[0];
    make_none(result);
    if (is_port_object(value)) {
        const PortScheme* scheme = scheme_of(value);
        if (scheme && scheme->wait) {
            scheme->wait(value);
            return;
        }
        const Value* state = port_field(value, "state");
        if (state && state->type == TypeCode::Integer && state->p.i > 0) g_pump.run_for(state->p.i);
        return;
    }
    switch (value.type) {
        case TypeCode::None:
        case TypeCode::Unset:
            g_pump.run_once();
            return;
        case TypeCode::Block:
            if (length_from_index(value) == 0) g_pump.run_modal();
            return;
        default:
            if (int64_t ms = wait_milliseconds(value); ms > 0) g_pump.run_for(ms);
            return;
    }
}
