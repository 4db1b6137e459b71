// Start-up of the interpreter. This first version builds only the global context and the
// natives; the system object and the boot script library come later.
#include "host/boot.h"

#include "core/context.h"
#include "core/native_table.h"

void boot_interpreter() {
    g_global = new_context(nullptr);
    g_current = g_global;
    register_natives();
}
