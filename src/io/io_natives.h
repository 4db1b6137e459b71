// Handlers of the natives implemented in io/, as the native table refers to them.
#pragma once

#include "core/value.h"

// ffi/ffi_datatypes.cpp: make, mold and path fields of struct!, routine!, library!
void register_external_datatypes();

// files.cpp
void native_read(Value& result, Value* args, int count);
void native_write(Value& result, Value* args, int count);
// Any url! resolves to the base directory, so it answers whether that directory exists.
void native_exists_q(Value& result, Value* args, int count);
// Answers none for a missing file and for a non-text argument; the size follows symbolic links.
void native_size_q(Value& result, Value* args, int count);
void native_dir_q(Value& result, Value* args, int count);
// The path comes back whatever happens, even when mkdir fails.
void native_make_dir(Value& result, Value* args, int count);
// Only two file! values are renamed.
void native_rename(Value& result, Value* args, int count);
void native_delete(Value& result, Value* args, int count);

// local_path.cpp
void native_clean_path(Value& result, Value* args, int count);
void native_split_path(Value& result, Value* args, int count);
void native_to_local_file(Value& result, Value* args, int count);
// Every backslash becomes "/", so "a\b" gives %a/b.
void native_to_tavok_file(Value& result, Value* args, int count);
// The value keeps its type; "a/" stays "a/", "a" becomes "a/".
void native_dirize(Value& result, Value* args, int count);
void native_suffix_q(Value& result, Value* args, int count);

// port.cpp
void native_open(Value& result, Value* args, int count);
void native_close(Value& result, Value* args, int count);
void native_wait(Value& result, Value* args, int count);

// os_services.cpp
void native_launch(Value& result, Value* args, int count);
void native_run(Value& result, Value* args, int count);
void native_get_env(Value& result, Value* args, int count);
void native_set_env(Value& result, Value* args, int count);
void native_list_env(Value& result, Value* args, int count);

// ffi/routine.cpp
void native_free(Value& result, Value* args, int count);
