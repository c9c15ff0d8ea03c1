/*
 * Puts a row of buttons above a text area, appends trace pieces to that text and passes the
 * buttons' work on to a trace controller. The window keeps no tracing state of its own: it asks
 * controller, which starts as null and must be set from outside before start/stop or saving has an
 * effect. The static callbacks recover the window from their client data and call HandleStartStop
 * or HandleSave; the latter hands the chosen path to ciSaveTo.
 */
#include "tracewindow.h"

#include <Xm/Xm.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "guiutil.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motiffileselection.h"
#include "motiflineform.h"
#include "motifoptionmenu.h"
#include "motiftext.h"
#include "msgrepo.h"
#include "nls.h"
#include "soup.h"
#include "tracecontroller.h"

namespace {

constexpr char kWindowKey[] = "TraceConsole";
constexpr char kFixedFont[] = "fixed";
constexpr char kSaveName[] = "/trace.log";

enum : int {
  kMsgTitle = 15905,
  kMsgStart = 15906,
  kMsgStop = 15907,
  kMsgSave = 15908,
  kMsgSaveTitle = 15909,
  kMsgFirstSelectionLabel = 15405,  // filter, directories, files, selection, OK, apply, cancel
  kMsgSaveFailed = 15919,           // the file and the reason
};

constexpr int kLeadingSpace = 400, kButtonGap = 8, kRowBorder = 1, kRowMargin = 6;
constexpr int kSelectionLabels = 7;
constexpr int kPathSize = 1280;

}  // namespace

DTraceWindow::DTraceWindow(MotifComponent* parent, MotifApplication* application)
    : DBaseWindow(parent, application, "DBaseWindow"), app(application) {
  MotifLineForm* work = getForm();
  MotifLineForm* row = nullptr;
  work->addRowForm(row, "trace buttons");
  if (row) {
    row->addSpace(kLeadingSpace);
    optionMenu = new ("DTraceWindow", "MotifOptionMenu", "trace kind") MotifOptionMenu(row, "TraceOptionMenu", "");
    if (optionMenu) {
      optionMenu->addOption(" temp ", 1);
      *row += optionMenu;
    }
    row->addCharSpace(1);
    saveButton = new ("DTraceWindow", "MotifPushButton", "save") MotifPushButton(row, "savebutton", kMsgSave, save_cb, this);
    if (saveButton) *row += saveButton;
    row->addSpace(kButtonGap);
    // The button starts with the stop label, which fits a window made while tracing already runs;
    // HandleStartStop sets the label again after a click.
    startStopButton = new ("DTraceWindow", "MotifPushButton", "start/stop")
        MotifPushButton(row, "startstopbutton", kMsgStop, StartStopCb, this);
    if (startStopButton) *row += startStopButton;
    row->setBorderAndMargin(kRowBorder, kRowMargin);
    row->Arrange(0);
  }
  text = new ("DTraceWindow", "MotifText", "trace text") MotifText(work, "Tracetext", 0);
  if (text) {
    *work += text;
    useFixedFont();
  }
  work->Arrange(-2);
  setWMStyle(1, 1, 1, 1);
  setWMFunctions(0, 1, 1, 1);
  setTitel(kMsgTitle);
}

// Trace lines are laid out in columns: a fixed-width font keeps them so.
void DTraceWindow::useFixedFont() {
  Widget w = text->getTextWidget();
  if (!w) return;
  Display* display = XtDisplay(w);
  int found = 0;
  // Only the count matters, so the names are freed at once. Without a match the text keeps the
  // font it had and no load is tried.
  char** names = XListFonts(display, kFixedFont, 1, &found);
  if (names) XFreeFontNames(names);
  if (found < 1) return;
  XmFontListEntry entry = XmFontListEntryLoad(display, const_cast<char*>(kFixedFont), XmFONT_IS_FONT,
                                              const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
  if (!entry) return;
  XmFontList list = XmFontListAppendEntry(nullptr, entry);
  // Appending leaves the entry with the caller, so it is freed before the list is tested, which
  // covers both outcomes.
  XmFontListEntryFree(&entry);
  if (!list) return;
  XtVaSetValues(w, XmNfontList, list, nullptr);  // the widget keeps its own copy
  XmFontListFree(list);
}

DTraceWindow* DTraceWindow::ciCreateTraceWindow() {
  MotifApplication* application = ciSoupApplication();
  if (!application) return nullptr;
  auto* window = new ("DTraceWindow::ciCreateTraceWindow", "DTraceWindow", "window") DTraceWindow(application, application);
  if (!window) return nullptr;
  // The object can exist without its widget or its text; such a window is deleted here, so one
  // that is returned has both.
  if (!window->widget || !window->text) {
    delete window;
    return nullptr;
  }
  window->manageAt(kWindowKey);
  return window;
}

void DTraceWindow::ciOutputString(const char* piece) {
  if (text && piece) text->appendText(piece);
}

void DTraceWindow::HandleStartStop() {
  if (!controller) return;
  controller->cgStartStopTracing();
  // The state is asked for after the flip, not assumed, so the label stays right even if tracing
  // did not change.
  if (startStopButton) startStopButton->setText(controller->cgIsTracing() ? kMsgStop : kMsgStart);
}

void DTraceWindow::HandleSave() {
  std::string labels[kSelectionLabels];
  // The labels have consecutive message numbers, 15405 to 15411, in the order in which
  // DoFileSelection takes them.
  for (int i = 0; i < kSelectionLabels; ++i) labels[i] = DGuiUtil::ciGetNLSMessage(kMsgFirstSelectionLabel + i);
  std::string title = DGuiUtil::ciGetNLSMessage(kMsgSaveTitle);

  char path[kPathSize] = "";
  // sizeof kSaveName is 11 with its ending null, so getcwd gets 1269 bytes and yields at most 1268
  // characters; the 10 of the name and one null make 1279, within the 1280. After a failure the
  // buffer's content is undefined, so it is emptied and the proposed path becomes just /trace.log.
  if (!getcwd(path, sizeof path - sizeof kSaveName)) path[0] = '\0';
  std::strncat(path, kSaveName, sizeof path - std::strlen(path) - 1);
  int ok = MotifFileSelectionDialog::DoFileSelection(app, app, path, sizeof path, 0, title.c_str(), labels[0].c_str(),
                                                     labels[1].c_str(), labels[2].c_str(), labels[3].c_str(),
                                                     labels[4].c_str(), labels[5].c_str(), labels[6].c_str());
  if (ok != 1 || !path[0]) return;
  ciSaveTo(path);
}

int DTraceWindow::ciSaveTo(const char* path) {
  if (!controller) return 0;
  int rc = controller->cgSaveTraceMessages(path);
  if (rc == 0) return 0;
  char message[kNlsMsgBufSize] = "";
  // A positive code is taken as an errno value. A negative one has no text of its own, so -1 is
  // shown with the text of EIO, while the caller still gets -1.
  nlsnprintf(message, sizeof message, kMsgSaveFailed, path, std::strerror(rc > 0 ? rc : EIO));
  msgAlertBoxString(message, MSG_STYLE_WARNING, nullptr);
  return rc;
}

void DTraceWindow::StartStopCb(Widget, void* clientData, void*) {
  static_cast<DTraceWindow*>(clientData)->HandleStartStop();
}

void DTraceWindow::save_cb(Widget, void* clientData, void*) { static_cast<DTraceWindow*>(clientData)->HandleSave(); }
