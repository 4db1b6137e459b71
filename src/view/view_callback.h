// Entering script code from window-system callbacks (see callback.cpp).
#pragma once

#include <functional>

enum class CallbackKind { Event, Action };

// Runs `body` under a trap of its own with the interpreter's state saved; an error prints
// the event or action error line. False when the body did not complete.
bool run_trapped(CallbackKind kind, const std::function<void()>& body);
// Raises again a quit or halt that a callback asked for; the loops call it once the
// window system has returned.
void rethrow_pending_quit();
bool quit_pending();
