// Raster primitives over image buffers: single pixels and filled rectangles, thick aliased
// lines, text in the built-in bitmap font, scaled compositing, an anti-aliasing coverage
// rasteriser for polygons and strokes, the emboss filter, and the point transforms.
//
// Every primitive paints opaque (alpha byte 0), skips pixels outside the buffer or the
// clip rectangle without a report, does nothing on an empty image, and never raises a
// script error. Work is bounded by the part of the shape that lies on the image: huge
// coordinates and sizes are clipped, not walked.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/image.h"

enum class LineCap : int { Butt = 0, Square = 1, Round = 2 };

constexpr int kMaxDashes = 8;

// State that the DRAW dialect sets and the primitives read. It is process-wide: DRAW
// resets it at the start of a run, and between runs it keeps what the last run left.
struct RasterState {
    // While clip_on, a pixel (x, y) is painted only when clip_left <= x <= clip_right and
    // clip_top <= y <= clip_bottom. Composite_scaled and emboss ignore the clip.
    bool clip_on = false;
    int32_t clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
    // The current transform, read by the two point transforms.
    double translate_x = 0, translate_y = 0;
    double scale_x = 1, scale_y = 1;
    double rotation = 0;  // degrees
    // DRAW's choice between the anti-aliased and the aliased shapes.
    bool anti_alias = true;
    // Read only by stroke_polyline_aa.
    LineCap line_cap = LineCap::Butt;
    double dashes[kMaxDashes] = {};
    int dash_count = 0;
    Rgb pen2 = {0, 0, 0};  // the second pen colour, used by dashes
    bool pen2_set = false;
    bool pen_on = true;
};

extern RasterState g_raster;

// Back to the state above: no clip, identity transform, anti-aliasing on, butt caps, no
// dashes, no second pen colour, pen on.
void reset_raster_state();

// True when (x, y) lies inside the clip rectangle (always, with the clip off).
bool clip_allows(int64_t x, int64_t y);

// ---- aliased painting ----------------------------------------------------------------

// Paints one pixel when it lies inside the buffer and passes the clip test.
void put_pixel(ImageBuffer* image, int64_t x, int64_t y, Rgb colour);
// Paints every pixel from (left, top) to (right, bottom), both corners included, as
// put_pixel would, in time proportional to the painted area.
void fill_rect(ImageBuffer* image, int64_t left, int64_t top, int64_t right, int64_t bottom,
               Rgb colour);

// A line from (x0, y0) to (x1, y1), both ends included, walked as an integer Bresenham line
// with a square brush of side 2h + 1 at every point, where h = width / 2 (a width of 0 or
// less counts as 1).
void draw_thick_line(ImageBuffer* image, int x0, int y0, int x1, int y1, Rgb colour, int width);

// Text in the built-in 8 by 8 bitmap font with its top-left at (x, y), every glyph pixel an
// s by s block (the scale s clamped to 1..8). Each character advances the pen by 6 * s; a
// line feed returns to x, 9 * s lower. Codes outside 32..126 only advance. The text ends
// at its first NUL byte.
void draw_bitmap_text(ImageBuffer* image, int x, int y, std::string_view text, int scale,
                      Rgb colour);
// The 8 row bytes of the glyph for a code 32..126 (bit 7 is the leftmost column); null for
// any other code.
const uint8_t* bitmap_glyph(unsigned char code);

// Draws `source` stretched to w by h (a size below 1 takes the source's) with its top-left
// at (x, y), nearest neighbour, blending by the source's opacity; fully transparent
// source pixels leave the target alone. Ignores the clip.
void composite_scaled(ImageBuffer* target, const ImageBuffer* source, int x, int y, int w, int h);

// Paints `source` scaled to w by h (each at least 1) with its top-left at (x, y), nearest
// neighbour: target pixel (x + j, y + m) takes the colour of source row m * srcH / h,
// column j * srcW / w, opaque, through put_pixel (so the clip holds); the source's
// transparency is ignored. Only the part that lands on the image is visited.
void blit_opaque_scaled(ImageBuffer* target, const ImageBuffer* source, int x, int y, int64_t w,
                        int64_t h);

// ---- anti-aliased coverage -------------------------------------------------------------

// Coverage of shapes over a window of the image: one float per pixel, the fraction of the
// pixel covered so far (sums above 1 are allowed and count as 1 when composited).
struct CoverageMask {
    int32_t left = 0, top = 0;      // image coordinates of the top-left cell
    int32_t width = 1, height = 1;  // at least 1 each
    std::vector<float> cells;       // width * height, row-major
};

// A mask over the box (min, max) widened by `margin`, clamped to the image and to the clip.
// May throw std::bad_alloc for a mask over a huge image; the *_aa painters below catch it.
CoverageMask mask_create(int image_width, int image_height, double min_x, double min_y,
                         double max_x, double max_y, double margin);
// Adds the coverage of the closed polygon of n points: 32 sample lines per pixel row,
// exact horizontal coverage, non-zero winding.
void mask_fill_polygon(CoverageMask& mask, const double* xs, const double* ys, int n);
// Blends the colour into the image through the mask: each covered pixel (inside the
// image and the clip) moves toward the colour, and toward opaque, by its coverage.
void mask_composite(const CoverageMask& mask, ImageBuffer* image, Rgb colour);
// Adds one segment of the given width with its caps; widths below 0.01 add nothing. A
// zero-length segment adds a dot: a disc with round caps, else a square.
void mask_stroke_segment(CoverageMask& mask, LineCap cap, double x0, double y0, double x1,
                         double y1, double width);
// Adds a 48-sided disc.
void mask_disc(CoverageMask& mask, double cx, double cy, double radius);

// Fills the polygon (only when n > 2) in the colour.
void fill_polygon_aa(ImageBuffer* image, const double* xs, const double* ys, int n, Rgb colour);
// Strokes the polyline through n points (closed: back to the first point), honouring the
// pen-on flag, the line cap, the dash pattern and the second pen colour of g_raster.
void stroke_polyline_aa(ImageBuffer* image, const double* xs, const double* ys, int n, double width,
                        Rgb pen, bool closed);

// ---- filters and transforms -----------------------------------------------------------

// 3 by 3 emboss over the colour channels of the whole image; alpha is kept, the clip ignored.
void emboss(ImageBuffer* image);

// (x, y) through the current transform, rounded half away from zero to image coordinates.
void transform_point_int(double x, double y, int* out_x, int* out_y);
// (x, y) through the current transform, at the centre of its pixel (+ 0.5 on each axis).
void transform_point(double x, double y, double* out_x, double* out_y);

// A byte from a blend result, rounded half away from zero and kept within 0..255.
inline uint8_t round_byte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v + 0.5);
}
