// The desktop back end's dialogs: the information box and the file chooser.
#include <cstring>
#include <string>

#include "view/gtk/gtk_internal.h"

namespace gtkview {

// Shows a modal information box with an OK button over the focused toplevel, or centred on the
// screen when none has focus, and blocks in the dialog's own loop until it is dismissed; caption
// and text are converted from 8-bit bytes to UTF-8 first.
void message_box(const char* caption, const char* text) {
    GtkWidget* dialog = gtk_message_dialog_new(active_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", to_utf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), to_utf8(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog),
                            active_window() ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    // After the destroy, the pending events are handled without blocking, so the dialog's removal
    // is processed before the caller goes on.
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Writes the chosen paths into out one after another, each ending in a zero byte, with one more
// zero byte closing the list; returns true only when at least one path fit, and with cap <= 0
// returns false without touching out.
bool file_dialog(const platform::FileDialog& o, char* out, int cap) {
    if (cap <= 0) return false;
    out[0] = 0;
    GtkFileChooserAction action =
        o.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        to_utf8(o.title).c_str(), nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
        o.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Several files can be picked only in an open dialog; a save dialog always takes one name.
    gtk_file_chooser_set_select_multiple(chooser, o.multiple && !o.save);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, o.save);
    if (o.directory && *o.directory) gtk_file_chooser_set_current_folder(chooser, o.directory);
    if (o.file && *o.file) {
        // A save name, or an open name without a '/', becomes the typed name; an open path such as
        // "/home/x/a.txt" selects that file in its folder.
        if (o.save || !std::strchr(o.file, '/'))
            gtk_file_chooser_set_current_name(chooser, to_utf8(o.file).c_str());
        else
            gtk_file_chooser_set_filename(chooser, o.file);
    }
    // The filters array holds filter_count pairs: a shown name at 2*i and its ';'-separated
    // patterns at 2*i+1, e.g. "Text" and "*.txt; *.log".
    for (int i = 0; i < o.filter_count; ++i) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, to_utf8(o.filters[2 * i]).c_str());
        std::string patterns = o.filters[2 * i + 1];
        size_t start = 0;
        // The <= lets the piece after the last ';' be handled: with "*.a;*.b" the pieces are "*.a"
        // (end 3) and "*.b" (end 7), then start 8 ends the loop; empty pieces such as the one
        // after a trailing ';' are skipped.
        while (start <= patterns.size()) {
            size_t end = patterns.find(';', start);
            if (end == std::string::npos) end = patterns.size();
            std::string p = patterns.substr(start, end - start);
            while (!p.empty() && p.front() == ' ') p.erase(0, 1);
            // "*.*" means every file here, names without a dot included.
            if (p == "*.*") p = "*";
            if (!p.empty()) gtk_file_filter_add_pattern(filter, p.c_str());
            start = end + 1;
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    bool chosen = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    if (chosen) {
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        int used = 0;
        for (GSList* n = names; n; n = n->next) {
            const char* name = static_cast<const char*>(n->data);
            int len = static_cast<int>(std::strlen(name));
            // The +2 keeps room for this path's zero byte and the closing one; with cap 10 a path
            // of length 8 just fits (0+8+2 = 10), leaving used 9 and out[9] = 0. Paths that do not
            // fit end the list.
            if (used + len + 2 > cap) break;
            std::memcpy(out + used, name, static_cast<size_t>(len) + 1);
            used += len + 1;
        }
        if (used < cap) out[used] = 0;
        g_slist_free_full(names, g_free);
        // An accepted dialog whose first path did not fit is reported as not chosen.
        chosen = used > 0;
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return chosen;
}

}  // namespace gtkview
