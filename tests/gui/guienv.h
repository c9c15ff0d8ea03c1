// The test environment of every graphical test program: one Xvfb for the
// whole program at the depth that ZQ_XVFB_DEPTH names (24 when unset),
// DISPLAY pointing at it, and one application object built on first use,
// as the program builds it once. Tests that change the application's state
// give it back in TearDown.
#pragma once

#include <X11/Intrinsic.h>

#include <functional>
#include <string>

#include "motifapplication.h"

namespace zqgui {

int depth();
const std::string& displayName();
// The test program's application object (argument vector "zqvtest").
MotifApplication& app();

// Runs the application's events until pred holds or timeoutMs has passed;
// true when pred held. Bounded, so a fault cannot hang the run.
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Runs events for ms milliseconds.
void pumpFor(int ms);
// A round trip to the server, then every event it produced.
void settle();

}  // namespace zqgui
