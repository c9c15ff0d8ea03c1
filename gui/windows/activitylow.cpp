// The compact backup progress window.
#include "activitylow.h"

#include "backupstats.h"
#include "basecontroller.h"
#include "informcodes.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "soup.h"

namespace {

// Builds the compact progress window and keeps its path, failed count and status current. The
// constructor places a column of captions beside a column of values, then leaves the caption
// wording to ciMakeWindowNLS, so the labels have to exist before that call. A status update
// carries a bit mask; the widgets whose bits are set are refreshed, and finishUpdate of the base
// class then lets events act and gives the run its answer. Button presses arrive in static
// callbacks that receive the window as their client pointer and pass requests on to the
// controller.
enum : int { kMsgMore = 15155, kMsgStop = 15156, kMsgPath = 15157, kMsgFailed = 15168, kMsgTitle = 15170,
             kMsgViewFailed = 15171, kMsgStatus = 15174 };

constexpr char kWindowKey[] = "ActivityLow";

// Hands the component back after placing it, so that creation and placement fit in one expression.
// A null component passes straight through, which is why the members are tested before they are
// used.
template <typename T>
T* add(MotifLineForm* form, T* c) {
  if (c) *form += c;
  return c;
}

MotifLabel* label(MotifLineForm* form, const char* name, const char* text, char alignment) {
  return add(form, new ("DActivityLow", "MotifLabel", name) MotifLabel(form, name, text, alignment));
}

}  // namespace

DActivityLow* DActivityLow::ciCreateActivityLow(MotifComponent*, MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return nullptr;
  auto* w = new ("ciCreateActivityLow", "DActivityLow", "window") DActivityLow(app, app);
  if (w) w->manageAtPosition(kWindowKey);
  return w;
}

DActivityLow::DActivityLow(MotifComponent* parent, MotifApplication* application)
    : DActivityWindow(parent, application) {
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res20224", kMsgMore, more_cb, this, 0);
  stopButton = buttons->AddButton("", kMsgStop, stop_cb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();

  MotifLineForm* work = getForm();
  auto* lines = add(work, new ("DActivityLow", "MotifLineForm", "lines") MotifLineForm(work, "DActivityLow", 'R', 0));
  if (lines) {
    MotifLineForm *captions = nullptr, *values = nullptr;
    lines->addColumnForm(captions, "captions");
    lines->addColumnForm(values, "values");
    if (captions && values) {
      // Captions and values sit in separate columns and match up by order alone: an entry added to
      // one column needs its counterpart at the same place in the other.
      pathCaption = label(captions, "pathCaption", "", 'R');
      failedCaption = label(captions, "failedText", "", 'R');
      statusCaption = label(captions, "statusCaption", "", 'R');
      pathText = label(values, "pathname", "the-pathname", 'L');
      // The count and its button share one row, so that together they still answer to the single
      // failed caption.
      MotifLineForm* failedRow = nullptr;
      values->addRowForm(failedRow, "failed row");
      if (failedRow) {
        failedCount = label(failedRow, "failed", "0", 'L');
        failedRow->addCharSpace(1);
        viewFailedButton = add(failedRow, new ("DActivityLow", "MotifPushButton", "view failed")
                                              MotifPushButton(failedRow, "res20211", kMsgViewFailed, view_failed_cb, this));
        failedRow->addCharSpace(1);
        failedRow->Arrange(0);
      }
      statusText = label(values, "statusMessage", "---------------", 'L');
      captions->Arrange(-2);
      values->setResizePolicy(1);
      values->Arrange(-2);
    }
    lines->Arrange(-2);
  }
  work->Arrange(-2);
  // No failure is known yet. The first BST_FAILED update with a nonzero count makes the button
  // usable, and a later one with zero turns it off again.
  if (viewFailedButton) viewFailedButton->insensitive();
  setWMStyle(0, 2, 2, 2);
  ciMakeWindowNLS();
}

void DActivityLow::ciMakeWindowNLS() {
  setTitel(kMsgTitle);
  if (pathCaption) pathCaption->setLabel(kMsgPath);
  if (failedCaption) failedCaption->setLabel(kMsgFailed);
  if (statusCaption) statusCaption->setLabel(kMsgStatus);
  if (viewFailedButton) viewFailedButton->setText(kMsgViewFailed);
}

void DActivityLow::ciAdjustNLS(cliFuncState_t operation) { adjustTitleAndHelp(operation); }

int DActivityLow::ciUpdateBackupStatus(const DcgBackupStatus& s, unsigned int mask) {
  if (mask & BST_FAILED) {
    if (viewFailedButton) {
      if (s.objectsFailed)
        viewFailedButton->sensitive();
      else
        viewFailedButton->insensitive();
    }
    showCount(failedCount, s.objectsFailed);
  }
  if (mask & BST_FILESPACE) show(pathText, s.currentFilespace);
  if (mask & BST_STATUS) {
    show(statusText, s.statusText);
    if (skipButton && s.operation != cliArchiveDelete && state.complete != 1) skipButton->sensitive();
  }
  // This has to precede finishUpdate: it may end a pending skip and release the buttons, and that
  // change should be in place before the events are dispatched.
  if (mask & BST_NAME) objectNamed(s);
  return finishUpdate();
}

void DActivityLow::HandleFailedViewButton() { askFailedList(); }

void DActivityLow::more_cb(Widget, void* self, void*) {
  auto* w = static_cast<DActivityLow*>(self);
  // The controller stays null until ciSetController is called, and a press before then is ignored.
  if (w->controller) w->controller->cgListenToInforms(INF_PROGRESS_MORE, nullptr);
}

void DActivityLow::view_failed_cb(Widget, void* self, void*) { static_cast<DActivityLow*>(self)->HandleFailedViewButton(); }
