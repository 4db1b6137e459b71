// Start-up of the interpreter: the global context, the native table, the system object
// and the boot script library, in their fixed order.
#pragma once

// Builds everything a script relies on before the first line of user code runs.
// Afterwards the current context is the global context.
void boot_interpreter();
