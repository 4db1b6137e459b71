// Image buffers: creation of blank images. Pixels live in pointer-free collector memory.
#include "graphics/image.h"

#include <cstring>

#include "core/alloc.h"
#include "core/errors.h"

namespace {

// Larger requests end in a script error rather than an allocation the machine cannot give.
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 31;

}  // namespace

ImageBuffer* make_image(int w, int h) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    if (bytes > kMaxImageBytes) raise_error("no-memory");
    auto* pixels = static_cast<uint8_t*>(gc_alloc_atomic(bytes));
    if (!pixels) raise_error("no-memory");
    std::memset(pixels, 0, bytes);
    ImageBuffer* image = gc_new<ImageBuffer>();
    image->width = w;
    image->height = h;
    image->pixels = pixels;
    return image;
}
