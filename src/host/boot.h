// Start-up: the global context, natives, datatypes, constants, the system object and the
// boot texts, in their fixed order.
#pragma once

#include "core/value.h"

// Restores the booted heap from its image when one fits this executable, else runs the
// boot texts; then the steps that depend on the run (the environment's extra module).
void boot_interpreter();
// The boot up to the steps that depend on the run: what the image saves.
void boot_run_independent();
// What the image is written from: the boot above, then the extra module when the
// environment names one, which goes into the image as if the library held it (the
// build's own image step clears that variable; bench/startup_count.sh sets it).
void boot_for_image();

// Build time only: with T2_WRITE_IMAGE set, boots for the image and writes it to that
// path. Returns the process exit code (1 when no image could be written), or -1 when the
// variable is not set. Call it once the collector has started.
int write_image_if_requested();

// Evaluates a block under a trap of its own; an error prints "** module <name> stopped"
// and the run goes on. Returns false after an error.
bool run_module(const char* name, const Value& block);
