// The desktop back end: windows are GtkWindows whose client area is a GtkLayout holding
// the controls at their offsets; canvases and push buttons are drawing areas painted by
// the layer above; fields, areas, check boxes and radio buttons are the toolkit's own.
// Loaded on first need and entered through tavok_view_platform.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "view/gtk/gtk_internal.h"

namespace gtkview {

const platform::Callbacks* g_callbacks = nullptr;

namespace {

using platform::Handle;

struct Entry {
    GtkWidget* widget = nullptr;  // the window, or the control's outer widget
    GtkWidget* inner = nullptr;   // what holds text and focus (the text view of an area)
    GtkWidget* layout = nullptr;  // windows: the client area
    Handle window = 0;            // controls: their window
    int kind = -1;                // -1 for a window
    guint timer = 0;
    int timer_ms = 0;
    GtkWidget* radio_none = nullptr;  // windows: the hidden radio that is on when none is
    bool pressed = false;             // push buttons: pressed and not yet released
};

std::unordered_map<Handle, Entry> g_entries;
Handle g_next = 1;
bool g_quiet = false;  // set while the toolkit is changed from here, not by the user

// Double clicks: the second press of a quick pair gives no press.
guint32 g_last_press_time = 0;
double g_last_press_x = 0, g_last_press_y = 0;
Handle g_last_press_canvas = 0;
bool g_last_was_double = false;

Entry* entry(Handle h) {
    auto found = g_entries.find(h);
    return found == g_entries.end() ? nullptr : &found->second;
}

// Windows closed and hidden but not yet taken apart: that is done before a new window is
// made and before waiting for events, so that it costs nothing a script waits on.
std::vector<GtkWidget*> g_dying;

void destroy_dying() {
    std::vector<GtkWidget*> dying;
    dying.swap(g_dying);
    for (GtkWidget* window : dying) gtk_widget_destroy(window);
}

gpointer as_data(Handle h) {
    return GINT_TO_POINTER(h);
}
Handle of_data(gpointer p) {
    return GPOINTER_TO_INT(p);
}

Handle handle_of_widget(GtkWidget* w) {
    for (; w; w = gtk_widget_get_parent(w)) {
        if (gpointer h = g_object_get_data(G_OBJECT(w), "tavok-handle")) return of_data(h);
    }
    return 0;
}

// The point (x, y) of `widget` in its window's client coordinates.
void to_client(GtkWidget* widget, Handle window, double x, double y, int* cx, int* cy) {
    Entry* w = entry(window);
    int tx = static_cast<int>(x), ty = static_cast<int>(y);
    if (w && w->layout) gtk_widget_translate_coordinates(widget, w->layout, tx, ty, &tx, &ty);
    *cx = tx;
    *cy = ty;
}

constexpr int kOtherKeys = 0x10000000;

int key_code(guint keyval) {
    switch (keyval) {
        case GDK_KEY_BackSpace:
            return 8;
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
            return 9;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return 13;
        case GDK_KEY_Escape:
            return 27;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            return 33;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            return 34;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            return 35;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            return 36;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            return 37;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return 38;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            return 39;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return 40;
        case GDK_KEY_Insert:
        case GDK_KEY_KP_Insert:
            return 45;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            return 46;
        default:
            break;
    }
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return 112 + static_cast<int>(keyval - GDK_KEY_F1);
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return 65 + static_cast<int>(keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return 65 + static_cast<int>(keyval - GDK_KEY_A);
    // Every other key is still reported, numbered past the keys above.
    return kOtherKeys + static_cast<int>(keyval & 0x7fffffff) % kOtherKeys;
}

// ---- signals ------------------------------------------------------------------------

// The byte a key types, in the texts' 8-bit characters; 0 for none.
int typed_character(guint keyval) {
    gunichar c = gdk_keyval_to_unicode(keyval);
    return c >= 32 && c <= 255 && c != 127 ? static_cast<int>(c) : 0;
}

gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer data) {
    int key = key_code(event->keyval);
    // Modifier keys alone are no key presses of their own.
    if (event->is_modifier) return FALSE;
    int character = typed_character(event->keyval);
    platform::KeyEvent e{};
    e.key = key;
    e.character = character;
    e.shift = event->state & GDK_SHIFT_MASK;
    e.control = event->state & GDK_CONTROL_MASK;
    e.alt = event->state & GDK_MOD1_MASK;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    e.focus = focus ? handle_of_widget(focus) : 0;
    return g_callbacks->key(of_data(data), e) ? TRUE : FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    g_callbacks->close_request(of_data(data));
    return TRUE;  // the layer above destroys the window when it wants it gone
}

void on_destroy(GtkWidget*, gpointer data) {
    Handle h = of_data(data);
    Entry* w = entry(h);
    if (!w) return;
    if (w->timer) g_source_remove(w->timer);
    for (auto it = g_entries.begin(); it != g_entries.end();) {
        if (it->second.window == h)
            it = g_entries.erase(it);
        else
            ++it;
    }
    g_entries.erase(h);
    g_callbacks->destroyed(h);
}

void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    g_callbacks->resized(of_data(data), allocation->width, allocation->height);
}

gboolean on_window_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    platform::Painter p = make_painter(cr);
    g_callbacks->paint_window(of_data(data), p, gtk_widget_get_allocated_width(widget),
                              gtk_widget_get_allocated_height(widget));
    return FALSE;  // the controls are drawn on top
}

gboolean on_canvas_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    platform::Painter p = make_painter(cr);
    Handle h = of_data(data);
    Entry* e = entry(h);
    int w = gtk_widget_get_allocated_width(widget), hgt = gtk_widget_get_allocated_height(widget);
    if (e && e->kind == platform::kButton)
        g_callbacks->paint_button(h, p, w, hgt, e->pressed, false);
    else
        g_callbacks->paint_canvas(h, p, w, hgt);
    return TRUE;
}

void mouse(GtkWidget* widget, Handle h, platform::MouseAction action, double x, double y,
           guint state) {
    Entry* e = entry(h);
    if (!e) return;
    int cx, cy;
    to_client(widget, e->window, x, y, &cx, &cy);
    g_callbacks->mouse(h, action, cx, cy, state & GDK_SHIFT_MASK, state & GDK_CONTROL_MASK,
                       state & GDK_MOD1_MASK);
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    mouse(widget, of_data(data), platform::kMouseMove, event->x, event->y, event->state);
    return TRUE;
}

gboolean on_leave(GtkWidget* widget, GdkEventCrossing* event, gpointer data) {
    if (event->mode != GDK_CROSSING_NORMAL) return FALSE;
    mouse(widget, of_data(data), platform::kMouseLeave, event->x, event->y, event->state);
    return TRUE;
}

bool is_double_press(Handle h, GdkEventButton* event) {
    int time = 400, distance = 5;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time,
                 "gtk-double-click-distance", &distance, nullptr);
    bool quick = h == g_last_press_canvas && !g_last_was_double &&
                 event->time - g_last_press_time <= static_cast<guint32>(time) &&
                 std::abs(event->x - g_last_press_x) <= distance &&
                 std::abs(event->y - g_last_press_y) <= distance;
    g_last_press_time = event->time;
    g_last_press_x = event->x;
    g_last_press_y = event->y;
    g_last_press_canvas = h;
    g_last_was_double = quick;
    return quick;
}

// The right button over any control: its press and release go up as alternate events,
// and the toolkit's own widgets (check boxes, radio buttons) do not see them.
gboolean on_alt_button(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    if (event->button != 3) return FALSE;
    if (event->type == GDK_BUTTON_PRESS)
        mouse(widget, of_data(data), platform::kMouseAltDown, event->x, event->y, event->state);
    else if (event->type == GDK_BUTTON_RELEASE)
        mouse(widget, of_data(data), platform::kMouseAltUp, event->x, event->y, event->state);
    return TRUE;
}

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    if (event->button == 3) return on_alt_button(widget, event, data);
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return TRUE;
    Handle h = of_data(data);
    Entry* e = entry(h);
    if (!e) return TRUE;
    if (e->kind == platform::kButton) {
        e->pressed = true;
        gtk_widget_queue_draw(widget);
        return TRUE;
    }
    if (is_double_press(h, event)) return TRUE;
    mouse(widget, h, platform::kMouseDown, event->x, event->y, event->state);
    return TRUE;
}

gboolean on_release(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    if (event->button == 3) return on_alt_button(widget, event, data);
    if (event->button != 1) return TRUE;
    Handle h = of_data(data);
    Entry* e = entry(h);
    if (!e) return TRUE;
    if (e->kind == platform::kButton) {
        bool inside = event->x >= 0 && event->y >= 0 &&
                      event->x < gtk_widget_get_allocated_width(widget) &&
                      event->y < gtk_widget_get_allocated_height(widget);
        bool was = e->pressed;
        e->pressed = false;
        gtk_widget_queue_draw(widget);
        if (was && inside) g_callbacks->button_click(h);
        return TRUE;
    }
    mouse(widget, h, platform::kMouseUp, event->x, event->y, event->state);
    return TRUE;
}

void on_clicked(GtkWidget*, gpointer data) {
    if (!g_quiet) g_callbacks->button_click(of_data(data));
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    g_callbacks->focus_in(of_data(data));
    return FALSE;
}

gboolean on_timer(gpointer data) {
    g_callbacks->timer(of_data(data));
    return G_SOURCE_CONTINUE;
}

// ---- operations ------------------------------------------------------------------------

Handle create_window(int x, int y, int width, int height, const char* title) {
    destroy_dying();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return 0;
    Handle h = g_next++;
    gtk_widget_set_name(window, "TavokViewWindow");
    gtk_window_set_title(GTK_WINDOW(window), to_utf8(title).c_str());
    GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window), layout);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_move(GTK_WINDOW(window), x, y);
    g_object_set_data(G_OBJECT(window), "tavok-handle", as_data(h));
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), as_data(h));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), as_data(h));
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), as_data(h));
    g_signal_connect(layout, "draw", G_CALLBACK(on_window_draw), as_data(h));
    Entry e;
    e.widget = window;
    e.layout = layout;
    g_entries[h] = e;
    // Shown by `activate` once its controls are in, so that they are realized together.
    gtk_widget_show(layout);
    g_signal_connect(layout, "size-allocate", G_CALLBACK(on_size_allocate), as_data(h));
    return h;
}

GtkWidget* drawing_area(Handle h, const char* name) {
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_name(area, name);
    gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                    GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(area, "draw", G_CALLBACK(on_canvas_draw), as_data(h));
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(on_motion), as_data(h));
    g_signal_connect(area, "leave-notify-event", G_CALLBACK(on_leave), as_data(h));
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_press), as_data(h));
    g_signal_connect(area, "button-release-event", G_CALLBACK(on_release), as_data(h));
    return area;
}

void apply_font(GtkWidget* widget, platform::Font font) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_override_font(widget, font_description(font));
    if (GTK_IS_BIN(widget)) {
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)))
            gtk_widget_override_font(child, font_description(font));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
}

Handle create_control(Handle window, platform::ControlKind kind, int x, int y, int width,
                      int height, const char* text, platform::Font font) {
    bool secret = kind == platform::kSecretField;
    if (secret) kind = platform::kField;
    Entry* w = entry(window);
    if (!w) return 0;
    Handle h = g_next++;
    Entry e;
    e.window = window;
    e.kind = kind;
    std::string label = to_utf8(text);
    switch (kind) {
        case platform::kButton:
            e.widget = drawing_area(h, "TavokButton");
            break;
        case platform::kField:
            e.widget = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(e.widget), label.c_str());
            gtk_entry_set_has_frame(GTK_ENTRY(e.widget), TRUE);
            gtk_entry_set_width_chars(GTK_ENTRY(e.widget), 1);
            if (secret) gtk_entry_set_visibility(GTK_ENTRY(e.widget), FALSE);
            break;
        case platform::kArea: {
            e.widget = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(e.widget), GTK_POLICY_NEVER,
                                           GTK_POLICY_ALWAYS);
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(e.widget), GTK_SHADOW_IN);
            // A scroll bar that is always there, not one that shows only under the pointer.
            gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(e.widget), FALSE);
            e.inner = gtk_text_view_new();
            gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(e.inner), GTK_WRAP_WORD_CHAR);
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(e.inner)),
                                     label.c_str(), -1);
            gtk_container_add(GTK_CONTAINER(e.widget), e.inner);
            break;
        }
        case platform::kCheck:
            e.widget = gtk_check_button_new_with_label(label.c_str());
            break;
        case platform::kRadio:
            if (!w->radio_none) {
                w->radio_none = gtk_radio_button_new(nullptr);
                g_object_ref_sink(w->radio_none);
            }
            e.widget = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(w->radio_none),
                                                                   label.c_str());
            break;
        default:
            e.widget = drawing_area(h, "TavokFaceCanvas");
            break;
    }
    if (!e.inner) e.inner = e.widget;
    g_object_set_data(G_OBJECT(e.widget), "tavok-handle", as_data(h));
    g_object_set_data(G_OBJECT(e.inner), "tavok-handle", as_data(h));
    if (kind == platform::kCheck || kind == platform::kRadio) {
        g_signal_connect(e.widget, "clicked", G_CALLBACK(on_clicked), as_data(h));
        g_signal_connect(e.widget, "button-press-event", G_CALLBACK(on_alt_button), as_data(h));
        g_signal_connect(e.widget, "button-release-event", G_CALLBACK(on_alt_button), as_data(h));
    }
    if (kind == platform::kField || kind == platform::kArea)
        g_signal_connect(e.inner, "focus-in-event", G_CALLBACK(on_focus_in), as_data(h));
    if (kind != platform::kCanvas && kind != platform::kButton) apply_font(e.inner, font);
    gtk_widget_set_size_request(e.widget, width, height);
    gtk_layout_put(GTK_LAYOUT(w->layout), e.widget, x, y);
    gtk_widget_show_all(e.widget);
    g_entries[h] = e;
    return h;
}

void destroy(Handle h) {
    Entry* e = entry(h);
    if (!e) return;
    if (e->kind < 0) {
        GtkWidget* window = e->widget;
        if (e->radio_none) g_object_unref(e->radio_none);
        e->radio_none = nullptr;
        if (e->timer) g_source_remove(e->timer);
        e->timer = 0;
        // Off the screen now, taken apart later (on_destroy then forgets the window and its
        // controls): a process that ends first leaves that work, a large part of a short
        // run with many faces, to the display server.
        gtk_widget_hide(window);
        g_dying.push_back(window);
        return;
    }
    GtkWidget* widget = e->widget;
    g_entries.erase(h);
    gtk_widget_destroy(widget);
}

void set_title(Handle h, const char* title) {
    if (Entry* e = entry(h); e && e->kind < 0)
        gtk_window_set_title(GTK_WINDOW(e->widget), to_utf8(title).c_str());
}

void client_size(Handle h, int* width, int* height) {
    *width = *height = 0;
    Entry* e = entry(h);
    if (!e || e->kind >= 0) return;
    gtk_window_get_size(GTK_WINDOW(e->widget), width, height);
}

void set_client_size(Handle h, int width, int height) {
    if (Entry* e = entry(h); e && e->kind < 0)
        gtk_window_resize(GTK_WINDOW(e->widget), width, height);
}

void hide(Handle h) {
    if (Entry* e = entry(h); e && e->kind < 0) gtk_widget_hide(e->widget);
}

void activate(Handle h) {
    Entry* e = entry(h);
    if (!e) return;
    if (e->kind >= 0) e = entry(e->window);
    if (!e) return;
    gtk_window_present(GTK_WINDOW(e->widget));
}

void set_text(Handle h, const char* text) {
    Entry* e = entry(h);
    if (!e) return;
    std::string t = to_utf8(text);
    g_quiet = true;
    switch (e->kind) {
        case platform::kField:
            if (std::strcmp(gtk_entry_get_text(GTK_ENTRY(e->inner)), t.c_str()) != 0)
                gtk_entry_set_text(GTK_ENTRY(e->inner), t.c_str());
            break;
        case platform::kArea:
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(e->inner)), t.c_str(),
                                     -1);
            break;
        case platform::kCheck:
        case platform::kRadio:
            gtk_button_set_label(GTK_BUTTON(e->widget), t.c_str());
            break;
        default:
            gtk_widget_queue_draw(e->widget);
            break;
    }
    g_quiet = false;
}

int get_text(Handle h, char* buffer, int cap) {
    if (cap <= 0) return 0;
    buffer[0] = 0;
    Entry* e = entry(h);
    if (!e) return 0;
    std::string text;
    if (e->kind == platform::kField) {
        text = from_utf8(gtk_entry_get_text(GTK_ENTRY(e->inner)));
    } else if (e->kind == platform::kArea) {
        GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(e->inner));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(b, &start, &end);
        char* t = gtk_text_buffer_get_text(b, &start, &end, FALSE);
        text = from_utf8(t);
        g_free(t);
    } else if (e->kind == platform::kCheck || e->kind == platform::kRadio) {
        text = from_utf8(gtk_button_get_label(GTK_BUTTON(e->widget)));
    }
    int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(cap - 1)));
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return static_cast<int>(std::min<size_t>(text.size(), 0x7ffffffe));
}

void set_checked(Handle h, bool on) {
    Entry* e = entry(h);
    if (!e || (e->kind != platform::kCheck && e->kind != platform::kRadio)) return;
    g_quiet = true;
    if (on) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(e->widget), TRUE);
    } else if (e->kind == platform::kRadio) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(e->widget))) {
            Entry* w = entry(e->window);
            if (w && w->radio_none)
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w->radio_none), TRUE);
        }
    } else {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(e->widget), FALSE);
    }
    g_quiet = false;
}

bool checked(Handle h) {
    Entry* e = entry(h);
    if (!e || (e->kind != platform::kCheck && e->kind != platform::kRadio)) return false;
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(e->widget));
}

void move_control(Handle h, int x, int y, int width, int height) {
    Entry* e = entry(h);
    if (!e || e->kind < 0) return;
    Entry* w = entry(e->window);
    if (!w) return;
    int ox = 0, oy = 0;
    gtk_container_child_get(GTK_CONTAINER(w->layout), e->widget, "x", &ox, "y", &oy, nullptr);
    if (ox != x || oy != y) gtk_layout_move(GTK_LAYOUT(w->layout), e->widget, x, y);
    int cw = 0, ch = 0;
    gtk_widget_get_size_request(e->widget, &cw, &ch);
    if (cw != width || ch != height) gtk_widget_set_size_request(e->widget, width, height);
}

void set_font(Handle h, platform::Font font) {
    Entry* e = entry(h);
    if (e && e->kind > platform::kButton) apply_font(e->inner, font);
}

void invalidate(Handle h) {
    if (Entry* e = entry(h)) gtk_widget_queue_draw(e->kind < 0 ? e->layout : e->widget);
}

void focus(Handle h) {
    Entry* e = entry(h);
    if (!e || e->kind < 0) return;
    // A canvas edits its text through the window's keys: no widget keeps the focus, so
    // no native edit goes on showing a cursor or taking the typing.
    if (e->kind == platform::kCanvas) {
        if (Entry* w = entry(e->window)) gtk_window_set_focus(GTK_WINDOW(w->widget), nullptr);
        return;
    }
    gtk_widget_grab_focus(e->inner);
}

Handle focused(Handle window) {
    Entry* w = entry(window);
    if (!w || w->kind >= 0) return 0;
    GtkWidget* f = gtk_window_get_focus(GTK_WINDOW(w->widget));
    return f ? handle_of_widget(f) : 0;
}

Handle active() {
    for (auto& [h, e] : g_entries)
        if (e.kind < 0 && gtk_window_is_active(GTK_WINDOW(e.widget))) return h;
    return 0;
}

void pointer(Handle window, int* x, int* y) {
    *x = *y = 0;
    Entry* w = entry(window);
    if (!w || !w->layout) return;
    GdkWindow* gw = gtk_widget_get_window(w->layout);
    if (!gw) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
    gdk_window_get_device_position(gw, gdk_seat_get_pointer(seat), x, y, nullptr);
}

void set_timer(Handle window, int ms) {
    Entry* w = entry(window);
    if (!w || w->kind >= 0) return;
    if (w->timer && w->timer_ms == ms) return;
    if (w->timer) g_source_remove(w->timer);
    w->timer = 0;
    w->timer_ms = ms;
    if (ms > 0) w->timer = g_timeout_add(static_cast<guint>(ms), on_timer, as_data(window));
}

void pump() {
    // Bounded, so that work queued by the handlers themselves cannot keep this call busy.
    for (int i = 0; i < 10000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    // Repaint what was invalidated now rather than at the next frame: a script that
    // changes faces and pumps sees them drawn when the pump returns.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (auto& [h, e] : g_entries)
        if (e.kind < 0 && gtk_widget_get_realized(e.widget))
            gdk_window_process_updates(gtk_widget_get_window(e.widget), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void clipboard_set(const char* bytes, int n) {
    std::string text = to_utf8(bytes, std::max(0, n));
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                           static_cast<gint>(text.size()));
}

int clipboard_get(char* buffer, int cap) {
    if (cap > 0) buffer[0] = 0;
    gchar* utf8 = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (!utf8) return 0;
    std::string text = from_utf8(utf8);
    g_free(utf8);
    if (cap > 0) {
        size_t n = std::min(text.size(), static_cast<size_t>(cap - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int>(text.size());
}

gboolean wake(gpointer fired) {
    *static_cast<bool*>(fired) = true;
    return G_SOURCE_REMOVE;
}

void wait_event(int ms) {
    destroy_dying();
    if (ms < 0) {
        gtk_main_iteration_do(TRUE);
        return;
    }
    bool fired = false;
    guint source = g_timeout_add(static_cast<guint>(ms), wake, &fired);
    gtk_main_iteration_do(TRUE);
    if (!fired) g_source_remove(source);
}

void screen_size(int* width, int* height) {
    *width = *height = 0;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    *width = r.width;
    *height = r.height;
}

const platform::Ops kOps = {
    "gtk",           create_window, create_control, destroy,       set_title,   client_size,
    set_client_size, hide,          activate,       set_text,      get_text,    set_checked,
    checked,         move_control,  set_font,       invalidate,    focus,       focused,
    active,          pointer,       set_timer,      create_font,   delete_font, pump,
    wait_event,      screen_size,   clipboard_set,  clipboard_get, message_box, file_dialog,
};

void drop_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

StartupEnvironment::StartupEnvironment(
    std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) set(name, value);
}

void StartupEnvironment::set(const char* name, const char* value) {
    if (std::getenv(name)) return;  // the user's own setting wins
    setenv(name, value, 1);
    set_.push_back(name);
}

StartupEnvironment::~StartupEnvironment() {
    for (const char* name : set_) unsetenv(name);
}

GtkWindow* active_window() {
    GtkWindow* last = nullptr;
    for (auto& [h, e] : g_entries) {
        if (e.kind >= 0) continue;
        if (gtk_window_is_active(GTK_WINDOW(e.widget))) return GTK_WINDOW(e.widget);
        last = GTK_WINDOW(e.widget);
    }
    return last;
}

}  // namespace gtkview

extern "C" __attribute__((visibility("default"))) const platform::Ops* tavok_view_platform(
    const platform::Callbacks* callbacks) {
    // What the toolkit would set up that windows of faces never use: OpenGL (probing it
    // loads the whole GL driver stack) and the large default theme (parsed when the first
    // widget is made; the module's own small one stands in). Said through the toolkit's
    // environment settings, and only for its start-up: a user's own choice is kept, and
    // programs this process starts later see the environment as it was.
    gtkview::StartupEnvironment startup({{"GDK_GL", "disable"}, {"GTK_THEME", "TavokView"}});
    // Without a session bus no accessibility tool can be listening, and the bridge to them
    // would first try to start a bus, forking this process to do it.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) startup.set("NO_AT_BRIDGE", "1");
    // The font map reads the font configuration on a thread of its own: started first, that
    // reading goes on while the display opens and the theme is read.
    gtkview::start_fonts();
    // Opening the display must not print toolkit warnings when it fails.
    guint gtk_log = g_log_set_handler("Gtk", G_LOG_LEVEL_MASK, gtkview::drop_log, nullptr);
    guint gdk_log = g_log_set_handler("Gdk", G_LOG_LEVEL_MASK, gtkview::drop_log, nullptr);
    bool ok = gtk_init_check(nullptr, nullptr);
    g_log_remove_handler("Gtk", gtk_log);
    g_log_remove_handler("Gdk", gdk_log);
    if (!ok) return nullptr;
    gtk_settings_get_default();  // the theme is read now, while the settings above hold
    // Faces give controls their exact size. The theme's minimum height and padding would
    // make a single-line edit taller than its face, covering the row below it.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css, "entry { min-height: 0; padding-top: 0; padding-bottom: 0; }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtkview::g_callbacks = callbacks;
    return &gtkview::kOps;
}
