// Start-up: the global context, natives, datatypes, constants, the system object and the
// boot texts, in their fixed order.
#pragma once

void boot_interpreter();
