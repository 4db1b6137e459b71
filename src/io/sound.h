// Sounds: the sound object read from RIFF WAVE data, and what a sound port does with it.
#pragma once

#include <cstdint>

#include "core/value.h"

// The sound object (fields type, rate, channels, bits, volume, data) for WAVE bytes, or
// false when the bytes hold no playable WAVE data. Never reads outside the n bytes.
bool sound_from_wave(Value& out, const uint8_t* bytes, int64_t n);

// Makes sound:// ports play: insert of WAVE data or a sound object starts its samples,
// puts its data in the port's `data` and its length in milliseconds in `state` (what
// `wait` on the port waits for); close stops playing and waits until it has stopped.
void register_sound_port_scheme();
