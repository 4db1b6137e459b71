// Handlers of the natives implemented in view/, as the native table refers to them.
#pragma once

#include "core/value.h"
