// Handlers of the natives implemented in view/, as the native table refers to them.
#pragma once

#include "core/value.h"

// windows.cpp
void native_init_view_system(Value& result, Value* args, int count);
void native_show(Value& result, Value* args, int count);
void native_unview(Value& result, Value* args, int count);
void native_get_face(Value& result, Value* args, int count);
void native_set_face(Value& result, Value* args, int count);
void native_view_none(Value& result, Value* args, int count);

// events.cpp
// Gives `wait` the windows' event loop; called once at start-up.
void install_view_event_pump();
void native_do_events(Value& result, Value* args, int count);

// text_metrics.cpp
void native_size_text(Value& result, Value* args, int count);
void native_caret_to_offset(Value& result, Value* args, int count);
void native_offset_to_caret(Value& result, Value* args, int count);
void native_textinfo(Value& result, Value* args, int count);

// clipboard.cpp
void native_read_clipboard(Value& result, Value* args, int count);
void native_write_clipboard(Value& result, Value* args, int count);

// dialogs.cpp
void native_alert(Value& result, Value* args, int count);
void native_local_request_file(Value& result, Value* args, int count);
void native_request_file(Value& result, Value* args, int count);
