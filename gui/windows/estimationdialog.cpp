// The estimation dialog.

#include "estimationdialog.h"

#include <cstdio>
#include <string>

#include "basetree.h"
#include "cursor.h"
#include "estimation.h"
#include "filesystemtree.h"
#include "guiutil.h"
#include "help.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "numfmt.h"
#include "soup.h"
#include "statusbar.h"

namespace {

enum : int {
  kMsgOk = 15650,
  kMsgHelp = 15652,
  kMsgObjects = 15653,
  kMsgBytes = 15654,
  kMsgTime = 15655,
  kMsgTitle = 15656,
  kMsgTitleBackup = 15657,
  kMsgTitleArchive = 15658,
  kMsgTitleRestore = 15659,
  kMsgTitleRetrieve = 15660,
  kMsgStop = 15661,
  kMsgNoEstimate = 15662,
  kMsgTitleArchiveDelete = 15664,
  kMsgReset = 15665,
};

// ciSelFilesCb returns this to the running count, and ciCalcEstimatedTime returns it to tell the
// dialog not to wait for another OK.
constexpr int kRcStopped = 101;
// Also the starting value of the count's result, so an estimation object that cannot be made is
// shown as no estimate.
constexpr int kNoEstimate = -1;
constexpr unsigned kRefreshEvery = 10;  // objects
constexpr int kBytesRoom = 62;
constexpr int kEdgeSpace = 8;  // pixels above and below the figures

DCursor* busyCursor() { return static_cast<DCursor*>(gSoup[SOUP_CURSOR]); }
void spin(zqBool_t on) {
  if (DCursor* c = busyCursor()) c->ciSpinCursor(on);
}

// The text that follows the title for the tree's operation; 0 for none.
int titleFor(cliFuncState_t kind) {
  switch (kind) {
    case cliBackup:
    case cliIncrByDate: return kMsgTitleBackup;
    case cliArchive: return kMsgTitleArchive;
    case cliArchiveDelete: return kMsgTitleArchiveDelete;
    case cliRestore: return kMsgTitleRestore;
    case cliRetrieve: return kMsgTitleRetrieve;
    default: return 0;
  }
}

// Null passes through, so the label fields of the dialog can be null and are tested before direct
// use.
template <typename T>
T* add(MotifLineForm* form, T* c) {
  if (c) *form += c;
  return c;
}

}  // namespace

// lastRefresh starts at the current time, so the first running figures appear only after the clock
// has moved on.
DEstimationDialog::DEstimationDialog(MotifComponent* parent, DcgFileSystemTree* tree)
    : DBaseWindow(parent, "res3100"), tree(tree), parentWindow(parent), lastRefresh(cgEstimationNow()) {
  MotifDialogBoxActionArea* buttons = getActionArea();
  okButton = buttons->AddButton("res3104", kMsgOk, OkButtonCb, this, 1);
  resetButton = buttons->AddButton("res3105", kMsgReset, ResetButtonCb, this, 0);
  buttons->AddButton("res3100", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();

  MotifLineForm* work = getForm();
  work->addSpace(kEdgeSpace);
  MotifLineForm* row = nullptr;
  work->addRowForm(row, "figures");
  if (row) {
    row->addCharSpace(1);
    MotifLineForm *captions = nullptr, *values = nullptr;
    row->addColumnForm(captions, "captions");
    row->addCharSpace(1);
    row->addColumnForm(values, "values");
    row->addCharSpace(1);
    if (captions) {
      for (int caption : {kMsgObjects, kMsgBytes, kMsgTime})
        add(captions, new ("DEstimationDialog", "MotifLabel", "caption") MotifLabel(captions, "caption", caption, 'L'));
      captions->Arrange(-2);
    }
    if (values) {
      // The sample texts are placeholders; ciCalcEstimatedTime replaces them before the count
      // begins.
      countLabel = add(values, new ("DEstimationDialog", "MotifLabel", "count")
                                   MotifLabel(values, "count", "12345678", 'L'));
      bytesLabel = add(values, new ("DEstimationDialog", "MotifLabel", "bytes")
                                   MotifLabel(values, "bytes", "1234567890123", 'L'));
      timeLabel = add(values, new ("DEstimationDialog", "MotifLabel", "time")
                                  MotifLabel(values, "time", "123:12:12", 'L'));
      values->Arrange(-2);
      row->Arrange(values);
    } else {
      row->Arrange(-2);
    }
  }
  work->addSpace(kEdgeSpace);
  work->Arrange(-2);
  DUnxHelp::InstallHelpCallback(widget);

  std::string title = DGuiUtil::ciGetNLSMessage(kMsgTitle);
  // A null tree is given an operation that titleFor does not know, which yields 0 and leaves the
  // title without an addition.
  if (int more = titleFor(tree ? tree->cgGetOperationType() : cliFilespaceDelete))
    title += DGuiUtil::ciGetNLSMessage(more);
  setTitel(title.c_str());
  setWMStyle(0, 0, 0, 0);
}

int DEstimationDialog::ciDoEstimationDialog(MotifComponent* parent, MotifComponent*, DcgFileSystemTree* tree) {
  MotifApplication* app = ciSoupApplication();
  if (!parent) parent = app;
  if (!app || !parent) return 0;
  auto* d = new ("ciDoEstimationDialog", "DEstimationDialog", "dialog") DEstimationDialog(parent, tree);
  if (!d) return 0;
  // Reset stays insensitive during the count and is enabled afterwards only if there is an
  // estimate.
  if (d->resetButton) d->resetButton->insensitive();
  d->setApplicationModal();
  d->manage();
  // When OK stopped the count, the dialog closes without a second press. Otherwise result is
  // cleared and the loop waits for OK.
  if (d->ciCalcEstimatedTime() != kRcStopped) {
    if (!d->noEstimate && d->resetButton) d->resetButton->sensitive();
    d->result = 0;
    app->ProcessEventAndWaitFor(&d->result);
  }
  // OK's callback has returned: the nested loop, or the count it stopped,
  // ran it.
  d->unmanage();
  delete d;
  return 0;
}

// The OK button reads as a stop button for the length of the count, though its callback is the
// same throughout. The figures are zeroed first, and the button text is put back at the end.
int DEstimationDialog::ciCalcEstimatedTime() {
  DGuiUtil::ciSetNLSWidgetTextFromID(okButton, kMsgStop);
  DGuiUtil::ciSetWidgetText(countLabel, "0");
  DGuiUtil::ciSetWidgetText(bytesLabel, "0");
  // An archive delete shows the no-estimate text from the start instead of a zero time. The flag
  // is only provisional here: the result of the count sets it again below.
  if (tree && tree->cgGetOperationType() == cliArchiveDelete) {
    noEstimate = 1;
    DGuiUtil::ciSetNLSWidgetTextFromID(timeLabel, kMsgNoEstimate);
  } else {
    noEstimate = 0;
    DGuiUtil::ciSetWidgetText(timeLabel, "00:00:00");
  }
  if (timeLabel) timeLabel->insensitive();
  // Puts the new texts on the screen before the count occupies the program. A press of OK can
  // already be dispatched here; stop is then 1 and the first progress call returns 101.
  flushAndDispatch();

  char text[CG_ESTIMATE_ROOM] = "";
  int rc = kNoEstimate;
  if (auto* estimation = new ("ciCalcEstimatedTime", "DcgEstimation", "estimation") DcgEstimation(tree)) {
    spin(1);
    rc = estimation->cgCalcEstimatedTime(text, ciSelFilesCb, this);
    // A parent that is not a DBaseWindow becomes null in this cast.
    DcgStatusBar::cgCustomMessage(dynamic_cast<DBaseWindow*>(parentWindow), STATUS_IDLE, nullptr);
    spin(0);
    // The final totals are fetched because the progress routine shows only some of the steps: with
    // 57 objects, the last one it could have shown is 50.
    count = estimation->cgGetSelectedCount();
    bytes = estimation->cgGetSelectedBytes();
    delete estimation;
  }
  showFigures();
  if (rc == kNoEstimate) {
    noEstimate = 1;
    DGuiUtil::ciSetNLSWidgetTextFromID(timeLabel, kMsgNoEstimate);
  } else {
    noEstimate = 0;
    DGuiUtil::ciSetWidgetText(timeLabel, text);
  }
  DGuiUtil::ciSetNLSWidgetTextFromID(okButton, kMsgOk);
  if (timeLabel) timeLabel->sensitive();
  // The stop flag decides, not rc, so a press that was dispatched during the count is reported
  // whatever the estimator returned.
  return stop == 1 ? kRcStopped : 0;
}

int DEstimationDialog::ciSelFilesCb(unsigned int count, zqUint64_t bytes, void* dialog) {
  auto* d = static_cast<DEstimationDialog*>(dialog);
  if (!d) return 0;
  d->count = count;
  d->bytes = bytes;
  // The clock is read only at multiples of ten, and drawing needs a later second than the last
  // one. If object 20 falls in the second of the last refresh, nothing is drawn; if object 30
  // falls in the next, the figures are shown and the events dispatched.
  if (count % kRefreshEvery == 0) {
    time_t now = cgEstimationNow();
    if (now > d->lastRefresh) {
      d->showFigures();
      d->flushAndDispatch();
      d->lastRefresh = now;
    }
  }
  // Tested after the dispatch above, so a press handled there stops the count with this very call.
  return d->stop == 1 ? kRcStopped : 0;
}

// A 32-bit count has at most ten digits, which fit in number with the terminator. If the byte
// total cannot be formatted, its label is left empty.
void DEstimationDialog::showFigures() {
  char number[16];
  std::snprintf(number, sizeof number, "%u", count);
  DGuiUtil::ciSetWidgetText(countLabel, number);
  char text[kBytesRoom] = "";
  DGuiUtil::ciSetWidgetText(bytesLabel, numFormatUint64ToString(bytes, text, sizeof text) ? text : "");
}

// While the count runs, this is where button callbacks get their turn, so without it OK could not
// stop a long count.
void DEstimationDialog::flushAndDispatch() {
  if (MotifApplication* app = ciSoupApplication()) {
    app->Update(1);
    app->ProcessAllEventsAndReturn();
  }
}

// The object and byte figures stay as counted; only the time gives way to the no-estimate text.
void DEstimationDialog::ciHandleResetButton() {
  DcgEstimation::cgReset();
  noEstimate = 1;
  DGuiUtil::ciSetNLSWidgetTextFromID(timeLabel, kMsgNoEstimate);
  if (resetButton) resetButton->insensitive();
}

// Two flags are set because a press can come at two moments: stop ends a running count, and result
// ends the wait that follows a finished one.
void DEstimationDialog::OkButtonCb(Widget, void* self, void*) {
  auto* d = static_cast<DEstimationDialog*>(self);
  d->result = 1;
  d->stop = 1;
}

void DEstimationDialog::ResetButtonCb(Widget, void* self, void*) {
  static_cast<DEstimationDialog*>(self)->ciHandleResetButton();
}
