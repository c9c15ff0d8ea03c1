/*
 * Shows the progress of a restore or retrieve in a compact or a detailed window, both built on one
 * common base. Each status record arrives through ciUpdateRestoreStatus with a mask of its changed
 * fields; takeUpdate keeps the newest record, merges the masks and lets paint run at a limited
 * rate. It then processes the waiting X events, so a press of Stop can change the answer given to
 * the engine in that same call. Button presses that concern others go to the controller as
 * informs. The flags in state tie the buttons together: they tell whether a stop was asked for, a
 * skip is pending or the work is complete, and ciSetState can load them into a window.
 */
#include "restactivitywindow.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "basecontroller.h"
#include "cursor.h"
#include "formadd.h"
#include "guiutil.h"
#include "help.h"
#include "informcodes.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motifdrawingarea.h"
#include "motiffixedlabel.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifmessage.h"
#include "motifscrollbar.h"
#include "numfmt.h"
#include "soup.h"
#include "strutil.h"
#include "zqtypes.h"

namespace {

constexpr char kName[] = "res21400";
constexpr int kMsgStopping = 15023, kMsgSkipping = 15025, kMsgClose = 15021, kMsgLess = 15154, kMsgMore = 15155,
              kMsgPathLow = 15157, kMsgWaitMount = 15181, kMsgStop = 15552, kMsgSkip = 15553, kMsgPath = 15554,
              kMsgFile = 15555, kMsgElapsed = 15556, kMsgRate = 15558, kMsgBytes = 15559, kMsgInspected = 15561,
              kMsgRestored = 15562, kMsgFailed = 15563, kMsgTitle = 15564, kMsgViewFailed = 15565,
              kMsgLastError = 15566, kMsgAggregate = 15568, kMsgStatus = 15569, kMsgRetrieved = 15570,
              kMsgRetrieveTitle = 15571, kMsgHelp = 15820;
// The controller's reply that a skip was taken on. With any other reply the detailed window leaves
// its buttons and state as they are.
constexpr int kRcSkipAccepted = 159;
constexpr int kErrorColour = 4;
constexpr int kPathShown = 80;       // characters of the detailed window's path
constexpr int kSkipNameRoom = 260;   // the name sent with a skip: 259 characters
constexpr int kSizeWidth = 8;        // of the size texts
constexpr int kCountWidth = 20;      // of the counts with their separators
constexpr int kStartSeconds = 7;     // what the elapsed time shows until the first update

// Mask bits of the restore record.
enum : unsigned {
  // Each bit names a part of the record to repaint. Bits of several updates may be merged before a
  // paint, so paint must cope with any combination.
  kBitInspected = 1,
  kBitLastError = 2,
  kBitRestored = 4,
  kBitFailed = 8,
  kBitElapsed = 32,
  kBitFileSpace = 64,
  kBitPath = 128,
  kBitName = 256,
  kBitSize = 512,
  kBitBytes = 1024,
  kBitRates = 2048,
  kBitNewObject = 4096,
  kBitPercent = 8192,
  kBitStatus = 16384,
};

// Milliseconds on a monotonic clock, so setting the system time does not disturb the paint
// interval. 2 s and 500000000 ns give 2500. The value is of use for differences, not as a time of
// day.
long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Returns a pointer into the same string, so it lives no longer than name does. "//a/b" gives
// "a/b", and a name made of slashes alone gives an empty text.
const char* skipSlashes(const char* name) {
  while (*name == '/') name++;
  return name;
}

std::string count(unsigned int n) {
  // One character more than the width, for the terminator.
  char buf[kCountWidth + 1];
  const char* s = numFormatUint32ToString(n, buf, sizeof buf, 0);
  return s ? s : "";
}

std::string sizeString(zqUint64_t n) {
  char buf[numMegKBBufSize(kSizeWidth)];
  const char* s = numFormatUint64ToMegKB(n, buf, kSizeWidth);
  return s ? s : "";
}

// The time is in microseconds. When the formatter yields no text the result reads "0.00 Kb/sec".
std::string rateText(zqUint64_t bytes, double microseconds) {
  char buf[NUM_RATE_SIZE];
  const char* s = numCalcXferRate(bytes, microseconds, buf);
  return std::string(s ? s : "0.00") + " Kb/sec";
}

MotifLabel* label(MotifLineForm* form, const char* name, const char* text, char alignment = 'L') {
  return ciAddTo(form, new ("DRestActivityWindow", "MotifLabel", name) MotifLabel(form, name, text, alignment));
}

MotifLabel* caption(MotifLineForm* form, int msgNo) {
  return ciAddTo(form, new ("DRestActivityWindow", "MotifLabel", "caption") MotifLabel(form, "caption", msgNo, 'R'));
}

// Maps this window's help name to another one. A restore passes kName itself, which takes the
// place of a mapping set by a retrieve. Nothing happens when the help object is absent or of
// another type.
void redirectHelp(const char* to) {
  if (auto* help = dynamic_cast<DUnxHelp*>(soupHelp())) help->RedirectHook(kName, to);
}

}  // namespace

// ---------------------------------------------------------------------------
// The common part.

DRestActivityWindow::DRestActivityWindow(MotifComponent* parent, MotifApplication* app)
    : DBaseWindow(parent, app, kName), application(app) {
  actionArea = getActionArea();
  workForm = getForm();
  workForm->setResizePolicy(1);
  setApplicationModal();
  // Holds the latest record between paints. The window owns it, and the destructor deletes it.
  pending = new ("DRestActivityWindow", "DcgRestoreStatus", "pending") DcgRestoreStatus{};
}

DRestActivityWindow::~DRestActivityWindow() {
  // Hidden at once (and its place kept), not when the widgets go.
  if (widget && isManaged()) unmanage();
  // The timer callback holds a pointer to this window, so a timer left running would fire on freed
  // memory.
  if (paintTimer) XtRemoveTimeOut(paintTimer);
  paintTimer = 0;
  delete pending;
}

int DRestActivityWindow::ciUpdateRestoreStatus(const DcgRestoreStatus&, unsigned int) { return RC_CONTINUE; }

int DRestActivityWindow::ciDestroyActivityView(DRestActivityWindow* window) {
  delete window;
  return 1;
}

void DRestActivityWindow::spinCursor(bool on) {
  if (auto* c = static_cast<DCursor*>(gSoup[SOUP_CURSOR])) c->ciSpinCursor(on ? 1 : 0);
}

// The compact window makes no skip button, so the null test here and in the other common methods
// is a normal case.
void DRestActivityWindow::setSkipSensitive(bool on) {
  if (skipButton) on ? skipButton->sensitive() : skipButton->insensitive();
}

// One button serves as Stop, Stopping and Close in turn; what a press does depends on
// state.complete, not on the text.
void DRestActivityWindow::setStopText(int msgNo, bool sensitive) {
  if (!stopButton) return;
  stopButton->setText(msgNo);
  sensitive ? stopButton->sensitive() : stopButton->insensitive();
}

// An unchanged text is not set again, which spares a redraw on frequent updates. The text must not
// be null, since it goes straight to strcmp.
void DRestActivityWindow::setText(MotifLabel* l, const char* text) {
  if (l && std::strcmp(l->getLabel(), text) != 0) l->setLabel(text);
}

// The list of failures can be opened only while the count is above zero.
void DRestActivityWindow::showFailed(MotifLabel* countLabel, MotifButton* view, unsigned int failed) {
  if (view) failed ? view->sensitive() : view->insensitive();
  setText(countLabel, count(failed).c_str());
}

// Stores an update and paints it now or later. The record is replaced whole while the mask bits
// add up: masks 1 and 4 within one interval give 5, painted once from the second record. Every
// record must therefore carry the current value of all fields, not just of those its own mask
// names. A zero mask changes nothing on screen and merely lets events run.
int DRestActivityWindow::takeUpdate(const DcgRestoreStatus& status, unsigned int mask) {
  if (pending && mask) {
    *pending = status;
    pendingMask |= mask;
    long now = nowMs();
    // Too soon after the last paint, the update waits for a timer, so it still appears when no
    // further record follows. A timer already running covers later updates too, so no second one
    // is started.
    if (now - lastPaintMs >= kPaintEveryMs) {
      ciPaintPending();
    } else if (!paintTimer && application) {
      paintTimer = XtAppAddTimeOut(application->appContext, static_cast<unsigned long>(kPaintEveryMs),
                                   paint_timer_cb, this);
    }
  }
  // The buttons act here, between the engine's callbacks.
  if (application) application->ProcessAllEventsAndReturn();
  // Read after the events were processed, so a Stop pressed during this very call is already
  // reported here.
  return state.stopRequested == 1 ? RC_ABORT_BY_USER : RC_CONTINUE;
}

// Paints what is held back, whether called from takeUpdate, the timer or ciActionComplete. It
// cancels a running timer first, since this paint does that timer's work, and restarts the
// interval even if there is nothing to paint.
void DRestActivityWindow::ciPaintPending() {
  if (paintTimer) XtRemoveTimeOut(paintTimer);
  paintTimer = 0;
  lastPaintMs = nowMs();
  if (!pending || !pendingMask) return;
  unsigned mask = pendingMask;
  // Cleared before painting, so bits that arrive afterwards count for the next paint and are not
  // lost.
  pendingMask = 0;
  paint(*pending, mask);
  if (application) application->Update(1);
}

void DRestActivityWindow::paint_timer_cb(XtPointer self, XtIntervalId*) {
  auto* w = static_cast<DRestActivityWindow*>(self);
  // Xt drops a timeout once it fires, so the id is spent. It is cleared first to keep
  // ciPaintPending from removing it again.
  w->paintTimer = 0;
  w->ciPaintPending();
}

// Undoes the look of a pending skip once a record with a new name shows that the work has moved
// on. It sets the skip button's text but not its sensitivity, which the detailed window decides
// right after the call.
void DRestActivityWindow::endPendingSkip() {
  state.skipPending = 0;
  spinCursor(false);
  setStopText(kMsgStop, true);
  if (skipButton) skipButton->setText(kMsgSkip);
}

void DRestActivityWindow::ciActionComplete() {
  // Comes first so that the final counts and status are shown at once and do not wait for the
  // timer.
  ciPaintPending();
  spinCursor(false);
  setStopText(kMsgClose, true);
  if (skipButton) {
    skipButton->setText(kMsgSkip);
    skipButton->insensitive();
  }
  // From here on a press of the stop button is treated as Close by HandleStopButton.
  state.complete = 1;
}

// Takes over a full set of flags and brings the buttons in line with them, so that a window can
// start in the middle of an operation or after its end.
void DRestActivityWindow::ciSetState(DRestActivStatusVariables flags) {
  state = flags;
  if (state.complete == 1) {
    setStopText(kMsgClose, true);
    if (skipButton) {
      skipButton->setText(kMsgSkip);
      skipButton->insensitive();
    }
  }
  // Tested after complete, so a pending skip has the last word and leaves the stop button
  // insensitive. The cursor spins only in a window that has a skip button.
  if (state.skipPending == 1) {
    if (stopButton) stopButton->insensitive();
    if (skipButton) {
      skipButton->setText(kMsgSkipping);
      skipButton->insensitive();
      spinCursor(true);
    }
  }
}

// The first press asks for a stop: the flag makes takeUpdate answer RC_ABORT_BY_USER, and the
// button stays insensitive until ciActionComplete turns it into Close. A press after that finds
// complete set and sends INF_STOPPED to the controller.
void DRestActivityWindow::HandleStopButton() {
  if (state.complete != 0) {
    if (controller) controller->cgListenToInforms(INF_STOPPED, nullptr);
    return;
  }
  state.stopRequested = 1;
  // Set already at the request, before the work has ended, so that later records do not make the
  // skip button sensitive again.
  state.complete = 1;
  setStopText(kMsgStopping, false);
  setSkipSensitive(false);
  spinCursor(true);
}

// The common version sends an empty name and returns the controller's reply, or 0 without a
// controller. It changes no button and no flag.
int DRestActivityWindow::HandleSkipButton() {
  char empty[1] = "";
  return controller ? controller->cgListenToInforms(INF_SKIP, empty) : 0;
}

void DRestActivityWindow::stop_cb(Widget, void* self, void*) { static_cast<DRestActivityWindow*>(self)->HandleStopButton(); }
void DRestActivityWindow::skip_cb(Widget, void* self, void*) { static_cast<DRestActivityWindow*>(self)->HandleSkipButton(); }
void DRestActivityWindow::view_failed_cb(Widget, void* self, void*) {
  auto* w = static_cast<DRestActivityWindow*>(self);
  if (w->controller) w->controller->cgListenToInforms(INF_FAILED_LIST, nullptr);
}

// ---------------------------------------------------------------------------
// The compact window.

DRestActivityLow::DRestActivityLow(MotifComponent* parent, MotifApplication* app) : DRestActivityWindow(parent, app) {
  actionArea->AddButton("res20224", kMsgMore, more_cb, this, 0);
  stopButton = actionArea->AddButton("", kMsgStop, stop_cb, this, 0);
  actionArea->Arrange();

  MotifLineForm* rows = nullptr;
  workForm->addRowForm(rows, "DRestActivityLow");
  if (rows) {
    MotifLineForm *captionColumn = nullptr, *valueColumn = nullptr;
    rows->addColumnForm(captionColumn, "captions");
    rows->addColumnForm(valueColumn, "values");
    // The two columns are separate forms, so their entries must be added in the same order for
    // each caption to stand beside its value: path, failed, status.
    if (captionColumn && valueColumn) {
      pathCaption = caption(captionColumn, kMsgPath);
      failedCaption = ciAddTo(captionColumn, new ("DRestActivityLow", "MotifLabel", "failedText")
                                                 MotifLabel(captionColumn, "failedText", kMsgFailed, 'R'));
      statusCaption = caption(captionColumn, kMsgStatus);
      pathText = label(valueColumn, "pathname", "the-pathname");
      MotifLineForm* failedRow = nullptr;
      valueColumn->addRowForm(failedRow, "failedRow");
      if (failedRow) {
        failedCount = label(failedRow, "failed", "0");
        failedRow->addCharSpace(1);
        viewFailedButton = ciAddTo(failedRow, new ("DRestActivityLow", "MotifPushButton", "viewFailed") MotifPushButton(
                                                  failedRow, "res20211", kMsgViewFailed, view_failed_cb, this));
        failedRow->addCharSpace(1);
        failedRow->Arrange(-2);
      }
      statusText = label(valueColumn, "statusMessage", "---------------");
      captionColumn->Arrange(-2);
      valueColumn->Arrange(-2);
    }
    rows->Arrange(valueColumn);
  }
  workForm->Arrange(-2);
  // Nothing has failed yet; showFailed makes the button sensitive with the first nonzero count.
  if (viewFailedButton) viewFailedButton->insensitive();
  setWMStyle(0, 2, 2, 2);
  setTitel(kMsgTitle);
  // Replaces the caption made above, because the path row of this window shows the file space
  // alone, without the path and name.
  if (pathCaption) pathCaption->setLabel(kMsgPathLow);
}

DRestActivityLow::~DRestActivityLow() = default;

// A name in the record ends a pending skip, and this must happen here rather than in paint, which
// may run later. The buttons are then up to date before takeUpdate processes events.
int DRestActivityLow::ciUpdateRestoreStatus(const DcgRestoreStatus& status, unsigned int mask) {
  if ((mask & kBitName) && state.skipPending == 1) endPendingSkip();
  return takeUpdate(status, mask);
}

// Only these three parts have a place in the compact window; other bits of the mask are accepted
// and have no effect.
void DRestActivityLow::paint(const DcgRestoreStatus& r, unsigned int mask) {
  if (mask & kBitFailed) showFailed(failedCount, viewFailedButton, r.failed);
  if (mask & kBitFileSpace) setText(pathText, r.fileSpace);
  if (mask & kBitStatus) setText(statusText, r.status);
}

// Sets the title and help for a restore or a retrieve. For any other operation both stay as they
// are.
void DRestActivityLow::ciAdjustNLS(cliFuncState_t operation) {
  if (operation == cliRestore) {
    setTitel(kMsgTitle);
    redirectHelp(kName);
  } else if (operation == cliRetrieve) {
    setTitel(kMsgRetrieveTitle);
    redirectHelp("res23300");
  }
}

void DRestActivityLow::more_cb(Widget, void* self, void*) {
  auto* w = static_cast<DRestActivityLow*>(self);
  if (w->controller) w->controller->cgListenToInforms(INF_PROGRESS_MORE, nullptr);
}

// Both arguments are ignored and the application serves as parent. The result is null without an
// application object; otherwise the window is already shown, under a position name of its own.
DRestActivityLow* DRestActivityLow::ciCreateRestActivityLow(MotifComponent*, MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return nullptr;
  auto* w = new ("ciCreateRestActivityLow", "DRestActivityLow", "window") DRestActivityLow(app, app);
  if (w) w->manageAtPosition("RestoreLow");
  return w;
}

// ---------------------------------------------------------------------------
// The detailed window.

DRestActivityHigh::DRestActivityHigh(MotifComponent* parent, MotifApplication* app)
    : DRestActivityWindow(parent, app) {
  actionArea->AddButton("res20225", kMsgLess, less_cb, this, 0);
  stopButton = actionArea->AddButton("res20218", MotifMessage(kMsgStop), stop_cb, this, 1);
  skipButton = actionArea->AddButton("res20217", MotifMessage(kMsgSkip), skip_cb, this, 0);
  actionArea->AddButton("", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  actionArea->Arrange();

  int c = 0;  // the next caption
  // Keeps the captions in the order they are added, because ciAdjustNLS later finds one by its
  // index. With all panels made, the restored caption is the seventh and has index 6. A caption
  // added before it shifts that index, and kRestoredCaption must then follow.
  auto addCaption = [&](MotifLineForm* form, int msgNo) {
    MotifLabel* l = caption(form, msgNo);
    if (c < kCaptions) captions[c++] = l;
  };
  const unsigned long errorPixel = app ? app->getPixelForIndex(kErrorColour) : 0;

  // Upper panel: time, status and lights; rates and bytes.
  MotifLineForm* upper = nullptr;
  workForm->addRowForm(upper, "DRestActivityHigh:upperP");
  if (upper) {
    MotifLineForm* left = nullptr;
    upper->addColumnForm(left, "left");
    if (left) {
      MotifLineForm* row = nullptr;
      left->addRowForm(row, "time");
      if (row) {
        row->setMargin(4);
        row->addCharSpace(1);
        MotifLineForm *caps = nullptr, *values = nullptr;
        row->addColumnForm(caps, "captions");
        row->addSpace(3);
        row->addColumnForm(values, "values");
        row->addCharSpace(1);
        if (caps && values) {
          addCaption(caps, kMsgElapsed);
          addCaption(caps, kMsgStatus);
          elapsedTime = ciAddTo(values, new ("DRestActivityHigh", "MotifTimeDisplay", "elapsed")
                                            MotifTimeDisplay(values, "elapsed Time", kStartSeconds, 'L'));
          statusText = label(values, "statusMessage", "-----------------");
          caps->Arrange(-2);
          values->Arrange(-2);
        }
        row->Arrange(values);
      }
      // The position in this list is the state number that ciSessionFeedBack passes to setState: 0
      // neutral, 1 receiving, 2 sending.
      static const char* const lights[] = {"lightneu", "lightrcv", "lightsnd"};
      lightIcon = ciAddTo(left, new ("DRestActivityHigh", "MotifMultiIcon", "lights")
                                    MotifMultiIcon(left, "modemlightsdrawingarea", lights, 3, app));
      left->Arrange(-2);
    }
    upper->addSeparator('S');
    MotifLineForm* right = nullptr;
    upper->addRowForm(right, "rates");
    if (right) {
      right->setMargin(4);
      right->addCharSpace(1);
      MotifLineForm *caps = nullptr, *values = nullptr;
      right->addColumnForm(caps, "captions");
      right->addSpace(3);
      right->addColumnForm(values, "values");
      right->addCharSpace(1);
      if (caps && values) {
        addCaption(caps, kMsgRate);
        addCaption(caps, kMsgAggregate);
        addCaption(caps, kMsgBytes);
        transferRate = label(values, "transferRate", "  0 Kb/sec");
        aggregateRate = label(values, "aggregateRate", "  0 Kb/sec");
        bytesTransferred = label(values, "transferByte", "0 KBytes");
        caps->Arrange(-2);
        values->Arrange(-2);
      }
      right->Arrange(values);
    }
    upper->Arrange(right);
  }
  workForm->addSeparator('S');

  // Middle panel: the counts and the last error.
  MotifLineForm* middle = nullptr;
  workForm->addRowForm(middle, "DRestActivityHigh:middleP");
  if (middle) {
    middle->setMargin(4);
    MotifLineForm *caps = nullptr, *values = nullptr;
    middle->addColumnForm(caps, "captions");
    middle->addColumnForm(values, "values");
    if (caps && values) {
      addCaption(caps, kMsgInspected);
      addCaption(caps, kMsgRestored);
      addCaption(caps, kMsgFailed);
      addCaption(caps, kMsgLastError);
      inspectedCount = label(values, "inspected", "0");
      restoredCount = label(values, "restored", "0");
      MotifLineForm* failedRow = nullptr;
      values->addRowForm(failedRow, "failedRow");
      if (failedRow) {
        failedCount = label(failedRow, "failed", "0");
        failedRow->addCharSpace(1);
        viewFailedButton = ciAddTo(failedRow, new ("DRestActivityHigh", "MotifPushButton", "viewFailed") MotifPushButton(
                                                  failedRow, "res20211", kMsgViewFailed, view_failed_cb, this));
        failedRow->addCharSpace(1);
        failedRow->Arrange(-2);
      }
      lastErrorText = label(values, "lastErrorMessage", " ");
      // The failure count and the last error share one colour, to stand out from the other values.
      if (failedCount) failedCount->setForegroundColor(errorPixel);
      if (lastErrorText) lastErrorText->setForegroundColor(errorPixel);
      caps->Arrange(-2);
      values->setResizePolicy(1);
      values->Arrange(-2);
    }
    middle->Arrange(values);
  }
  workForm->addSeparator('S');

  // Lower panel: the current object.
  MotifLineForm* lower = nullptr;
  workForm->addColumnForm(lower, "DRestActivityHigh:lowerP");
  if (lower) {
    lower->setMargin(4);
    MotifLineForm* row = nullptr;
    lower->addRowForm(row, "object");
    if (row) {
      row->addCharSpace(2);
      MotifLineForm *caps = nullptr, *values = nullptr;
      row->addColumnForm(caps, "captions");
      row->addColumnForm(values, "values");
      if (caps && values) {
        addCaption(caps, kMsgPath);
        addCaption(caps, kMsgFile);
        // An empty caption beside the progress bar keeps this column at as many rows as the
        // values. It is made with label, so it takes no index in captions.
        label(caps, "caption", " ", 'R');
        pathText = label(values, "pathname", " ");
        fileNameText = label(values, "filename", " ");
        MotifLineForm* scaleRow = nullptr;
        values->addRowForm(scaleRow, "scale");
        if (scaleRow) {
          progressScale = ciAddTo(scaleRow, new ("DRestActivityHigh", "MotifScale", "progressBar")
                                                MotifScale(scaleRow, "progressBar", 'R', 0, 1));
          scaleRow->addCharSpace(2);
          sizeText = label(scaleRow, "fileSize", "MMMMMMMMMMMM");
          // The label keeps the width of its placeholder, so the progress bar beside it does not
          // move as size texts of different lengths come in.
          if (sizeText) sizeText->allowRecomputeSize(0);
          scaleRow->Arrange(progressScale);
        }
        caps->Arrange(-2);
        values->Arrange(-2);
      }
      row->Arrange(values);
    }
    lower->Arrange(-2);
  }
  workForm->Arrange(-2);

  DUnxHelp::InstallHelpCallback(widget);
  // There is nothing to stop or skip before the first object. ciUpdateRestoreStatus makes both
  // buttons sensitive then and sets buttonsEnabled, so this happens once.
  if (stopButton) stopButton->insensitive();
  setSkipSensitive(false);
  if (viewFailedButton) viewFailedButton->insensitive();
  buttonsEnabled = 0;
  setTitel(kMsgTitle);
}

DRestActivityHigh::~DRestActivityHigh() = default;

// Settles the buttons from the new record at once, and leaves the texts to takeUpdate, which may
// hold them back.
int DRestActivityHigh::ciUpdateRestoreStatus(const DcgRestoreStatus& status, unsigned int mask) {
  if (mask & kBitName) {
    // A name bit alone is not enough: at least one of file space, path and name must hold text
    // before the buttons come alive.
    if (buttonsEnabled == 0 && (status.fileSpace[0] || status.path[0] || status.name[0])) {
      setSkipSensitive(true);
      if (stopButton) stopButton->sensitive();
      buttonsEnabled = 1;
    }
    if (state.skipPending == 1) endPendingSkip();
    // Before the first object both buttons stay as they were made.
    if (buttonsEnabled == 1) setSkipSensitive(state.complete == 0);
  }
  if (mask & kBitStatus) {
    // The wait for a mount is recognised by its message text, so the record must carry exactly the
    // catalogue's wording. While it lasts nothing can be skipped; the next different status brings
    // the button back unless the work is complete. This runs after the name test, so a waiting
    // status in the same record wins.
    if (std::strcmp(status.status, DGuiUtil::ciGetNLSMessage(kMsgWaitMount)) == 0)
      setSkipSensitive(false);
    else if (buttonsEnabled == 1)
      setSkipSensitive(state.complete != 1);
  }
  return takeUpdate(status, mask);
}

void DRestActivityHigh::paint(const DcgRestoreStatus& r, unsigned int mask) {
  if (mask & kBitInspected) setText(inspectedCount, count(r.processed).c_str());
  if (mask & kBitRestored) setText(restoredCount, count(r.restored).c_str());
  if (mask & kBitFailed) showFailed(failedCount, viewFailedButton, r.failed);
  if ((mask & kBitElapsed) && elapsedTime) elapsedTime->setTime(r.elapsedTime.hour, r.elapsedTime.min, r.elapsedTime.sec);
  if (mask & kBitPath) {
    // "/home" and "/docs" join to "/home/docs", and an empty pair shows as "/". The path is
    // shortened in place, so the label is given c_str(), which ends at the first terminator and
    // not at the string's old length.
    std::string joined = std::string(r.fileSpace) + r.path;
    if (joined.empty()) joined = "/";
    joined.push_back('\0');
    strCompressPathName(joined.data(), kPathShown);
    setText(pathText, joined.c_str());
  }
  if (mask & kBitName) setText(fileNameText, skipSlashes(r.name));
  if (mask & kBitSize) setText(sizeText, sizeString(r.objectSize).c_str());
  if (mask & kBitRates) {
    // Both rates use the same byte count and differ in the time: the first divides by the transfer
    // time alone, the second by the whole elapsed time.
    setText(transferRate, rateText(r.bytes, r.transferTime).c_str());
    setText(aggregateRate, rateText(r.bytes, r.elapsed).c_str());
  }
  if (mask & kBitBytes) setText(bytesTransferred, sizeString(r.bytes).c_str());
  if (mask & kBitLastError) setText(lastErrorText, r.lastMessage);
  if (mask & kBitStatus) setText(statusText, r.status);
  if (progressScale) {
    // The reset must precede the percentage. When both bits were merged and percent is 40, the bar
    // ends at 40; the other way round it would stay at 0.
    if (mask & kBitNewObject) progressScale->setPosition(0);
    if (mask & kBitPercent) progressScale->setPosition(r.percent);
  }
}

void DRestActivityHigh::ciActionComplete() {
  // Painted before the bar is set to 100, as a percentage still held back would otherwise
  // overwrite it. The base class paints again, but then finds an empty mask.
  ciPaintPending();
  if (progressScale) progressScale->setPosition(100);
  DRestActivityWindow::ciActionComplete();
}

void DRestActivityHigh::ciAdjustNLS(cliFuncState_t operation) {
  // Null when the caption could not be made, hence the tests below.
  MotifLabel* restoredCaption = captions[kRestoredCaption];
  if (operation == cliRestore) {
    setTitel(kMsgTitle);
    if (restoredCaption) restoredCaption->setLabel(kMsgRestored);
    redirectHelp(kName);
  } else if (operation == cliRetrieve) {
    setTitel(kMsgRetrieveTitle);
    if (restoredCaption) restoredCaption->setLabel(kMsgRetrieved);
    redirectHelp("res23300");
  }
}

// The feedback numbers differ from the light positions: 1 is sending but the sending light is
// state 2, and 2 is receiving with state 1. Unknown values leave the light alone.
void DRestActivityHigh::ciSessionFeedBack(sessFeedbackState_t feedback) {
  if (!lightIcon) return;
  switch (feedback) {
    case 0: lightIcon->setState(0); break;  // done
    case 1: lightIcon->setState(2); break;  // sending
    case 2: lightIcon->setState(1); break;  // receiving
    default: break;
  }
}

// Asks the controller to skip the current object by name and, if it agrees, shows the skip as
// pending. The reply is passed on in either case.
int DRestActivityHigh::HandleSkipButton() {
  // The name the label shows, or will show once the held-back texts are.
  char name[kSkipNameRoom];
  // The label can lag behind the engine while an update is held back, so a name still waiting to
  // be painted takes precedence. Leading slashes are dropped in both cases, as paint does for the
  // label.
  const char* shown = pending && (pendingMask & kBitName) ? skipSlashes(pending->name)
                                                          : (fileNameText ? fileNameText->getLabel() : "");
  // A longer name is cut to fit the buffer and is still terminated.
  std::snprintf(name, sizeof name, "%s", shown);
  int reply = controller ? controller->cgListenToInforms(INF_SKIP, name) : 0;
  if (reply != kRcSkipAccepted) return reply;
  if (skipButton) skipButton->setText(kMsgSkipping);
  if (stopButton) {
    stopButton->insensitive();
    setSkipSensitive(false);
  }
  spinCursor(true);
  // Stays set until a record with the name bit arrives, when ciUpdateRestoreStatus calls
  // endPendingSkip and the stop button works again.
  state.skipPending = 1;
  return reply;
}

void DRestActivityHigh::less_cb(Widget, void* self, void*) {
  auto* w = static_cast<DRestActivityHigh*>(self);
  if (w->controller) w->controller->cgListenToInforms(INF_PROGRESS_LESS, nullptr);
}

DRestActivityHigh* DRestActivityHigh::ciCreateRestActivityHigh(MotifComponent*, MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return nullptr;
  auto* w = new ("ciCreateRestActivityHigh", "DRestActivityHigh", "window") DRestActivityHigh(app, app);
  // A different position name from the compact window's, so the two are placed independently.
  if (w) w->manageAtPosition("RestoreHigh");
  return w;
}
