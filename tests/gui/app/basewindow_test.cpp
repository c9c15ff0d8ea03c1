// Window geometry in per mille of the screen, kept in the preferences
// store under the window key and restored from it.

#include "windowfixture.h"

#include <climits>

#include "basewindow.h"
#include "dialog.h"
#include "testshell.h"

namespace {

// Checks the pixel and per mille conversions on their own, then shows and hides real windows to
// see what reaches the preferences store and what comes back from it. A test seeds the store,
// opens a window under a key and lets shownAt wait for it and read its place; hiding the window is
// what writes the geometry. Expected pixels are worked out from the current screen size, so the
// tests are not tied to one resolution.
TEST(WindowGeometry, PerMilleOfTheScreenAndBack) {
  // The expected values fit a rounding that adds half and drops the fraction: 1 of 1024 is 0.98
  // and gives 1, while -5 is -4.88 and gives -4. A screen of 0 returns the pixels unchanged
  // instead of dividing by zero.
  struct ToPerMille {
    int pixels, screen, perMille;
  } to[] = {{512, 1024, 500}, {1, 1024, 1}, {0, 1024, 0}, {1023, 1024, 999}, {333, 1000, 333}, {77, 0, 77}, {-5, 1024, -4}};
  for (const auto& c : to) EXPECT_EQ(ciPixelsToPerMille(c.pixels, c.screen), c.perMille) << c.pixels << "/" << c.screen;

  // The result is held between the minimum and the screen size: 5 of 1024 is 5 pixels and is
  // raised to 20, 2500 is 2560 and is lowered to 1024. The INT_MAX and INT_MIN rows guard against
  // the product overflowing before those limits apply.
  struct ToPixels {
    int perMille, screen, minimum, pixels;
  } back[] = {
      {500, 1280, 1, 640},     {5, 1024, 20, 20},   {0, 1024, 1, 1},          {-300, 1024, 1, 1},
      {1000, 1024, 20, 1024},  {2500, 1024, 20, 1024}, {INT_MAX, 1280, 20, 1280}, {INT_MIN, 1280, 1, 1},
      {77, 0, 20, 77},  // no screen known: unchanged
  };
  for (const auto& c : back)
    EXPECT_EQ(ciPerMilleToPixels(c.perMille, c.screen, c.minimum), c.pixels) << c.perMille << "/" << c.screen;
}

class BaseWindows : public wintest::WindowTest {
 protected:
  int screenW() { return WidthOfScreen(app.screen); }
  int screenH() { return HeightOfScreen(app.screen); }

  static zqgui::Geometry shownAt(DBaseWindow& w) {
    // A fatal ASSERT cannot be used in a function that returns a value, so a window that never
    // shows is recorded as a failure and the read below still happens.
    EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(w.shellWidget()); }));
    zqgui::settle();
    zqgui::Geometry g;
    w.getPosition(&g.x, &g.y, &g.width, &g.height);
    return g;
  }
  // The store's keys less the toolkit's own (the window manager's frame).
  std::vector<std::string> windowKeys() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : store)
      if (k.rfind("Motif", 0) != 0) keys.push_back(k);
    return keys;
  }
  void storeGeometry(const std::string& key, int w, int h, int x, int y) {
    store[key + ".Width"] = w;
    store[key + ".Height"] = h;
    store[key + ".PositionX"] = x;
    store[key + ".PositionY"] = y;
  }
};

TEST_F(BaseWindows, HidingStoresTheGeometryAndTheNextWindowOpensThere) {
  storeGeometry("Win", 250, 200, 500, 250);
  zqgui::Geometry first;
  {
    DBaseWindow w(&app, &app, "res21300");
    w.manageAt("Win");
    first = shownAt(w);
    EXPECT_EQ(first.width, ciPerMilleToPixels(250, screenW(), 20));
    EXPECT_EQ(first.height, ciPerMilleToPixels(200, screenH(), 20));
    EXPECT_EQ(first.x, ciPerMilleToPixels(500, screenW(), 1));
    EXPECT_EQ(first.y, ciPerMilleToPixels(250, screenH(), 1));
    // Emptied while the window is up, so the four keys counted below can only have been written
    // after this point.
    store.clear();
    w.ciHideWindow();
  }
  // Written in per mille, in the order width, height, x, y.
  EXPECT_EQ(windowKeys().size(), 4u);
  EXPECT_EQ(store["Win.Width"], ciPixelsToPerMille(first.width, screenW()));
  EXPECT_EQ(store["Win.Height"], ciPixelsToPerMille(first.height, screenH()));
  EXPECT_EQ(store["Win.PositionX"], ciPixelsToPerMille(first.x, screenW()));
  EXPECT_EQ(store["Win.PositionY"], ciPixelsToPerMille(first.y, screenH()));

  DBaseWindow again(&app, &app, "res21300");
  again.manageAt("Win");
  // Exact equality can be asked for because the first geometry came from whole per mille values:
  // on a screen 1280 wide, 250 gives 320 pixels, which is stored as 250 and gives 320 again.
  EXPECT_EQ(shownAt(again), first);
  again.unmanage();
}

TEST_F(BaseWindows, IncompleteStoredGeometryFallsBackPartOrWhole) {
  // Position without a complete size: the window's own size, and the
  // stored position is ignored by manageAt but used by manageAtPosition.
  for (const char* key : {"Part", "Placed"}) {
    store[std::string(key) + ".PositionX"] = 400;
    store[std::string(key) + ".PositionY"] = 300;
    store[std::string(key) + ".Width"] = 300;
  }
  DBaseWindow natural(&app, &app, "natural");
  natural.manageAt("Part");
  zqgui::Geometry own = shownAt(natural);
  natural.unmanage();

  DBaseWindow placed(&app, &app, "placed");
  placed.manageAtPosition("Placed");
  zqgui::Geometry at = shownAt(placed);
  EXPECT_EQ(at.x, ciPerMilleToPixels(400, screenW(), 1));
  EXPECT_EQ(at.y, ciPerMilleToPixels(300, screenH(), 1));
  EXPECT_EQ(at.width, own.width);
  placed.unmanage();
  EXPECT_EQ(store["Placed.Width"], ciPixelsToPerMille(own.width, screenW()));

  // A size without a complete position: that size, anywhere; a tiny one
  // is at least 20 pixels.
  store = {{"Size.Width", 5}, {"Size.Height", 300}, {"Size.PositionX", 600}};
  DBaseWindow sized(&app, &app, "sized");
  sized.manageAt("Size");
  zqgui::Geometry g = shownAt(sized);
  // On a screen 1280 wide, 5 per mille is about 6 pixels and is raised to 20; the constant holds
  // for screens up to 4000 pixels wide.
  EXPECT_EQ(g.width, 20);
  EXPECT_EQ(g.height, ciPerMilleToPixels(300, screenH(), 20));
  sized.unmanage();
}

TEST_F(BaseWindows, NothingIsStoredWithoutKeyStoreOrApplicationOrByADialog) {
  {
    DBaseWindow unkeyed(&app, &app, "unkeyed");
    unkeyed.ciShowWindow();
    shownAt(unkeyed);
    unkeyed.ciHideWindow();
  }
  {
    DBaseWindow noApp(&app, "noApp");
    noApp.manageAt("NoApp");
    zqgui::settle();
    noApp.unmanage();
  }
  {
    DDialog d(&app, &app, "res9000");
    d.manage();
    EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(d.shellWidget()); }));
    d.unmanage();
  }
  EXPECT_TRUE(windowKeys().empty());

  app.setBaseDataServer(nullptr);
  DBaseWindow noStore(&app, &app, "noStore");
  noStore.manageAt("NoStore");
  shownAt(noStore);
  noStore.unmanage();
  // Must come after unmanage: with the store attached again first, hiding the window could write
  // its keys.
  app.setBaseDataServer(&store);
  EXPECT_TRUE(windowKeys().empty());
}

TEST_F(BaseWindows, ToFrontRaisesTheWindowAboveAnother) {
  DBaseWindow lower(&app, &app, "lower"), upper(&app, &app, "upper");
  store.clear();
  storeGeometry("L", 200, 200, 100, 100);
  storeGeometry("U", 200, 200, 150, 150);
  lower.manageAt("L");
  shownAt(lower);
  upper.manageAt("U");
  shownAt(upper);
  // XQueryTree lists the children of the root from bottom to top, so a larger index is nearer the
  // front. A shell that is not a direct child of the root gives -1.
  auto stackIndex = [&](Widget shell) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(app.display, DefaultRootWindow(app.display), &root, &parent, &kids, &n);
    int at = -1;
    for (unsigned i = 0; i < n; i++)
      if (kids[i] == XtWindow(shell)) at = static_cast<int>(i);
    if (kids) XFree(kids);
    return at;
  };
  ASSERT_GT(stackIndex(upper.shellWidget()), stackIndex(lower.shellWidget()));
  lower.ciWindowToFront();
  zqgui::settle();
  EXPECT_GT(stackIndex(lower.shellWidget()), stackIndex(upper.shellWidget()));
  lower.unmanage();
  upper.unmanage();
}

}  // namespace
