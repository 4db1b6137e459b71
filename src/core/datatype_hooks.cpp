// The per-datatype dispatch table of datatype_hooks.h.
#include "core/datatype_hooks.h"

#include "core/image_state.h"

namespace {

// Indexed by the TypeCode value; g_registered tells a registered entry from one that still holds
// default null hooks.
DatatypeHooks g_hooks[kTypeCount];
bool g_registered[kTypeCount];
IMAGE_STATIC(g_hooks);
IMAGE_STATIC(g_registered);

}  // namespace

void register_datatype_hooks(TypeCode type, const DatatypeHooks& hooks) {
    int t = static_cast<int>(type);
    g_hooks[t] = hooks;
    g_registered[t] = true;
}

const DatatypeHooks* datatype_hooks(TypeCode type) {
    int t = static_cast<int>(type);
    // A code at or past kTypeCount gives null rather than reading past the arrays; registering a
    // type again replaces its hooks.
    return t < kTypeCount && g_registered[t] ? &g_hooks[t] : nullptr;
}
