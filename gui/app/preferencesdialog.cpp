// The preferences notebook.

#include "preferencesdialog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "help.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motiffileselection.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifnotebook.h"
#include "motifoptionmenu.h"
#include "motifradiobox.h"
#include "motiftext.h"
#include "msgrepo.h"
#include "nls.h"
#include "optfiles.h"
#include "optobject.h"

namespace {

// Shows the options as a modal notebook and moves their values between one record and the
// controls. The constructor fetches the record, builds the pages from its limits, fills them and
// then locks what may not be edited; OK and Apply read the controls back into the same record and
// hand it to the options object. A control that could not be made stays null, and the helpers skip
// it. Radio button callbacks reapply the rules that tie one group to the choice in another. OK and
// Cancel close the dialog through a timer, which deletes it after the button callback has
// returned.
enum : int {
  kMsgTitle = 15400,
  kMsgApply = 15402,
  kMsgCancel = 15403,
  kMsgOk = 15404,
  kMsgFirstSelectionText = 15405,  // seven texts of the file selection dialog
  kMsgHelp = 15820,
  kMsgSaved = 15858,
  kMsgLineRefused = 15846,   // the option
  kMsgWriteFailed = 15847,   // the file and the reason
  kMsgNotWritable = 15848,   // the file
  kMsgSixthNumberFormat = 15999,
};

constexpr int kFieldWidth = 10;
constexpr int kDaysWidth = 5;
constexpr int kSmallWidth = 4;
constexpr int kFileNameRoom = 500;  // what a file field holds, terminator included
constexpr int kGroupMargin = 4;

// Message 0 gives a label holding one blank instead of a message text. The new label is tested
// before it joins the form, and a null is passed on to the caller.
MotifLabel* label(MotifLineForm* form, const char* name, int msg, char alignment) {
  auto* l = msg ? new ("DPreferencesDialog", "MotifLabel", name) MotifLabel(form, name, msg, alignment)
                : new ("DPreferencesDialog", "MotifLabel", name) MotifLabel(form, name, " ", alignment);
  if (l) *form += l;
  return l;
}

// Adds a control to its form and hands it back, null included, so that making and adding fit in
// one expression.
template <typename T>
T* add(MotifLineForm* form, T* c) {
  if (c) *form += c;
  return c;
}

// Labelled controls, one a row: the caption takes the row's spare room with
// its text against the control, so the controls line up on the right. A
// row without a caption is its control alone.
class Grid {
 public:
  // The parent is kept but not owned, and the second argument is not used. With a null parent ok()
  // is false and next must not be called, since it uses the parent untested.
  Grid(MotifLineForm* parent, const char*) : parent(parent) {}
  bool ok() const { return parent != nullptr; }
  // The form a control is made in, after its caption.
  MotifLineForm* next(const char* name, int caption, MotifLabel** captionOut = nullptr) {
    MotifLineForm* row = nullptr;
    parent->addRowForm(row, name);
    // If no row can be made, the control goes straight into the parent without its caption. Such a
    // control is not in rows, so done leaves it alone, and captionOut keeps its old value.
    if (!row) return parent;
    MotifLabel* l = caption ? label(row, name, caption, 'R') : nullptr;
    if (captionOut) *captionOut = l;
    // What counts is whether the label was really made, not whether a caption was asked for: done
    // treats a row whose label failed as one without a caption.
    rows.push_back({row, l != nullptr});
    return row;
  }
  void done() {
    // The rows are arranged here and not in next, because the caller makes each control after next
    // has returned. Arranged there, a row would hold nothing but its caption.
    for (const Row& r : rows) r.form->Arrange(r.captioned ? 0 : -2);
  }

 private:
  struct Row {
    MotifLineForm* form;
    bool captioned;
  };
  MotifLineForm* parent;
  std::vector<Row> rows;
};

// Every caller passes the limits the record holds for the option, so the field checks against the
// option's own range. The getters that read the field later make no range test of their own and
// rely on this one.
MotifIntField* intField(MotifLineForm* form, const char* name, int width, int minimum, int maximum) {
  auto* f = add(form, new ("DPreferencesDialog", "MotifIntField", name)
                          MotifIntField(form, name, width, minimum, nullptr, nullptr));
  if (f) {
    f->setMinimum(minimum);
    f->setMaximum(maximum);
    f->setRangeCheck(1);
  }
  return f;
}

MotifTextLine* textLine(MotifLineForm* form, const char* name) {
  return add(form, new ("DPreferencesDialog", "MotifTextLine", name) MotifTextLine(form, name, nullptr, nullptr));
}

MotifToggleButton* toggle(MotifLineForm* form, const char* name, int msg) {
  return add(form, new ("DPreferencesDialog", "MotifToggleButton", name)
                       MotifToggleButton(form, name, msg, 0, nullptr, nullptr, 'L'));
}

// An arrowed number with a text after it, in a row of its own in form.
MotifArrowedInt* arrowed(MotifLineForm* form, const char* name, int width, int minimum, int maximum, int after,
                         MotifLabel** afterOut) {
  // The form given is often a grid row that already holds a caption, so the number and the text
  // after it get a second row inside it. If that row cannot be made, the result is null and
  // afterOut is left untouched.
  MotifLineForm* row = nullptr;
  form->addRowForm(row, name);
  if (!row) return nullptr;
  auto* a = add(row, new ("DPreferencesDialog", "MotifArrowedInt", name)
                         MotifArrowedInt(row, name, width, minimum, nullptr, nullptr));
  if (a) {
    a->setMinimum(minimum);
    a->setMaximum(maximum);
    a->setRangeCheck(1);
  }
  row->addCharSpace(1);
  // With after = 0, as for the changing retries, there is no text, and a caller that asked for the
  // label gets null.
  MotifLabel* l = after ? label(row, "after", after, 'L') : nullptr;
  if (afterOut) *afterOut = l;
  row->Arrange(-2);
  return a;
}

MotifFileWithSelectionButton* fileField(MotifLineForm* form, const char* name, MotifApplication* app, int caption,
                                        int button, int title) {
  // The selection dialog takes its seven texts as separate arguments, t to t + 6, here messages
  // 15405 to 15411. They have to stay consecutive and in this order.
  const int t = kMsgFirstSelectionText;
  return add(form, new ("DPreferencesDialog", "MotifFileWithSelectionButton", name) MotifFileWithSelectionButton(
                       form, name, app, "", 0, caption, button, title, t, t + 1, t + 2, t + 3, t + 4, t + 5, t + 6));
}

// The contents go into inner, not into the frame that is returned. Callers use one inner variable
// for several groups, so they must test the frame as well: after a failure inner may still point
// to the form of the group before.
MotifBorderLineForm* group(MotifLineForm* form, const char* name, int title, MotifLineForm*& inner) {
  auto* g = add(form, new ("DPreferencesDialog", "MotifBorderLineForm", name)
                          MotifBorderLineForm(form, name, 'C', title, inner));
  if (g) g->setMargin(kGroupMargin);
  return g;
}

// A page's controls stand in one column of their own above a spacer that
// takes the room a larger page leaves (the notebook stretches a page's
// first child).
MotifLineForm* pageColumn(MotifNoteBook* book, int page) {
  // Gives null when the page has no form or the column could not be made. Each page builder then
  // returns at once and leaves its controls unmade.
  MotifLineForm* form = book->getPageForm(page);
  MotifLineForm* column = nullptr;
  if (form) form->addColumnForm(column, "page");
  return column;
}

// Call this after the page's last control: the spacer has to be the last child of the column, and
// Arrange works on what the column holds by then.
void finishPage(MotifLineForm* column) {
  column->addSpace(1);
  column->Arrange(-2);
}

// Null entries are skipped, so callers can list controls of a page or group that was not built.
void enable(bool on, std::initializer_list<MotifComponent*> controls) {
  for (MotifComponent* c : controls) {
    if (!c) continue;
    if (on) c->sensitive();
    else c->insensitive();
  }
}

// The button that is on, -1 for none: the box itself remembers only what
// the user turned on.
int activeButton(MotifRadioBox* box) {
  if (!box) return -1;
  // Asks the buttons themselves and takes the first one that is on. A missing box gives the same
  // -1 as a box with every button off, so callers need one test for both.
  for (int i = 0; i < box->buttonCount; ++i)
    if (box->buttons[i] && box->buttons[i]->getState()) return i;
  return -1;
}

void setActive(MotifRadioBox* box, int i) {
  if (!box) return;
  box->setActiveButton(i);  // out of range: every button off
  // The box's own index is reset by hand so that it agrees with the buttons. This happens when the
  // protocol in the record has no button and setValuesToWidgets passes -1.
  if (i < 0 || i >= box->buttonCount) box->activeButton = -1;
}

template <int N>
void setText(MotifTextLine* line, const optGuiText<N>& field) {
  if (line) line->setText(field.text);
}

template <int N>
void getText(MotifTextLine* line, optGuiText<N>& field) {
  // The field's own count limits what is read. As with the other getters here, a missing control
  // leaves the record's value alone, so that a save hands back what was loaded.
  if (line) line->getText(field.text, field.count);
}

// A file field holds fewer characters than the record: a name it shows
// cut short and the user left alone is kept whole.
template <int N>
void getFileName(MotifFileWithSelectionButton* f, optGuiText<N>& field) {
  if (!f) return;
  char shown[kFileNameRoom];
  f->getFilename(shown, sizeof shown);
  size_t n = std::strlen(shown);
  // With room for 500 the field yields at most 499 characters. A recorded name of 700 characters
  // thus reads back as its first 499; as these match the record, all 700 are kept. If the user
  // removes one character, n is 498 and the shorter name is taken.
  if (n == sizeof shown - 1 && std::strncmp(shown, field.text, n) == 0) return;
  std::snprintf(field.text, sizeof field.text, "%s", shown);
}

template <typename F>
void getInt(F* f, int& value) {
  if (f) value = f->getInt();
}
// Like getInt, but for record fields that may have a type other than int, hence the cast.
template <typename F, typename T>
void getNumber(F* f, T& value) {
  if (f) value = static_cast<T>(f->getInt());
}

// Whatever nonzero state the button reports is stored as 1, so flags in the record are 0 or 1
// after a read.
void getFlag(MotifToggleButton* t, int& value) {
  if (t) value = t->getState() ? 1 : 0;
}
void setFlag(MotifToggleButton* t, int value) {
  if (t) t->setState(value ? 1 : 0);
}

void getChoice(MotifOptionMenu* m, int& value) {
  if (!m) return;
  // The -1 stays if the menu reports no option, and the record then keeps its value.
  int v = -1;
  m->getActualOption(nullptr, 0, &v);
  if (v >= 0) value = v;
}

}  // namespace

// The parent must be the MotifApplication itself, since static_cast does not check it. The caller
// gets a dialog already on screen, or null; after OK or Cancel the dialog deletes itself, so the
// pointer must not be used beyond that.
DPreferencesDialog* DPreferencesDialog::CreatePreferencesDialog(MotifComponent* parent) {
  auto* application = static_cast<MotifApplication*>(parent);
  if (!application) return nullptr;
  auto* d = new ("CreatePreferencesDialog", "DPreferencesDialog", "dialog") DPreferencesDialog(parent, application);
  if (!d) return nullptr;
  d->setApplicationModal();
  d->manage();
  return d;
}

void DPreferencesDialog::ciDeletePreferencesDialog(DPreferencesDialog* dialog) { delete dialog; }

DPreferencesDialog::DPreferencesDialog(MotifComponent* parent, MotifApplication* application)
    : DBaseWindow(parent, application, "res24111"), app(application) {
  // The error object serves the fetch alone and is released whether or not it worked. From here on
  // a failed fetch shows just as a null record.
  optError* error = new_optError();
  options = new ("DPreferencesDialog", "optionCommonClass", "options") optionCommonClass(1, optionObjectP);
  if (options && error) record = options->getCommonGuiData(error);
  if (error) delete_optError(error);
  MotifDialogBoxActionArea* buttons = getActionArea();
  // The page builders read limits from the record without testing it, so without one no notebook
  // is built and Cancel is the single button. cancel_cb still works then, because
  // setValuesToWidgets returns at once on a null record.
  if (!record) {
    buttons->AddButton("", kMsgCancel, cancel_cb, this, 1);
    buttons->Arrange();
    setTitel(kMsgTitle);
    setWMStyle(0, 0, 0, 0);
    return;
  }
  MotifLineForm* work = getForm();
  notebook = add(work, new ("DPreferencesDialog", "MotifNoteBook", "notebook")
                           MotifNoteBook(work, "preferences-notebook", kPages));
  if (notebook) {
    addPageGeneral(kPageGeneral);
    addPageScheduler(kPageScheduler);
    addPageBackup(kPageBackup);
    addPageCommunication(kPageCommunication);
    addPageRestore(kPageRestore);
    addPageNLS(kPageNLS);
    // Done once all pages have their contents, so that the notebook is laid out with every page
    // filled.
    notebook->Arrange();
  }
  work->Arrange(-2);
  buttons->AddButton("res1032", kMsgOk, ok_cb, this, 0);
  buttons->AddButton("", kMsgCancel, cancel_cb, this, 1);
  buttons->AddButton("", kMsgApply, apply_cb, this, 0);
  buttons->AddButton("res24111", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  // Index 0 is the OK button because it was added first. Changing the order of the AddButton calls
  // would give the default to another button.
  buttons->setDefaultButton(0);
  buttons->Arrange();
  DUnxHelp::InstallHelpCallback(widget);
  setTitel(kMsgTitle);
  setWMStyle(1, 0, 0, 0);
  // Values come first and sensitivity last. setValuesToWidgets ends by applying the group rules
  // from the chosen buttons alone, and setSensitivity then overrules them for options whose mask
  // forbids editing. In the reverse order a locked group could be enabled again.
  setValuesToWidgets();
  if (notebook) notebook->setActivePage(0);
  setSensitivity();
}

DPreferencesDialog::~DPreferencesDialog() {
  // A deletion that comes from elsewhere after closeLater must take the pending timer with it, or
  // deleteNow would run on a freed dialog.
  if (deleteTimer) XtRemoveTimeOut(deleteTimer);
  // The dialog owns both the record it was given and the options object that gave it.
  delete record;
  delete options;
}

// ---------------------------------------------------------------------------
// Pages

void DPreferencesDialog::addPageGeneral(int page) {
  notebook->setPageButton(page, 15412);
  MotifLineForm* form = pageColumn(notebook, page);
  if (!form) return;
  Grid grid(form, "general");
  if (grid.ok()) {
    // The caption is kept in a member of its own so that setSensitivity can switch it together
    // with the field.
    nodeName = textLine(grid.next("res24101", 15413, &nodeNameLabel), "res24101");
    promptBeforeMount = toggle(grid.next("res24102", 0), "res24102", 15414);
    kbPerTxn = intField(grid.next("res24105", 15418, &kbPerTxnLabel), "res24105", kFieldWidth,
                        record->kbPerTxn.minimum, record->kbPerTxn.maximum);
    grid.done();
  }
  // This control brings its own caption and button, so it stands directly in the page column and
  // not in a grid row.
  bookReader = fileField(form, "res24103", app, 15415, 15416, 15417);
  MotifLineForm* inner = nullptr;
  MotifBorderLineForm* g = group(form, "errorForm", 15419, inner);
  if (g && inner) {
    errorLog.name = fileField(inner, "res24106", app, 15420, 15416, 15421);
    Grid log(inner, "errorlog");
    if (log.ok()) {
      errorLog.prune = toggle(log.next("res24108", 0), "res24108", 15422);
      // The text before the number is the grid caption and the text after it is made by arrowed.
      // Both labels are kept, since setSensitivity switches them with the number.
      errorLog.days = arrowed(log.next("res24109", 15423, &errorLog.daysBefore), "res24109", kDaysWidth,
                              record->errorLog.minimumDays, record->errorLog.maximumDays, 15424, &errorLog.daysAfter);
      errorLog.save = toggle(log.next("res24110", 0), "res24110", 15425);
      log.done();
    }
    g->Arrange(-2);
  }
  finishPage(form);
}

void DPreferencesDialog::addPageScheduler(int page) {
  notebook->setPageButton(page, 15438);
  MotifLineForm* form = pageColumn(notebook, page);
  if (!form) return;
  MotifLineForm* inner = nullptr;
  MotifBorderLineForm* modeGroup = group(form, "res24420", 15439, inner);
  if (modeGroup && inner) {
    MotifLineForm* row = nullptr;
    inner->addRowForm(row, "schedule mode");
    if (row) {
      schedMode = add(row, new ("DPreferencesDialog", "MotifRadioBox", "mode")
                               MotifRadioBox(row, "res24420", schedule_radio_box_cb, this, 'C'));
      if (schedMode) {
        // The order of the two buttons carries meaning: index 0 is polling and index 1 is
        // prompted. scheduleRadioBox and both value methods rely on it.
        schedMode->addRadioButton("res24420", 15440);
        schedMode->addRadioButton("res24420", 15441);
      }
      MotifLineForm* groups = nullptr;
      row->addColumnForm(groups, "schedule groups");
      if (groups) {
        // The polling and prompted rows are members because scheduleRadioBox switches each as a
        // whole form, not control by control.
        groups->addRowForm(pollingGroup, "polling");
        if (pollingGroup) {
          label(pollingGroup, "res24402", 15442, 'R');
          queryHours = arrowed(pollingGroup, "res24402", kSmallWidth, record->queryHours.minimum,
                               record->queryHours.maximum, 15443, nullptr);
          pollingGroup->Arrange(-2);
        }
        groups->addRowForm(promptedGroup, "prompted");
        if (promptedGroup) {
          Grid prompted(promptedGroup, "prompted");
          if (prompted.ok()) {
            tcpClientAddress = textLine(prompted.next("res24404", 15444), "res24404");
            tcpClientPort = intField(prompted.next("res24405", 15445), "res24405", kFieldWidth,
                                     record->tcpClientPort.minimum, record->tcpClientPort.maximum);
            prompted.done();
          }
          promptedGroup->Arrange(-2);
        }
        groups->Arrange(-2);
      }
      row->Arrange(-2);
    }
    modeGroup->Arrange(-2);
  }
  Grid grid(form, "scheduler");
  if (grid.ok()) {
    retryPeriod = intField(grid.next("res24406", 15446, &retryPeriodLabel), "res24406", kFieldWidth,
                           record->retryPeriod.minimum, record->retryPeriod.maximum);
    cmdRetries = intField(grid.next("res24407", 15447, &cmdRetriesLabel), "res24407", kFieldWidth,
                          record->cmdRetries.minimum, record->cmdRetries.maximum);
    postSchedCmd = textLine(grid.next("res24408", 15448, &postSchedCmdLabel), "res24408");
    preSchedCmd = textLine(grid.next("res24409", 15449, &preSchedCmdLabel), "res24409");
    grid.done();
  }
  // The log group has the same layout as the one on the general page and fills schedLog in the way
  // errorLog is filled there, so that later code can treat both in one loop.
  MotifBorderLineForm* logGroup = group(form, "res24410", 15450, inner);
  if (logGroup && inner) {
    schedLog.name = fileField(inner, "res24411", app, 15451, 15452, 15453);
    Grid log(inner, "schedlog");
    if (log.ok()) {
      schedLog.prune = toggle(log.next("res24412", 0), "res24412", 15422);
      schedLog.days = arrowed(log.next("res24413", 15423, &schedLog.daysBefore), "res24413", kDaysWidth,
                              record->schedLog.minimumDays, record->schedLog.maximumDays, 15424, &schedLog.daysAfter);
      schedLog.save = toggle(log.next("res24414", 0), "res24414", 15425);
      log.done();
    }
    logGroup->Arrange(-2);
  }
  finishPage(form);
  // No value has been set yet. While no button is on, activeButton gives -1, which is not 1, so
  // polling is enabled and prompted disabled until setValuesToWidgets applies the recorded mode.
  scheduleRadioBox();
}

void DPreferencesDialog::addPageBackup(int page) {
  notebook->setPageButton(page, 15426);
  MotifLineForm* form = pageColumn(notebook, page);
  if (!form) return;
  compress = toggle(form, "res24201", 15427);
  // The indent only shows that this toggle belongs to the one above it. No rule ties the two
  // together: each is switched by its own mask and saved by itself.
  MotifLineForm* indented = nullptr;
  form->addRowForm(indented, "compress always");
  if (indented) {
    indented->addCharSpace(2);
    compressAlways = toggle(indented, "res24202", 15428);
    indented->Arrange(-2);
  }
  memoryEfficient = toggle(form, "res24203", 15429);
  MotifLineForm* row = nullptr;
  form->addRowForm(row, "changing retries");
  if (row) {
    // The text stands before the number here, so the label is made by hand and arrowed is called
    // without a text after it.
    changingRetriesLabel = label(row, "res24204", 15430, 'L');
    row->addCharSpace(1);
    changingRetries = arrowed(row, "res24204", kSmallWidth, record->changingRetries.minimum,
                              record->changingRetries.maximum, 0, nullptr);
    row->Arrange(-2);
  }
  finishPage(form);
}

void DPreferencesDialog::addPageCommunication(int page) {
  notebook->setPageButton(page, 15380);
  MotifLineForm* form = pageColumn(notebook, page);
  if (!form) return;
  // Buttons exist just for the protocols that are available, so a button's index says nothing
  // about its protocol. buttonProtocol translates, and its first buttonCount entries are the ones
  // in use.
  for (int& p : buttonProtocol) p = kNoProtocol;
  buttonCount = 0;
  MotifLineForm* inner = nullptr;
  MotifBorderLineForm* protocols = group(form, "res24501", 15381, inner);
  if (protocols && inner) {
    protocolBox = add(inner, new ("DPreferencesDialog", "MotifRadioBox", "protocol")
                                 MotifRadioBox(inner, "res24501", communication_radio_box_cb, this, 'R'));
    struct Button {
      const char* name;
      int msg, protocol;
    };
    static constexpr Button kButtons[] = {{"commMethodTCPIP", 15382, OPT_PROTO_TCPIP},
                                          {"commMethodTREMS", 15383, OPT_PROTO_TREMS},
                                          {"commMethodSNA", 15385, OPT_PROTO_SNA},
                                          {"commMethodSHMEM", 15390, OPT_PROTO_SHAREDMEM}};
    // The entry is stored only after the button was really added, which keeps the indexes in step
    // with the box. If just TCP/IP and shared memory are available, they become buttons 0 and 1,
    // and buttonProtocol[1] is OPT_PROTO_SHAREDMEM.
    for (const Button& b : kButtons)
      if (protocolBox && record->protocolAvailable[b.protocol] && protocolBox->addRadioButton(b.name, b.msg))
        buttonProtocol[buttonCount++] = b.protocol;
    protocols->Arrange(-2);
  }
  MotifBorderLineForm* restart = group(form, "", 15391, inner);
  if (restart && inner) {
    Grid grid(inner, "restart");
    if (grid.ok()) {
      restartDuration = intField(grid.next("res24502", 15392), "res24502", kFieldWidth,
                                 record->restartDuration.minimum, record->restartDuration.maximum);
      restartInterval = intField(grid.next("res24506", 15393), "res24506", kFieldWidth,
                                 record->restartInterval.minimum, record->restartInterval.maximum);
      grid.done();
    }
    restart->Arrange(-2);
  }
  largeBuffers = toggle(form, "res24507", 15394);
  // A protocol that is not available gets no frame, and tcpGroup then tells the value methods to
  // leave its options alone.
  if (record->protocolAvailable[OPT_PROTO_TCPIP]) {
    tcpGroup = group(form, "res24600", 15454, inner);
    if (tcpGroup && inner) {
      Grid grid(inner, "tcpip");
      if (grid.ok()) {
        tcpBuffSize = intField(grid.next("res24601", 15456), "res24601", kFieldWidth, record->tcpBuffSize.minimum,
                               record->tcpBuffSize.maximum);
        tcpPort = intField(grid.next("res24602", 15455), "res24602", kFieldWidth, record->tcpPort.minimum,
                           record->tcpPort.maximum);
        tcpServerAddress = textLine(grid.next("res24603", 15457), "res24603");
        tcpWindowSize = intField(grid.next("res24604", 15458), "res24604", kFieldWidth,
                                 record->tcpWindowSize.minimum, record->tcpWindowSize.maximum);
        tcpNoDelay = toggle(grid.next("res24605", 0), "res24605", 15459);
        grid.done();
      }
      tcpGroup->Arrange(-2);
      // communicationRadioBox finds the frame through this entry and passes over protocols whose
      // entry is null.
      protocolGroup[OPT_PROTO_TCPIP] = tcpGroup;
    }
  }
  if (record->protocolAvailable[OPT_PROTO_SNA]) {
    snaGroup = group(form, "res24700", 15961, inner);
    if (snaGroup && inner) {
      Grid grid(inner, "sna");
      if (grid.ok()) {
        cpicBufferSize = intField(grid.next("res24703", 15962), "res24703", kFieldWidth,
                                  record->cpicBufferSize.minimum, record->cpicBufferSize.maximum);
        cpicModeName = textLine(grid.next("res24704", 15963), "res24704");
        symbolicDestination = textLine(grid.next("res24705", 15964), "res24705");
        tpName = textLine(grid.next("res24706", 15965), "res24706");
        partnerLuName = textLine(grid.next("res24707", 15966), "res24707");
        grid.done();
      }
      snaGroup->Arrange(-2);
      // Entered like the TCP/IP frame, so choosing one of the two protocols disables the other's
      // frame.
      protocolGroup[OPT_PROTO_SNA] = snaGroup;
    }
  }
  finishPage(form);
}

void DPreferencesDialog::addPageRestore(int page) {
  notebook->setPageButton(page, 15432);
  MotifLineForm* form = pageColumn(notebook, page);
  if (!form) return;
  MotifLineForm* inner = nullptr;
  MotifBorderLineForm* g = group(form, "res24320", 15433, inner);
  if (g && inner) {
    replaceBox = add(inner, new ("DPreferencesDialog", "MotifRadioBox", "replace")
                                MotifRadioBox(inner, "res24320", restore_exist_radio_box_cb, this, 'C'));
    if (replaceBox) {
      // The button index is stored unchanged as the replace choice, 0 to 2, so the order of these
      // three calls is part of what is saved.
      replaceBox->addRadioButton("res24320", 15434);
      replaceBox->addRadioButton("res24320", 15435);
      replaceBox->addRadioButton("res24320", 15436);
    }
    MotifLineForm* indented = nullptr;
    inner->addRowForm(indented, "read-only");
    if (indented) {
      indented->addCharSpace(1);
      replaceReadOnly = toggle(indented, "res24304", 15437);
      indented->Arrange(-2);
    }
    g->Arrange(-2);
  }
  finishPage(form);
  // Gives the read-only toggle a defined state before values arrive: with no button on,
  // activeButton gives -1 and the toggle is disabled.
  restoreRadioBox();
}

void DPreferencesDialog::addPageNLS(int page) {
  notebook->setPageButton(page, 15972);
  MotifLineForm* form = pageColumn(notebook, page);
  if (!form) return;
  Grid grid(form, "nls");
  if (!grid.ok()) return;
  // The menus start empty, and their options are added below once the grid rows have been
  // arranged.
  auto menu = [](MotifLineForm* f, const char* name) {
    return add(f, new ("DPreferencesDialog", "MotifOptionMenu", name) MotifOptionMenu(f, name, ""));
  };
  language = menu(grid.next("NLS-label1", 15973), "res24951");
  numberFormat = menu(grid.next("NLS-label2", 15993), "res24955");
  dateFormat = menu(grid.next("NLS-label3", 15982), "res24953");
  timeFormat = menu(grid.next("NLS-label4", 15988), "res24954");
  grid.done();
  if (language) {
    static constexpr int kLanguages[] = {15974, 15975, 15976, 15977, 15978, 15979,
                                         15980, 15981, 15959, 15958, 15957};
    // The second argument is the number that getChoice later stores, so the table's order fixes
    // the language values: message 15974 stands for 0 and 15957 for 10. A new language goes at the
    // end, and the bound 11 must grow with the table.
    for (int i = 0; i < 11; ++i) language->addOption(kLanguages[i], i);
  }
  if (numberFormat) {
    // The message number is worked out from the value: 15994 is format 0 and 15998 is format 4.
    for (int i = 0; i < 5; ++i) numberFormat->addOption(15994 + i, i);
    // The option knows a sixth format: a file that holds it shows it, so
    // that OK does not replace it unasked.
    if (record->numberFormat.value == 5) numberFormat->addOption(kMsgSixthNumberFormat, 5);
  }
  // Values 0 to 4 take messages 15983 to 15987; the time formats below take 15989 to 15992 for 0
  // to 3. A gap in these numbers would put wrong texts beside the values.
  if (dateFormat)
    for (int i = 0; i < 5; ++i) dateFormat->addOption(15983 + i, i);
  if (timeFormat)
    for (int i = 0; i < 4; ++i) timeFormat->addOption(15989 + i, i);
  finishPage(form);
}

// ---------------------------------------------------------------------------
// Grouping rules and sensitivity

void DPreferencesDialog::restoreRadioBox() {
  // The read-only toggle can be used only with the third button on. Any other button, no button or
  // a missing box disables it.
  enable(activeButton(replaceBox) == 2, {replaceReadOnly});
}

void DPreferencesDialog::scheduleRadioBox() {
  // Everything but button 1 counts as polling, so one of the two groups is enabled and the other
  // disabled after each call.
  bool prompted = activeButton(schedMode) == 1;
  enable(!prompted, {pollingGroup});
  enable(prompted, {promptedGroup});
}

void DPreferencesDialog::communicationRadioBox() {
  int chosen = activeButton(protocolBox);
  // The index is checked before it is used on buttonProtocol, since activeButton may give -1.
  // kNoProtocol then matches no button's protocol, and all the frames visited below are disabled.
  int protocol = chosen >= 0 && chosen < buttonCount ? buttonProtocol[chosen] : kNoProtocol;
  for (int i = 0; i < buttonCount; ++i)
    if (MotifComponent* g = protocolGroup[buttonProtocol[i]]) enable(buttonProtocol[i] == protocol, {g});
}

void DPreferencesDialog::setSensitivity() {
  // The mask of each option decides, through optMaskEditable, whether its controls take input.
  // Captions held in members follow their control.
  if (!record) return;
  const optCommonGuiData& r = *record;
  auto on = [](unsigned char mask) { return optMaskEditable(mask); };
  enable(on(r.nodeName.mask), {nodeName, nodeNameLabel});
  enable(on(r.promptBeforeMount.mask), {promptBeforeMount});
  enable(on(r.bookReader.mask), {bookReader});
  enable(on(r.compress.mask), {compress});
  enable(on(r.compressAlways.mask), {compressAlways});
  enable(on(r.memoryEfficient.mask), {memoryEfficient});
  enable(on(r.largeBuffers.mask), {largeBuffers});
  enable(on(r.kbPerTxn.mask), {kbPerTxn, kbPerTxnLabel});
  enable(on(r.changingRetries.mask), {changingRetries, changingRetriesLabel});
  enable(on(r.retryPeriod.mask), {retryPeriod, retryPeriodLabel});
  enable(on(r.cmdRetries.mask), {cmdRetries, cmdRetriesLabel});
  enable(on(r.preSchedCmd.mask), {preSchedCmd, preSchedCmdLabel});
  enable(on(r.postSchedCmd.mask), {postSchedCmd, postSchedCmdLabel});
  enable(on(r.errorLog.pathFileName.mask), {errorLog.name});
  enable(on(r.schedLog.pathFileName.mask), {schedLog.name});
  // The file name has a mask of its own, handled above, while pruning, days and saving share the
  // mask of the log. A locked file name can therefore stand beside days that may be edited.
  for (auto [log, mask] : {std::pair{&errorLog, r.errorLog.mask}, std::pair{&schedLog, r.schedLog.mask}})
    enable(on(mask), {log->prune, log->days, log->daysBefore, log->daysAfter, log->save});
  // If the option may be edited, the chosen button still decides about the read-only toggle, so
  // the rule is run again. If it is locked, both are disabled whatever is chosen. The schedule
  // mode below works in the same way.
  if (on(r.replace.mask)) {
    enable(true, {replaceBox});
    restoreRadioBox();
  } else {
    enable(false, {replaceBox, replaceReadOnly});
  }
  if (on(r.schedMode.mask)) {
    enable(true, {schedMode});
    scheduleRadioBox();
  } else {
    enable(false, {schedMode, pollingGroup, promptedGroup});
  }
  // This switches the choice of protocol alone. The frames keep the state communicationRadioBox
  // gave them, and the masks below act on the single fields inside.
  enable(on(r.protocol.mask), {protocolBox});
  enable(on(r.restartDuration.mask), {restartDuration});
  enable(on(r.restartInterval.mask), {restartInterval});
  if (tcpGroup) {
    enable(on(r.tcpBuffSize.mask), {tcpBuffSize});
    enable(on(r.tcpNoDelay.mask), {tcpNoDelay});
    enable(on(r.tcpPort.mask), {tcpPort});
    enable(on(r.tcpServerAddress.mask), {tcpServerAddress});
    enable(on(r.tcpWindowSize.mask), {tcpWindowSize});
  }
  if (snaGroup) {
    enable(on(r.cpicBufferSize.mask), {cpicBufferSize});
    enable(on(r.cpicModeName.mask), {cpicModeName});
    enable(on(r.symbolicDestination.mask), {symbolicDestination});
    enable(on(r.tpName.mask), {tpName});
    enable(on(r.partnerLuName.mask), {partnerLuName});
  }
  enable(on(r.language.mask), {language});
  enable(on(r.dateFormat.mask), {dateFormat});
  enable(on(r.timeFormat.mask), {timeFormat});
  enable(on(r.numberFormat.mask), {numberFormat});
}

// ---------------------------------------------------------------------------
// Values

void DPreferencesDialog::getValuesFromWidgets() {
  // Writes straight into the record that setValuesToWidgets shows. Disabled controls are read too;
  // as the user cannot change them, they give back what was set.
  if (!record) return;
  optCommonGuiData& r = *record;
  getText(nodeName, r.nodeName);
  getFlag(promptBeforeMount, r.promptBeforeMount.value);
  getFileName(bookReader, r.bookReader);
  getInt(kbPerTxn, r.kbPerTxn.value);
  // Pairs each set of log controls with its part of the record. setValuesToWidgets uses the same
  // pairs, and the two loops must cover the same fields, or a value would be shown but not saved.
  for (auto [c, l] : {std::pair{&errorLog, &r.errorLog}, std::pair{&schedLog, &r.schedLog}}) {
    getFileName(c->name, l->pathFileName);
    getFlag(c->prune, l->pruned);
    getNumber(c->days, l->days);
    getFlag(c->save, l->save);
  }
  // With no button on, the recorded mode is kept.
  if (int mode = activeButton(schedMode); mode >= 0) r.schedMode.value = mode == 1 ? 1 : 0;
  getNumber(queryHours, r.queryHours.value);
  getText(tcpClientAddress, r.tcpClientAddress);
  getInt(tcpClientPort, r.tcpClientPort.value);
  getNumber(retryPeriod, r.retryPeriod.value);
  getNumber(cmdRetries, r.cmdRetries.value);
  getText(postSchedCmd, r.postSchedCmd);
  getText(preSchedCmd, r.preSchedCmd);
  getFlag(compress, r.compress.value);
  getFlag(compressAlways, r.compressAlways.value);
  getFlag(memoryEfficient, r.memoryEfficient.value);
  getInt(changingRetries, r.changingRetries.value);
  // No button on: the protocol in force has none here and stays as it is.
  if (int b = activeButton(protocolBox); b >= 0 && b < buttonCount) r.protocol.value = buttonProtocol[b];
  getNumber(restartDuration, r.restartDuration.value);
  getNumber(restartInterval, r.restartInterval.value);
  getFlag(largeBuffers, r.largeBuffers.value);
  // Without the frame these controls were never made, and the recorded values of the protocol go
  // back unchanged. The same holds for the SNA block.
  if (tcpGroup) {
    getInt(tcpBuffSize, r.tcpBuffSize.value);
    getInt(tcpPort, r.tcpPort.value);
    getText(tcpServerAddress, r.tcpServerAddress);
    getInt(tcpWindowSize, r.tcpWindowSize.value);
    getFlag(tcpNoDelay, r.tcpNoDelay.value);
  }
  if (snaGroup) {
    getInt(cpicBufferSize, r.cpicBufferSize.value);
    getText(cpicModeName, r.cpicModeName);
    getText(symbolicDestination, r.symbolicDestination);
    getText(tpName, r.tpName);
    getText(partnerLuName, r.partnerLuName);
  }
  // The index is the stored value, so no table is needed as for the protocols.
  if (int b = activeButton(replaceBox); b >= 0) r.replace.choice = b;
  getFlag(replaceReadOnly, r.replace.readOnly);
  getChoice(language, r.language.value);
  getChoice(numberFormat, r.numberFormat.value);
  getChoice(dateFormat, r.dateFormat.value);
  getChoice(timeFormat, r.timeFormat.value);
}

void DPreferencesDialog::setValuesToWidgets() {
  if (!record) return;
  const optCommonGuiData& r = *record;
  setText(nodeName, r.nodeName);
  setFlag(promptBeforeMount, r.promptBeforeMount.value);
  if (bookReader) bookReader->setFilename(r.bookReader.text);
  if (kbPerTxn) kbPerTxn->setInt(r.kbPerTxn.value);
  for (auto [c, l] : {std::pair{&errorLog, &r.errorLog}, std::pair{&schedLog, &r.schedLog}}) {
    if (c->name) c->name->setFilename(l->pathFileName.text);
    setFlag(c->prune, l->pruned);
    if (c->days) c->days->setInt(l->days);
    setFlag(c->save, l->save);
  }
  // A recorded mode other than 1 is shown as polling: both 0 and 2 turn on button 0, and the next
  // read stores 0.
  setActive(schedMode, r.schedMode.value == 1 ? 1 : 0);
  if (queryHours) queryHours->setInt(r.queryHours.value);
  setText(tcpClientAddress, r.tcpClientAddress);
  if (tcpClientPort) tcpClientPort->setInt(r.tcpClientPort.value);
  if (retryPeriod) retryPeriod->setInt(r.retryPeriod.value);
  if (cmdRetries) cmdRetries->setInt(r.cmdRetries.value);
  setText(postSchedCmd, r.postSchedCmd);
  setText(preSchedCmd, r.preSchedCmd);
  setFlag(compress, r.compress.value);
  setFlag(compressAlways, r.compressAlways.value);
  setFlag(memoryEfficient, r.memoryEfficient.value);
  if (changingRetries) changingRetries->setInt(r.changingRetries.value);
  // Looks up the button of the recorded protocol. With TCP/IP and SNA as buttons 0 and 1, a record
  // that holds SNA gives 1. A protocol without a button leaves -1, all buttons go off, and the
  // next read keeps the protocol.
  int button = -1;
  for (int i = 0; i < buttonCount; ++i)
    if (buttonProtocol[i] == r.protocol.value) button = i;
  setActive(protocolBox, button);
  if (restartDuration) restartDuration->setInt(r.restartDuration.value);
  if (restartInterval) restartInterval->setInt(r.restartInterval.value);
  setFlag(largeBuffers, r.largeBuffers.value);
  if (tcpGroup) {
    if (tcpBuffSize) tcpBuffSize->setInt(r.tcpBuffSize.value);
    if (tcpPort) tcpPort->setInt(r.tcpPort.value);
    setText(tcpServerAddress, r.tcpServerAddress);
    if (tcpWindowSize) tcpWindowSize->setInt(r.tcpWindowSize.value);
    setFlag(tcpNoDelay, r.tcpNoDelay.value);
  }
  if (snaGroup) {
    if (cpicBufferSize) cpicBufferSize->setInt(r.cpicBufferSize.value);
    setText(cpicModeName, r.cpicModeName);
    setText(symbolicDestination, r.symbolicDestination);
    setText(tpName, r.tpName);
    setText(partnerLuName, r.partnerLuName);
  }
  // A choice outside 0 to 2 is shown as the first button, so the box does not stand empty. The
  // next read then stores 0 in its place.
  setActive(replaceBox, r.replace.choice >= 0 && r.replace.choice <= 2 ? r.replace.choice : 0);
  setFlag(replaceReadOnly, r.replace.readOnly);
  if (language) language->setActualOption(r.language.value);
  if (numberFormat) numberFormat->setActualOption(r.numberFormat.value);
  if (dateFormat) dateFormat->setActualOption(r.dateFormat.value);
  if (timeFormat) timeFormat->setActualOption(r.timeFormat.value);
  // The rules are run here directly, so that the groups match the values just set without relying
  // on the radio button callbacks. They must follow the setActive calls, whose buttons they read.
  restoreRadioBox();
  scheduleRadioBox();
  communicationRadioBox();
}

// ---------------------------------------------------------------------------
// Buttons

bool DPreferencesDialog::save() {
  // Without a record or an options object the result is false and no message appears, because
  // showFailure needs the options object.
  if (!record || !options) return false;
  getValuesFromWidgets();
  // Only an answer of 1 counts as saved. On anything else the user is told why, and the false
  // result keeps OK from closing the dialog.
  if (options->setCommonGuiData(record) == 1) return true;
  showFailure();
  return false;
}

void DPreferencesDialog::showFailure() {
  // The failure belongs to the options object and describes its last save, so it is read right
  // after that save.
  const optSaveFailure& f = options->getLastFailure();
  char text[kNlsMsgBufSize] = "";
  switch (f.kind) {
    case optSaveFailure::kLineRefused: nlsnprintf(text, sizeof text, kMsgLineRefused, f.keyword); break;
    case optSaveFailure::kFileNotWritable: nlsnprintf(text, sizeof text, kMsgNotWritable, f.path); break;
    // An error number of 0 would make the message give success as the reason, so EIO is named
    // instead.
    default: nlsnprintf(text, sizeof text, kMsgWriteFailed, f.path, std::strerror(f.error ? f.error : EIO)); break;
  }
  msgAlertBoxString(text, MSG_STYLE_WARNING, nullptr);
}

void DPreferencesDialog::closeLater() {
  // The dialog vanishes at once, but it is deleted later: the button whose callback is running
  // belongs to it, and Motif still uses that button after the callback returns. A delay of 0 fires
  // as soon as control is back in the event loop. The test of deleteTimer prevents a second timer,
  // which would delete the dialog twice.
  unmanage();
  if (!deleteTimer && app) deleteTimer = XtAppAddTimeOut(app->appContext, 0, deleteNow, this);
}

void DPreferencesDialog::deleteNow(XtPointer self, XtIntervalId*) {
  auto* d = static_cast<DPreferencesDialog*>(self);
  // An Xt timer fires once, and its id is void by now. It is cleared before the delete so that the
  // destructor does not try to remove it.
  d->deleteTimer = 0;
  ciDeletePreferencesDialog(d);
}

void DPreferencesDialog::ok_cb(Widget, void* self, void*) {
  auto* d = static_cast<DPreferencesDialog*>(self);
  // After a failed save the dialog stays open with the user's entries, so that they can be
  // corrected.
  if (!d->save()) return;
  // The dialog is hidden while the message is up. closeLater comes after the message box has
  // returned, since the box handles events while it waits and a timer set earlier could delete the
  // dialog in the meantime.
  d->unmanage();
  msgAlertBoxNLS(kMsgSaved, MSG_STYLE_INFORMATION, nullptr);
  d->closeLater();
}

// Saves as OK does but leaves the dialog open, and further changes go into the same record.
void DPreferencesDialog::apply_cb(Widget, void* self, void*) {
  auto* d = static_cast<DPreferencesDialog*>(self);
  if (d->save()) msgAlertBoxNLS(kMsgSaved, MSG_STYLE_INFORMATION, nullptr);
}

void DPreferencesDialog::cancel_cb(Widget, void* self, void*) {
  auto* d = static_cast<DPreferencesDialog*>(self);
  // Puts the record's values back on the controls, which drops entries not yet read into it.
  // Nothing is written to the options on this path.
  d->setValuesToWidgets();
  d->closeLater();
}

// Xt calls a plain function, so the dialog travels as client data. The rule itself is in the
// member function, because setValuesToWidgets and setSensitivity run it as well.
void DPreferencesDialog::restore_exist_radio_box_cb(Widget, void* self, void*) {
  static_cast<DPreferencesDialog*>(self)->restoreRadioBox();
}
void DPreferencesDialog::schedule_radio_box_cb(Widget, void* self, void*) {
  static_cast<DPreferencesDialog*>(self)->scheduleRadioBox();
}
void DPreferencesDialog::communication_radio_box_cb(Widget, void* self, void*) {
  static_cast<DPreferencesDialog*>(self)->communicationRadioBox();
}
