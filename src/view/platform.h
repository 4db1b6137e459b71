// The seam between the window layer and a window system. Everything here is integer
// handles, plain numbers and byte texts: no interpreter values, no toolkit types. The
// layer above keeps the face records and decides what every event means; a back end
// only makes windows and controls, draws what it is told, and reports what the user did.
//
// Two back ends: the desktop one, a separate module loaded on first need, and a headless
// one that takes over when the module cannot be loaded or no display can be opened.
// Both run on the interpreter's thread; callbacks arrive only while the layer above is
// inside pump() or wait_event() or a call that shows a window or dialog.
#pragma once

#include <cstdint>

namespace platform {

// Handles: 0 is no window. Windows and controls share one numbering.
using Handle = int32_t;
// Fonts: 0 is the default font.
using Font = int32_t;

// The native kinds of a child control; canvases are drawn by the layer above.
enum ControlKind : int32_t {
    kCanvas = 0,
    kButton = 1,
    kField = 2,
    kArea = 3,
    kCheck = 4,
    kRadio = 5,
    // A single-line field whose text is shown masked (a password); otherwise a kField.
    kSecretField = 6,
};

// The alternate (right) button reports its own press and release.
enum MouseAction : int32_t {
    kMouseMove = 0,
    kMouseDown = 1,
    kMouseUp = 2,
    kMouseLeave = 3,
    kMouseAltDown = 4,
    kMouseAltUp = 5,
};

// Keys the layer above maps, as virtual-key numbers: 8 backspace, 9 tab, 13 enter,
// 27 escape, 33 page up, 34 page down, 35 end, 36 home, 37..40 left, up, right, down,
// 45 insert, 46 delete, 65..90 the letters, 112..123 F1..F12; other keys as the
// back end numbers them (never in those ranges).
struct KeyEvent {
    int32_t key;
    int32_t character;  // the byte the key types (32..255), 0 when it types none
    bool shift, control, alt;
    Handle focus;  // the control holding the keyboard focus, 0 when none
};

struct Rgb {
    uint8_t r, g, b;
};

// A 2D drawing target handed to the paint callbacks. Coordinates are pixels relative to
// the current origin; rectangles include their left and top edges and exclude right and
// bottom. `impl` belongs to the back end.
struct Painter {
    void* impl;
    void (*fill_rect)(void* impl, int x, int y, int w, int h, Rgb colour);
    // Fills and outlines (one-pixel pen) a closed polygon.
    void (*polygon)(void* impl, const int* xs, const int* ys, int n, Rgb colour);
    // One-pixel outline from (left, top) to (right - 1, bottom - 1).
    void (*outline_rect)(void* impl, int left, int top, int right, int bottom, Rgb colour);
    // Blends premultiplied 8-bit pixels (blue, green, red, alpha per pixel, top-down,
    // iw * 4 bytes a row; alpha is the opacity) stretched onto the rectangle.
    void (*blit)(void* impl, const uint8_t* pixels, int iw, int ih, int x, int y, int w, int h);
    // One line of text with its top-left at (x, y), transparent background.
    void (*text)(void* impl, Font font, const char* bytes, int n, int x, int y, Rgb colour);
    // One line centred in a rectangle (left, top, right, bottom), transparent background.
    void (*text_centred)(void* impl, Font font, const char* bytes, int n, int left, int top,
                         int right, int bottom, Rgb colour);
    // Line height of a font (its height plus external leading).
    int (*line_height)(void* impl, Font font);
    void (*save)(void* impl);
    void (*restore)(void* impl);
    // Moves the origin by (dx, dy) and clips further output to (0, 0, w, h) from there.
    void (*enter)(void* impl, int dx, int dy, int w, int h);
    // One line of text as `text` draws it, made exactly `width` pixels wide: faces measure
    // text with fixed tables, and their lines are drawn to those widths so that aligned
    // text ends where the measure says, whatever the font's own advances.
    void (*text_fitted)(void* impl, Font font, const char* bytes, int n, int x, int y, int width,
                        Rgb colour);
};

// What the back end reports to the layer above. Coordinates are window client ones.
struct Callbacks {
    void (*mouse)(Handle canvas, MouseAction action, int x, int y, bool shift, bool control,
                  bool alt);
    // A key pressed in a window; true when the layer handled it (the key then goes no
    // further, and the character it would type is dropped).
    bool (*key)(Handle window, const KeyEvent& event);
    void (*button_click)(Handle control);
    void (*focus_in)(Handle control);
    void (*resized)(Handle window, int width, int height);
    // The user asked to close the window; the layer destroys it or keeps it open.
    void (*close_request)(Handle window);
    // The window went away (destroyed by the layer or by the system).
    void (*destroyed)(Handle window);
    void (*timer)(Handle window);
    void (*paint_window)(Handle window, Painter& painter, int width, int height);
    void (*paint_canvas)(Handle canvas, Painter& painter, int width, int height);
    void (*paint_button)(Handle button, Painter& painter, int width, int height, bool pressed,
                         bool disabled);
};

// Options of the file dialog.
struct FileDialog {
    const char* title;
    const char* directory;  // "" for the default
    const char* file;       // initial name, "" for none
    // Filters as pairs of texts: name, pattern (patterns separated by ';').
    const char* const* filters;
    int filter_count;
    bool save;
    bool multiple;
};

// The operations of a back end. Every call on a handle that is 0 or gone does nothing
// (or returns 0 / false / empty).
struct Ops {
    const char* name;  // "gtk" or "headless"
    // Creates a top-level window with the given client size at (x, y) on the screen, not
    // yet shown (activate shows it); 0 when no window can be made.
    Handle (*create_window)(int x, int y, int width, int height, const char* title);
    // Creates a child control of a window at (x, y) in its client area.
    Handle (*create_control)(Handle window, ControlKind kind, int x, int y, int width, int height,
                             const char* text, Font font);
    // Destroys a window (with its controls) or a control. No callback for a control;
    // `destroyed` for a window.
    void (*destroy)(Handle handle);
    void (*set_title)(Handle window, const char* title);
    void (*client_size)(Handle window, int* width, int* height);
    void (*set_client_size)(Handle window, int width, int height);
    void (*hide)(Handle window);
    // Shows, raises, activates and focuses a window.
    void (*activate)(Handle window);
    void (*set_text)(Handle control, const char* text);
    // Copies at most cap - 1 bytes of the control's text and a NUL; returns the length of
    // the whole text, so that a caller whose buffer was too small can ask again.
    int (*get_text)(Handle control, char* buffer, int cap);
    void (*set_checked)(Handle control, bool checked);
    bool (*checked)(Handle control);
    void (*move_control)(Handle control, int x, int y, int width, int height);
    void (*set_font)(Handle control, Font font);
    // Repaints the window or control soon.
    void (*invalidate)(Handle handle);
    void (*focus)(Handle control);
    Handle (*focused)(Handle window);
    // The window that has the keyboard focus now, 0 when none of ours has.
    Handle (*active)();
    // The pointer position in the window's client coordinates.
    void (*pointer)(Handle window, int* x, int* y);
    // Timer: `timer` is called every `ms` milliseconds; 0 stops it.
    void (*set_timer)(Handle window, int ms);
    // Fonts: a font by name, pixel height and style; 0 for failure (the default font).
    Font (*create_font)(const char* name, int height, bool bold, bool italic, bool underline);
    void (*delete_font)(Font font);
    // Runs every pending event without waiting; returns at once when none is pending.
    void (*pump)();
    // Waits until at least one event has been handled, or `ms` milliseconds passed
    // (-1: without limit).
    void (*wait_event)(int ms);
    void (*screen_size)(int* width, int* height);
    // The system clipboard's text: set copies the bytes; get copies at most cap - 1 bytes
    // and a NUL into the buffer and returns the whole text's length (0 when empty).
    void (*clipboard_set)(const char* bytes, int n);
    int (*clipboard_get)(char* buffer, int cap);
    // A modal information box with an OK button.
    void (*message_box)(const char* caption, const char* text);
    // A modal file dialog. On a choice: true, and the paths, each ended by a NUL, one
    // after the other, in `out` (a buffer of `cap` bytes, truncated to fit).
    bool (*file_dialog)(const FileDialog& options, char* out, int cap);
};

// The back end, loaded on first call: the desktop module when it loads and a display
// opens, else the headless one. `callbacks` must stay valid for the process.
const Ops& ops(const Callbacks& callbacks);
// True once a back end was chosen (the desktop module or the headless one).
bool loaded();

// What the desktop module exports under the name "tavok_view_platform": the back end,
// or null when it cannot open a display.
using EntryPoint = const Ops* (*)(const Callbacks* callbacks);

}  // namespace platform
