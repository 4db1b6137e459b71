// The boot texts embedded at build time, ended by a row whose name is null.
#pragma once

#include <cstddef>

struct BootText {
    const char* name;
    const char* text;
    size_t length;
    // SHA-256 of the text, in hex: a form made from the text at build time names it, so a
    // form that does not belong to the text is never used (text/prescanned.h).
    const char* hash;
};

extern const BootText kBootTexts[];
