// Handlers of the natives implemented in graphics/, as the native table refers to them.
#pragma once

#include "core/value.h"

