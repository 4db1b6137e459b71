// The window layer's records and the calls its parts share: the window and control
// records kept for every shown window face, the back end, the script callbacks, and the
// face walks used by showing, events and painting.
#pragma once

#include <cstdint>

#include "core/value.h"
#include "view/face_fields.h"
#include "view/platform.h"

// The kinds of the controls of a window's pane: the back end's native kinds, whose codes
// are passed to it as they are, then the kinds drawn as canvases.
enum ControlKindCode : int32_t {
    kKindCanvas = platform::kCanvas,
    kKindButton = platform::kButton,
    kKindField = platform::kField,
    kKindArea = platform::kArea,
    kKindCheck = platform::kCheck,
    kKindRadio = platform::kRadio,
    kKindSlider,
    kKindProgress,
};

// One per face directly in a window's pane. Collected memory: it holds the face.
struct ControlRecord {
    int32_t kind;
    Value face;
    platform::Handle handle;
    platform::Font font;
    ControlRecord* next;
};

// One per window face that was ever shown, newest first. Records stay when the window
// goes and are reused when the face is shown again.
struct WindowRecord {
    Value face;
    platform::Handle handle;  // 0 before creation and after destruction
    bool resizing;
    ControlRecord* controls;
    WindowRecord* next;
};

// A pane may list one face many times, or its own face: every walk of a face tree (paint,
// timers, keys, parent links) visits at most this many faces, so such a tree costs a
// bounded amount of work within the depth limits instead of growing without end.
constexpr int kFaceWalkBudget = 20000;

extern WindowRecord* g_windows;
// Set when a window is created; cleared when the last native window goes away.
extern bool g_windows_open;
// Raised while an alert is open: window timers are ignored then.
extern int g_alerts_open;

// The back end, chosen on first need.
const platform::Ops& backend();
// True when T2_VIEW_DEBUG is set (looked up once).
bool view_debug();

// ---- records ------------------------------------------------------------------------
WindowRecord* find_window(platform::Handle handle);
WindowRecord* find_window_of_face(const Value& face);
// The control with this handle, and its window.
ControlRecord* find_control(platform::Handle handle, WindowRecord** window = nullptr);
// Remembers (or forgets, with null) which control a handle names.
void index_control(platform::Handle handle, ControlRecord* control, WindowRecord* window);
bool any_window_handle();
void destroy_window(WindowRecord* w);

// ---- the system/view object --------------------------------------------------------
// system/view as an object value, none when missing.
Value view_object();
Value screen_face();
// The faces of the screen face's pane; null when the pane is no block.
const Value* screen_pane();
bool in_screen_pane(const Value& face);
void remove_from_screen_pane(const Value& face);
Value focal_face();
// The edit feel of the text-editing context, when the library has one.
const Value* text_edit_feel();
void set_focal_face(const Value& face);

// ---- showing ------------------------------------------------------------------------
void show_face(const Value& face);
void rebuild_controls(WindowRecord* w);
void sync_controls(WindowRecord* w);
void reposition_controls(WindowRecord* w);
// Destroys every window whose face left the screen pane (all of them when the pane is
// no block).
void close_stale_windows();
// Timer interval of one face from its rate, 0 for none.
int rate_interval(const Value& face);

// ---- script callbacks ---------------------------------------------------------------
// Calls a function or native with the arguments under a trap of its own. An error prints
// "** Vazi event error: id arg" and gives false; a handler that is no function gives
// false without a call.
bool call_handler(Value& result, const Value& handler, const Value* args, int count);
// Runs a face's action (a function gets the face and none; a block is evaluated);
// errors print "** Vazi action error: id arg".
void run_action(const Value& face);
// The same for the face's alt-action (the right button's).
void run_alt_action(const Value& face);
// The feel handler of a face: a function or native, else null.
const Value* feel_handler(const Value& face, const FaceWord& word);

// ---- painting -----------------------------------------------------------------------
void paint_window_background(const Value& window_face, platform::Painter& p, int first_row,
                             int width, int rows, int full_height);
void paint_canvas(ControlRecord* control, WindowRecord* w, platform::Painter& p, int width,
                  int height);
void paint_button(ControlRecord* control, platform::Painter& p, int width, int height, bool pressed,
                  bool disabled);
platform::Font create_face_font(const Value& face);

// ---- events -------------------------------------------------------------------------
// The callbacks the back end reports to.
const platform::Callbacks& view_callbacks();
