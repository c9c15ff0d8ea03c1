// The detailed backup progress window.
#include "activityhigh.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "backupobj.h"
#include "backupstats.h"
#include "basecontroller.h"
#include "help.h"
#include "informcodes.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motifdrawingarea.h"
#include "motiffixedlabel.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifscrollbar.h"
#include "numfmt.h"
#include "soup.h"
#include "strutil.h"

namespace {

// Builds and updates the detailed progress window: a top panel with times, rates and session
// lights, a middle one with object counts, and a bottom one with the current object and its bar.
// The constructor creates the buttons and panels and keeps pointers to the widgets that change.
// Status updates then arrive with a mask, and the set bits choose which parts of the window are
// refreshed. The less and skip buttons send their requests to the controller. A widget that could
// not be made leaves its pointer null, so updates test those they dereference.
enum : int {
  kMsgLess = 15154,
  kMsgStop = 15156,
  kMsgSkip = 15158,
  kMsgPath = 15159,
  kMsgFile = 15160,
  kMsgElapsed = 15161,
  kMsgTransferRate = 15163,
  kMsgBytes = 15164,
  kMsgCompression = 15165,
  kMsgInspected = 15166,
  kMsgBackedUp = 15167,
  kMsgFailed = 15168,
  kMsgExpired = 15169,
  kMsgTitle = 15170,
  kMsgViewFailed = 15171,
  kMsgLastError = 15172,
  kMsgAggregateRate = 15173,
  kMsgStatus = 15174,
  kMsgUpdated = 15175,
  kMsgRebound = 15176,
  kMsgArchived = 15194,
  kMsgDeleted = 15196,
  kMsgSkipping = 15025,
  kMsgHelp = 15820,
};

constexpr char kWindowKey[] = "ActivityHigh";
constexpr int kPanelMargin = 5;
constexpr int kBottomMargin = 10;
constexpr int kSizeWidth = 8;
constexpr int kFileNameRoom = 260;  // 259 characters and the terminator
constexpr int kMostRatio = 999;
constexpr int kLeastRatio = -99;  // what the ratio's four places can show
// The values index kLights, so both must keep the same order, and the picture count of 3 given to
// MotifMultiIcon must match.
enum : int { kLightDone = 0, kLightReceiving = 1, kLightSending = 2 };
const char* const kLights[] = {"lightneu", "lightrcv", "lightsnd"};

template <typename T>
T* add(MotifLineForm* form, T* c) {
  // Creation may yield null, which is passed on without being added, so a call can wrap new and
  // assign the result directly.
  if (c) *form += c;
  return c;
}

MotifLabel* label(MotifLineForm* form, const char* name, const char* text, char alignment) {
  return add(form, new ("DActivityHigh", "MotifLabel", name) MotifLabel(form, name, text, alignment));
}
MotifLabel* caption(MotifLineForm* form, int msgNo) {
  return add(form, new ("DActivityHigh", "MotifLabel", "caption") MotifLabel(form, "caption", msgNo, 'R'));
}
MotifLineForm* form(MotifLineForm* parent, const char* name, char orientation, int margin) {
  return add(parent, new ("DActivityHigh", "MotifLineForm", name) MotifLineForm(parent, name, orientation, margin));
}

// A caption and its value on one line of a column.
template <typename T>
T* captioned(MotifLineForm* column, int msgNo, T* (*make)(MotifLineForm*)) {
  // addRowForm hands the new row back through its reference argument. On failure the caller gets
  // null and its field stays empty. Callers name T themselves, since a lambda passed as make is
  // converted to a function pointer but cannot help deduce T; for that conversion it must capture
  // nothing.
  MotifLineForm* row = nullptr;
  column->addRowForm(row, "captioned");
  if (!row) return nullptr;
  caption(row, msgNo);
  row->addCharSpace(1);
  T* value = make(row);
  row->Arrange(-2);
  return value;
}

void setSensitive(MotifComponent* c, bool on) {
  if (!c) return;
  if (on)
    c->sensitive();
  else
    c->insensitive();
}

}  // namespace

DActivityHigh* DActivityHigh::ciCreateActivityHigh(MotifComponent*, MotifComponent*) {
  // Both component arguments are ignored: the window's parent is the soup application, and without
  // one no window is made. The result is also null when creation fails, so callers must test it.
  MotifApplication* app = ciSoupApplication();
  if (!app) return nullptr;
  auto* w = new ("ciCreateActivityHigh", "DActivityHigh", "window") DActivityHigh(app, app);
  if (w) w->manageAtPosition(kWindowKey);
  return w;
}

DActivityHigh::DActivityHigh(MotifComponent* parent, MotifApplication* application)
    : DActivityWindow(parent, application) {
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res20225", kMsgLess, less_cb, this, 0);
  stopButton = buttons->AddButton("res20218", kMsgStop, stop_cb, this, 1);
  skipButton = buttons->AddButton("res20217", kMsgSkip, skip_cb, this, 0);
  buttons->AddButton("res20200", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(1);
  buttons->Arrange();

  MotifLineForm* work = getForm();
  buildTopPanel(work);
  buildWorkArea(work);
  buildBottomPanel(work);
  work->Arrange(-2);
  // Both start out disabled: the first is enabled when the failed count differs from 0, the second
  // by a status update.
  if (viewFailedButton) viewFailedButton->insensitive();
  if (skipButton) skipButton->insensitive();
  ciMakeWindowNLS();
}

void DActivityHigh::buildTopPanel(MotifLineForm* work) {
  MotifLineForm* top = form(work, "topPanel", 'R', kPanelMargin);
  if (!top) return;
  top->setShadowThickness(1);
  MotifLineForm* left = nullptr;
  top->addColumnForm(left, "left");
  top->addCharSpace(1);
  top->addSeparator('S');
  top->addCharSpace(1);
  MotifLineForm* right = nullptr;
  top->addColumnForm(right, "right");
  if (left) {
    elapsedTime = captioned<MotifTimeDisplay>(left, kMsgElapsed, [](MotifLineForm* row) {
      return add(row, new ("DActivityHigh", "MotifTimeDisplay", "elapsed") MotifTimeDisplay(row, "elapsedTime", 0, 'L'));
    });
    statusText = captioned<MotifLabel>(
        left, kMsgStatus, [](MotifLineForm* row) { return label(row, "statusMessage", "---------------", 'L'); });
    lights = add(left, new ("DActivityHigh", "MotifMultiIcon", "lights")
                           MotifMultiIcon(left, "modemlightsdrawingarea", kLights, 3, app));
    left->Arrange(-2);
  }
  if (right) {
    transferRate = captioned<MotifLabel>(
        right, kMsgTransferRate, [](MotifLineForm* row) { return label(row, "transferRate", "  0 Kb/sec", 'L'); });
    aggregateRate = captioned<MotifLabel>(
        right, kMsgAggregateRate, [](MotifLineForm* row) { return label(row, "aggregateRate", "  0 Kb/sec", 'L'); });
    bytesTransferred = captioned<MotifLabel>(
        right, kMsgBytes, [](MotifLineForm* row) { return label(row, "transferBytes", "0 KBytes", 'L'); });
    // "^0^0^0 %" is five positions, three digits, a blank and the percent sign, which matches the
    // "%3d %%" text written on each update.
    compressionRatio = captioned<MotifFixedLabel>(right, kMsgCompression, [](MotifLineForm* row) {
      return add(row, new ("DActivityHigh", "MotifFixedLabel", "compression")
                          MotifFixedLabel(row, "commpressionRatio", "^0^0^0 %", "  0 %", 'L'));
    });
    right->Arrange(-2);
  }
  top->Arrange(-2);
}

void DActivityHigh::buildWorkArea(MotifLineForm* work) {
  MotifLineForm* area = form(work, "workArea", 'R', kPanelMargin);
  if (!area) return;
  area->setShadowThickness(1);
  MotifLineForm *captions = nullptr, *values = nullptr, *captions2 = nullptr, *values2 = nullptr;
  area->addColumnForm(captions, "captions");
  area->addColumnForm(values, "values");
  area->addColumnForm(captions2, "captions2");
  area->addColumnForm(values2, "values2");
  if (!captions || !values || !captions2 || !values2) return;
  // Captions and values sit in separate columns and pair up by order alone, so a line added to one
  // needs a counterpart at the same place in the other.
  caption(captions, kMsgInspected);
  backedUpCaption = caption(captions, kMsgBackedUp);
  caption(captions, kMsgExpired);
  caption(captions, kMsgFailed);
  caption(captions, kMsgLastError);
  inspectedCount = label(values, "inspected", "0", 'L');
  backedUpCount = label(values, "backedUp", "0", 'L');
  expiredCount = label(values, "Inactive", "0", 'L');
  // The failed line needs a count and a button, so its place in the values column is taken by a
  // row of its own.
  MotifLineForm* failedRow = nullptr;
  values->addRowForm(failedRow, "failed row");
  if (failedRow) {
    failedCount = label(failedRow, "failed", "0", 'L');
    failedRow->addCharSpace(1);
    viewFailedButton = add(failedRow, new ("DActivityHigh", "MotifPushButton", "view failed")
                                          MotifPushButton(failedRow, "res20211", kMsgViewFailed, view_failed_cb, this));
    failedRow->addCharSpace(1);
    failedRow->Arrange(0);
  }
  lastErrorText = label(values, "lastErrorMessage", "this is a very very very long error message", 'L');
  const unsigned long warning = app ? app->getPixelForIndex(4) : 0;
  if (failedCount) failedCount->setForegroundColor(warning);
  if (lastErrorText) lastErrorText->setForegroundColor(warning);
  caption(captions2, kMsgUpdated);
  // The same gaps follow in values2; different amounts would shift the counts away from their
  // captions.
  captions2->addSpace(3);
  caption(captions2, kMsgRebound);
  captions2->addSpace(1);
  updatedCount = label(values2, "updated", "0", 'L');
  values2->addSpace(3);
  reboundCount = label(values2, "rebound", "0", 'L');
  values2->addSpace(1);
  captions->Arrange(-2);
  values->setResizePolicy(1);
  values->Arrange(-2);
  captions2->Arrange(-2);
  values2->Arrange(-2);
  area->Arrange(-2);
}

void DActivityHigh::buildBottomPanel(MotifLineForm* work) {
  MotifLineForm* bottom = form(work, "bottomPanel", 'C', kBottomMargin);
  if (!bottom) return;
  bottom->setShadowThickness(1);
  MotifLineForm* row = nullptr;
  bottom->addRowForm(row, "current object");
  if (row) {
    row->addCharSpace(2);
    MotifLineForm *captions = nullptr, *values = nullptr;
    row->addColumnForm(captions, "captions");
    row->addColumnForm(values, "values");
    if (captions && values) {
      caption(captions, kMsgPath);
      caption(captions, kMsgFile);
      // This blank caption stands opposite the row with the bar and size, keeping three entries in
      // each column.
      label(captions, "blank", " ", 'R');
      pathText = label(values, "pathname", "", 'L');
      fileNameText = label(values, "filename", "", 'L');
      MotifLineForm* scaleRow = nullptr;
      values->addRowForm(scaleRow, "scale row");
      if (scaleRow) {
        progressScale = add(scaleRow, new ("DActivityHigh", "MotifScale", "scale")
                                          MotifScale(scaleRow, "fileSizeScale", 'R', 0, 1));
        scaleRow->addCharSpace(2);
        sizeText = label(scaleRow, "sizeText", "MMMMMMMMMMMM", 'L');
        // Its first width stays: the layout must not move with each size.
        if (sizeText) sizeText->allowRecomputeSize(0);
        scaleRow->Arrange(progressScale);
      }
      captions->Arrange(-2);
      values->Arrange(-2);
    }
    row->Arrange(-2);
  }
  bottom->Arrange(-2);
}

void DActivityHigh::ciMakeWindowNLS() { setTitel(kMsgTitle); }

void DActivityHigh::ciAdjustNLS(cliFuncState_t operation) {
  if (!adjustTitleAndHelp(operation)) return;
  // One count line serves all operations: cliArchive names it with kMsgArchived, cliArchiveDelete
  // with kMsgDeleted and every other operation with kMsgBackedUp.
  const int caption = operation == cliArchive ? kMsgArchived : operation == cliArchiveDelete ? kMsgDeleted : kMsgBackedUp;
  if (backedUpCaption) backedUpCaption->setLabel(caption);
  if (operation == cliArchiveDelete && skipButton) skipButton->insensitive();
}

int DActivityHigh::ciUpdateBackupStatus(const DcgBackupStatus& s, unsigned int mask) {
  if (mask & BST_INSPECTED) showCount(inspectedCount, s.objectsInspected);
  if (mask & BST_EXPIRED) showCount(expiredCount, s.objectsExpired);
  if (mask & BST_SENT) showCount(backedUpCount, s.objectsSent);
  // Sent and deleted objects share one label; with both bits set the deleted count is written last
  // and stays.
  if (mask & BST_DELETED) showCount(backedUpCount, s.objectsDeleted);
  if (mask & BST_FAILED) {
    setSensitive(viewFailedButton, s.objectsFailed != 0);
    showCount(failedCount, s.objectsFailed);
  }
  if (mask & BST_UPDATED) showCount(updatedCount, s.objectsUpdated);
  if (mask & BST_REBOUND) showCount(reboundCount, s.objectsRebound);
  if ((mask & BST_ELAPSED) && elapsedTime)
    elapsedTime->setTime(s.elapsedTime.hour, s.elapsedTime.min, s.elapsedTime.sec);
  if (mask & BST_DIRECTORY) {
    // Both parts whole, then shortened: nothing of a long path is lost
    // before the middle goes.
    std::string path = std::string(s.currentFilespace) + s.currentPath;
    // A filespace "/home" with the path "/user/a" joins to "/home/user/a", and two empty parts
    // show as "/". The shortening works in place through data(), which does not update the
    // string's size, so the text is taken from c_str().
    if (path.empty()) path = "/";
    else strCompressPathName(path.data(), kPathShown);
    show(pathText, path.c_str());
  }
  if (mask & BST_NAME) {
    // Leading slashes go: "/report" becomes "report". HandleSkipButton later reads this label back
    // as the object's name, so its text is more than display.
    const char* name = s.currentName;
    while (*name == '/') ++name;
    show(fileNameText, name);
    objectNamed(s);
  }
  char text[numMegKBBufSize(kSizeWidth)];
  if (mask & BST_OBJECT_SIZE) show(sizeText, numFormatUint64ToMegKB(s.currentObjectSize, text, kSizeWidth));
  if (mask & BST_RATES) {
    // The 8 extra bytes hold the 7 characters of " Kb/sec" and a terminator. Both rates start from
    // the same byte count: the first is taken over the transfer time alone, the aggregate over the
    // elapsed time, so time spent outside transfers lowers just the second.
    char rate[NUM_RATE_SIZE], line[NUM_RATE_SIZE + 8];
    std::snprintf(line, sizeof line, "%s Kb/sec", numCalcXferRate(s.bytesTransferred, s.transferMicroseconds, rate));
    show(transferRate, line);
    std::snprintf(line, sizeof line, "%s Kb/sec", numCalcXferRate(s.bytesTransferred, s.elapsedMicroseconds, rate));
    show(aggregateRate, line);
  }
  if (mask & BST_BYTES) show(bytesTransferred, numFormatUint64ToMegKB(s.bytesTransferred, text, kSizeWidth));
  if ((mask & BST_COMPRESSION) && compressionRatio) {
    // 1200 is shown as "999 %", -250 as "-99 %" and 7 as "  7 %": always five positions, as the
    // label's format requires.
    int ratio = s.compressionPercent > kMostRatio ? kMostRatio : s.compressionPercent;
    if (ratio < kLeastRatio) ratio = kLeastRatio;
    char shown[16];
    std::snprintf(shown, sizeof shown, "%3d %%", ratio);
    compressionRatio->setLabel(shown);
  }
  if (progressScale) {
    // The reset comes first so that an update with both bits ends at the object's own percentage.
    if (mask & BST_BAR_RESET) progressScale->setPosition(0);
    if (mask & BST_BAR) progressScale->setPosition(s.currentObjectPercent);
  }
  if (mask & BST_LAST_ERROR) show(lastErrorText, s.lastErrorText);
  if (mask & BST_STATUS) {
    show(statusText, s.statusText);
    // Each status update enables skipping again, except in archive delete, where ciAdjustNLS
    // switched it off, and once the session is complete.
    if (skipButton && s.operation != cliArchiveDelete && state.complete != 1) skipButton->sensitive();
  }
  return finishUpdate();
}

void DActivityHigh::ciActionComplete() {
  // The bar is filled before the base class finishes, whatever percentage was reported last.
  if (progressScale) progressScale->setPosition(100);
  DActivityWindow::ciActionComplete();
}

void DActivityHigh::ciSessionFeedBack(sessFeedbackState_t feedback) {
  if (!lights) return;
  switch (feedback) {
    case SESS_FB_DONE: lights->setState(kLightDone); break;
    case SESS_FB_SENDING: lights->setState(kLightSending); break;
    case SESS_FB_RECEIVING: lights->setState(kLightReceiving); break;
    default: break;
  }
}

int DActivityHigh::HandleSkipButton() {
  // The shown name is copied before the controller is asked, cut at 259 characters; it is empty
  // without the label.
  char name[kFileNameRoom] = "";
  if (fileNameText) std::snprintf(name, sizeof name, "%s", fileNameText->getLabel());
  // Without a controller the reply is 0. The steps that show and accept the skip run only when the
  // reply is RC_OBJ_SKIPPED; any other goes back unchanged.
  int reply = controller ? controller->cgListenToInforms(INF_SKIP, name) : 0;
  if (reply != RC_OBJ_SKIPPED) return reply;
  showSkipping();
  spin(1);
  skipAccepted();
  return reply;
}

void DActivityHigh::HandleFailedViewButton() { askFailedList(); }

void DActivityHigh::less_cb(Widget, void* self, void*) {
  // self is the window given to AddButton as client data; a static callback needs it to reach the
  // object. The controller's reply is not used.
  auto* w = static_cast<DActivityHigh*>(self);
  if (w->controller) w->controller->cgListenToInforms(INF_PROGRESS_LESS, nullptr);
}

void DActivityHigh::view_failed_cb(Widget, void* self, void*) {
  static_cast<DActivityHigh*>(self)->HandleFailedViewButton();
}
