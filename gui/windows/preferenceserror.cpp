/*
 * Builds a modal report window from two parallel label columns, captions on the right edge of one
 * and values on the left edge of the other, and fills it with five texts. ciDoPreferencesError
 * drives it all: it constructs the window, sets the texts, runs the modal loop on the address of
 * result and deletes the window afterwards. ok_cb ends the wait by storing a nonzero result. The
 * constructor may leave value labels null, so ciSetTextFields tests each one.
 */
#include "preferenceserror.h"

#include "dialog.h"
#include "help.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "soup.h"

namespace {

enum : int {
  kMsgTitle = 15850,
  kMsgHeading = 15851,
  kMsgFile = 15852,
  kMsgToken = 15853,
  kMsgLineNumber = 15854,
  kMsgLine = 15855,
  kMsgMessage = 15856,
  kMsgOk = 15857,
  kMsgHelp = 15820,
};

constexpr char kName[] = "res3900";
// Stands in each value label until ciSetTextFields runs, so the first layout gives the value
// column some width.
constexpr char kPlaceholder[] = "XXXXXXXXXXXXXXXXXXXXX";
constexpr int kResultOk = 1;
constexpr int kBorder = 1;

// The rows of the report: a caption (0 for an empty row) and which value
// label it shows.
enum Value { kNone, kFileName, kToken, kLineNumber, kLineText, kMessage };
struct Row {
  int caption;
  Value value;
};
// The rows run from top to bottom. A row of {0, kNone} puts a blank label in both columns, which
// keeps captions and values level with each other.
constexpr Row kRows[] = {{kMsgFile, kFileName}, {0, kNone},   {kMsgToken, kToken}, {kMsgLineNumber, kLineNumber},
                         {kMsgLine, kLineText}, {0, kNone},   {0, kNone},          {kMsgMessage, kMessage}};
static_assert(sizeof kRows / sizeof kRows[0] == 8, "the report has eight rows");

MotifLabel* addLabel(MotifLineForm* column, const char* name, const char* text, char alignment) {
  auto* label = new ("DPreferencesError", "MotifLabel", name) MotifLabel(column, name, text, alignment);
  if (label) *column += label;
  return label;
}

}  // namespace

DPreferencesError::DPreferencesError(MotifComponent* parent) : DBaseWindow(parent, ciSoupApplication(), kName) {
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("", kMsgOk, ok_cb, this, 1);
  buttons->AddButton(kName, kMsgHelp, help_cb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();

  MotifLineForm* work = getForm();
  MotifLineForm* heading = nullptr;
  work->addColumnForm(heading, "heading");
  if (heading) {
    heading->setBorder(kBorder);
    auto* label = new ("DPreferencesError", "MotifLabel", "heading") MotifLabel(heading, "heading", kMsgHeading, 'C');
    if (label) *heading += label;
    heading->Arrange(-2);
  }
  MotifLineForm* box = nullptr;
  work->addRowForm(box, "rows");
  if (box) {
    box->setBorder(kBorder);
    MotifLineForm* captions = nullptr;
    MotifLineForm* values = nullptr;
    box->addColumnForm(captions, "captions");
    box->addColumnForm(values, "values");
    if (captions && values) {
      // Indexed by Value, so the order here must follow that enum: kLineNumber is 3 and slots[3]
      // is lineNumberValue. The null at index 0 belongs to kNone and is never written through.
      MotifLabel** slots[] = {nullptr, &fileNameValue, &tokenValue, &lineNumberValue, &lineValue, &messageValue};
      for (const Row& row : kRows) {
        if (row.caption) {
          auto* c = new ("DPreferencesError", "MotifLabel", "caption") MotifLabel(captions, "caption", row.caption, 'R');
          if (c) *captions += c;
        } else {
          addLabel(captions, "caption", " ", 'R');
        }
        MotifLabel* v = addLabel(values, "value", row.value == kNone ? " " : kPlaceholder, 'L');
        if (v && row.value != kNone) {
          // The real text can be longer than the placeholder, so the label may change its size
          // when it is set.
          v->allowRecomputeSize(1);
          *slots[row.value] = v;
        }
      }
      captions->Arrange(-1);
      values->Arrange(-1);
    }
    box->Arrange(-2);
  }
  work->Arrange(-2);
  setWMStyle(0, 0, 0, 0);
  setTitel(kMsgTitle);
  DUnxHelp::InstallHelpCallback(widget);
}

// The line number comes last here although its row is third. All five parameters have the same
// type, so the compiler will not notice swapped arguments.
void DPreferencesError::ciSetTextFields(const char* fileName, const char* token, const char* line, const char* message,
                                        const char* lineNumber) {
  auto set = [](MotifLabel* label, const char* text) {
    if (label) label->setLabel(text ? text : "");
  };
  set(fileNameValue, fileName);
  set(tokenValue, token);
  set(lineValue, line);
  set(messageValue, message);
  set(lineNumberValue, lineNumber);
}

int DPreferencesError::ciDoPreferencesError(const char* fileName, const char* token, const char* line,
                                            const char* message, const char* lineNumber, MotifComponent* parent) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return 0;
  auto* report = new ("DPreferencesError::ciDoPreferencesError", "DPreferencesError", "report")
      DPreferencesError(parent ? parent : app);
  if (!report) return 0;
  // Without a widget there is nothing to show, so the texts and the modal loop are skipped, but
  // the object is still deleted below.
  if (report->widget) {
    report->ciSetTextFields(fileName, token, line, message, lineNumber);
    report->setApplicationModal();
    report->manage();
    ciRunModal(app, report, &report->result);
  }
  // The modal loop works on a pointer into this object, so it may go only after the loop has
  // returned.
  delete report;
  return 0;
}

void DPreferencesError::ok_cb(Widget, void* clientData, void*) {
  static_cast<DPreferencesError*>(clientData)->result = kResultOk;
}

void DPreferencesError::help_cb(Widget w, void* self, void* call) { DUnxHelp::HelpButtonCb(w, self, call); }
