// Clicks on the rows of a selection window's tree and list views, through
// XTest at a row's expand symbol, folder or selection symbol, for the tests
// of the windows built on the backup window's anatomy.
#pragma once

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <string>

#include "arrayview.h"
#include "filesystemtree.h"
#include "guienv.h"
#include "listdrawingenginebase.h"
#include "motifdrawingarea.h"
#include "motifdrawingcontext.h"
#include "xinput.h"

namespace wintest {

class ViewClicks {
 public:
  // Once both views can be clicked (their cell areas have windows and the
  // font is known): the row height and the font's.
  bool ready(DArrayView* treeView, DArrayView* listView) {
    bool up = zqgui::pumpUntil([&] {
      return treeView->cellArea->window && listView->cellArea->window && treeView->drawingContext &&
             treeView->drawingContext->font;
    });
    zqgui::settle();
    H = treeView->cellHeight;
    F = DListDrawingEngineBase::fontHeight(treeView->drawingContext);
    return up;
  }
  static int rowOf(DcgFileSystemTree* tree, DArrayView* v, const std::string& name) {
    for (int i = 0; i < v->getNumberOfCells(); i++)
      if (name == tree->cgGetNodeName(v->model.dataAt(i))) return i;
    return -1;
  }
  void pointerTo(Widget w, int x, int y) {
    Position rx = 0, ry = 0;
    zqgui::rootPosition(w, static_cast<Position>(x), static_cast<Position>(y), &rx, &ry);
    zqgui::movePointer(zqgui::app().display, rx, ry);
  }
  void press(DArrayView* v, int row, int x) {
    Display* d = zqgui::app().display;
    pointerTo(v->cellArea->widget, x, (row - v->model.top) * H + H / 2);
    for (bool down : {true, false}) {
      XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
      XFlush(d);
      zqgui::settle();
      zqgui::pumpFor(20);
    }
  }
  // The row of name in the view, clicked at x; false when there is none.
  bool click(DcgFileSystemTree* tree, DArrayView* v, const std::string& name, int x) {
    int row = rowOf(tree, v, name);
    if (row < 0) return false;
    press(v, row, x);
    return true;
  }
  int expanderX(int level) const { return H + (level - 1) * F + H / 2; }
  int folderX(int level) const { return 2 * H + (level - 1) * F + H; }
  int symbolX() const { return H / 2; }

  int H = 0, F = 0;
};

}  // namespace wintest
