// What the tests of the selection windows share: the window of the
// fixture's controller opened, and the rows of its views found and clicked
// through XTest.
#pragma once

#include "backupfixture.h"

#include <string>

#include "viewclicks.h"

namespace backuptest {

// The selection window's views under the pointer: open the window, find a
// row, click its parts.
class WindowFixture : public BackupFixture, protected wintest::ViewClicks {
 protected:
  // Opens the window (with the controller's opening code) and waits until
  // both views can be clicked.
  DBackupByTree* open(unsigned short code = INF_BACKUP_SHOW) {
    controller->cgListenToInforms(code, nullptr);
    DBackupByTree* w = window();
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    EXPECT_TRUE(zqgui::pumpUntil([&] { return shown(w); }));
    EXPECT_TRUE(ready(w->treeView, w->listView));
    return w;
  }
  DcgClientFileSystemTree* tree() { return controller->cgGetTree(); }
  int rowOf(DArrayView* v, const std::string& name) { return ViewClicks::rowOf(tree(), v, name); }
  bool click(DArrayView* v, const std::string& name, int x) { return ViewClicks::click(tree(), v, name, x); }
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
};

}  // namespace backuptest
