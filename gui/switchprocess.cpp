// The graphical client's cooperative yield, which the core's long loops and
// network waits call: exposed windows are redrawn (no input is dispatched),
// and a signal recorded since the last call ends the program here, on the
// main path. A redraw costs a round trip to the X server and the core
// yields several times per object, so the display is brought up to date
// at most once in kRedrawEveryMs: a run of many small files must not spend
// its time waiting on the X server.
#include <Xm/Xm.h>

#include <ctime>

#include "switchprocess.h"
#include "unxsignals.h"
#include "zqvapplication.h"

namespace {

constexpr long kRedrawEveryMs = 40;

long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

extern "C" void SwitchProcess(int) {
  static long lastRedraw = -kRedrawEveryMs;
  long now = nowMs();
  if (applicationBaseWidget && now - lastRedraw >= kRedrawEveryMs) {
    lastRedraw = now;
    XmUpdateDisplay(applicationBaseWidget);
  }
  unxCheckSignal();
}
