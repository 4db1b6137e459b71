// Shared by the files of the desktop back end: the handle table and the drawing and
// dialog halves. This module never sees interpreter values.
#pragma once

#include <gtk/gtk.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "view/platform.h"

namespace gtkview {

extern const platform::Callbacks* g_callbacks;

// Texts are 8-bit, one byte a character; the toolkit speaks UTF-8.
std::string to_utf8(const char* bytes, int n = -1);
std::string from_utf8(const char* text);

// Fonts by handle; 0 and unknown handles give the default font.
PangoFontDescription* font_description(platform::Font font);
platform::Font create_font(const char* name, int height, bool bold, bool italic, bool underline);
void delete_font(platform::Font font);
int font_line_height(platform::Font font);

// Makes the font map now, so that its loading of the font configuration starts early.
void start_fonts();

// A painter drawing on a cairo context.
platform::Painter make_painter(cairo_t* cr);

// The toplevel that owns the keyboard focus now, for dialogs; null when none.
GtkWindow* active_window();

// Environment variables set for the toolkit's start-up only: each one the user has not
// set is set for the life of this object and removed afterwards.
class StartupEnvironment {
  public:
    explicit StartupEnvironment(std::initializer_list<std::pair<const char*, const char*>> vars);
    ~StartupEnvironment();
    void set(const char* name, const char* value);
    StartupEnvironment(const StartupEnvironment&) = delete;
    StartupEnvironment& operator=(const StartupEnvironment&) = delete;

  private:
    std::vector<const char*> set_;
};

void message_box(const char* caption, const char* text);
bool file_dialog(const platform::FileDialog& options, char* out, int cap);

}  // namespace gtkview
