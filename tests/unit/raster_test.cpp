// Raster primitives checked pixel by pixel: the thick line against a plain Bresenham walk,
// coverage arithmetic of fills and strokes (half-covered pixels, winding, caps, dashes,
// clip), bitmap text, compositing, emboss, transforms, and shapes far larger than the
// image, which must be clipped rather than walked.
#include "graphics/raster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/alloc.h"

namespace {

const bool kCollectorReady = (gc_start(), true);

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

struct RasterTest : ::testing::Test {
    void SetUp() override { reset_raster_state(); }
    void TearDown() override { reset_raster_state(); }
};

uint32_t px(const ImageBuffer* image, int x, int y) {
    const uint8_t* p = pixel_at(image, x, y);
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
constexpr uint32_t kBlack = 0;  // opaque black: all four bytes 0
uint32_t rgba(int r, int g, int b, int a = 0) {
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}

int count_painted(const ImageBuffer* image) {
    int n = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) n += px(image, x, y) != kBlack;
    return n;
}

// The line as the plain walk paints it: a square brush at every Bresenham point.
void reference_line(ImageBuffer* image, int x0, int y0, int x1, int y1, Rgb c, int width) {
    int h = (width <= 0 ? 1 : width) >> 1;
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx - dy, x = x0, y = y0;
    for (;;) {
        for (int j = y - h; j <= y + h; ++j)
            for (int i = x - h; i <= x + h; ++i) put_pixel(image, i, j, c);
        if (x == x1 && y == y1) break;
        int e2 = 2 * err;
        if (e2 > -dy) err -= dy, x += sx;
        if (e2 < dx) err += dx, y += sy;
    }
}

bool same_pixels(const ImageBuffer* a, const ImageBuffer* b) {
    return std::memcmp(a->pixels, b->pixels, size_t(a->width) * a->height * 4) == 0;
}

TEST_F(RasterTest, ThickLineMatchesThePlainWalk) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-12, 40), width(-1, 6), flip(0, 3);
    for (int i = 0; i < 3000; ++i) {
        ImageBuffer* fast = make_image(30, 24);
        ImageBuffer* slow = make_image(30, 24);
        int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng), w = width(rng);
        g_raster.clip_on = flip(rng) == 0;
        g_raster.clip_left = 3, g_raster.clip_top = 5, g_raster.clip_right = 20,
        g_raster.clip_bottom = 15;
        draw_thick_line(fast, x0, y0, x1, y1, kRed, w);
        reference_line(slow, x0, y0, x1, y1, kRed, w);
        ASSERT_TRUE(same_pixels(fast, slow))
            << x0 << "," << y0 << " " << x1 << "," << y1 << " width " << w;
    }
}

TEST_F(RasterTest, ThickLineWidths) {
    ImageBuffer* image = make_image(10, 10);
    draw_thick_line(image, 1, 5, 8, 5, kRed, 2);  // width 2: three rows
    EXPECT_EQ(count_painted(image), 10 * 3);      // the brush reaches one past each end
    EXPECT_EQ(px(image, 1, 4), rgba(255, 0, 0));
    EXPECT_EQ(px(image, 0, 5), rgba(255, 0, 0));
    ImageBuffer* thin = make_image(10, 10);
    draw_thick_line(thin, 0, 0, 9, 9, kRed, 0);  // width 0 counts as 1
    EXPECT_EQ(count_painted(thin), 10);
}

// Lines reaching far past the image cost one span per image row.
TEST_F(RasterTest, HugeLinesAreClipped) {
    auto start = std::chrono::steady_clock::now();
    ImageBuffer* image = make_image(20, 20);
    draw_thick_line(image, -(1 << 30), 5, 1 << 30, 5, kRed, 1);
    EXPECT_EQ(count_painted(image), 20);
    ImageBuffer* steep = make_image(20, 20);
    draw_thick_line(steep, 3, -(1 << 30), 3 + 1, 1 << 30, kRed, 1);
    EXPECT_EQ(count_painted(steep), 20);
    ImageBuffer* wide = make_image(20, 20);
    draw_thick_line(wide, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, kRed, INT32_MAX);
    EXPECT_EQ(count_painted(wide), 400);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(RasterTest, BitmapText) {
    ImageBuffer* image = make_image(20, 20);
    draw_bitmap_text(image, 0, 0, "!", 1, kWhite);
    // "!" is column 2, rows 0 to 4 and row 6.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(px(image, x, y) != kBlack, x == 2 && y != 5 && y != 7) << x << "," << y;

    // Scale 12 draws at 8; a line feed goes back to x, 9 * scale lower.
    ImageBuffer* big = make_image(64, 160);
    ImageBuffer* eight = make_image(64, 160);
    draw_bitmap_text(big, 0, 0, "!\n!", 12, kWhite);
    draw_bitmap_text(eight, 0, 0, "!\n!", 8, kWhite);
    EXPECT_TRUE(same_pixels(big, eight));
    EXPECT_EQ(px(big, 16, 72), rgba(255, 255, 255));  // second line starts at y 72
    EXPECT_EQ(px(big, 16, 71), kBlack);
    // Unknown codes advance the pen; the text ends at NUL.
    ImageBuffer* advanced = make_image(20, 10);
    draw_bitmap_text(advanced, 0, 0, std::string("\x01!\0!", 4), 1, kWhite);
    EXPECT_EQ(count_painted(advanced), 6);
    EXPECT_EQ(px(advanced, 8, 0), rgba(255, 255, 255));
}

TEST_F(RasterTest, EveryPrintableGlyphHasAShapeInFiveColumns) {
    for (int code = 33; code <= 126; ++code) {
        const uint8_t* glyph = bitmap_glyph(uint8_t(code));
        ASSERT_NE(glyph, nullptr);
        int bits = 0;
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(glyph[r] & 0x07, 0) << "glyph " << code << " spills past column 4";
            bits |= glyph[r];
        }
        EXPECT_NE(bits, 0) << "glyph " << code << " is empty";
    }
    EXPECT_EQ(bitmap_glyph(31), nullptr);
    EXPECT_EQ(bitmap_glyph(127), nullptr);
}

TEST_F(RasterTest, CompositeScaled) {
    ImageBuffer* target = make_image(4, 4);
    for (int i = 0; i < 16; ++i) target->pixels[i * 4 + 3] = 200;
    ImageBuffer* clear = make_image(1, 1);
    clear->pixels[0] = 255, clear->pixels[3] = 255;  // fully transparent red
    composite_scaled(target, clear, 0, 0, 4, 4);
    EXPECT_EQ(px(target, 2, 2), rgba(0, 0, 0, 200));

    ImageBuffer* source = make_image(2, 1);
    source->pixels[0] = 255;                       // opaque red, then opaque black
    composite_scaled(target, source, 0, 0, 4, 2);  // stretched: columns 0-1 red, 2-3 black
    EXPECT_EQ(px(target, 1, 1), rgba(255, 0, 0, 0));
    EXPECT_EQ(px(target, 2, 0), rgba(0, 0, 0, 0));
    EXPECT_EQ(px(target, 1, 2), rgba(0, 0, 0, 200));

    source->pixels[3] = 102;  // 60% opaque red over opaque black
    ImageBuffer* under = make_image(1, 1);
    composite_scaled(under, source, 0, 0, 0, 0);
    EXPECT_EQ(px(under, 0, 0), rgba(153, 0, 0, 61));  // 255 * 0.6, alpha 102 * 0.6 = 61.2

    // A placement far off the target or a huge size costs only the target's pixels.
    composite_scaled(target, source, -2000000000, 0, 2000000000, 4);
    composite_scaled(target, source, 0, 0, INT32_MAX, INT32_MAX);
    EXPECT_EQ(px(target, 3, 3), rgba(153, 0, 0, 141));
}

TEST_F(RasterTest, BlitOpaqueScaled) {
    ImageBuffer* source = make_image(2, 2);
    uint8_t colours[4][4] = {{10, 0, 0, 255}, {20, 0, 0, 0}, {30, 0, 0, 7}, {40, 0, 0, 0}};
    std::memcpy(source->pixels, colours, 16);
    ImageBuffer* target = make_image(6, 6);
    blit_opaque_scaled(target, source, 1, 1, 4, 4);  // each source pixel a 2 by 2 block
    EXPECT_EQ(px(target, 1, 1), rgba(10, 0, 0));     // transparency ignored: opaque
    EXPECT_EQ(px(target, 4, 2), rgba(20, 0, 0));
    EXPECT_EQ(px(target, 2, 3), rgba(30, 0, 0));
    EXPECT_EQ(px(target, 4, 4), rgba(40, 0, 0));
    EXPECT_EQ(px(target, 5, 5), kBlack);
    g_raster.clip_on = true;  // the clip holds, and huge sizes cost only the image
    g_raster.clip_left = 0, g_raster.clip_top = 0, g_raster.clip_right = 0,
    g_raster.clip_bottom = 5;
    blit_opaque_scaled(target, source, -1000000000, 0, INT64_C(4000000000), INT64_C(4000000000));
    EXPECT_EQ(px(target, 0, 5), rgba(10, 0, 0));  // source column 1e9 * 2 / 4e9 = 0
    EXPECT_EQ(px(target, 1, 5), kBlack);
}

// The butt-capped stroke from (0.5, 0.5) to (9.5, 0.5) covers row 0 exactly: its end
// pixels half, the rest whole.
TEST_F(RasterTest, StrokeCoverageAtTheEnds) {
    ImageBuffer* image = make_image(12, 3);
    double xs[2] = {0.5, 9.5}, ys[2] = {0.5, 0.5};
    stroke_polyline_aa(image, xs, ys, 2, 1, kRed, false);
    EXPECT_EQ(px(image, 0, 0), rgba(128, 0, 0));
    for (int x = 1; x <= 8; ++x) EXPECT_EQ(px(image, x, 0), rgba(255, 0, 0)) << x;
    EXPECT_EQ(px(image, 9, 0), rgba(128, 0, 0));
    EXPECT_EQ(px(image, 10, 0), kBlack);
    EXPECT_EQ(px(image, 4, 1), kBlack);

    // Square caps reach half the width further at both ends.
    ImageBuffer* square = make_image(12, 3);
    g_raster.line_cap = LineCap::Square;
    stroke_polyline_aa(square, xs, ys, 2, 1, kRed, false);
    EXPECT_EQ(px(square, 0, 0), rgba(255, 0, 0));
    EXPECT_EQ(px(square, 9, 0), rgba(255, 0, 0));
    EXPECT_EQ(px(square, 10, 0), kBlack);
}

TEST_F(RasterTest, CompositeMovesAlphaTowardOpaque) {
    ImageBuffer* image = make_image(3, 1);
    for (int i = 0; i < 3; ++i) image->pixels[i * 4 + 3] = 255;
    double xs[4] = {0.5, 3, 3, 0.5}, ys[4] = {0, 0, 1, 1};
    fill_polygon_aa(image, xs, ys, 4, kWhite);
    EXPECT_EQ(px(image, 0, 0), rgba(128, 128, 128, 128));  // half covered: 127.5 both ways
    EXPECT_EQ(px(image, 1, 0), rgba(255, 255, 255, 0));
}

TEST_F(RasterTest, PolygonWinding) {
    // Two points add nothing.
    ImageBuffer* image = make_image(8, 8);
    double lx[2] = {0, 8}, ly[2] = {0, 8};
    fill_polygon_aa(image, lx, ly, 2, kRed);
    EXPECT_EQ(count_painted(image), 0);

    // A square traced twice is covered once: its half-covered column stays half.
    double xs[8] = {0.5, 4, 4, 0.5, 0.5, 4, 4, 0.5};
    double ys[8] = {0, 0, 4, 4, 0, 0, 4, 4};
    fill_polygon_aa(image, xs, ys, 8, kRed);
    EXPECT_EQ(px(image, 0, 2), rgba(128, 0, 0));
    EXPECT_EQ(px(image, 2, 2), rgba(255, 0, 0));

    // A five-pointed star drawn in one stroke: its centre winds twice and is filled.
    ImageBuffer* star = make_image(40, 40);
    double sx[5], sy[5];
    for (int k = 0; k < 5; ++k) {
        double a = -M_PI / 2 + k * 4 * M_PI / 5;
        sx[k] = 20 + 18 * std::cos(a);
        sy[k] = 20 + 18 * std::sin(a);
    }
    fill_polygon_aa(star, sx, sy, 5, kRed);
    EXPECT_EQ(px(star, 20, 20), rgba(255, 0, 0));
    EXPECT_EQ(px(star, 1, 1), kBlack);
}

TEST_F(RasterTest, ClipLimitsFills) {
    g_raster.clip_on = true;
    g_raster.clip_left = 10, g_raster.clip_top = 10;
    g_raster.clip_right = 20, g_raster.clip_bottom = 20;
    ImageBuffer* image = make_image(40, 40);
    double xs[4] = {-5, 45, 45, -5}, ys[4] = {-5, -5, 45, 45};
    fill_polygon_aa(image, xs, ys, 4, kRed);
    EXPECT_EQ(count_painted(image), 11 * 11);
    EXPECT_EQ(px(image, 10, 10), rgba(255, 0, 0));
    EXPECT_EQ(px(image, 20, 20), rgba(255, 0, 0));
    EXPECT_EQ(px(image, 21, 20), kBlack);

    ImageBuffer* rect = make_image(40, 40);
    fill_rect(rect, -100, -100, 100, 100, kRed);
    EXPECT_EQ(count_painted(rect), 11 * 11);
    put_pixel(rect, 9, 10, kRed);
    EXPECT_EQ(count_painted(rect), 11 * 11);
}

TEST_F(RasterTest, ThinAndZeroLengthStrokes) {
    ImageBuffer* image = make_image(20, 20);
    double xs[2] = {2, 18}, ys[2] = {10, 10};
    stroke_polyline_aa(image, xs, ys, 2, 0.005, kRed, false);
    EXPECT_EQ(count_painted(image), 0);

    // A single point with round caps is a dot as wide as the stroke.
    g_raster.line_cap = LineCap::Round;
    double dx[1] = {10}, dy[1] = {10};
    stroke_polyline_aa(image, dx, dy, 1, 4, kRed, false);
    EXPECT_EQ(px(image, 9, 9), rgba(255, 0, 0));
    EXPECT_EQ(px(image, 10, 10), rgba(255, 0, 0));
    EXPECT_EQ(px(image, 12, 10), kBlack);
    EXPECT_EQ(px(image, 10, 7), kBlack);
    EXPECT_NE(px(image, 11, 10), kBlack);
    // With butt caps a point is a square of the stroke's width.
    g_raster.line_cap = LineCap::Butt;
    ImageBuffer* square = make_image(20, 20);
    stroke_polyline_aa(square, dx, dy, 1, 4, kRed, false);
    EXPECT_EQ(count_painted(square), 16);
    // With the pen off a solid stroke draws nothing.
    g_raster.pen_on = false;
    ImageBuffer* off = make_image(20, 20);
    stroke_polyline_aa(off, xs, ys, 2, 2, kRed, false);
    EXPECT_EQ(count_painted(off), 0);
}

TEST_F(RasterTest, Dashes) {
    double xs[2] = {0, 24}, ys[2] = {0.5, 0.5};
    g_raster.dash_count = 2;
    g_raster.dashes[0] = 4, g_raster.dashes[1] = 2;
    // Without a second pen colour the pattern is ignored.
    ImageBuffer* solid = make_image(24, 1);
    stroke_polyline_aa(solid, xs, ys, 2, 1, kRed, false);
    for (int x = 0; x < 24; ++x) ASSERT_EQ(px(solid, x, 0), rgba(255, 0, 0)) << x;

    g_raster.pen2 = kBlue;
    g_raster.pen2_set = true;
    ImageBuffer* dashed = make_image(24, 1);
    stroke_polyline_aa(dashed, xs, ys, 2, 1, kRed, false);
    for (int x = 0; x < 24; ++x)
        ASSERT_EQ(px(dashed, x, 0), x % 6 < 4 ? rgba(255, 0, 0) : rgba(0, 0, 255)) << x;

    // The pattern carries over from one segment to the next.
    ImageBuffer* bent = make_image(24, 1);
    double bx[3] = {0, 5, 24}, by[3] = {0.5, 0.5, 0.5};
    stroke_polyline_aa(bent, bx, by, 3, 1, kRed, false);
    EXPECT_TRUE(same_pixels(bent, dashed));

    // Pen off: only the second colour is drawn.
    g_raster.pen_on = false;
    ImageBuffer* second_only = make_image(24, 1);
    stroke_polyline_aa(second_only, xs, ys, 2, 1, kRed, false);
    EXPECT_EQ(px(second_only, 0, 0), kBlack);
    EXPECT_EQ(px(second_only, 4, 0), rgba(0, 0, 255));
}

// A stroke running a long way off the image, a huge polygon and absurd coordinates finish
// at once and paint only what lies on the image.
TEST_F(RasterTest, HugeShapesAreClipped) {
    auto start = std::chrono::steady_clock::now();
    ImageBuffer* image = make_image(30, 30);
    double xs[3] = {-1e300, 1e300, 0}, ys[3] = {-1e300, -1e300, 1e300};
    fill_polygon_aa(image, xs, ys, 3, kRed);
    EXPECT_EQ(count_painted(image), 900);

    ImageBuffer* dashed = make_image(30, 30);
    g_raster.dash_count = 2;
    g_raster.dashes[0] = 1, g_raster.dashes[1] = 1;
    g_raster.pen2 = kBlue;
    g_raster.pen2_set = true;
    double lx[2] = {-1e12, 1e12}, ly[2] = {15.5, 15.5};
    stroke_polyline_aa(dashed, lx, ly, 2, 1, kRed, false);
    EXPECT_EQ(count_painted(dashed), 30);
    stroke_polyline_aa(dashed, lx, ly, 2, 1e9, kRed, false);  // wide enough to cover all
    EXPECT_EQ(count_painted(dashed), 900);

    // Patterns far finer than a pixel blend the two colours instead of cutting millions
    // of pieces.
    g_raster.dashes[0] = 0, g_raster.dashes[1] = 0;
    ImageBuffer* fine = make_image(30, 30);
    double fx[2] = {0, 30}, fy[2] = {15.5, 15.5};
    stroke_polyline_aa(fine, fx, fy, 2, 1, kRed, false);
    EXPECT_EQ(px(fine, 10, 15), rgba(128, 0, 64));

    double nan_x[3] = {NAN, 10, 20}, nan_y[3] = {0, 10, 0};
    fill_polygon_aa(fine, nan_x, nan_y, 3, kRed);
    stroke_polyline_aa(fine, nan_x, nan_y, 3, 2, kRed, true);
    double inf_x[2] = {INFINITY, 0}, inf_y[2] = {0, 0};
    stroke_polyline_aa(fine, inf_x, inf_y, 2, INFINITY, kRed, false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(RasterTest, MaskBounds) {
    CoverageMask mask = mask_create(100, 50, 10.2, 20.7, 30.5, 25, 1);
    EXPECT_EQ(mask.left, 9);
    EXPECT_EQ(mask.top, 19);
    EXPECT_EQ(mask.width, 32 - 9);
    EXPECT_EQ(mask.height, 26 - 19);
    CoverageMask outside = mask_create(100, 50, 500, 500, 600, 600, 0);
    EXPECT_EQ(outside.width, 1);
    EXPECT_EQ(outside.height, 1);
    g_raster.clip_on = true;
    g_raster.clip_left = 12, g_raster.clip_top = 0, g_raster.clip_right = 14,
    g_raster.clip_bottom = 49;
    CoverageMask clipped = mask_create(100, 50, 0, 0, 100, 50, 0);
    EXPECT_EQ(clipped.left, 12);
    EXPECT_EQ(clipped.width, 3);
    EXPECT_EQ(clipped.height, 50);
}

TEST_F(RasterTest, Emboss) {
    ImageBuffer* flat = make_image(3, 3);
    std::memset(flat->pixels, 90, 36);
    emboss(flat);
    EXPECT_EQ(px(flat, 1, 1), rgba(127, 127, 127, 90));  // a flat image is mid grey

    // One bright centre pixel seen from each neighbour: the kernel's weights, mirrored.
    ImageBuffer* dot = make_image(3, 3);
    pixel_at(dot, 1, 1)[0] = 10;
    emboss(dot);
    const int expected[3][3] = {{137, 137, 127}, {137, 127, 117}, {127, 117, 117}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel_at(dot, x, y)[0], expected[y][x]) << x << y;
    EXPECT_EQ(pixel_at(dot, 0, 0)[1], 127);

    // Edge pixels repeat at the border; results clamp to 0..255.
    ImageBuffer* edge = make_image(4, 1);
    for (int x = 2; x < 4; ++x) edge->pixels[x * 4] = 100;
    emboss(edge);
    EXPECT_EQ(edge->pixels[0], 127);
    EXPECT_EQ(edge->pixels[4], 255);
    EXPECT_EQ(edge->pixels[12], 127);
}

TEST_F(RasterTest, Transforms) {
    g_raster.translate_x = 0.5;
    int x = 0, y = 0;
    transform_point_int(0, 0, &x, &y);
    EXPECT_EQ(x, 1);  // 0.5 rounds away from zero
    transform_point_int(-1, 0, &x, &y);
    EXPECT_EQ(x, -1);  // -0.5 too
    g_raster.translate_x = 10, g_raster.scale_x = 2, g_raster.rotation = 90;
    double dx = 0, dy = 0;
    transform_point(3, 0, &dx, &dy);
    EXPECT_NEAR(dx, 10.5, 1e-9);
    EXPECT_NEAR(dy, 6.5, 1e-9);
    transform_point_int(1e300, NAN, &x, &y);
    EXPECT_EQ(y, 0);
}

}  // namespace
