// Sounds: the sound object read from RIFF WAVE data, and what a sound port does with it.
#pragma once

#include <cstdint>

#include "core/value.h"

// The sound object (fields type, rate, channels, bits, volume, data) for WAVE bytes, or
// false when the bytes hold no playable WAVE data. Never reads outside the n bytes.
bool sound_from_wave(Value& out, const uint8_t* bytes, int64_t n);

// insert on a sound port: a binary! is read as WAVE data first; a sound object's samples
// start playing, its data goes to the port's `data` and its length in milliseconds to
// `state`. Anything else leaves the port as it is.
void sound_port_insert(const Value& port, const Value& value);

// close on a sound port: stops what is playing, waiting until it has stopped, and sets
// `state` to none.
void sound_port_close(const Value& port);
