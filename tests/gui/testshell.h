// A top-level shell for one test's widgets, wrapped as a component so that
// toolkit classes can take it as their parent. It is realized by show(),
// which waits until the window is viewable and painted, and destroyed with
// everything in it when the object goes (delete the components first: they
// take their callbacks off the widgets).
//
//   zqgui::TestShell shell("rows", 300, 200);
//   auto* form = new MotifLineForm(shell.parent(), "form", 'R', 0);
//   shell.show();
#pragma once

#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <Xm/Xm.h>

#include <string>

#include "guienv.h"
#include "motifapplication.h"
#include "motifcomponent.h"
#include "motutil.h"
#include "xinput.h"

namespace zqgui {

class TestShell {
 public:
  // A width or height of 0 leaves the shell to its child's size.
  explicit TestShell(const char* name, Dimension width = 0, Dimension height = 0, Position x = 20, Position y = 20) {
    MotifApplication& a = app();
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XtNx, x), n++;
    XtSetArg(args[n], XtNy, y), n++;
    if (width) XtSetArg(args[n], XtNwidth, width), n++;
    if (height) XtSetArg(args[n], XtNheight, height), n++;
    shell_ = XtAppCreateShell(name, "ZqvTest", topLevelShellWidgetClass, a.display, args, n);
    component_.setWidget(shell_);
  }
  ~TestShell() {
    component_.setWidget(nullptr);
    XtDestroyWidget(shell_);
    settle();
  }
  TestShell(const TestShell&) = delete;
  TestShell& operator=(const TestShell&) = delete;

  MotifComponent* parent() { return &component_; }
  Widget widget() const { return shell_; }

  // Realizes and maps the shell and runs events until it is viewable.
  bool show() {
    XtRealizeWidget(shell_);
    bool shown = pumpUntil([this] { return viewable(shell_); });
    settle();
    return shown;
  }

 private:
  Widget shell_ = nullptr;
  MotifComponent component_;
};

// A widget's geometry relative to its parent, read through typed values.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

inline Geometry geometryOf(Widget w) {
  Position x = 0, y = 0;
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XtNx, &x, XtNy, &y, XtNwidth, &width, XtNheight, &height, nullptr);
  return {x, y, width, height};
}

inline std::ostream& operator<<(std::ostream& o, const Geometry& g) {
  return o << "(" << g.x << "," << g.y << " " << g.width << "x" << g.height << ")";
}

// The text a label or button shows, as single-byte text.
inline std::string shownText(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  char* text = static_cast<char*>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
  std::string out = text ? text : "";
  XtFree(text);
  XmStringFree(s);
  return out;
}

// A library picture as the application converts it, to compare what a
// widget shows with.
inline PixelImage pictureImage(const char* name) {
  MotifApplication& a = app();
  Pixmap p = MotUtilIconToPixmap(name, &a, a.depth, nullptr, nullptr);
  PixelImage img = imageOf(a.display, p);
  if (p) XFreePixmap(a.display, p);
  return img;
}

// Whether w's window shows picture anywhere.
inline bool showsSomewhere(Widget w, const PixelImage& picture) {
  PixelImage shown = imageOf(XtDisplay(w), XtWindow(w));
  for (int y = 0; y + picture.height <= shown.height; y++)
    for (int x = 0; x + picture.width <= shown.width; x++)
      if (shown.contains(picture, x, y)) return true;
  return false;
}

}  // namespace zqgui
