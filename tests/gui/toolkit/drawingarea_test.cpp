// Drawing areas: the default fill, exposure, the minimum height, the
// button-1 drag path, background pictures and the multi-picture area.

#include <gtest/gtest.h>

#include <vector>

#include "guienv.h"
#include "motifapplication.h"
#include "motifdrawingarea.h"
#include "motiflineform.h"
#include "motutil.h"
#include "testshell.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

// Checks the drawing areas on a live display by reading back the pixels of their windows. Each
// test builds its widgets under a test shell, and those that look at pixels show the shell and
// pump events until the area reports gcMade, because before that there may be no window to read.
// After each later change they settle first, so that pending exposures and resizes are handled
// before the picture is compared. The application object is shared, so a test that alters it has
// to put it back.
bool allPixels(const zqgui::PixelImage& img, unsigned long pixel) {
  for (unsigned long p : img.pixels)
    if (p != pixel) return false;
  // An image without pixels gives false, so a check for a uniform fill cannot pass on nothing.
  return !img.pixels.empty();
}

TEST(DrawingArea, PaintsExposedAreasInTheForegroundWithoutFunctions) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("plainArea");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* area = new MotifDrawingArea(&form, "area", &a, 40, 30);
  form += area;
  EXPECT_EQ(zqgui::xtDimension(area->widget, XmNwidth), 40);
  EXPECT_EQ(zqgui::xtDimension(area->widget, XmNheight), 30);
  EXPECT_EQ(area->minimumHeight, 30);
  // The area exists as a widget but has no window until the shell is shown, hence the wait for
  // gcMade below.
  EXPECT_EQ(area->window, 0u);
  ASSERT_TRUE(shell.show());
  ASSERT_TRUE(zqgui::pumpUntil([&] { return area->gcMade != 0; }));
  EXPECT_EQ(area->window, XtWindow(area->widget));
  zqgui::settle();
  EXPECT_TRUE(allPixels(zqgui::imageOf(a.display, area->window), a.getPixelForIndex(1)));
}

// Passed as client data to the three callbacks below. Each input call adds one entry to both types
// and reasons, so the same index in the two describes the same event.
struct Seen {
  std::vector<int> types;
  std::vector<int> reasons;
  int exposures = 0;
  int resizes = 0;
  Window window = 0;
};

void onInput(Widget, XtPointer data, XtPointer call) {
  auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call);
  auto* seen = static_cast<Seen*>(data);
  // A call without an event is recorded as 0, which keeps types as long as reasons.
  seen->types.push_back(cbs->event ? cbs->event->type : 0);
  seen->reasons.push_back(cbs->reason);
  seen->window = cbs->window;
}

// Only counts and draws nothing, so the area must be left without the foreground fill when this
// function is installed.
void onExpose(Widget, XtPointer data, XtPointer call) {
  auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call);
  EXPECT_EQ(cbs->reason, XmCR_EXPOSE);
  static_cast<Seen*>(data)->exposures++;
}

void onResize(Widget, XtPointer data, XtPointer) { static_cast<Seen*>(data)->resizes++; }

TEST(DrawingArea, ForwardsExposeResizeAndButtonOneDrags) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("functions", 200, 200);
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* area = new MotifDrawingArea(&form, "area", &a, 100, 60);
  form += area;
  Seen seen;
  area->setExposeCallback(onExpose, &seen);
  area->setInputCallback(onInput, &seen);
  area->setResizeCallback(onResize, &seen);
  // Components handed to the area are its own.
  *area += new MotifComponent("first");
  *area += new MotifComponent("second");
  EXPECT_EQ(area->childCount, 2);
  ASSERT_TRUE(shell.show());
  ASSERT_TRUE(zqgui::pumpUntil([&] { return seen.exposures > 0; }));
  // The expose function paints instead of the plain fill.
  EXPECT_NE(zqgui::pixelAt(a.display, area->window, 5, 5), a.getPixelForIndex(1));

  Display* d = a.display;
  Position rx = 0, ry = 0;
  // The pointer is moved in root coordinates, so the point (10,10) of the area is translated
  // first.
  zqgui::rootPosition(area->widget, 10, 10, &rx, &ry);
  zqgui::movePointer(d, rx, ry);
  zqgui::settle();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  zqgui::settle();
  // Exactly three MotionNotify entries are expected, so each move is settled before the next is
  // sent. The steps of (5,2) lead from (10,10) to (25,16), well inside the 100 by 60 the area was
  // made with.
  for (int step = 1; step <= 3; step++) {
    zqgui::movePointer(d, rx + 5 * step, ry + 2 * step);
    zqgui::settle();
  }
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  // The release is the last event of the drag, so once it is recorded the whole sequence can be
  // compared. The test for empty must come first, as back() on an empty vector is undefined.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !seen.types.empty() && seen.types.back() == ButtonRelease; }));
  const std::vector<int> expected{ButtonPress, MotionNotify, MotionNotify, MotionNotify, ButtonRelease};
  EXPECT_EQ(seen.types, expected);
  // Index 1 is the first motion, directly after the press.
  EXPECT_EQ(seen.reasons[1], 1);
  EXPECT_EQ(seen.window, area->window);

  // Motion without button 1 does not reach the input path.
  seen.types.clear();
  zqgui::movePointer(d, rx + 30, ry + 20);
  zqgui::settle();
  // An event that must not come cannot be waited for by a condition, so the loop is pumped a
  // little longer to give a wrongly forwarded motion the chance to show up.
  zqgui::pumpFor(50);
  EXPECT_TRUE(seen.types.empty());

  // Lower than the minimum snaps back; the width follows the request.
  area->setMinimumHeight(50);
  // Xt reads variable arguments as XtArgVal, which can be wider than int, so plain numbers need
  // the cast. Of this request the height 20 becomes the minimum 50, while the width 80 is taken as
  // asked.
  XtVaSetValues(area->widget, XmNheight, static_cast<XtArgVal>(20), XmNwidth, static_cast<XtArgVal>(80), nullptr);
  zqgui::settle();
  EXPECT_GT(seen.resizes, 0);
  EXPECT_EQ(area->height, 50);
  EXPECT_EQ(zqgui::xtDimension(area->widget, XmNheight), 50);
  EXPECT_EQ(area->width, 80);
  // 70 is above the minimum of 50 and is kept, so the minimum is a lower limit and not a fixed
  // height.
  XtVaSetValues(area->widget, XmNheight, static_cast<XtArgVal>(70), nullptr);
  zqgui::settle();
  EXPECT_EQ(area->height, 70);

  // Without functions nothing is called any more.
  area->setInputCallback(nullptr, nullptr);
  // The pointer was last put at (40,30) of the area, which lies within its present 80 by 70. types
  // was emptied before, so one forwarded event would be seen.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  zqgui::settle();
  EXPECT_TRUE(seen.types.empty());
}

TEST(DrawingArea, BackgroundPictureEnlargesTheAreaAndIsExposed) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("picture", 100, 100);
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* area = new MotifDrawingArea(&form, "area", &a, 10, 10);
  form += area;
  // Loaded before there is a window: the 10 by 10 area has to grow to the picture's 32 by 32 at
  // once, in its own fields as well as in the widget.
  ASSERT_EQ(area->loadBackgroundPicture("drive32"), 1);
  EXPECT_EQ(area->pictureWidth, 32);
  EXPECT_EQ(area->width, 32);
  EXPECT_EQ(area->height, 32);
  EXPECT_EQ(zqgui::xtDimension(area->widget, XmNwidth), 32);
  ASSERT_TRUE(shell.show());
  ASSERT_TRUE(zqgui::pumpUntil([&] { return area->gcMade != 0; }));
  zqgui::settle();
  EXPECT_TRUE(zqgui::imageOf(a.display, area->window).contains(zqgui::pictureImage("drive32"), 0, 0));

  // A smaller picture leaves the size as it is and replaces the first.
  ASSERT_EQ(area->loadBackgroundPicture("bkup24"), 1);
  EXPECT_EQ(area->width, 32);
  // Zero width and height reach to the window's edges, and True asks the server for Expose events.
  // The area therefore repaints itself, now from the new picture.
  XClearArea(a.display, area->window, 0, 0, 0, 0, True);
  zqgui::settle();
  EXPECT_TRUE(zqgui::imageOf(a.display, area->window).contains(zqgui::pictureImage("bkup24"), 0, 0));

  // A picture that cannot be made leaves none: back to the plain fill.
  const int depth = a.depth;
  // A depth of 3 makes the load fail. Only an EXPECT stands before the depth is restored, since a
  // failing ASSERT would leave the test early with the shared application still changed.
  a.depth = 3;
  EXPECT_EQ(area->loadBackgroundPicture("drive32"), 0);
  a.depth = depth;
  EXPECT_EQ(area->pictureLoaded, 0);
  EXPECT_EQ(area->picture, 0u);
  XClearArea(a.display, area->window, 0, 0, 0, 0, True);
  zqgui::settle();
  EXPECT_TRUE(allPixels(zqgui::imageOf(a.display, area->window), a.getPixelForIndex(1)));
}

TEST(MultiIcon, TakesTheLargestSizeAndShowsOnePictureAtATime) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("lights", 100, 100);
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  // The unknown third name still counts as an entry, and for state 2 the area must show what
  // pictureImage returns for that same name.
  const char* names[] = {"lightneu", "bkup24", "no such picture"};
  auto* lights = new MotifMultiIcon(&form, "lights", names, 3, &a);
  form += lights;
  EXPECT_EQ(lights->count, 3);
  EXPECT_EQ(lights->largestWidth, 32);
  EXPECT_EQ(lights->largestHeight, 32);
  EXPECT_EQ(zqgui::xtDimension(lights->widget, XmNwidth), 32);
  EXPECT_EQ(zqgui::xtDimension(lights->widget, XmNheight), 32);
  // The minimum height is 16 although the largest picture is 32 high, so it does not follow the
  // pictures.
  EXPECT_EQ(lights->minimumHeight, 16);
  lights->setState(1);  // no window yet: only the index changes
  EXPECT_EQ(lights->state, 1);
  // Back to 0, so that the first exposure shows the first picture.
  lights->setState(0);
  ASSERT_TRUE(shell.show());
  ASSERT_TRUE(zqgui::pumpUntil([&] { return lights->gcMade != 0; }));
  zqgui::settle();
  Display* d = a.display;
  EXPECT_TRUE(zqgui::imageOf(d, lights->window).contains(zqgui::pictureImage("lightneu"), 0, 0));

  // Both sizes share the origin: centring uses the largest size.
  lights->setState(1);
  zqgui::settle();
  EXPECT_TRUE(zqgui::imageOf(d, lights->window).contains(zqgui::pictureImage("bkup24"), 0, 0));
  lights->setState(2);
  zqgui::settle();
  EXPECT_TRUE(zqgui::imageOf(d, lights->window).contains(zqgui::pictureImage("no such picture"), 0, 0));

  // The shown index and indexes out of range paint nothing.
  GC gc = XCreateGC(d, lights->window, 0, nullptr);
  XSetForeground(d, gc, a.getPixelForIndex(4));
  XFillRectangle(d, lights->window, gc, 0, 0, 4, 4);
  XFreeGC(d, gc);
  // 2 is the state already shown; -1 and 3 lie on either side of the valid range 0 to 2.
  for (int n : {2, -1, 3}) {
    lights->setState(n);
    zqgui::settle();
    EXPECT_EQ(zqgui::pixelAt(d, lights->window, 1, 1), a.getPixelForIndex(4)) << n;
  }
  // A refused index is not stored either.
  EXPECT_EQ(lights->state, 2);

  // Larger, the picture is centred and the rest is background.
  lights->setState(0);
  XtVaSetValues(lights->widget, XmNwidth, static_cast<XtArgVal>(64), XmNheight, static_cast<XtArgVal>(64), nullptr);
  zqgui::settle();
  ASSERT_EQ(lights->width, 64);
  zqgui::PixelImage shown = zqgui::imageOf(d, lights->window);
  // The offset is half of what the largest size leaves over: (64 - 32) / 2 = 16 in both
  // directions. The points (2,2) and (60,60) below lie outside the square from 16 to 47 and must
  // show the background.
  EXPECT_TRUE(shown.contains(zqgui::pictureImage("lightneu"), 16, 16));
  EXPECT_EQ(shown.at(2, 2), a.getPixelForIndex(0));
  EXPECT_EQ(shown.at(60, 60), a.getPixelForIndex(0));
}

TEST(MultiIcon, NoPicturesMeansNothingToShow) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("empty");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* none = new MotifMultiIcon(&form, "none", nullptr, 0, &a);
  form += none;
  EXPECT_EQ(none->count, 0);
  // Without pictures there is no largest size to take, and the width is 16 instead of zero, which
  // X does not allow for a window.
  EXPECT_EQ(zqgui::xtDimension(none->widget, XmNwidth), 16);
  // With a count of 0 even index 0 is out of range.
  none->setState(0);
  ASSERT_TRUE(shell.show());
  EXPECT_EQ(none->state, 0);
}

// The objects are deleted while their widgets live on in the shown form. Input, exposure and
// resizing are then sent to those widgets. There is no expectation at the end: the test passes
// when no handler reaches into a deleted object.
TEST(DrawingArea, DeletedAreaLeavesItsWidgetQuiet) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("deletedArea");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* area = new MotifDrawingArea(&form, "area", &a, 40, 40);
  // The array of names is a temporary that is gone after this statement, so the pointer to it
  // holds only during construction.
  auto* lights = new MotifMultiIcon(&form, "lights", std::vector<const char*>{"bkup24"}.data(), 1, &a);
  // The widgets are noted now because the objects cannot be asked for them after the delete.
  Widget widgets[] = {area->widget, lights->widget};
  form.Arrange(-1);
  ASSERT_TRUE(shell.show());
  delete area;
  delete lights;
  Position rx = 0, ry = 0;
  zqgui::rootPosition(widgets[0], 5, 5, &rx, &ry);
  zqgui::movePointer(a.display, rx, ry);
  XTestFakeButtonEvent(a.display, 1, True, CurrentTime);
  zqgui::movePointer(a.display, rx + 5, ry + 5);
  XTestFakeButtonEvent(a.display, 1, False, CurrentTime);
  for (Widget w : widgets) {
    XClearArea(a.display, XtWindow(w), 0, 0, 0, 0, True);
    XtVaSetValues(w, XmNheight, static_cast<XtArgVal>(20), nullptr);
  }
  zqgui::settle();
  zqgui::pumpFor(50);
}

}  // namespace
