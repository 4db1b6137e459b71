// Raster primitives: pixels and rectangles, thick Bresenham lines, scaled compositing, the
// coverage rasteriser behind anti-aliased fills and strokes (with caps and dashes), emboss
// and the point transforms. The bitmap font lives in raster_text.cpp.
#include "graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

RasterState g_raster;

void reset_raster_state() {
    g_raster = RasterState{};
}

bool clip_allows(int64_t x, int64_t y) {
    if (!g_raster.clip_on) return true;
    return x >= g_raster.clip_left && x <= g_raster.clip_right && y >= g_raster.clip_top &&
           y <= g_raster.clip_bottom;
}

namespace {

void paint(uint8_t* p, Rgb colour) {
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = 0;
}

// Intersects [lo, hi] with the image's range along one axis and with the clip's.
void clamp_range(int64_t& lo, int64_t& hi, int64_t size, int32_t clip_lo, int32_t clip_hi) {
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, size - 1);
    if (g_raster.clip_on) {
        lo = std::max<int64_t>(lo, clip_lo);
        hi = std::min<int64_t>(hi, clip_hi);
    }
}

}  // namespace

void put_pixel(ImageBuffer* image, int64_t x, int64_t y, Rgb colour) {
    if (!image_has_pixels(image)) return;
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
    if (!clip_allows(x, y)) return;
    paint(pixel_at(image, int(x), int(y)), colour);
}

void fill_rect(ImageBuffer* image, int64_t left, int64_t top, int64_t right, int64_t bottom,
               Rgb colour) {
    if (!image_has_pixels(image)) return;
    clamp_range(left, right, image->width, g_raster.clip_left, g_raster.clip_right);
    clamp_range(top, bottom, image->height, g_raster.clip_top, g_raster.clip_bottom);
    for (int64_t y = top; y <= bottom; ++y) {
        uint8_t* p = pixel_at(image, int(left), int(y));
        for (int64_t x = left; x <= right; ++x, p += 4) paint(p, colour);
    }
}

// ---- thick lines ------------------------------------------------------------------------
//
// The Bresenham walk (err = dx - dy; e2 = 2 * err; step x when e2 > -dy, y when e2 < dx)
// makes max(dx, dy) steps and moves along the major axis at every one. After k steps the
// minor axis has moved m(k) times, where m(k) is the smallest m >= 0 with
// dmajor * (2m + 1) >= 2 * dminor * k. With that closed form each image row finds the
// steps whose square brush reaches it directly, and the union of those squares on one row
// is a single span (both axes move monotonically by at most one per step). So a line costs
// one span per image row, however long it is or however far off the image it runs.

namespace {

using Wide = __int128;

struct BresenhamLine {
    int64_t x0, y0, sx, sy;
    int64_t dmajor, dminor;
    bool x_major;

    int64_t steps() const { return dmajor; }

    // Moves along the minor axis after k steps.
    int64_t minor_after(int64_t k) const {
        Wide num = Wide{2} * dminor * k - dmajor;
        if (num <= 0) return 0;
        Wide den = Wide{2} * dmajor;
        return static_cast<int64_t>((num + den - 1) / den);
    }
    // The first step after which the minor axis has moved t times.
    int64_t first_step_with_minor(int64_t t) const {
        if (t <= 0) return 0;
        if (dminor == 0) return dmajor + 1;
        Wide k = Wide{dmajor} * (2 * Wide{t} - 1) / (Wide{2} * dminor) + 1;
        return static_cast<int64_t>(std::min<Wide>(k, Wide{dmajor} + 1));
    }
    // Moves along x and y after k steps.
    int64_t x_moves(int64_t k) const { return x_major ? k : minor_after(k); }
    int64_t y_moves(int64_t k) const { return x_major ? minor_after(k) : k; }
    // The first step after which y has moved t times.
    int64_t first_step_with_y(int64_t t) const {
        if (x_major) return first_step_with_minor(t);
        return std::clamp<int64_t>(t, 0, dmajor + 1);
    }
};

}  // namespace

void draw_thick_line(ImageBuffer* image, int x0, int y0, int x1, int y1, Rgb colour, int width) {
    if (!image_has_pixels(image)) return;
    int64_t h = (width <= 0 ? 1 : int64_t{width}) >> 1;
    int64_t dx = std::abs(int64_t{x1} - x0), dy = std::abs(int64_t{y1} - y0);
    BresenhamLine line{
        x0, y0, x0 < x1 ? 1 : -1, y0 < y1 ? 1 : -1, std::max(dx, dy), std::min(dx, dy), dx >= dy};
    int64_t y_total = dy;

    int64_t top = std::min<int64_t>(y0, y1) - h, bottom = std::max<int64_t>(y0, y1) + h;
    clamp_range(top, bottom, image->height, g_raster.clip_top, g_raster.clip_bottom);
    for (int64_t row = top; row <= bottom; ++row) {
        // Steps whose y lies within h of this row: y moves between c - h and c + h times.
        int64_t c = line.sy * (row - y0);
        int64_t lo = std::max<int64_t>(c - h, 0), hi = std::min<int64_t>(c + h, y_total);
        if (lo > hi) continue;
        int64_t first = line.first_step_with_y(lo);
        int64_t last = std::min(line.first_step_with_y(hi + 1) - 1, line.steps());
        if (first > last) continue;
        int64_t xa = x0 + line.sx * line.x_moves(first);
        int64_t xb = x0 + line.sx * line.x_moves(last);
        fill_rect(image, std::min(xa, xb) - h, row, std::max(xa, xb) + h, row, colour);
    }
}

// ---- compositing ------------------------------------------------------------------------

void composite_scaled(ImageBuffer* target, const ImageBuffer* source, int x, int y, int w, int h) {
    if (!image_has_pixels(target) || !image_has_pixels(source)) return;
    int64_t width = w < 1 ? source->width : w;
    int64_t height = h < 1 ? source->height : h;
    // Only the rows and columns that land on the target are visited.
    int64_t i0 = std::max<int64_t>(0, -int64_t{y});
    int64_t i1 = std::min<int64_t>(height, int64_t{target->height} - y);
    int64_t j0 = std::max<int64_t>(0, -int64_t{x});
    int64_t j1 = std::min<int64_t>(width, int64_t{target->width} - x);
    if (i0 >= i1 || j0 >= j1) return;
    for (int64_t i = i0; i < i1; ++i) {
        int source_row = static_cast<int>(i * source->height / height);
        uint8_t* t = pixel_at(target, int(x + j0), int(y + i));
        for (int64_t j = j0; j < j1; ++j, t += 4) {
            const uint8_t* s = pixel_at(source, int(j * source->width / width), source_row);
            double opacity = 1 - s[3] / 255.0;
            if (opacity <= 0) continue;
            for (int k = 0; k < 4; ++k) t[k] = round_byte(opacity * s[k] + (1 - opacity) * t[k]);
        }
    }
}

void blit_opaque_scaled(ImageBuffer* target, const ImageBuffer* source, int x, int y, int64_t w,
                        int64_t h) {
    if (!image_has_pixels(target) || !image_has_pixels(source) || w < 1 || h < 1) return;
    int64_t top = y, bottom = int64_t{y} + h - 1, left = x, right = int64_t{x} + w - 1;
    clamp_range(top, bottom, target->height, g_raster.clip_top, g_raster.clip_bottom);
    clamp_range(left, right, target->width, g_raster.clip_left, g_raster.clip_right);
    for (int64_t ty = top; ty <= bottom; ++ty) {
        int source_row = static_cast<int>((ty - y) * source->height / h);
        uint8_t* t = pixel_at(target, int(left), int(ty));
        for (int64_t tx = left; tx <= right; ++tx, t += 4) {
            const uint8_t* s = pixel_at(source, int((tx - x) * source->width / w), source_row);
            paint(t, Rgb{s[0], s[1], s[2]});
        }
    }
}

// ---- coverage masks ---------------------------------------------------------------------

namespace {

// Coordinates beyond this are pulled in to it: nothing that far out can reach an image,
// and the rasteriser's differences and squares stay finite.
constexpr double kCoordLimit = 1e150;

double limit_coord(double v) {
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

// A double as an integer within [lo, hi]; NaN gives lo.
int64_t to_range(double v, int64_t lo, int64_t hi) {
    if (!(v >= double(lo))) return lo;
    if (v >= double(hi)) return hi;
    return static_cast<int64_t>(v);
}

constexpr int kSubRows = 32;

struct Edge {
    double xa, ya;
    double dx, dy;  // xb - xa and yb - ya; dy is never 0
    double ymin, ymax;
    int dir;
};

struct Crossing {
    double x;
    int dir;
};

// Where the edge's line crosses each sample line of pixel row `row`, whether or not the
// edge reaches it. A loop without branches, so that its divisions run side by side
// rather than each waiting on the spans drawn before it.
void crossings_of(const Edge& g, int64_t row, double* x) {
    for (int j = 0; j < kSubRows; ++j) {
        double y = double(row) + (j + 0.5) / kSubRows;
        x[j] = g.xa + (y - g.ya) / g.dy * g.dx;
    }
}

// Crossings sorted by x; equal ones keep the order of their edges.
void sort_crossings(Crossing* crossings, size_t count) {
    auto before = [](const Crossing& a, const Crossing& b) { return a.x < b.x; };
    if (count > 16) {
        std::stable_sort(crossings, crossings + count, before);
        return;
    }
    for (size_t i = 1; i < count; ++i) {
        Crossing c = crossings[i];
        size_t j = i;
        for (; j > 0 && c.x < crossings[j - 1].x; --j) crossings[j] = crossings[j - 1];
        crossings[j] = c;
    }
}

// Buffers that add_polygon keeps from call to call, so that once they have grown to fit,
// a shape costs no allocation.
struct PolygonScratch {
    std::vector<Edge> edges;
    std::vector<int> by_top;
    std::vector<int> active;          // edges that may cross the current row, in polygon order
    std::vector<Crossing> crossings;  // room for one per edge
    std::vector<double> row_x;        // crossings_of for each active edge in turn
    // Whole columns of a span take 1/32 each; they are counted per row in a difference
    // array and added once, so a wide fill costs its width once per row, not per sample.
    // All zero between rows.
    std::vector<int32_t> full;
};

thread_local PolygonScratch t_scratch;

// The coverage of one pixel row, taken span by span from its sample lines.
struct RowCoverage {
    float* cells;             // the row's first cell
    int64_t left, right_end;  // the mask's columns in image coordinates
    double left_d, right_end_d;
    double weight;
    int32_t* full;
    int64_t full_lo, full_hi;  // the part of `full` touched in this row

    // Adds the span [xs, xe) of one sample line: the end pixels take their exact share, the
    // columns between go to the difference array. The span's first column is floor(xs) and
    // its last ceil(xe) - 1, both kept within the mask.
    [[gnu::always_inline]] void add_span(double xs, double xe) {
        if (!(xs < xe) || xs >= right_end_d || xe <= left_d) return;
        // From here on both ends lie within [left, right_end] once clamped, so they convert
        // to integers exactly (and back: image columns are far below 2^53).
        int64_t a = left;
        double a_d = left_d;
        if (xs >= left_d) {
            a = int64_t(xs);
            a_d = double(a);
            if (a_d > xs) --a, a_d -= 1;  // floor
        }
        int64_t b = right_end - 1;
        double b_end = right_end_d;  // b + 1
        if (xe <= right_end_d) {
            int64_t c = int64_t(xe);
            double c_d = double(c);
            if (c_d < xe) ++c, c_d += 1;  // ceil
            b = c - 1;
            b_end = c_d;
        }
        if (a > b) return;
        cover(a - left, a_d, a_d + 1, xs, xe);
        if (b == a) return;
        cover(b - left, b_end - 1, b_end, xs, xe);
        if (b > a + 1) {
            ++full[a + 1 - left];
            --full[b - left];
            full_lo = std::min(full_lo, a + 1 - left);
            full_hi = std::max(full_hi, b - left);
        }
    }

    // Column `cell` runs from x0 to x1 in image coordinates.
    void cover(int64_t cell, double x0, double x1, double xs, double xe) {
        double amount = (std::min(xe, x1) - std::max(xs, x0)) / kSubRows;
        if (amount > 0) cells[cell] += amount * weight;
    }

    // Adds the whole columns counted in `full` and clears what was touched. Outside the
    // touched part the running sum is 0.
    void finish() {
        int32_t run = 0;
        for (int64_t m = full_lo; m <= full_hi; ++m) {
            run += full[m];
            full[m] = 0;
            if (run) cells[m] += run * (weight / kSubRows);
        }
    }
};

// Adds the polygon's coverage times `weight` (1 for every shape but sub-pixel dashes).
void add_polygon(CoverageMask& mask, const double* xs, const double* ys, int n, double weight) {
    if (n < 3 || mask.cells.empty()) return;
    double min_x = kCoordLimit, max_x = -kCoordLimit;
    double min_y = kCoordLimit, max_y = -kCoordLimit;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return;
        min_x = std::min(min_x, limit_coord(xs[i]));
        max_x = std::max(max_x, limit_coord(xs[i]));
        min_y = std::min(min_y, limit_coord(ys[i]));
        max_y = std::max(max_y, limit_coord(ys[i]));
    }
    int64_t left = mask.left, right_end = int64_t{mask.left} + mask.width;
    if (max_x <= double(left) || min_x >= double(right_end)) return;  // no column reached
    int64_t row_begin =
        std::max<int64_t>(to_range(std::floor(min_y), INT32_MIN, INT32_MAX), mask.top);
    int64_t row_end = std::min<int64_t>(int64_t{mask.top} + mask.height,
                                        to_range(std::ceil(max_y), INT32_MIN, INT32_MAX));
    if (row_begin >= row_end) return;

    PolygonScratch& s = t_scratch;
    // Edges in polygon order (the closing edge last); horizontal ones never cross.
    std::vector<Edge>& edges = s.edges;
    edges.clear();
    for (int i = 0; i < n; ++i) {
        int j = i + 1 == n ? 0 : i + 1;
        double xa = limit_coord(xs[i]), ya = limit_coord(ys[i]);
        double xb = limit_coord(xs[j]), yb = limit_coord(ys[j]);
        if (ya == yb) continue;
        edges.push_back(
            {xa, ya, xb - xa, yb - ya, std::min(ya, yb), std::max(ya, yb), ya < yb ? 1 : -1});
    }
    std::vector<int>& by_top = s.by_top;
    by_top.resize(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) by_top[i] = int(i);
    // By top, edges with the same top in polygon order.
    std::sort(by_top.begin(), by_top.end(), [&](int a, int b) {
        return edges[a].ymin < edges[b].ymin || (edges[a].ymin == edges[b].ymin && a < b);
    });

    std::vector<int>& active = s.active;
    active.clear();
    s.crossings.resize(edges.size());
    Crossing* crossings = s.crossings.data();
    if (s.full.size() < size_t(mask.width) + 1) s.full.resize(size_t(mask.width) + 1, 0);
    size_t next = 0;
    for (int64_t row = row_begin; row < row_end; ++row) {
        while (next < by_top.size() && edges[by_top[next]].ymin < double(row + 1)) {
            int e = by_top[next++];
            active.insert(std::upper_bound(active.begin(), active.end(), e), e);
        }
        std::erase_if(active, [&](int e) { return edges[e].ymax <= double(row); });
        RowCoverage line{mask.cells.data() + (row - mask.top) * mask.width,
                         left,
                         right_end,
                         double(left),
                         double(right_end),
                         weight,
                         s.full.data(),
                         mask.width,
                         -1};

        // Most rows of a simple shape lie between just two edges that cross all of their
        // sample lines: one span per line, with no need to test or sort.
        if (active.size() == 2) {
            const Edge& p = edges[active[0]];
            const Edge& q = edges[active[1]];
            double y_first = double(row) + 0.5 / kSubRows;
            double y_last = double(row) + (kSubRows - 0.5) / kSubRows;
            if (p.ymin <= y_first && y_last < p.ymax && q.ymin <= y_first && y_last < q.ymax) {
                // The crossings first, in a loop without branches, so that the divisions
                // run side by side rather than each waiting on the spans before it.
                double x0[kSubRows], x1[kSubRows];
                crossings_of(p, row, x0);
                crossings_of(q, row, x1);
                for (int j = 0; j < kSubRows; ++j)
                    line.add_span(std::min(x0[j], x1[j]), std::max(x0[j], x1[j]));
                line.finish();
                continue;
            }
        }
        s.row_x.resize(active.size() * kSubRows);
        for (size_t k = 0; k < active.size(); ++k)
            crossings_of(edges[active[k]], row, &s.row_x[k * kSubRows]);
        for (int j = 0; j < kSubRows; ++j) {
            double y = double(row) + (j + 0.5) / kSubRows;
            size_t count = 0;
            for (size_t k = 0; k < active.size(); ++k) {
                const Edge& g = edges[active[k]];
                if (g.ymin <= y && y < g.ymax)
                    crossings[count++] = {s.row_x[k * kSubRows + j], g.dir};
            }
            // The directions of a sample line's crossings always sum to 0 (each vertex at
            // or above the line starts as many upward edges as it ends), so two crossings
            // make one span, whichever comes first.
            if (count == 2) {
                double x0 = crossings[0].x, x1 = crossings[1].x;
                line.add_span(std::min(x0, x1), std::max(x0, x1));
                continue;
            }
            sort_crossings(crossings, count);
            // Non-zero winding: a span runs from where the sum leaves 0 to where it returns.
            int winding = 0;
            double start = 0;
            for (size_t i = 0; i < count; ++i) {
                const Crossing& c = crossings[i];
                int before = winding;
                winding += c.dir;
                if (before == 0 && winding != 0)
                    start = c.x;
                else if (before != 0 && winding == 0)
                    line.add_span(start, c.x);
            }
        }
        line.finish();
    }
}

constexpr int kDiscSides = 48;

void add_disc(CoverageMask& mask, double cx, double cy, double radius, double weight) {
    double xs[kDiscSides], ys[kDiscSides];
    for (int k = 0; k < kDiscSides; ++k) {
        double a = 2 * M_PI * k / kDiscSides;
        xs[k] = cx + radius * std::cos(a);
        ys[k] = cy + radius * std::sin(a);
    }
    add_polygon(mask, xs, ys, kDiscSides, weight);
}

void add_segment(CoverageMask& mask, LineCap cap, double x0, double y0, double x1, double y1,
                 double width, double weight) {
    if (!(width >= 0.01)) return;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    x0 = limit_coord(x0), y0 = limit_coord(y0), x1 = limit_coord(x1), y1 = limit_coord(y1);
    double h = width / 2;
    double dx = x1 - x0, dy = y1 - y0;
    double length = std::sqrt(dx * dx + dy * dy);
    if (length < 1e-9) {
        if (cap == LineCap::Round) {
            add_disc(mask, x0, y0, h, weight);
        } else {
            double xs[4] = {x0 - h, x0 + h, x0 + h, x0 - h};
            double ys[4] = {y0 - h, y0 - h, y0 + h, y0 + h};
            add_polygon(mask, xs, ys, 4, weight);
        }
        return;
    }
    double ux = dx / length, uy = dy / length;
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (cap == LineCap::Square) {
        ax -= ux * h, ay -= uy * h;
        bx += ux * h, by += uy * h;
    }
    double nx = -uy * h, ny = ux * h;
    double xs[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
    double ys[4] = {ay + ny, by + ny, by - ny, ay - ny};
    add_polygon(mask, xs, ys, 4, weight);
    if (cap == LineCap::Round) {
        add_disc(mask, x0, y0, h, weight);
        add_disc(mask, x1, y1, h, weight);
    }
}

// The bounding box of the finite points; false when there is none.
bool bounding_box(const double* xs, const double* ys, int n, double box[4]) {
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        double x = limit_coord(xs[i]), y = limit_coord(ys[i]);
        if (!any) {
            box[0] = box[2] = x;
            box[1] = box[3] = y;
            any = true;
        }
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
    return any;
}

}  // namespace

CoverageMask mask_create(int image_width, int image_height, double min_x, double min_y,
                         double max_x, double max_y, double margin) {
    int64_t x0 = to_range(std::floor(min_x - margin), 0, image_width);
    int64_t x1 = to_range(std::ceil(max_x + margin), -1, image_width);
    int64_t y0 = to_range(std::floor(min_y - margin), 0, image_height);
    int64_t y1 = to_range(std::ceil(max_y + margin), -1, image_height);
    if (g_raster.clip_on) {
        x0 = std::max<int64_t>(x0, g_raster.clip_left);
        y0 = std::max<int64_t>(y0, g_raster.clip_top);
        x1 = std::min<int64_t>(x1, int64_t{g_raster.clip_right} + 1);
        y1 = std::min<int64_t>(y1, int64_t{g_raster.clip_bottom} + 1);
    }
    CoverageMask mask;
    mask.left = int32_t(x0);
    mask.top = int32_t(y0);
    mask.width = x1 <= x0 ? 1 : int32_t(x1 - x0);
    mask.height = y1 <= y0 ? 1 : int32_t(y1 - y0);
    mask.cells.assign(size_t(mask.width) * size_t(mask.height), 0.0f);
    return mask;
}

void mask_fill_polygon(CoverageMask& mask, const double* xs, const double* ys, int n) {
    if (xs && ys) add_polygon(mask, xs, ys, n, 1);
}

void mask_stroke_segment(CoverageMask& mask, LineCap cap, double x0, double y0, double x1,
                         double y1, double width) {
    add_segment(mask, cap, x0, y0, x1, y1, width, 1);
}

void mask_disc(CoverageMask& mask, double cx, double cy, double radius) {
    add_disc(mask, cx, cy, radius, 1);
}

void mask_composite(const CoverageMask& mask, ImageBuffer* image, Rgb colour) {
    if (!image_has_pixels(image) || mask.cells.empty()) return;
    const uint8_t rgb[3] = {colour.r, colour.g, colour.b};
    // Only the cells over the image and inside the clip.
    int64_t top = mask.top, bottom = int64_t{mask.top} + mask.height - 1;
    int64_t left = mask.left, right = int64_t{mask.left} + mask.width - 1;
    clamp_range(top, bottom, image->height, g_raster.clip_top, g_raster.clip_bottom);
    clamp_range(left, right, image->width, g_raster.clip_left, g_raster.clip_right);
    for (int64_t y = top; y <= bottom; ++y) {
        const float* cells = mask.cells.data() + size_t(y - mask.top) * mask.width;
        uint8_t* p = pixel_at(image, int(left), int(y));
        for (int64_t x = left; x <= right; ++x, p += 4) {
            double cover = cells[x - mask.left];
            if (!(cover > 0)) continue;
            if (cover >= 1) {
                // Fully covered: the blend below gives the colour itself, opaque.
                p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 0;
                continue;
            }
            for (int k = 0; k < 3; ++k) p[k] = round_byte((1 - cover) * p[k] + cover * rgb[k]);
            p[3] = round_byte((1 - cover) * p[3]);
        }
    }
}

void fill_polygon_aa(ImageBuffer* image, const double* xs, const double* ys, int n, Rgb colour) {
    if (!image_has_pixels(image) || !xs || !ys || n <= 2) return;
    double box[4];
    if (!bounding_box(xs, ys, n, box)) return;
    try {
        CoverageMask mask =
            mask_create(image->width, image->height, box[0], box[1], box[2], box[3], 0);
        add_polygon(mask, xs, ys, n, 1);
        mask_composite(mask, image, colour);
    } catch (const std::bad_alloc&) {
        // Without memory for the mask nothing is drawn.
    }
}

// ---- strokes ---------------------------------------------------------------------------

namespace {

// Where the dash pattern stands along a stroke: which length, how much of it is left, and
// which colour it draws in.
struct DashWalk {
    double lengths[kMaxDashes];
    int count = 0;
    int index = 0;
    double remaining = 0;
    bool pen_phase = true;
    double period = 0;  // a distance after which index and phase come back as they were

    void next() {
        pen_phase = !pen_phase;
        index = (index + 1) % count;
        remaining = lengths[index];
    }

    // Moves `distance` along the stroke without drawing. Whole periods are jumped, so a
    // stroke that runs far off the image costs nothing for that part.
    void skip(double distance) {
        if (distance > remaining + 2 * period) {
            distance -= remaining;
            next();
            distance = std::fmod(distance, period);
        }
        while (distance > 0) {
            double piece = std::min(remaining, distance);
            distance -= piece;
            remaining -= piece;
            if (remaining <= 1e-9) next();
        }
    }
};

// The part [t0, t1] of the segment p + u * t, t in [0, length], whose cross-section (the
// normal through p + u * t, out to `reach` on either side) may meet the box; false when
// none can. Bounded by the box's extent along the segment, however wide the stroke.
bool segment_near_box(double px, double py, double ux, double uy, double length, double reach,
                      const double box[4], double* t0, double* t1) {
    double t_min = INFINITY, t_max = -INFINITY, s_min = INFINITY, s_max = -INFINITY;
    for (int corner = 0; corner < 4; ++corner) {
        double rx = box[corner & 1 ? 2 : 0] - px, ry = box[corner & 2 ? 3 : 1] - py;
        double t = rx * ux + ry * uy, s = ry * ux - rx * uy;
        t_min = std::min(t_min, t), t_max = std::max(t_max, t);
        s_min = std::min(s_min, s), s_max = std::max(s_max, s);
    }
    if (s_max < -reach || s_min > reach) return false;
    *t0 = std::clamp(t_min - 1, 0.0, length);
    *t1 = std::clamp(t_max + 1, 0.0, length);
    return *t0 < *t1;
}

struct Segment {
    double x0, y0, x1, y1;
};

std::vector<Segment> polyline_segments(const double* xs, const double* ys, int n, bool closed) {
    std::vector<Segment> segments;
    if (n == 1) {
        segments.push_back({xs[0], ys[0], xs[0], ys[0]});
        return segments;
    }
    for (int i = 0; i + 1 < n; ++i) segments.push_back({xs[i], ys[i], xs[i + 1], ys[i + 1]});
    if (closed) segments.push_back({xs[n - 1], ys[n - 1], xs[0], ys[0]});
    return segments;
}

// A pattern whose whole cycle is shorter than this is far below what a pixel shows; its
// pieces would number millions per pixel of stroke. Such a stroke is laid down whole in
// both colours, each weighted by its share of the pattern.
constexpr double kFinestPattern = 0.01;

void stroke_dashed(CoverageMask& pen_mask, CoverageMask& second_mask,
                   const std::vector<Segment>& segments, double width) {
    DashWalk walk;
    walk.count = g_raster.dash_count;
    double total = 0, even = 0;
    for (int i = 0; i < walk.count; ++i) {
        double d = g_raster.dashes[i];
        walk.lengths[i] = d <= 0 || !std::isfinite(d) ? 1e-6 : std::min(d, kCoordLimit);
        total += walk.lengths[i];
        if (i % 2 == 0) even += walk.lengths[i];
    }
    walk.remaining = walk.lengths[0];
    walk.period = walk.count % 2 ? 2 * total : total;

    if (total < kFinestPattern) {
        // With an odd count the colours swap every cycle, so each gets half.
        double pen_share = walk.count % 2 ? 0.5 : even / total;
        for (const Segment& s : segments) {
            add_segment(pen_mask, LineCap::Butt, s.x0, s.y0, s.x1, s.y1, width, pen_share);
            add_segment(second_mask, LineCap::Butt, s.x0, s.y0, s.x1, s.y1, width, 1 - pen_share);
        }
        return;
    }

    // Pieces whose cross-section passes the mask by more than this cannot touch it.
    double reach = width / 2 + 2;
    double box[4] = {double(pen_mask.left), double(pen_mask.top),
                     double(pen_mask.left) + pen_mask.width,
                     double(pen_mask.top) + pen_mask.height};
    for (const Segment& s : segments) {
        if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) ||
            !std::isfinite(s.y1))
            continue;
        double x0 = limit_coord(s.x0), y0 = limit_coord(s.y0);
        double x1 = limit_coord(s.x1), y1 = limit_coord(s.y1);
        double dx = x1 - x0, dy = y1 - y0;
        double length = std::sqrt(dx * dx + dy * dy);
        if (!(length >= 1e-9)) continue;
        double ux = dx / length, uy = dy / length;
        double t0 = 0, t1 = 0;
        if (!segment_near_box(x0, y0, ux, uy, length, reach, box, &t0, &t1)) {
            walk.skip(length);
            continue;
        }
        walk.skip(t0);
        // Pieces of the remaining dash length or of the rest of the segment, whichever is
        // shorter, each in the colour of its phase.
        double pos = t0, rest = t1 - t0;
        while (rest > 0) {
            double piece = std::min(walk.remaining, rest);
            double end = pos + piece;
            rest -= piece;
            bool at_end = rest == 0 && t1 == length;
            CoverageMask& mask = walk.pen_phase ? pen_mask : second_mask;
            add_segment(mask, LineCap::Butt, x0 + ux * pos, y0 + uy * pos,
                        at_end ? x1 : x0 + ux * end, at_end ? y1 : y0 + uy * end, width, 1);
            pos = end;
            walk.remaining -= piece;
            if (walk.remaining <= 1e-9) walk.next();
        }
        walk.skip(length - t1);
    }
}

}  // namespace

void stroke_polyline_aa(ImageBuffer* image, const double* xs, const double* ys, int n, double width,
                        Rgb pen, bool closed) {
    if (!image_has_pixels(image) || !xs || !ys || n <= 0) return;
    bool dashed = g_raster.dash_count > 0 && g_raster.pen2_set;
    if (!dashed && !g_raster.pen_on) return;
    if (!(width >= 0.01)) return;  // no segment would add anything
    double box[4];
    if (!bounding_box(xs, ys, n, box)) return;
    width = std::min(width, kCoordLimit);
    try {
        double margin = 0.75 * width + 1;
        CoverageMask mask =
            mask_create(image->width, image->height, box[0], box[1], box[2], box[3], margin);
        std::vector<Segment> segments = polyline_segments(xs, ys, n, closed);
        if (!dashed) {
            for (const Segment& s : segments)
                add_segment(mask, g_raster.line_cap, s.x0, s.y0, s.x1, s.y1, width, 1);
            mask_composite(mask, image, pen);
            return;
        }
        CoverageMask second = mask;
        stroke_dashed(mask, second, segments, width);
        mask_composite(second, image, g_raster.pen2);
        if (g_raster.pen_on) mask_composite(mask, image, pen);
    } catch (const std::bad_alloc&) {
        // Without memory for the masks nothing is drawn.
    }
}

// ---- emboss and transforms ----------------------------------------------------------------

void emboss(ImageBuffer* image) {
    if (!image_has_pixels(image)) return;
    int w = image->width, h = image->height;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(size_t(w) * size_t(h) * 3);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int64_t i = 0, n = int64_t{w} * h; i < n; ++i)
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = image->pixels[i * 4 + k];
    // Kernel rows, from the row above to the row below, left to right.
    static const int kKernel[3][3] = {{-1, -1, 0}, {-1, 0, 1}, {0, 1, 1}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum[3] = {127, 127, 127};
            for (int dy = -1; dy <= 1; ++dy) {
                int ny = std::clamp(y + dy, 0, h - 1);
                for (int dx = -1; dx <= 1; ++dx) {
                    int weight = kKernel[dy + 1][dx + 1];
                    if (!weight) continue;
                    int nx = std::clamp(x + dx, 0, w - 1);
                    const uint8_t* in = &rgb[(size_t(ny) * w + nx) * 3];
                    for (int k = 0; k < 3; ++k) sum[k] += weight * in[k];
                }
            }
            uint8_t* p = pixel_at(image, x, y);
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(sum[k], 0, 255));
        }
    }
}

namespace {

void transform(double x, double y, double* out_x, double* out_y) {
    double a = g_raster.rotation * M_PI / 180;
    double u = x * g_raster.scale_x, v = y * g_raster.scale_y;
    *out_x = std::cos(a) * u - std::sin(a) * v + g_raster.translate_x;
    *out_y = std::sin(a) * u + std::cos(a) * v + g_raster.translate_y;
}

// Image coordinates stay well inside int, so callers may add widths and offsets freely.
constexpr double kIntCoordLimit = 1 << 30;

int round_coord(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::round(std::clamp(v, -kIntCoordLimit, kIntCoordLimit)));
}

}  // namespace

void transform_point_int(double x, double y, int* out_x, int* out_y) {
    double tx, ty;
    transform(x, y, &tx, &ty);
    *out_x = round_coord(tx);
    *out_y = round_coord(ty);
}

void transform_point(double x, double y, double* out_x, double* out_y) {
    transform(x, y, out_x, out_y);
    *out_x += 0.5;
    *out_y += 0.5;
}
