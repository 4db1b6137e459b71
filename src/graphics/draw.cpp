// The DRAW dialect: a block of commands, read literally (never evaluated), that paints
// shapes, text and images into an image through the raster primitives. A run keeps a small
// pen state of its own; the transform, clip, anti-alias, cap and dash settings live in the
// process-wide raster state, which every run resets first and leaves behind when it ends.
//
// Nothing here raises a script error. A word that names no command, and any value at
// command position that is not a word, is skipped; a command that meets an argument of the
// wrong type stops there and reading resumes at that value.
#include "graphics/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/context.h"
#include "core/errors.h"
#include "core/series.h"
#include "core/symbols.h"
#include "graphics/graphics_natives.h"
#include "graphics/raster.h"

namespace {

// The default pen and fill colour; a pen of none also sets the pen back to this colour.
constexpr Rgb kWhite = {255, 255, 255};
// The colour taken whenever a colour argument is present but is not a tuple.
constexpr Rgb kBlack = {0, 0, 0};
constexpr double kPi = 3.14159265358979323846;

// ---- command words ---------------------------------------------------------------------

enum class Command : uint8_t {
    // The result of command_of for a word that is not in the table below; run_commands reads such
    // a word and goes on with the next value.
    Unknown,
    Pen,
    FillPen,
    LineWidth,
    Color,
    Flood,
    Emboss,
    Line,
    Box,
    Polygon,
    Triangle,
    Circle,
    Arc,
    Curve,
    Spline,
    Image,
    Gradient,
    Text,
    Font,
    Translate,
    Scale,
    Rotate,
    Skew,
    Clip,
    Push,
    Pop,
    Reset,
    AntiAlias,
    LineCap,
    LineJoin,
    LinePattern,
};

struct CommandName {
    const char* name;
    Command command;
};

// Words::commands is filled by index from this table, so an entry's position is its slot there.
// command_of returns the first match, which is how "circle" and "ellipse" both reach the same
// handler.
constexpr CommandName kCommandNames[] = {
    {"pen", Command::Pen},
    {"fill-pen", Command::FillPen},
    {"line-width", Command::LineWidth},
    {"color", Command::Color},
    {"flood", Command::Flood},
    {"emboss", Command::Emboss},
    {"line", Command::Line},
    {"box", Command::Box},
    {"polygon", Command::Polygon},
    {"triangle", Command::Triangle},
    {"circle", Command::Circle},
    {"ellipse", Command::Circle},  // the same command under a second name
    {"arc", Command::Arc},
    {"curve", Command::Curve},
    {"spline", Command::Spline},
    {"image", Command::Image},
    {"gradient", Command::Gradient},
    {"text", Command::Text},
    {"font", Command::Font},
    {"translate", Command::Translate},
    {"scale", Command::Scale},
    {"rotate", Command::Rotate},
    {"skew", Command::Skew},
    {"clip", Command::Clip},
    {"push", Command::Push},
    {"pop", Command::Pop},
    {"reset", Command::Reset},
    {"anti-alias", Command::AntiAlias},
    {"line-cap", Command::LineCap},
    {"line-join", Command::LineJoin},
    {"line-pattern", Command::LinePattern},
};
// Derived from the table, so a new entry also grows Words::commands and the lookup loop with no
// other edit.
constexpr int kCommandCount = sizeof kCommandNames / sizeof kCommandNames[0];

// Every comparison of words in this file is between ids made here, never between strings.
uint32_t folded(const char* name) {
    return fold_of_symbol(intern(name));
}

// Folded ids of every word the dialect reads, interned once.
struct Words {
    // One id per entry of kCommandNames, at the same index.
    uint32_t commands[kCommandCount];
    uint32_t closed, none, off, false_, round, square, projecting, size;
    // do_text reads these words only to step over them; they do not change where text lands.
    uint32_t alignment[6];
};

// A function-local static, so every word is interned on the first call only. C++ makes that first
// initialisation safe if two threads arrive together.
const Words& words() {
    static const Words w = [] {
        Words w{};
        for (int i = 0; i < kCommandCount; ++i) w.commands[i] = folded(kCommandNames[i].name);
        w.closed = folded("closed");
        w.none = folded("none");
        w.off = folded("off");
        w.false_ = folded("false");
        w.round = folded("round");
        w.square = folded("square");
        w.projecting = folded("projecting");
        w.size = folded("size");
        const char* alignment[6] = {"center", "right", "middle", "top", "bottom", "left"};
        for (int i = 0; i < 6; ++i) w.alignment[i] = folded(alignment[i]);
        return w;
    }();
    return w;
}

// A linear scan of the table. Returns Unknown when nothing matches, and that word is then skipped.
Command command_of(uint32_t fold) {
    const Words& w = words();
    for (int i = 0; i < kCommandCount; ++i)
        if (w.commands[i] == fold) return kCommandNames[i].command;
    return Command::Unknown;
}

// ---- reading values ----------------------------------------------------------------------

bool is_word(const Value& v) {
    return v.type == TypeCode::Word;
}
bool is_word(const Value& v, uint32_t fold) {
    return is_word(v) && fold_of(v) == fold;
}
bool is_number(const Value& v) {
    return v.type == TypeCode::Integer || v.type == TypeCode::Decimal;
}

// Callers check is_number first; any value that is not an integer is read as a decimal.
double number_value(const Value& v) {
    return v.type == TypeCode::Integer ? static_cast<double>(v.p.i) : v.p.d;
}

// An integer, or a decimal truncated toward zero, kept within 32 bits.
int int_value(const Value& v) {
    // Truncates, then clamps to 32 bits. For example 3.7 gives 3, -3.7 gives -3, and 1e10 gives
    // INT32_MAX. The NaN test comes first because casting NaN to int is undefined; infinities are
    // caught by the clamp.
    double d = std::trunc(number_value(v));
    if (!(d == d)) return 0;  // not a number
    return static_cast<int>(std::clamp(d, double{INT32_MIN}, double{INT32_MAX}));
}

// Keeps a 64-bit value in int range: 1 << 40 becomes INT32_MAX.
int clamp32(int64_t n) {
    return static_cast<int>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// Takes the first three bytes of a tuple. Any further byte, such as a fourth component, is
// ignored. The caller must have checked the type.
Rgb rgb_of(const Value& tuple) {
    return {tuple.p.bytes[0], tuple.p.bytes[1], tuple.p.bytes[2]};
}

double pair_x(const Value& v) {
    return static_cast<double>(v.p.xy[0]);
}
double pair_y(const Value& v) {
    return static_cast<double>(v.p.xy[1]);
}

// ---- process-wide state beyond the raster's ----------------------------------------------

// What push saves and pop restores: the transform and the clip.
struct Snapshot {
    // Mirrors the raster fields that reset_transform_and_clip resets, so that pop can restore them
    // exactly.
    double translate_x, translate_y, scale_x, scale_y, rotation;
    bool clip_on;
    int32_t clip_left, clip_top, clip_right, clip_bottom;
};

// A push past this depth is dropped, so the pop that matches it restores an older snapshot.
constexpr int kMaxPushes = 32;
// This stack is process-wide, not per run; run_draw empties it through reset_transform_and_clip
// before each run.
Snapshot g_pushed[kMaxPushes];
int g_push_depth = 0;

// Also empties the push stack, so a pop after reset finds nothing to restore.
void reset_transform_and_clip() {
    g_raster.translate_x = g_raster.translate_y = 0;
    g_raster.scale_x = g_raster.scale_y = 1;
    g_raster.rotation = 0;
    g_raster.clip_on = false;
    g_raster.clip_left = g_raster.clip_top = g_raster.clip_right = g_raster.clip_bottom = 0;
    g_push_depth = 0;
}

// ---- one run -----------------------------------------------------------------------------

struct Run {
    ImageBuffer* image;
    // The cells of the command block. pos is the next unread cell and end is one past the last.
    const Value* cells;
    int64_t pos;
    int64_t end;
    Rgb pen = kWhite;
    Rgb fill = kWhite;
    // Only do_fill_pen sets this, and nothing clears it, so once a fill pen is given it stays on
    // until the run ends.
    bool fill_on = false;
    int line_width = 1;
    // With the default of 12, do_text computes (12 + 4) / 9 = 1 as its text scale.
    int font_size = 12;
    // Shared by every shape command. Each command clears the lists before filling them, so no
    // points carry over.
    std::vector<double> xs, ys;  // points of the current shape, in image coordinates

    // Returns null at the end of the block. Handlers use this to stop without consuming anything.
    const Value* peek() const { return pos < end ? cells + pos : nullptr; }
    bool next_is(TypeCode t) const { return pos < end && cells[pos].type == t; }
    bool next_is_number() const { return pos < end && is_number(cells[pos]); }
    // Not bounds-checked: call it only after peek or a next_is test has succeeded.
    const Value& take() { return cells[pos++]; }

    int width() const { return image->width; }
    int height() const { return image->height; }
    int point_count() const { return static_cast<int>(xs.size()); }
    void add_point(double x, double y) {
        xs.push_back(x);
        ys.push_back(y);
    }
};

// Reads consecutive pairs (at most `limit`) into the run's point list, through the
// transform to pixel centres (anti-aliased shapes) or to rounded pixel coordinates.
int read_points(Run& r, bool centred, int64_t limit = INT32_MAX) {
    r.xs.clear();
    r.ys.clear();
    while (r.next_is(TypeCode::Pair) && r.point_count() < limit) {
        const Value& p = r.take();
        if (centred) {
            double x, y;
            transform_point(pair_x(p), pair_y(p), &x, &y);
            r.add_point(x, y);
        } else {
            int x, y;
            transform_point_int(pair_x(p), pair_y(p), &x, &y);
            r.add_point(x, y);
        }
    }
    return r.point_count();
}

// Fills the shape made by the current point list.
void fill_points(Run& r, Rgb colour) {
    fill_polygon_aa(r.image, r.xs.data(), r.ys.data(), r.point_count(), colour);
}

// Strokes the current point list with the run's line width. closed joins the last point back to
// the first.
void stroke_points(Run& r, Rgb colour, bool closed) {
    stroke_polyline_aa(r.image, r.xs.data(), r.ys.data(), r.point_count(), r.line_width, colour,
                       closed);
}

// Covers the whole image, from corner 0,0 to width-1,height-1.
void fill_image(Run& r, Rgb colour) {
    fill_rect(r.image, 0, 0, r.width() - 1, r.height() - 1, colour);
}

// pen colour [second colour]
void do_pen(Run& r) {
    // At the end of the block the pen is left as it was.
    const Value* v = r.peek();
    if (!v) return;
    r.pos++;
    // A tuple also clears any second colour from an earlier pen command. Any other value that is
    // not none, a word included, is consumed and gives a black pen.
    if (v->type == TypeCode::Tuple) {
        r.pen = rgb_of(*v);
        g_raster.pen_on = true;
        g_raster.pen2_set = false;
    } else if (is_none(*v)) {
        r.pen = kWhite;
        g_raster.pen_on = false;
    } else {
        r.pen = kBlack;
        g_raster.pen_on = true;
    }
    // An optional second colour. none is consumed and leaves the second-colour setting unchanged.
    const Value* second = r.peek();
    if (second && second->type == TypeCode::Tuple) {
        g_raster.pen2 = rgb_of(*second);
        g_raster.pen2_set = true;
        r.pos++;
    } else if (second && is_none(*second)) {
        r.pos++;
    }
}

void do_fill_pen(Run& r) {
    // Consumes the next value whatever it is. A tuple gives its colour; anything else, none
    // included, gives a black fill that is still turned on.
    const Value* v = r.peek();
    if (!v) return;
    r.pos++;
    r.fill_on = true;
    r.fill = v->type == TypeCode::Tuple ? rgb_of(*v) : kBlack;
}

void do_line_width(Run& r) {
    const Value* v = r.peek();
    if (!v) return;
    r.pos++;
    // Non-numbers reset the width to 1, and decimals truncate, so 2.9 gives 2.
    r.line_width = is_number(*v) ? int_value(*v) : 1;
}

void do_color(Run& r) {
    const Value* v = r.peek();
    if (!v) return;
    r.pos++;
    // Unlike flood, which uses the fill or pen colour, this paints the whole image with the
    // argument.
    fill_image(r, v->type == TypeCode::Tuple ? rgb_of(*v) : kBlack);
}

void do_line(Run& r) {
    // Anti-aliased lines are one open polyline through points at pixel centres. Aliased lines are
    // separate thick segments between rounded points, so a single point draws nothing there.
    bool aa = g_raster.anti_alias;
    int n = read_points(r, aa);
    if (n == 0) return;
    if (aa) {
        stroke_points(r, r.pen, false);
        return;
    }
    for (int i = 1; i < n; ++i)
        draw_thick_line(r.image, int(r.xs[i - 1]), int(r.ys[i - 1]), int(r.xs[i]), int(r.ys[i]),
                        r.pen, r.line_width);
}

// An aliased box between two corners: the corners go through the transform, so a rotated
// box is a rotated quadrilateral. Its inside is filled row by row between edge crossings;
// a row's crossings are taken half-open at the lower end, which leaves the last row to the
// outline.
void do_box(Run& r) {
    // A missing corner stays at 0,0, so "box 10x10" alone runs from 10x10 to the origin.
    double corner[2][2] = {{0, 0}, {0, 0}};
    for (auto& c : corner) {
        if (!r.next_is(TypeCode::Pair)) break;
        const Value& p = r.take();
        c[0] = pair_x(p);
        c[1] = pair_y(p);
    }
    // The four corners in order around the box, so consecutive entries are its edges, including
    // the edge from the last back to the first.
    const double user[4][2] = {{corner[0][0], corner[0][1]},
                               {corner[1][0], corner[0][1]},
                               {corner[1][0], corner[1][1]},
                               {corner[0][0], corner[1][1]}};
    // 64-bit copies, so the differences and products in the crossing test cannot overflow for
    // 32-bit coordinates.
    int64_t x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        int tx, ty;
        transform_point_int(user[i][0], user[i][1], &tx, &ty);
        x[i] = tx;
        y[i] = ty;
    }
    if (r.fill_on) {
        // Only rows on the image are scanned, however far the box reaches.
        int64_t top = std::max<int64_t>(*std::min_element(y, y + 4), 0);
        int64_t bottom = std::min<int64_t>(*std::max_element(y, y + 4), r.height() - 1);
        for (int64_t row = top; row <= bottom; ++row) {
            double crossings[4];
            int count = 0;
            for (int i = 0; i < 4; ++i) {
                int j = (i + 1) % 4;
                // A horizontal edge, with equal ends, meets neither test. This keeps the division
                // below from ever dividing by zero. Example: corners 2,3 and 6,8 unrotated give
                // crossings at 6 and 2 for rows 3 to 7, so each row is filled from 2 to 6. Row 8
                // has no crossing because 8 < 8 fails, and the outline paints it.
                bool down = y[i] <= row && row < y[j];
                bool up = y[j] <= row && row < y[i];
                if (!down && !up) continue;
                double t = double(row - y[i]) / double(y[j] - y[i]);
                crossings[count++] = std::round(double(x[i]) + t * double(x[j] - x[i]));
            }
            for (int i = 1; i < count; ++i)  // at most four: insertion sort
                for (int j = i; j > 0 && crossings[j] < crossings[j - 1]; --j)
                    std::swap(crossings[j], crossings[j - 1]);
            // Crossings are paired after sorting: first with second, third with fourth. A leftover
            // odd crossing is ignored.
            for (int i = 0; i + 1 < count; i += 2)
                fill_rect(r.image, int64_t(crossings[i]), row, int64_t(crossings[i + 1]), row,
                          r.fill);
        }
    }
    // The outline is drawn after the fill, so the pen colour lies over the fill on the edge.
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        draw_thick_line(r.image, int(x[i]), int(y[i]), int(x[j]), int(y[j]), r.pen, r.line_width);
    }
}

// polygon (three points or more) and triangle (exactly three in a row).
void do_polygon(Run& r, bool triangle) {
    // A triangle takes at most three pairs. Any further pairs stay unread and are then skipped as
    // non-words. Fewer than three points are consumed but draw nothing.
    int n = read_points(r, true, triangle ? 3 : INT32_MAX);
    if (n < 3) return;
    if (r.fill_on) fill_points(r, r.fill);
    stroke_points(r, r.pen, true);
}

// circle and ellipse: [centre] radius, the radius a number or a pair of radii.
void do_circle(Run& r) {
    // The centre defaults to 0,0 when no pair comes first.
    double cx = 0, cy = 0;
    if (r.next_is(TypeCode::Pair)) {
        const Value& c = r.take();
        cx = pair_x(c);
        cy = pair_y(c);
    }
    const Value* v = r.peek();
    if (!v) return;  // the radius is cut off by the end of the block
    // A radius value of any other type is consumed and gives radius 0.
    r.pos++;
    double rx = 0, ry = 0;
    if (v->type == TypeCode::Pair) {
        rx = pair_x(*v);
        ry = pair_y(*v);
    } else if (is_number(*v)) {
        rx = ry = std::trunc(number_value(*v));
    }

    if (g_raster.anti_alias) {
        double x, y;
        transform_point(cx, cy, &x, &y);
        // Only the centre goes through the full transform; the radii are just scaled by the
        // absolute scale factors. The ellipse's axes therefore stay aligned with the image even
        // under rotation.
        rx = std::fabs(rx * g_raster.scale_x);
        ry = std::fabs(ry * g_raster.scale_y);
        // The number of outline points is twice the larger radius, kept within 32 to 720. A radius
        // of 100 gives 200 points, 5 gives 32, and 1000 gives 720.
        int n = static_cast<int>(std::clamp(std::trunc(2 * std::max(rx, ry)), 32.0, 720.0));
        r.xs.clear();
        r.ys.clear();
        for (int k = 0; k < n; ++k) {
            double t = 2 * kPi * k / n;
            r.add_point(x + rx * std::cos(t), y + ry * std::sin(t));
        }
        // When fill is on, the outline takes the fill colour instead of the pen.
        Rgb colour = r.fill_on ? r.fill : r.pen;
        if (r.fill_on) fill_points(r, colour);
        // The outline of a circle is always solid.
        int dashes = g_raster.dash_count;
        // The dash pattern is cleared only for this stroke and restored right after.
        g_raster.dash_count = 0;
        stroke_points(r, colour, true);
        g_raster.dash_count = dashes;
        return;
    }

    // Aliased: rows filled between the half-widths, the outline painted pixel by pixel
    // along rows and along columns. Only rows and columns on the image are walked.
    int icx, icy;
    transform_point_int(cx, cy, &icx, &icy);
    constexpr double kHuge = 1e12;
    // Truncates the scaled radius. Negative and NaN results give 0, because v > 0 fails for both.
    // The cap keeps the cast to int64 defined.
    auto radius = [&](double r, double scale) {
        double v = std::trunc(r * std::fabs(scale));
        return v > 0 ? static_cast<int64_t>(std::min(v, kHuge)) : int64_t{0};
    };
    int64_t irx = radius(rx, g_raster.scale_x);
    int64_t iry = radius(ry, g_raster.scale_y);
    // The half-extent at a given offset from the centre, across * sqrt(1 - (offset/along)^2). With
    // across 10, along 5 and offset 3: the ratio is 0.6, f is 0.64, and the result is 8. An along
    // of 0 returns 0 instead of dividing by zero.
    auto half = [](int64_t across, int64_t along, int64_t offset) -> int64_t {
        if (along == 0) return 0;
        double ratio = double(offset) / double(along);
        double f = 1 - ratio * ratio;
        return f > 0 ? static_cast<int64_t>(double(across) * std::sqrt(f)) : 0;
    };
    int64_t m_first = std::max<int64_t>(-iry, -int64_t{icy});
    int64_t m_last = std::min<int64_t>(iry, int64_t{r.height() - 1} - icy);
    for (int64_t m = m_first; m <= m_last; ++m) {
        int64_t hw = half(irx, iry, m);
        int64_t row = icy + m;
        if (r.fill_on) fill_rect(r.image, icx - hw, row, icx + hw, row, r.fill);
        put_pixel(r.image, icx - hw, row, r.pen);
        put_pixel(r.image, icx + hw, row, r.pen);
    }
    // The row pass alone leaves gaps where the outline is nearly horizontal, near the top and
    // bottom. This column pass paints the upper and lower points of each column to close them.
    int64_t d_first = std::max<int64_t>(-irx, -int64_t{icx});
    int64_t d_last = std::min<int64_t>(irx, int64_t{r.width() - 1} - icx);
    for (int64_t d = d_first; d <= d_last; ++d) {
        int64_t hh = half(iry, irx, d);
        put_pixel(r.image, icx + d, icy - hh, r.pen);
        put_pixel(r.image, icx + d, icy + hh, r.pen);
    }
}

// arc centre radius begin sweep [closed]
void do_arc(Run& r) {
    // Each missing part defaults to 0. With a sweep of 0, all of the points land at one spot.
    double cx = 0, cy = 0, rx = 0, ry = 0, begin = 0, sweep = 0;
    if (r.next_is(TypeCode::Pair)) {
        const Value& c = r.take();
        cx = pair_x(c);
        cy = pair_y(c);
    }
    if (r.next_is(TypeCode::Pair)) {
        const Value& v = r.take();
        rx = pair_x(v);
        ry = pair_y(v);
    } else if (r.next_is_number()) {
        // Unlike circle, the arc's radius is not truncated.
        rx = ry = number_value(r.take());
    }
    if (r.next_is_number()) begin = number_value(r.take());
    if (r.next_is_number()) sweep = number_value(r.take());
    bool closed = false;
    if (r.pos < r.end && is_word(r.cells[r.pos], words().closed)) {
        closed = true;
        r.pos++;
    }
    // Angles are in degrees. There is one segment per two degrees of sweep, kept within 8 to 720:
    // a sweep of 90 gives 45 segments and 46 points, and a sweep of 10 gives 8.
    int n = static_cast<int>(std::clamp(std::trunc(std::fabs(sweep) / 2), 8.0, 720.0));
    r.xs.clear();
    r.ys.clear();
    for (int k = 0; k <= n; ++k) {
        double t = (begin + sweep * k / n) * kPi / 180;
        double x, y;
        // Every point goes through the transform, so rotation turns the arc as well.
        transform_point(cx + rx * std::cos(t), cy + ry * std::sin(t), &x, &y);
        r.add_point(x, y);
    }
    // Adding the centre makes a closed arc a pie slice, both when filled and when stroked.
    if (closed) {
        double x, y;
        transform_point(cx, cy, &x, &y);
        r.add_point(x, y);
    }
    if (r.fill_on) fill_points(r, r.fill);
    stroke_points(r, r.pen, closed);
}

// ---- curves ----

constexpr int kCurveSteps = 24;

struct Point {
    double x, y;
};

Point point_at(const Run& r, int i) {
    return {r.xs[i], r.ys[i]};
}
Point midpoint(Point a, Point b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// A quadratic Bézier from a to b with control point k. It passes through a at t 0 and through b at
// t 1.
Point quadratic(Point a, Point k, Point b, double t) {
    double u = 1 - t;
    return {u * u * a.x + 2 * t * u * k.x + t * t * b.x,
            u * u * a.y + 2 * t * u * k.y + t * t * b.y};
}

// A cubic Bézier with control points b and c; only a and d lie on the curve.
Point cubic(Point a, Point b, Point c, Point d, double t) {
    double u = 1 - t;
    double wa = u * u * u, wb = 3 * t * u * u, wc = 3 * t * t * u, wd = t * t * t;
    return {wa * a.x + wb * b.x + wc * c.x + wd * d.x, wa * a.y + wb * b.y + wc * c.y + wd * d.y};
}

// A uniform Catmull-Rom segment: it gives p1 at t 0 and p2 at t 1, and p0 and p3 shape the
// tangents.
Point catmull_rom(Point p0, Point p1, Point p2, Point p3, double t) {
    double t2 = t * t, t3 = t2 * t;
    auto axis = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                      (3 * b - a - 3 * c + d) * t3);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

// curve and spline: [closed] [integer] point point ...
void do_curve(Run& r, bool spline) {
    bool closed = false;
    if (r.pos < r.end && is_word(r.cells[r.pos], words().closed)) {
        closed = true;
        r.pos++;
    }
    // An integer here is consumed and ignored.
    if (r.next_is(TypeCode::Integer)) r.pos++;
    int n = read_points(r, true);
    if (n < 2) return;
    std::vector<Point> in(n);
    for (int i = 0; i < n; ++i) in[i] = point_at(r, i);
    std::vector<Point> out;
    // Wraps any index into the point list, negatives too. With n = 5, at(-1) works out as ((-1 %
    // 5) + 5) % 5 = 4.
    auto at = [&](int i) { return in[((i % n) + n) % n]; };

    // An open curve of three or four points is one Bézier of 25 samples, so its middle points act
    // as controls the curve does not pass through.
    if (!spline && !closed && (n == 3 || n == 4)) {
        for (int s = 0; s <= kCurveSteps; ++s) {
            double t = double(s) / kCurveSteps;
            out.push_back(n == 3 ? quadratic(in[0], in[1], in[2], t)
                                 : cubic(in[0], in[1], in[2], in[3], t));
        }
    } else {
        // A spline, or any closed shape, has one segment per point. An open Catmull-Rom curve has
        // one fewer, between consecutive points.
        int segments = spline || closed ? n : n - 1;
        out.reserve(size_t(segments) * kCurveSteps + 1);
        for (int i = 0; i < segments; ++i) {
            for (int s = 0; s < kCurveSteps; ++s) {
                double t = double(s) / kCurveSteps;
                if (!spline) {
                    // Open ends get a mirrored neighbour.
                    Point before = closed || i > 0
                                       ? at(i - 1)
                                       : Point{2 * in[0].x - in[1].x, 2 * in[0].y - in[1].y};
                    Point after = closed || i + 2 < n ? at(i + 2)
                                                      : Point{2 * in[n - 1].x - in[n - 2].x,
                                                              2 * in[n - 1].y - in[n - 2].y};
                    out.push_back(catmull_rom(before, at(i), at(i + 1), after, t));
                } else if (!closed && i == 0) {
                    out.push_back(quadratic(in[0], in[0], midpoint(in[0], in[1]), t));
                } else if (!closed && i == n - 1) {
                    out.push_back(
                        quadratic(midpoint(in[n - 2], in[n - 1]), in[n - 1], in[n - 1], t));
                } else {
                    out.push_back(quadratic(midpoint(at(i - 1), at(i)), at(i),
                                            midpoint(at(i), at(i + 1)), t));
                }
            }
        }
        // Each segment samples t from 0 up to, but not including, 1. The closing point is added
        // once here: the first sample when closed, the last input point when open.
        out.push_back(closed ? out.front() : in[n - 1]);
    }

    r.xs.clear();
    r.ys.clear();
    for (const Point& p : out) r.add_point(p.x, p.y);
    // Only closed curves are filled. The stroke stays open because the closing point is already in
    // the list.
    if (r.fill_on && closed) fill_points(r, r.fill);
    stroke_points(r, r.pen, false);
}

// image picture [position [size]]: a nearest-neighbour copy, painted opaque; the source's
// transparency is not used and the transform only moves the position.
void do_image(Run& r) {
    // When no image follows, nothing is consumed.
    if (!r.next_is(TypeCode::Image)) return;
    const ImageBuffer* source = r.take().p.ptr.image;
    double px = 0, py = 0;
    bool sized = false;
    int64_t size_x = 0, size_y = 0;
    if (r.next_is(TypeCode::Pair)) {
        const Value& p = r.take();
        px = pair_x(p);
        py = pair_y(p);
        if (r.next_is(TypeCode::Pair)) {
            const Value& s = r.take();
            sized = true;
            size_x = s.p.xy[0];
            size_y = s.p.xy[1];
        }
    }
    if (!image_has_pixels(source)) return;
    int x, y;
    transform_point_int(px, py, &x, &y);
    // A nonzero size from the pair wins; a negative one then fails the check below. Otherwise the
    // side is the absolute scale times the source side: scale 2 on width 30 gives 60. A result
    // below 1, as at scale 0, falls back to the source size.
    auto side = [](bool given, int64_t wanted, double scale, int own) -> int64_t {
        if (given && wanted != 0) return wanted;
        double scaled = std::trunc(std::fabs(scale) * own);
        return scaled < 1 ? own : static_cast<int64_t>(std::min(scaled, 1e12));
    };
    int64_t w = side(sized, size_x, g_raster.scale_x, source->width);
    int64_t h = side(sized, size_y, g_raster.scale_y, source->height);
    if (w < 1 || h < 1) return;

    // Only the part of the target that is on the image and inside the clip is walked.
    int64_t left = 0, top = 0, right = r.width() - 1, bottom = r.height() - 1;
    if (g_raster.clip_on) {
        left = std::max<int64_t>(left, g_raster.clip_left);
        top = std::max<int64_t>(top, g_raster.clip_top);
        right = std::min<int64_t>(right, g_raster.clip_right);
        bottom = std::min<int64_t>(bottom, g_raster.clip_bottom);
    }
    // j and m are offsets in the target from the top-left corner. Trimming them here means no
    // pixel off the image or outside the clip is visited.
    int64_t j_first = std::max<int64_t>(0, left - x), j_last = std::min<int64_t>(w - 1, right - x);
    int64_t m_first = std::max<int64_t>(0, top - y), m_last = std::min<int64_t>(h - 1, bottom - y);
    if (j_first > j_last || m_first > m_last) return;

    // Drawing an image into itself reads from a copy, so no pixel is read after it changed.
    std::vector<uint8_t> copy;
    const uint8_t* pixels = source->pixels;
    if (source == r.image) {
        copy.assign(pixels, pixels + int64_t{source->width} * source->height * 4);
        pixels = copy.data();
    }
    for (int64_t m = m_first; m <= m_last; ++m) {
        // Nearest-neighbour mapping by flooring. With 60 target columns from a source 30 wide,
        // column 7 reads source column 7 * 30 / 60 = 3.
        int64_t src_row = m * source->height / h;
        const uint8_t* src_line = pixels + src_row * source->width * 4;
        uint8_t* dst = pixel_at(r.image, int(x + j_first), int(y + m));
        for (int64_t j = j_first; j <= j_last; ++j, dst += 4) {
            const uint8_t* s = src_line + (j * source->width / w) * 4;
            dst[0] = s[0];
            dst[1] = s[1];
            dst[2] = s[2];
            // 0 is opaque in the image layout.
            dst[3] = 0;
        }
    }
}

// gradient [pair] [colour [colour]]: rows from the first colour at the top to the second at
// the bottom, over the whole image. A word after the keyword starts the next command, so it
// is never taken for a colour.
void do_gradient(Run& r) {
    // A leading pair is consumed and ignored.
    if (r.next_is(TypeCode::Pair)) r.pos++;
    auto colour = [&](Rgb& out) {
        const Value* v = r.peek();
        if (!v || is_word(*v)) return false;
        r.pos++;
        out = v->type == TypeCode::Tuple ? rgb_of(*v) : kBlack;
        return true;
    };
    Rgb first, second;
    // With no colours the gradient runs from pen to fill. With one colour it runs from that colour
    // to the fill.
    if (!colour(first)) {
        first = r.pen;
        second = r.fill;
    } else if (!colour(second)) {
        second = r.fill;
    }
    int h = r.height();
    for (int m = 0; m < h; ++m) {
        // The mix weight runs from 0 on the first row to 255 on the last. Three rows get 0, 127
        // and 255, so the end rows are exactly the two colours; a single row gets the first
        // colour.
        int f = h > 1 ? int(int64_t{m} * 255 / (h - 1)) : 0;
        auto mix = [f](uint8_t a, uint8_t b) { return uint8_t((b * f + a * (255 - f)) / 255); };
        Rgb c = {mix(first.r, second.r), mix(first.g, second.g), mix(first.b, second.b)};
        fill_rect(r.image, 0, m, r.width() - 1, m, c);
    }
}

// text [alignment words] [position] string [block]
void do_text(Run& r) {
    const Words& w = words();
    // Alignment words are stepped over; the first other word ends the loop and is left for later.
    while (r.pos < r.end && is_word(r.cells[r.pos])) {
        uint32_t f = fold_of(r.cells[r.pos]);
        if (std::find(std::begin(w.alignment), std::end(w.alignment), f) == std::end(w.alignment))
            break;
        r.pos++;
    }
    double px = 0, py = 0;
    if (r.next_is(TypeCode::Pair)) {
        const Value& p = r.take();
        px = pair_x(p);
        py = pair_y(p);
    }
    // Without a string, the words and the position read so far are still consumed.
    if (!r.next_is(TypeCode::String)) return;
    const Value& text = r.take();
    // A block after the string is consumed and ignored.
    if (r.next_is(TypeCode::Block)) r.pos++;
    int x, y;
    transform_point_int(px, py, &x, &y);
    // The text scale from the font size: sizes below 5 give 1, and others give (size + 4) / 9, so
    // 12 gives 1, 14 gives 2 and 24 gives 3. It is then multiplied by the horizontal scale,
    // rounded, and held to 0 to 1000.
    int64_t k = r.font_size < 5 ? 1 : (int64_t{r.font_size} + 4) / 9;
    double scale = std::round(std::fabs(g_raster.scale_x) * double(k));
    draw_bitmap_text(r.image, x, y, text_from_index(text),
                     static_cast<int>(std::clamp(scale, 0.0, 1000.0)), r.fill_on ? r.fill : r.pen);
}

// font size | [... size: n ...] | word naming an object with a size field
void do_font(Run& r) {
    // Any value is consumed. Only an integer, a block, or a word changes the size, so a decimal
    // size is ignored.
    const Value* v = r.peek();
    if (!v) return;
    r.pos++;
    const uint32_t size = words().size;
    if (v->type == TypeCode::Integer) {
        r.font_size = clamp32(v->p.i);
    } else if (v->type == TypeCode::Block) {
        int64_t n = length_from_index(*v);
        const Value* cells = cells_at_index(*v);
        // The first "size:" followed by an integer wins. Stopping at n - 1 keeps the lookahead
        // inside the block.
        for (int64_t i = 0; i + 1 < n; ++i) {
            if (cells[i].type == TypeCode::SetWord && fold_of(cells[i]) == size &&
                cells[i + 1].type == TypeCode::Integer) {
                r.font_size = clamp32(cells[i + 1].p.i);
                break;
            }
        }
    } else if (is_word(*v)) {
        const Value* object = resolve(*v);
        if (object && object->type == TypeCode::Object) {
            const Value* field = find_slot_fold(object->p.ptr.context, size);
            if (field && field->type == TypeCode::Integer) r.font_size = clamp32(field->p.i);
        }
    }
}

// Replaces the translation rather than adding to it; scale and rotate replace theirs the same way.
void do_translate(Run& r) {
    if (!r.next_is(TypeCode::Pair)) return;
    const Value& p = r.take();
    g_raster.translate_x = pair_x(p);
    g_raster.translate_y = pair_y(p);
}

void do_scale(Run& r) {
    const Value* v = r.peek();
    if (!v) return;
    r.pos++;
    if (v->type == TypeCode::Pair) {
        g_raster.scale_x = pair_x(*v);
        g_raster.scale_y = pair_y(*v);
    } else if (is_number(*v)) {
        // A single number is truncated, so 1.5 scales by 1 and 0.5 by 0. Any other value resets
        // the scale to 1.
        g_raster.scale_x = g_raster.scale_y = std::trunc(number_value(*v));
    } else {
        g_raster.scale_x = g_raster.scale_y = 1;
    }
}

void do_rotate(Run& r) {
    const Value* v = r.peek();
    if (!v) return;
    r.pos++;
    g_raster.rotation = is_number(*v) ? std::trunc(number_value(*v)) : 0;
}

// clip position [size]: both corners inclusive; without a size the far corner stays.
void do_clip(Run& r) {
    // Turned on even with no position, and then it keeps whatever corners were set before.
    g_raster.clip_on = true;
    if (!r.next_is(TypeCode::Pair)) return;
    const Value& position = r.take();
    g_raster.clip_left = clamp32(position.p.xy[0]);
    g_raster.clip_top = clamp32(position.p.xy[1]);
    if (!r.next_is(TypeCode::Pair)) return;
    const Value& size = r.take();
    // The far corner is the sum taken in full, then kept within 32 bits.
    auto add = [](int64_t a, int64_t b) {
        __int128 sum = __int128{a} + b;
        return static_cast<int>(std::clamp<__int128>(sum, INT32_MIN, INT32_MAX));
    };
    g_raster.clip_right = add(position.p.xy[0], size.p.xy[0]);
    g_raster.clip_bottom = add(position.p.xy[1], size.p.xy[1]);
}

void do_push() {
    // A push past the limit is silently dropped.
    if (g_push_depth >= kMaxPushes) return;
    g_pushed[g_push_depth++] = {g_raster.translate_x, g_raster.translate_y, g_raster.scale_x,
                                g_raster.scale_y,     g_raster.rotation,    g_raster.clip_on,
                                g_raster.clip_left,   g_raster.clip_top,    g_raster.clip_right,
                                g_raster.clip_bottom};
}

void do_pop() {
    // A pop with nothing saved changes nothing.
    if (g_push_depth == 0) return;
    const Snapshot& s = g_pushed[--g_push_depth];
    g_raster.translate_x = s.translate_x;
    g_raster.translate_y = s.translate_y;
    g_raster.scale_x = s.scale_x;
    g_raster.scale_y = s.scale_y;
    g_raster.rotation = s.rotation;
    g_raster.clip_on = s.clip_on;
    g_raster.clip_left = s.clip_left;
    g_raster.clip_top = s.clip_top;
    g_raster.clip_right = s.clip_right;
    g_raster.clip_bottom = s.clip_bottom;
}

// reset: transform, clip, stack, anti-alias and caps back to their start; the pen, fill,
// width, font and dashes stay.
void do_reset() {
    // This also empties the push stack.
    reset_transform_and_clip();
    g_raster.anti_alias = true;
    g_raster.line_cap = LineCap::Butt;
}

void do_anti_alias(Run& r) {
    const Value* v = r.peek();
    if (!v) return;
    // Only a logic value or a word is consumed. Any other value stays unread and is treated as the
    // next command position.
    if (v->type == TypeCode::Logic) {
        g_raster.anti_alias = v->p.i != 0;
    } else if (is_word(*v)) {
        const Words& w = words();
        uint32_t f = fold_of(*v);
        // Every word except off, false and none turns anti-aliasing on.
        g_raster.anti_alias = !(f == w.off || f == w.false_ || f == w.none);
    } else {
        return;
    }
    r.pos++;
}

void do_line_cap(Run& r) {
    if (!r.next_is(TypeCode::Word)) return;
    const Words& w = words();
    uint32_t f = fold_of(r.take());
    // Unknown words give butt caps. A value that is not a word is left unread.
    g_raster.line_cap = f == w.round                         ? LineCap::Round
                        : f == w.square || f == w.projecting ? LineCap::Square
                                                             : LineCap::Butt;
}

void do_line_pattern(Run& r) {
    // Cleared first, so "line-pattern" with no numbers turns dashes off.
    g_raster.dash_count = 0;
    const Value* v = r.peek();
    if (v && (is_none(*v) || is_word(*v, words().none))) {
        r.pos++;
        return;
    }
    // Negative lengths become 0. Numbers beyond kMaxDashes stay unread and are then skipped.
    while (g_raster.dash_count < kMaxDashes && r.next_is_number())
        g_raster.dashes[g_raster.dash_count++] = std::max(0.0, number_value(r.take()));
}

void run_commands(Run& r) {
    while (r.pos < r.end) {
        const Value& v = r.take();
        // Non-words are skipped here. This covers arguments a handler did not consume and values
        // left behind when a command met the wrong type.
        if (!is_word(v)) continue;
        switch (command_of(fold_of(v))) {
            case Command::Unknown:
                break;
            case Command::Pen:
                do_pen(r);
                break;
            case Command::FillPen:
                do_fill_pen(r);
                break;
            case Command::LineWidth:
                do_line_width(r);
                break;
            case Command::Color:
                do_color(r);
                break;
            case Command::Flood:
                fill_image(r, r.fill_on ? r.fill : r.pen);
                break;
            case Command::Emboss:
                emboss(r.image);
                break;
            case Command::Line:
                do_line(r);
                break;
            case Command::Box:
                do_box(r);
                break;
            case Command::Polygon:
                do_polygon(r, false);
                break;
            case Command::Triangle:
                do_polygon(r, true);
                break;
            case Command::Circle:
                do_circle(r);
                break;
            case Command::Arc:
                do_arc(r);
                break;
            case Command::Curve:
                do_curve(r, false);
                break;
            case Command::Spline:
                do_curve(r, true);
                break;
            case Command::Image:
                do_image(r);
                break;
            case Command::Gradient:
                do_gradient(r);
                break;
            case Command::Text:
                do_text(r);
                break;
            case Command::Font:
                do_font(r);
                break;
            case Command::Translate:
                do_translate(r);
                break;
            case Command::Scale:
                do_scale(r);
                break;
            case Command::Rotate:
                do_rotate(r);
                break;
            case Command::Skew:
                // The skew value is consumed and has no effect.
                if (r.pos < r.end) r.pos++;
                break;
            case Command::Clip:
                do_clip(r);
                break;
            case Command::Push:
                do_push();
                break;
            case Command::Pop:
                do_pop();
                break;
            case Command::Reset:
                do_reset();
                break;
            case Command::AntiAlias:
                do_anti_alias(r);
                break;
            case Command::LineCap:
                do_line_cap(r);
                break;
            case Command::LineJoin:
                // The line-join word is consumed and has no effect.
                if (r.next_is(TypeCode::Word)) r.pos++;
                break;
            case Command::LinePattern:
                do_line_pattern(r);
                break;
        }
    }
}

}  // namespace

void run_draw(ImageBuffer* image, const Value& commands) {
    // For an empty image or a target that is not a block, this returns before any state is
    // touched, so the previous run's settings remain.
    if (!image_has_pixels(image) || commands.type != TypeCode::Block) return;
    // Both resets run before each run: the raster's own settings, and then the transform, clip and
    // push stack kept in this file.
    reset_raster_state();
    reset_transform_and_clip();
    Run r;
    r.image = image;
    r.cells = cells_at_index(commands);
    r.pos = 0;
    r.end = length_from_index(commands);
    run_commands(r);
}

// draw target commands: into an image (returned), or into a new opaque black image of a
// pair's size. Any other target comes back unchanged.
void native_draw(Value& result, Value* args, int) {
    const Value& target = args[0];
    const Value& commands = args[1];
    if (target.type == TypeCode::Image) {
        // The result is a copy of the target value, so it refers to the same buffer that is drawn
        // into below.
        result = target;
        run_draw(target.p.ptr.image, commands);
        return;
    }
    if (target.type == TypeCode::Pair) {
        // Sides below 1 become 1. Sides above the int range raise no-memory before any image is
        // made.
        auto side = [](int64_t n) {
            if (n > INT32_MAX) raise_error("no-memory");
            return n < 1 ? 1 : static_cast<int>(n);
        };
        ImageBuffer* image = make_image(side(target.p.xy[0]), side(target.p.xy[1]));
        make_image_value(result, image);
        run_draw(image, commands);
        return;
    }
    result = target;
}
