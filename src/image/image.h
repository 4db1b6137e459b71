// Start-up from an image of the booted heap (image_format.h): made at build time by the
// executable itself, mapped at every start instead of evaluating the boot texts.
#pragma once

#include <string>

// The image file beside the executable: its own name with ".image" added.
std::string boot_image_path();

// Runs `boot` (the part of the boot that is the same in every run), then writes the image
// of the heap and the registered statics to `path`. Returns false, after saying why on
// standard error, when the boot left state that cannot be carried into another process.
bool write_boot_image(const char* path, void (*boot)());

// The name of a set environment variable that changes what the boot does or prints
// (T2_SKIP_VIEW, T2_LOOP_LIMIT, the traces), or null. Such a boot runs from the texts,
// and no image is written from one.
const char* boot_changing_variable();

// Maps the image beside the executable and restores the statics it saved. Returns false,
// with the process untouched, when there is no usable image (missing, from another build,
// the address taken, T2_NO_IMAGE or a boot-changing variable set); the boot then runs
// from the texts.
bool restore_boot_image();
