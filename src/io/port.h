// Ports: the objects `open` builds, and the hooks through which each kind of port does
// its work. A port is an ordinary object marked by its __port field; a mail port also
// carries __smtp. Schemes that live in files of their own (sound, mail) register the
// operations of their ports here; the natives open, close, wait and insert dispatch to
// them by the port's scheme word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/value.h"

// What a scheme does with its ports. Every operation may be null: the port model's own
// behaviour then stands (close clears nothing, wait follows the port's state field).
struct PortScheme {
    const char* name;  // the scheme's word, as in "sound" for sound:// URLs
    // Called after `open` has built the port object for a URL of the scheme; may change
    // its fields.
    void (*open)(const Value& port, const Value& spec);
    // `insert port value`: does the work; the native returns the port.
    void (*insert)(const Value& port, const Value& value);
    // `wait port`: when set, replaces the default (pump events for the milliseconds held
    // in the port's state field).
    void (*wait)(const Value& port);
    // `close port`: releases what the port holds; the native then sets state to none.
    void (*close)(const Value& port);
};

// Makes `scheme` serve the ports of its name. `scheme` must outlive the process (a
// static). Registering a name again replaces the earlier entry. A scheme that lives in a
// file of its own registers from register_port_schemes in port.cpp, which runs before the
// first port is opened.
void register_port_scheme(const PortScheme& scheme);

// The event loop that `wait` hands over to. Until a window system installs its own, time
// passes by sleeping and there is nothing to pump.
struct EventPump {
    void (*run_for)(int64_t milliseconds);  // pump events for that long
    void (*run_once)();                     // handle what is pending, without waiting
    void (*run_modal)();                    // `wait []`: until no window is left open
};
void set_event_pump(const EventPump& pump);
const EventPump& event_pump();

// ---- helpers for the code that serves ports ----------------------------------------

// True when `v` is an object whose field `marker` holds logic true (__port, __smtp).
bool has_marker(const Value& v, const char* marker);
inline bool is_port_object(const Value& v) {
    return has_marker(v, "__port");
}
inline bool is_mail_port(const Value& v) {
    return is_port_object(v) && has_marker(v, "__smtp");
}

// The field `name` of an object, or null when it has none.
Value* port_field(const Value& port, const char* name);
// Sets the field `name` of an object when it has one.
void set_port_field(const Value& port, const char* name, const Value& v);

// The text a mail field or message element gives: a string-like value its text from
// its position, a word or lit-word its spelling, anything else empty text.
std::string value_text(const Value& v);

// The value at system/<names...> walking objects from the global context, or null when a
// step is missing or not an object.
const Value* system_value(std::initializer_list<const char*> names);

// Called by insert for an object target: true when `target` is a port and the insert was
// done (the result is then the port).
bool insert_into_port(Value& result, const Value& target, const Value& value);
