// The registry's entries, from the bounds the linker gives the section.
#include "core/image_state.h"

extern "C" {
extern ImageStatic __start_tavok_image_statics[];
extern ImageStatic __stop_tavok_image_statics[];
}

// One entry of its own keeps the section present when nothing else registers.
namespace {
int g_registry_present = 0;
IMAGE_STATIC(g_registry_present);
}  // namespace

std::span<const ImageStatic> image_statics() {
    return {__start_tavok_image_statics, __stop_tavok_image_statics};
}
