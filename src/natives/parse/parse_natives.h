// Handlers of the natives implemented in natives/parse/, as the native table refers to them.
#pragma once

#include "core/value.h"

