/*
 * Builds a list window with a cancel button and turns the user's pick into a list position. The
 * two callbacks only store a code in result. ciDoSelection fills the list, runs the modal loop on
 * that field and then asks the list which row is selected.
 */
#include "archivedescriptionselector.h"

#include "dialog.h"
#include "linkedlist.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motiflineform.h"
#include "motiflist.h"

namespace {

enum : int { kMsgCancel = 15897, kMsgTitle = 15896 };
constexpr char kName[] = "res22003";
constexpr int kVisibleLines = 11;

}  // namespace

DArchiveDescriptionSelector::DArchiveDescriptionSelector(MotifComponent* parent, MotifApplication* app)
    : DBaseWindow(parent, app, kName), application(app) {
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1033", kMsgCancel, CancelCb, this, 1);
  buttons->Arrange();
  MotifLineForm* work = getForm();
  list = new ("DArchiveDescriptionSelector", "MotifList", kName) MotifList(work, kName);
  if (list) {
    list->setCallback(SelectCb, this);
    list->setVisibleLines(kVisibleLines);
    *work += list;
  }
  work->Arrange(-2);
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
}

void DArchiveDescriptionSelector::CancelCb(Widget, void* self, void*) {
  static_cast<DArchiveDescriptionSelector*>(self)->result = kCancelled;
}

void DArchiveDescriptionSelector::SelectCb(Widget, void* self, void*) {
  static_cast<DArchiveDescriptionSelector*>(self)->result = kChosen;
}

int DArchiveDescriptionSelector::ciDoSelection(LinkedList_t* descriptions) {
  // A window whose list could not be made answers -1, which the caller cannot tell from a cancel.
  if (!list || !application) return -1;
  for (llNode_t* i = descriptions ? llGetNextItem(descriptions, nullptr) : nullptr; i;
       i = llGetNextItem(descriptions, i))
    list->addItem(static_cast<const char*>(llGetData(descriptions, i)));
  setApplicationModal();
  manage();
  int done = ciRunModal(application, this, &result);
  // The row is read only after kChosen, so a row still selected when the user cancels is not
  // reported.
  return done == kChosen ? list->getSelected() : -1;
}
