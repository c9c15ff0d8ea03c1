// What the retrieve and archive delete windows share.
#include "archivecopiesbytree.h"

#include "arrayview.h"
#include "guiutil.h"
#include "messagebox.h"
#include "motifmenu.h"
#include "serverfilesystemtree.h"
#include "windowmakers.h"

namespace {

constexpr int kMsgNoStartDirectory = 15000;

}  // namespace

// Find needs a directory to start from. A negative answer from getFirstHighlight means no row of
// the tree is highlighted, and a missing tree view counts the same. start only receives the row
// and is not used further.
void DArchiveCopiesByTree::HandleFindButton() {
  void* start = nullptr;
  if (!treeView || treeView->getFirstHighlight(&start) < 0) {
    msgAlertBoxString(DGuiUtil::ciGetNLSMessage(kMsgNoStartDirectory), MSG_STYLE_WARNING, nullptr);
    return;
  }
  DBackupByTree::HandleFindButton();
}

// The tree's highlight wins, and the list is asked only when the tree has none. The information
// window is created on first use and reused afterwards. With nothing highlighted an existing one
// is emptied, but none is created.
void DArchiveCopiesByTree::HandleInfoButton() {
  DcgBaseNode* node = treeView ? treeView->ciGetHighlightedData() : nullptr;
  void* handle = treeView ? treeView->ciGetHighlightedItem() : nullptr;
  if (!node && listView) {
    node = listView->ciGetHighlightedData();
    handle = listView->ciGetHighlightedItem();
  }
  if (node) {
    if (information) information->manage();
    else information = cgWinObjInformation(this, this, tree);
    if (information) cgWinObjInformationSetData(information, node, handle, tree);
  } else if (information) {
    information->manage();
    cgWinObjInformationSetData(information, nullptr, nullptr, tree);
  }
}

void DArchiveCopiesByTree::UpdateSortMenu() {
  if (!listView) return;
  DSortNodeSortingItem field = listView->ciGetSortState();
  // One flag per sort entry: name, size, date. Four fields share the date entry, so
  // SORT_BY_SERVER_DATE gives {false, false, true}, while a path order clears all three.
  const bool matches[3] = {field == SORT_BY_NAME, field == SORT_BY_SIZE,
                           field == SORT_BY_CREATED || field == SORT_BY_MODIFIED || field == SORT_BY_ACCESSED ||
                               field == SORT_BY_SERVER_DATE};
  for (int i = 0; i < 3; ++i)
    if (sortEntries[i]) sortEntries[i]->EnableIndicator(matches[i] ? 1 : 0, matches[i] ? 1 : 0);
}
