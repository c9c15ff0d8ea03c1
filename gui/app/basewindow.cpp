/*
 * Moves a window's size and position between the screen and the preferences store. manageAt and
 * manageAtPosition set windowKey, read the values stored under it and turn them into pixels;
 * unmanage later turns the current geometry back and writes it under the same key. A window shown
 * with plain manage or ciShowWindow and no key set leaves nothing behind. Both ways depend on the
 * application object, which supplies the store and the screen size.
 */
#include "basewindow.h"

#include <X11/Xlib.h>

#include <cstdio>

#include "motifapplication.h"
#include "motifstore.h"

namespace {

constexpr int kMinimumSize = 20;     // pixels, so that a window never vanishes
constexpr int kMinimumPosition = 1;

// The buffers cannot truncate a key: windowKey holds at most 99 characters, and with the longest
// suffix, ".PositionX", and the terminator that makes 110 of 120 bytes.
struct Keys {
  char width[120], height[120], x[120], y[120];
  explicit Keys(const char* k) {
    std::snprintf(width, sizeof width, "%s.Width", k);
    std::snprintf(height, sizeof height, "%s.Height", k);
    std::snprintf(x, sizeof x, "%s.PositionX", k);
    std::snprintf(y, sizeof y, "%s.PositionY", k);
  }
};

}  // namespace

int ciPixelsToPerMille(int pixels, int screen) {
  if (screen <= 0) return pixels;
  // Adding 0.5 before the cast rounds. 500 pixels of 1920 give 260.4, stored as 260, which comes
  // back as 499.2 and so 499: a round trip can lose a pixel.
  return static_cast<int>(static_cast<float>(pixels) * 1000.0f / static_cast<float>(screen) + 0.5f);
}

int ciPerMilleToPixels(int perMille, int screen, int minimum) {
  if (screen <= 0) return perMille;
  // Clamped before it becomes an int: a damaged preferences file may hold
  // any number.
  float v = static_cast<float>(perMille) * static_cast<float>(screen) / 1000.0f + 0.5f;
  // The minimum is tested first, so it wins even on a screen smaller than itself. A stored 2000 on
  // a 1280 pixel screen computes 2560 and is cut to 1280.
  if (v < static_cast<float>(minimum)) return minimum;
  if (v > static_cast<float>(screen)) return screen;
  return static_cast<int>(v);
}

DBaseWindow::DBaseWindow(MotifComponent* parent, MotifApplication* app, const char* name)
    : MotifDialogShell(parent, name, app, 'C') {}

DBaseWindow::DBaseWindow(MotifComponent* parent, const char* name) : MotifDialogShell(parent, name, nullptr, 'C') {}

int DBaseWindow::screenWidth() const {
  return application && application->screen ? WidthOfScreen(application->screen) : 0;
}

int DBaseWindow::screenHeight() const {
  return application && application->screen ? HeightOfScreen(application->screen) : 0;
}

void DBaseWindow::setKey(const char* key) { std::snprintf(windowKey, sizeof windowKey, "%s", key ? key : ""); }

void DBaseWindow::unmanage() {
  void* store = application ? application->getBaseDataServer() : nullptr;
  // A window never shown has no geometry worth keeping.
  if (windowKey[0] && store && widget && isManaged()) {
    // The geometry has to be read before the base class hides the shell below. As a hidden window
    // fails the test above, a second unmanage does not overwrite what the first one saved.
    int x = 0, y = 0, w = 0, h = 0;
    getPosition(&x, &y, &w, &h);
    Keys k(windowKey);
    MotifStoreSetInt(store, k.width, ciPixelsToPerMille(w, screenWidth()));
    MotifStoreSetInt(store, k.height, ciPixelsToPerMille(h, screenHeight()));
    MotifStoreSetInt(store, k.x, ciPixelsToPerMille(x, screenWidth()));
    MotifStoreSetInt(store, k.y, ciPixelsToPerMille(y, screenHeight()));
  }
  MotifDialogShell::unmanage();
}

void DBaseWindow::ciHideWindow() { unmanage(); }

void DBaseWindow::ciShowWindow() { manage(); }

void DBaseWindow::ciWindowToFront() {
  Widget shell = shellWidget();
  // A shell has no X window until it is realized, and there is nothing to raise before then.
  if (shell && XtWindow(shell)) XRaiseWindow(XtDisplay(shell), XtWindow(shell));
}

void DBaseWindow::ciListenToInforms(unsigned short, void*) {}

void DBaseWindow::manageAt(const char* key) {
  setKey(key);
  void* store = application ? application->getBaseDataServer() : nullptr;
  if (!store) {
    manage();
    return;
  }
  Keys k(windowKey);
  int w = 0, h = 0, x = 0, y = 0;
  bool sized = MotifStoreGetInt(store, k.width, &w) && MotifStoreGetInt(store, k.height, &h);
  if (sized) {
    w = ciPerMilleToPixels(w, screenWidth(), kMinimumSize);
    h = ciPerMilleToPixels(h, screenHeight(), kMinimumSize);
  }
  bool placed = MotifStoreGetInt(store, k.x, &x) && MotifStoreGetInt(store, k.y, &y);
  // A stored position without a complete size is ignored and the window opens by plain manage; a
  // size without a position is used, with -1 standing in for both coordinates.
  if (placed && sized) {
    MotifDialogShell::manageAt(ciPerMilleToPixels(x, screenWidth(), kMinimumPosition),
                               ciPerMilleToPixels(y, screenHeight(), kMinimumPosition), w, h);
  } else if (!placed && sized) {
    MotifDialogShell::manageAt(-1, -1, w, h);
  } else {
    manage();
  }
}

void DBaseWindow::manageAtPosition(const char* key) {
  setKey(key);
  void* store = application ? application->getBaseDataServer() : nullptr;
  Keys k(windowKey);
  int x = 0, y = 0;
  if (store && MotifStoreGetInt(store, k.x, &x) && MotifStoreGetInt(store, k.y, &y)) {
    MotifDialogShell::manageAt(ciPerMilleToPixels(x, screenWidth(), kMinimumPosition),
                               ciPerMilleToPixels(y, screenHeight(), kMinimumPosition), -1, -1);
  } else {
    manage();
  }
}
