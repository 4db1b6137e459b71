// The boot texts embedded at build time, ended by a row whose name is null.
#pragma once

#include <cstddef>

struct BootText {
    const char* name;
    const char* text;
    size_t length;
};

extern const BootText kBootTexts[];
