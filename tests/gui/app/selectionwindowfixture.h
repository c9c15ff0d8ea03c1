// What the tests of the selection windows share: the window of the
// fixture's controller opened, and the rows of its views found and clicked
// through XTest.
#pragma once

#include "backupfixture.h"

#include <X11/extensions/XTest.h>

#include <string>

#include "arrayview.h"
#include "listdrawingenginebase.h"
#include "motifdrawingarea.h"
#include "motifdrawingcontext.h"
#include "xinput.h"

namespace backuptest {

// The selection window's views under the pointer: open the window, find a
// row, click its parts.
class WindowFixture : public BackupFixture {
 protected:
  // Opens the window (with the controller's opening code) and waits until
  // both views can be clicked.
  DBackupByTree* open(unsigned short code = INF_BACKUP_SHOW) {
    controller->cgListenToInforms(code, nullptr);
    DBackupByTree* w = window();
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    EXPECT_TRUE(zqgui::pumpUntil([&] {
      return shown(w) && w->treeView->cellArea->window && w->listView->cellArea->window &&
             w->treeView->drawingContext && w->treeView->drawingContext->font;
    }));
    zqgui::settle();
    H = w->treeView->cellHeight;
    F = DListDrawingEngineBase::fontHeight(w->treeView->drawingContext);
    return w;
  }
  DcgClientFileSystemTree* tree() { return controller->cgGetTree(); }
  int rowOf(DArrayView* v, const std::string& name) {
    for (int i = 0; i < v->getNumberOfCells(); i++)
      if (name == tree()->cgGetNodeName(v->model.dataAt(i))) return i;
    return -1;
  }
  void pointerTo(Widget w, int x, int y) {
    Position rx = 0, ry = 0;
    zqgui::rootPosition(w, static_cast<Position>(x), static_cast<Position>(y), &rx, &ry);
    zqgui::movePointer(app.display, rx, ry);
  }
  void press(DArrayView* v, int row, int x) {
    pointerTo(v->cellArea->widget, x, (row - v->model.top) * H + H / 2);
    for (bool down : {true, false}) {
      XTestFakeButtonEvent(app.display, 1, down ? True : False, CurrentTime);
      XFlush(app.display);
      zqgui::settle();
      zqgui::pumpFor(20);
    }
  }
  // The row of name in the view, clicked at x; false when there is none.
  bool click(DArrayView* v, const std::string& name, int x) {
    int row = rowOf(v, name);
    if (row < 0) return false;
    press(v, row, x);
    return true;
  }
  int expanderX(int level) const { return H + (level - 1) * F + H / 2; }
  int folderX(int level) const { return 2 * H + (level - 1) * F + H; }
  int symbolX() const { return H / 2; }
  static bool sensitive(MotifComponent* c) { return XtIsSensitive(c->widget); }

  // Opens the machine's local group and the test's file space in the tree
  // view and its folder into the list; false when a row is missing.
  bool openSpace(DBackupByTree* w) {
    void* group = nullptr;
    for (void* g = tree()->cgGetChild(tree()->cgGetRoot()); g; g = tree()->cgGetSibling(g))
      if (tree()->cgGetNodeType(g) == NODE_LOCAL_GROUP) group = g;
    if (!group || !click(w->treeView, tree()->cgGetNodeName(group), expanderX(2))) return false;
    if (!click(w->treeView, root, expanderX(3))) return false;
    return click(w->treeView, root, folderX(3));
  }
  int H = 0, F = 0;
};

}  // namespace backuptest
