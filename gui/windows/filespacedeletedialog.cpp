// The file space delete dialog.
#include "filespacedeletedialog.h"

#include "arrayview.h"
#include "basecontroller.h"
#include "guiutil.h"
#include "help.h"
#include "informcodes.h"
#include "listdrawingengines.h"
#include "memalloc.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motifmultilinelabel.h"
#include "serverfilesystemtree.h"
#include "soup.h"

namespace {

// Asks the user which file spaces to delete and starts the deletion. The constructor builds the
// window, ciInitializeListboxes fills its tree view from the caller's tree, and ciRunModal then
// watches result, which the button callbacks set. The handler in ciDoFilespaceDelete acts on the
// answer, so the work runs while the dialog still exists. Changes in the view come back through
// fileview_modified_cb and switch the Delete button on or off by the selection state of the root.
enum : int {
  kMsgTitle = 15880,
  kMsgHeading = 15881,
  kMsgExplanation = 15882,
  kMsgDelete = 15883,
  kMsgCancel = 15884,
  kMsgHelp = 15820,
};
constexpr int kRcCancel = 101;
constexpr int kExplanationWidth = 42;  // per cent of the screen's width
constexpr int kColumnMargin = 5;

}  // namespace

// Each form is arranged only after its children have been added, the inner ones first. A form or
// control that could not be made is left out, so treeView may stay null and later code has to test
// it.
DFilespaceDeleteDialog::DFilespaceDeleteDialog(MotifComponent* parent, const char* name, MotifApplication* app)
    : DDialog(parent, app, name) {
  MotifLineForm* work = getForm();
  MotifLineForm* left = nullptr;
  work->addColumnForm(left, "picture");
  if (left) {
    if (auto* icon = new ("DFilespaceDeleteDialog", "MotifIcon", "picture") MotifIcon(left, "picture", "filedel", app))
      *left += icon;
    left->addCharSpace(1);
    left->Arrange(-2);
  }
  MotifLineForm* right = nullptr;
  work->addColumnForm(right, "contents");
  if (right) {
    if (auto* heading = new ("DFilespaceDeleteDialog", "MotifLabelForm", "heading")
            MotifLabelForm(right, "heading", kMsgHeading, 'C'))
      *right += heading;
    right->addCharSpace(0.3f);
    if (auto* text = new ("DFilespaceDeleteDialog", "MotifMultiLineLabel", "explanation") MotifMultiLineLabel(
            right, "explanation", DGuiUtil::ciGetNLSMessage(kMsgExplanation), app, kExplanationWidth))
      *right += text;
    right->addCharSpace(0.3f);
    MotifLineForm* frame = nullptr;
    right->addRowForm(frame, "frame");
    if (frame) {
      frame->setBorderAndMargin(1, 2);
      treeView = new ("DFilespaceDeleteDialog", "DHierArrayView", "tree view") DHierArrayView(frame, "res2601", app);
      if (treeView) *frame += treeView;
      frame->Arrange(-2);
    }
    right->setBorderAndMargin(0, kColumnMargin);
    right->Arrange(-2);
  }
  work->setBorderAndMargin(0, kColumnMargin);
  work->Arrange('R', -2);

  MotifDialogBoxActionArea* buttons = getActionArea();
  deleteButton = buttons->AddButton("res2602", kMsgDelete, delete_button_cb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, cancel_button_cb, this, 0);
  buttons->AddButton("res2600", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(1);
  buttons->Arrange();
  setWMStyle(0, 0, 0, 0);
  setTitel(kMsgTitle);
  DUnxHelp::InstallHelpCallback(widget);
}

int DFilespaceDeleteDialog::ciDoFilespaceDelete(DcgBaseController* controller, DcgServerFileSystemTree* tree,
                                                MotifComponent*, MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return kRcCancel;
  auto* d = new ("ciDoFilespaceDelete", "DFilespaceDeleteDialog", "dialog") DFilespaceDeleteDialog(app, "res2600", app);
  if (!d) return kRcCancel;
  // Set before the modal loop starts, because the handler below reads it when Delete is pressed.
  d->controller = controller;
  d->ciInitializeListboxes(tree);
  d->setApplicationModal();
  d->manage();
  // Cancel is the starting value, so the reply turns to 0 only on the delete branch.
  int rc = kRcCancel;
  ciRunModal(app, d, &d->result, [&](int code) {
    if (code == kCancel) return true;
    // False keeps the dialog waiting; this covers kWaiting, the value result starts with.
    if (code != kDelete) return false;
    // The deletion runs, with its questions, while the dialog is still up.
    if (d->controller) d->controller->cgListenToInforms(INF_PERFORM, nullptr);
    // This reports the user's answer, not how the deletion went.
    rc = 0;
    return true;
  });
  delete d;
  return rc;
}

void DFilespaceDeleteDialog::ciInitializeListboxes(DcgServerFileSystemTree* t) {
  tree = t;
  if (!tree || !treeView) return;
  // The root and the file spaces are nodes of different kinds, and each kind gets its own drawing
  // engine. The dialog keeps no pointer to either engine.
  tree->cgAddDrawingEngine(NODE_FILESPACE, new ("DFilespaceDeleteDialog", "DListDrawingVolume", "engine")
                                               DListDrawingVolume);
  tree->cgAddDrawingEngine(NODE_MACHINE, new ("DFilespaceDeleteDialog", "DListDrawingBaseNode", "engine")
                                             DListDrawingBaseNode);
  // No owning window: the view sends no informs.
  treeView->ciInitialize(nullptr);
  treeView->ciInstallDataStorage(tree);
  treeView->setDrawFunction(DHierArrayView::draw_cell_cb, treeView);
  treeView->setClickFunction(DHierArrayView::click_cell_cb, treeView);
  if (void* root = tree->cgGetRoot()) {
    // The root takes row 0 and its children follow from row 1: with three file spaces the view has
    // rows 0 to 3. Only direct children are listed.
    treeView->InsertRows(1, 0, root, 0, 0);
    int row = 1;
    for (void* fs = tree->cgGetChild(root); fs; fs = tree->cgGetSibling(fs)) {
      treeView->InsertRows(1, row++, fs, 0, 0);
      tree->cgSetCollapsable(fs, 0);
    }
  }
  // Installed after the rows are in, so filling the view does not call back. The call below then
  // sets the button's first state from whatever the tree already has selected.
  treeView->ciSetModifiedCallback(fileview_modified_cb, this);
  SetButtonSensitivity();
}

// Looks only at the root, and so relies on the root's state reflecting the selection of the nodes
// below it. Without a tree or a root the button is insensitive.
void DFilespaceDeleteDialog::SetButtonSensitivity() {
  if (!deleteButton) return;
  void* root = tree ? tree->cgGetRoot() : nullptr;
  if (root && tree->cgGetSelectionState(root) != zqSelNone) deleteButton->sensitive();
  else deleteButton->insensitive();
}

// Other kinds of change do not alter what is marked, so the button is left alone.
void DFilespaceDeleteDialog::FileViewModified(DArrayView_ModifiedItem kind) {
  if (kind == VIEW_SELECTED || kind == VIEW_DESELECTED) SetButtonSensitivity();
}

// Only records the answer; the handler given to ciRunModal does the work.
void DFilespaceDeleteDialog::delete_button_cb(Widget, void* self, void*) {
  static_cast<DFilespaceDeleteDialog*>(self)->result = kDelete;
}
void DFilespaceDeleteDialog::cancel_button_cb(Widget, void* self, void*) {
  static_cast<DFilespaceDeleteDialog*>(self)->result = kCancel;
}
void DFilespaceDeleteDialog::fileview_modified_cb(void* self, DArrayView_ModifiedItem kind) {
  static_cast<DFilespaceDeleteDialog*>(self)->FileViewModified(kind);
}
