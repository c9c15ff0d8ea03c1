// Input and screen reads for graphical tests: XTest pointer moves and
// clicks, the cursor the server shows (XFixes), and pixels (XGetImage).
#pragma once

#include <X11/Intrinsic.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

namespace zqgui {

// The root position of (x, y) in w's window.
inline void rootPosition(Widget w, Position x, Position y, Position* rx, Position* ry) {
  XtTranslateCoords(w, x, y, rx, ry);
}

// Whether w's window is mapped and all its ancestors are.
inline bool viewable(Widget w) {
  if (!XtWindow(w)) return false;
  XWindowAttributes attrs{};
  XGetWindowAttributes(XtDisplay(w), XtWindow(w), &attrs);
  return attrs.map_state == IsViewable;
}

// Moves the pointer to the root position (x, y) as a user would.
inline void movePointer(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  XSync(d, False);
}

// Presses and releases button 1 in the middle of w, through XTest.
inline void click(Widget w, unsigned button = 1) {
  Display* d = XtDisplay(w);
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XtNwidth, &width, XtNheight, &height, nullptr);
  Position rx = 0, ry = 0;
  rootPosition(w, static_cast<Position>(width / 2), static_cast<Position>(height / 2), &rx, &ry);
  movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XFlush(d);
}

// Clicks w after ms milliseconds of the event loop: how a test ends a modal
// loop that waits for a button.
inline void clickLater(XtAppContext app, Widget w, unsigned long ms) {
  XtAppAddTimeOut(app, ms, [](XtPointer button, XtIntervalId*) { click(static_cast<Widget>(button)); }, w);
}

// The cursor the server shows: its size, hot spot and ARGB pixels.
struct CursorImage {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const CursorImage&) const = default;
};

inline CursorImage shownCursor(Display* d) {
  CursorImage c;
  XFixesCursorImage* img = XFixesGetCursorImage(d);
  if (!img) return c;
  c.width = img->width;
  c.height = img->height;
  c.xhot = img->xhot;
  c.yhot = img->yhot;
  c.pixels.assign(img->pixels, img->pixels + static_cast<std::size_t>(img->width) * img->height);
  XFree(img);
  return c;
}

// The cursor shown with the pointer in the middle of window w.
inline CursorImage cursorOver(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width / 2, a.height / 2, &rx, &ry, &child);
  movePointer(d, rx, ry);
  return shownCursor(d);
}

// The image of a font cursor, read from a window of the test's own that
// shows it: the reference to compare a widget's cursor with.
inline CursorImage fontCursorImage(Display* d, unsigned shape) {
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  Cursor cursor = XCreateFontCursor(d, shape);
  attrs.cursor = cursor;
  Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 40, 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWCursor, &attrs);
  XMapRaised(d, w);
  XSync(d, False);
  CursorImage c = cursorOver(d, w);
  XDestroyWindow(d, w);
  XFreeCursor(d, cursor);
  XSync(d, False);
  return c;
}

// The pixel value at (x, y) of a window, read back from the server.
inline unsigned long pixelAt(Display* d, Drawable w, int x, int y) {
  XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0UL;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return p;
}

// A rectangle of pixel values read back from the server: a window or a
// pixmap. Empty when it cannot be read.
struct PixelImage {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;
  unsigned long at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Whether other appears here with its top-left corner at (ox, oy).
  bool contains(const PixelImage& other, int ox, int oy) const {
    if (ox < 0 || oy < 0 || ox + other.width > width || oy + other.height > height) return false;
    for (int y = 0; y < other.height; y++)
      for (int x = 0; x < other.width; x++)
        if (at(ox + x, oy + y) != other.at(x, y)) return false;
    return true;
  }
};

inline PixelImage imageOf(Display* d, Drawable w, int x, int y, unsigned width, unsigned height) {
  PixelImage p;
  XImage* img = XGetImage(d, w, x, y, width, height, AllPlanes, ZPixmap);
  if (!img) return p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (unsigned j = 0; j < height; j++)
    for (unsigned i = 0; i < width; i++) p.pixels.push_back(XGetPixel(img, static_cast<int>(i), static_cast<int>(j)));
  XDestroyImage(img);
  return p;
}

// The whole of a pixmap or window.
inline PixelImage imageOf(Display* d, Drawable w) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth)) return {};
  return imageOf(d, w, 0, 0, width, height);
}

}  // namespace zqgui
