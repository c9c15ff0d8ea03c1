// The common part of the backup progress windows.
#include "activitywindow.h"

#include <cstring>
#include <ctime>

#include "backupstats.h"
#include "basecontroller.h"
#include "cursor.h"
#include "help.h"
#include "informcodes.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "numfmt.h"
#include "soup.h"

namespace {

// Holds the behaviour the progress windows share: the button states, the flags of the run and the
// limited repainting. The run reports each change through ciUpdateBackupStatus, which ends in
// finishUpdate; there the display is painted, queued events are dispatched and the answer to the
// run is chosen. A stop press leaves a flag that finishUpdate turns into the abort answer. A skip
// instead remembers the current object and lasts until objectNamed meets a different one.
// ciGetState and ciSetState carry the flags from one window to the next.
enum : int { kMsgClose = 15021, kMsgStopping = 15023, kMsgSkipping = 15025, kMsgStop = 15156, kMsgSkip = 15158,
             kMsgTitle = 15170, kMsgTitleArchive = 15195, kMsgTitleArchiveDelete = 15197 };

constexpr char kOwnSection[] = "res20200";
constexpr int kCountRoom = 20;

// The monotonic clock keeps a change of the system time from stalling the repaint interval. For
// example, 12 s and 345678901 ns give 12345.
long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Message number 0 keeps the present text. A null button is ignored, since a window may have no
// skip button.
void setButton(MotifButton* b, int msgNo, bool sensitive) {
  if (!b) return;
  if (msgNo) b->setText(msgNo);
  if (sensitive)
    b->sensitive();
  else
    b->insensitive();
}

}  // namespace

int DActivityWindow::updateIntervalMs = 40;

DActivityWindow::DActivityWindow(MotifComponent* parent, MotifApplication* application)
    : DBaseWindow(parent, application, "res20200"), app(application) {
  getForm()->setResizePolicy(1);
  setTitel(kMsgTitle);
  setApplicationModal();
  DUnxHelp::InstallHelpCallback(widget);
}

DActivityWindow::~DActivityWindow() {
  if (isManaged()) unmanage();
}

void DActivityWindow::spin(int on) {
  if (auto* cursor = static_cast<DCursor*>(gSoup[SOUP_CURSOR])) cursor->ciSpinCursor(on ? bTrue : bFalse);
}

void DActivityWindow::show(MotifLabel* label, const char* text) {
  if (label && text && std::strcmp(label->getLabel(), text) != 0) label->setLabel(text);
}

void DActivityWindow::showCount(MotifLabel* label, uint32_t count) {
  // The extra byte leaves room for the terminator. A null result is shown as empty text, because
  // show ignores null and would leave the old count standing.
  char text[kCountRoom + 1] = "";
  const char* shown = numFormatUint32ToString(count, text, kCountRoom, 0);
  show(label, shown ? shown : "");
}

bool DActivityWindow::adjustTitleAndHelp(cliFuncState_t kind) {
  int title = 0;
  const char* section = nullptr;
  switch (kind) {
    case cliBackup:
    case cliIncrByDate:
    case cliSelective:
      title = kMsgTitle;
      section = kOwnSection;  // no redirection
      break;
    case cliArchive:
      title = kMsgTitleArchive;
      section = "res22200";
      break;
    case cliArchiveDelete:
      title = kMsgTitleArchiveDelete;
      section = "res25100";
      break;
    default: return false;
  }
  setTitel(title);
  // With no help object of this class in the soup, just the title changes and the answer is still
  // true.
  if (auto* help = dynamic_cast<DUnxHelp*>(static_cast<DcgHelp*>(gSoup[SOUP_HELP])))
    help->RedirectHook(kOwnSection, section);
  return true;
}

void DActivityWindow::askFailedList() {
  if (controller) controller->cgListenToInforms(INF_FAILED_LIST, nullptr);
}

int DActivityWindow::ciUpdateBackupStatus(const DcgBackupStatus&, unsigned int) { return finishUpdate(); }

int DActivityWindow::finishUpdate() {
  const long now = nowMs();
  // lastFlushMs starts at -1, so the first update paints at once. With an interval of 40 and a
  // flush at 1000, an update at 1030 skips the painting and one at 1040 does it.
  if (updateIntervalMs <= 0 || lastFlushMs < 0 || now - lastFlushMs >= updateIntervalMs) {
    lastFlushMs = now;
    if (app) {
      app->Update(1);
      // Button callbacks run inside this call and may set stopRequested, so the flag is tested
      // after it.
      app->ProcessAllEventsAndReturn();
    }
  }
  if (state.stopRequested == 1) {
    // Clearing the flag makes the abort answer a single one; complete stays set.
    state.stopRequested = 0;
    return RC_ABORT_BY_USER;
  }
  return RC_CONTINUE;
}

void DActivityWindow::objectNamed(const DcgBackupStatus& s) {
  // Joining all three parts keeps files of the same name in different directories apart.
  currentObject.assign(s.currentFilespace).append(s.currentPath).append(s.currentName);
  if (state.skipPending != 1) return;
  // After a switch of windows the skipped object is unknown, so the first one named is taken for
  // it. If A is named, then A again, then B, the skip ends at B.
  if (skipObject.empty())
    skipObject = currentObject;
  else if (skipObject != currentObject)
    endPendingSkip();
}

void DActivityWindow::skipAccepted() {
  state.skipPending = 1;
  skipObject = currentObject;
}

void DActivityWindow::endPendingSkip() {
  if (state.skipPending != 1) return;
  state.skipPending = 0;
  skipObject.clear();
  spin(0);
  setButton(stopButton, kMsgStop, true);
  setButton(skipButton, kMsgSkip, state.complete != 1);
}

void DActivityWindow::showComplete() {
  setButton(stopButton, kMsgClose, true);
  setButton(skipButton, kMsgSkip, false);
}

void DActivityWindow::showSkipping() {
  setButton(stopButton, 0, false);
  setButton(skipButton, kMsgSkipping, false);
}

void DActivityWindow::ciActionComplete() {
  spin(0);
  showComplete();
  state.complete = 1;
  // What the last updates left undrawn is drawn now: no update follows.
  if (app) app->Update(1);
  lastFlushMs = nowMs();
}

void DActivityWindow::ciSetState(DActivStatusVariables s) {
  state = s;
  // The flags come from the other window, but the object name does not; objectNamed fills it in
  // again.
  skipObject.clear();
  if (state.complete == 1) showComplete();
  if (state.skipPending == 1) {
    setButton(stopButton, 0, false);
    if (skipButton) {
      showSkipping();
      spin(1);
    }
  }
}

int DActivityWindow::HandleSkipButton() {
  char empty[1] = "";
  return controller ? controller->cgListenToInforms(INF_SKIP, empty) : 0;
}

void DActivityWindow::HandleStopButton() {
  if (state.complete != 0) {
    // The controller closes the window once this callback has returned.
    if (controller) controller->cgListenToInforms(INF_STOPPED, nullptr);
    return;
  }
  state.stopRequested = 1;
  // Setting complete already here keeps later updates from making Skip usable again while the run
  // winds down.
  state.complete = 1;
  setButton(stopButton, kMsgStopping, false);
  setButton(skipButton, 0, false);
  spin(1);
  // Paints the stopping text at once, without waiting for the next update.
  if (app) app->Update(1);
}

void DActivityWindow::stop_cb(Widget, void* self, void*) { static_cast<DActivityWindow*>(self)->HandleStopButton(); }
void DActivityWindow::skip_cb(Widget, void* self, void*) { static_cast<DActivityWindow*>(self)->HandleSkipButton(); }
