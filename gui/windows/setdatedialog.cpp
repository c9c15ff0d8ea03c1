/*
 * Shows dates and times as rows of fields and reads them back, either as one row in a caller's
 * form or as a from and to pair in a modal dialog. ciCreateDateLineOnly builds the single row, and
 * ciPutDateSettings and ciGetDateSettings move its values; ciDoSetDateDialog builds the pair,
 * waits for a button and stores the result on OK. Both ways share BuildDateLine, InitDateSettings
 * and GetDateSettings. The field callbacks hold the address of line1 or line2, so the object must
 * outlive its fields. Month, year and day are kept consistent while the user edits.
 */
#include "setdatedialog.h"

#include <cstdio>
#include <cstdlib>

#include "clientoptions.h"
#include "dialog.h"
#include "filterengine.h"
#include "guiutil.h"
#include "help.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motifoptionmenu.h"
#include "motiftext.h"
#include "optobject.h"
#include "soup.h"

namespace {

constexpr int kTimeFormat12Hour = 4;
constexpr int kDateFormatDayFirst1 = 2, kDateFormatDayFirst2 = 4;
// An empty year field counts as kInitialYear; other years are forced into the range from
// kFirstYear to kLastYear.
constexpr int kFirstYear = 1970, kLastYear = 2089, kInitialYear = 1997;
constexpr int kCriterionTable = 3, kAmPmTable = 4;

enum : int {
  kMsgOk = 15722,
  kMsgCancel = 15686,
  kMsgHelp = 15687,
  kMsgHeading = 15730,
  kMsgFromTime = 15728,
  kMsgToTime = 15729,
  kMsgFrom = 15737,
  kMsgTo = 15738,
};

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The number a field shows, read without running its adjust function.
int shownNumber(MotifArrowedInt* f, int fallback) {
  // Checking the day needs the year. Reading it through the adjust function would set the day
  // again from inside that check, so the plain text is taken. Text without digits gives 0, which
  // yearOf raises to 1970.
  if (!f || !f->intField) return fallback;
  char text[MotifIntFieldAdjustSize] = "";
  f->intField->getText(text, sizeof text);
  return text[0] ? std::atoi(text) : fallback;
}

int monthOf(DateLineSpec_t* spec) {
  // The preset -1 remains when nothing is read. Whatever lies outside 1 to 12 counts as January,
  // so callers always get a usable month.
  int value = -1;
  if (spec->month) spec->month->getActualOption(nullptr, 0, &value);
  return value >= 1 && value <= 12 ? value : 1;
}

int yearOf(DateLineSpec_t* spec) { return clampInt(shownNumber(spec->year, kInitialYear), kFirstYear, kLastYear); }

// The day text within 1 and the month's length; true when it changed.
bool limitDayText(char* text, int month, int year) {
  // Day 31 with February 1997 gives a limit of 28 and the text "28". The buffer must have room for
  // MotifIntFieldAdjustSize bytes.
  int day = text[0] ? std::atoi(text) : 1;
  int limited = clampInt(day, 1, DSetDateDialog::ciDayLimit(month, year));
  // An empty text counts as day 1 and would equal the limited value, so it is tested separately to
  // get the "1" written.
  if (text[0] && limited == day) return false;
  std::snprintf(text, MotifIntFieldAdjustSize, "%d", limited);
  return true;
}

// The day shown checked against the line's month and the given year.
void limitShownDay(DateLineSpec_t* spec, int year) {
  // The year comes from the caller because YearAdjustCb has just limited one that the field may
  // not show yet.
  if (!spec->day || !spec->day->intField) return;
  char text[MotifIntFieldAdjustSize] = "";
  spec->day->intField->getText(text, sizeof text);
  if (limitDayText(text, monthOf(spec), year)) spec->day->intField->setText(text);
}

// Runs when another month is chosen: with day 31 shown, choosing April turns it into 30.
void monthChanged(Widget, void* spec, void*) {
  auto* s = static_cast<DateLineSpec_t*>(spec);
  limitShownDay(s, yearOf(s));
}

MotifArrowedInt* numberField(MotifLineForm* row, const char* name, int initial, int lo, int hi) {
  auto* f = new ("BuildDateLine", "MotifArrowedInt", name) MotifArrowedInt(row, name, 2, initial, nullptr, nullptr);
  if (!f) return nullptr;
  // These are fixed bounds. For a day they allow 1 to 31 in any month, and the month's real length
  // is enforced by the adjust function.
  f->setMinimum(lo);
  f->setMaximum(hi);
  f->setRangeCheck(1);
  *row += f;
  return f;
}

}  // namespace

DSetDateDialog::DSetDateDialog(zqBool_t two) : twoLines(two) { ciInitNLSFlags(); }

// Only BuildDialog creates dialog. A row built into a caller's form is not deleted here.
DSetDateDialog::~DSetDateDialog() { delete dialog; }

void DSetDateDialog::ciInitNLSFlags() {
  const clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  int timeFormat = o ? o->time_format : 0, dateFormat = o ? o->date_format : 0;
  // Time format 4 gives the 12-hour clock, and date formats 2 and 4 put the day first. Without
  // options both values are 0, which means 24 hours and the month first. BuildDateLine depends on
  // these flags, so they are set in the constructor.
  clock24 = timeFormat == kTimeFormat12Hour ? 0 : 1;
  monthFirst = dateFormat == kDateFormatDayFirst1 || dateFormat == kDateFormatDayFirst2 ? 0 : 1;
}

DateLineSpec_t DSetDateDialog::ciNamedLine(char* dateLabel, char* timeLabel) {
  // Static because the line keeps pointers to these names after the call. The two labels remain
  // the caller's storage and must last until the row is built.
  static char month[] = "res3011", day[] = "res3010", year[] = "res3012", hour[] = "res3013", minute[] = "res3014",
              ampm[] = "";
  DateLineSpec_t spec{};
  spec.dateLabel = dateLabel;
  spec.timeLabel = timeLabel;
  spec.monthName = month;
  spec.dayName = day;
  spec.yearName = year;
  spec.hourName = hour;
  spec.minuteName = minute;
  spec.ampmName = ampm;
  return spec;
}

int DSetDateDialog::ciDayLimit(int month, int year) {
  static constexpr int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month out of range gets the widest limit, 31, rather than an index outside the table.
  if (month < 1 || month > 12) return 31;
  if (month != 2) return kLength[month - 1];
  // 1996 and 2000 give 29 days for February, 1997 gives 28.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 29 : 28;
}

void DSetDateDialog::ciTo12Hour(int hour24, int* hour12, int* ampm) {
  // Hour 0 becomes 12 AM, 12 becomes 12 PM and 13 becomes 1 PM; the remainder 0 is the case shown
  // as 12.
  int h = clampInt(hour24, 0, 23);
  *ampm = h >= 12 ? DATE_PM : DATE_AM;
  *hour12 = h % 12 == 0 ? 12 : h % 12;
}

int DSetDateDialog::ciFrom12Hour(int hour12, int ampm) {
  // The remainder turns 12 into 0 before the afternoon is added, so 12 AM gives 0, 12 PM gives 12
  // and 1 PM gives 13.
  int h = clampInt(hour12, 0, 12) % 12;
  return ampm == DATE_PM ? h + 12 : h;
}

void DSetDateDialog::DayAdjustCb(char* text, void* spec) {
  auto* s = static_cast<DateLineSpec_t*>(spec);
  // The text is corrected in place, against the month and year the line shows at that moment.
  limitDayText(text, monthOf(s), yearOf(s));
}

void DSetDateDialog::YearAdjustCb(char* text, void* spec) {
  auto* s = static_cast<DateLineSpec_t*>(spec);
  int year = clampInt(text[0] ? std::atoi(text) : kInitialYear, kFirstYear, kLastYear);
  std::snprintf(text, MotifIntFieldAdjustSize, "%d", year);
  // The day is checked again because February depends on the year: 29 February 1996 becomes 28
  // when the year changes to 1997.
  limitShownDay(s, year);
}

// The spec's address is given to the callbacks, so it must stay where it is as long as the row
// exists. The fields created are recorded in it, and it must therefore not be a temporary.
MotifLineForm* DSetDateDialog::BuildDateLine(MotifLineForm* parent, DateLineSpec_t* spec) {
  MotifLineForm* row = nullptr;
  parent->addRowForm(row, "DSetDateDialog/line");
  if (!row) return nullptr;
  if (spec->dateLabel)
    if (auto* l = new ("BuildDateLine", "MotifLabel", "date") MotifLabel(row, "date", spec->dateLabel, 'L')) *row += l;
  // Month and day are built by local functions because their order in the row is only known at run
  // time.
  auto addMonth = [&] {
    spec->month = new ("BuildDateLine", "MotifOptionMenu", "month") MotifOptionMenu(row, spec->monthName, " ");
    if (!spec->month) return;
    DGuiUtil::ciFillPopupMenuFromLinkedList(spec->month, dateNlsMonthLL(), 1);
    spec->month->setCallback(monthChanged, spec);
    *row += spec->month;
  };
  auto addDay = [&] {
    spec->day = numberField(row, spec->dayName, 1, 1, 31);
    if (spec->day) spec->day->setAdjustCB(DayAdjustCb, spec);
  };
  if (monthFirst) {
    addMonth();
    addDay();
  } else {
    addDay();
    addMonth();
  }
  spec->year = new ("BuildDateLine", "MotifArrowedInt", "year")
      MotifArrowedInt(row, spec->yearName, 4, kInitialYear, nullptr, nullptr);
  if (spec->year) {
    spec->year->setMinimum(kFirstYear);
    spec->year->setMaximum(kLastYear);
    spec->year->setRangeCheck(1);
    spec->year->setAdjustCB(YearAdjustCb, spec);
    *row += spec->year;
  }
  row->addCharSpace(1);
  if (spec->timeLabel)
    if (auto* l = new ("BuildDateLine", "MotifLabel", "time") MotifLabel(row, "time", spec->timeLabel, 'L')) *row += l;
  // The 12-hour field starts at 12, which together with AM is midnight, the same time as 0 on the
  // 24-hour clock.
  spec->hour = clock24 ? numberField(row, spec->hourName, 0, 0, 23) : numberField(row, spec->hourName, 12, 1, 12);
  spec->minute = numberField(row, spec->minuteName, 0, 0, 59);
  // With 24 hours there is no such menu, so code that uses it has to test the pointer or clock24.
  if (!clock24) {
    spec->ampm = new ("BuildDateLine", "MotifOptionMenu", "ampm") MotifOptionMenu(row, spec->ampmName, " ");
    if (spec->ampm) {
      unsigned short n = 0;
      const MenuChoicesNLS_t* choices = DcgFilterEngine::cgGetCriteria(kAmPmTable, &n);
      DGuiUtil::ciFillPopupMenuFromMenuChoices(spec->ampm, choices, n, DATE_AM);
      *row += spec->ampm;
    }
  }
  row->Arrange(-2);
  return row;
}

// The array must hold one date for each line, which means two for the dialog.
void DSetDateDialog::InitDateSettings(nfDate* d) {
  for (int i = 0; i < lineCount(); i++) {
    DateLineSpec_t* s = line(i);
    const nfDate& date = d[i];
    // Month and year first: the day is checked against them as it is set.
    if (s->month) s->month->setActualOption(date.mon);
    // The year is stored in two bytes, high byte first: 1997 is 0x07 and 0xCD, and 7 * 256 + 205
    // gives 1997 again.
    if (s->year) s->year->setInt((date.year[0] << 8) | date.year[1]);
    if (s->day) s->day->setInt(date.day);
    int hour = date.hour, ampm = DATE_AM;
    if (!clock24) ciTo12Hour(date.hour, &hour, &ampm);
    if (s->hour) s->hour->setInt(hour);
    if (s->ampm) s->ampm->setActualOption(ampm);
    if (s->minute) s->minute->setInt(date.min);
  }
  // The menu is filled only when the caller gave a criterion; GetDateSettings uses the same test
  // before reading it.
  if (twoLines && criterionMenu && criterion) {
    unsigned short n = 0;
    const MenuChoicesNLS_t* choices = DcgFilterEngine::cgGetCriteria(kCriterionTable, &n);
    DGuiUtil::ciFillPopupMenuFromMenuChoices(criterionMenu, choices, n, *criterion);
  }
}

void DSetDateDialog::GetDateSettings(nfDate* d) {
  for (int i = 0; i < lineCount(); i++) {
    DateLineSpec_t* s = line(i);
    nfDate& date = d[i];
    // The year first: reading it checks the day again, and so does the day.
    int year = s->year ? s->year->getInt() : kInitialYear;
    int month = monthOf(s);
    int day = s->day ? s->day->getInt() : 1;
    // A missing hour field counts as 0. On the 12-hour clock the value is still the shown one and
    // is converted below.
    int hour = s->hour ? s->hour->getInt() : 0;
    if (!clock24) {
      int ampm = DATE_AM;
      if (s->ampm) s->ampm->getActualOption(nullptr, 0, &ampm);
      hour = ciFrom12Hour(hour, ampm);
    }
    date.year[0] = static_cast<unsigned char>(year >> 8);
    date.year[1] = static_cast<unsigned char>(year & 0xFF);
    date.mon = static_cast<unsigned char>(month);
    // Limited once more so that the stored date is valid even if a field is missing or holds an
    // odd value: day 31 with month 4 is stored as 30.
    date.day = static_cast<unsigned char>(clampInt(day, 1, ciDayLimit(month, year)));
    date.hour = static_cast<unsigned char>(clampInt(hour, 0, 23));
    date.min = static_cast<unsigned char>(clampInt(s->minute ? s->minute->getInt() : 0, 0, 59));
  }
  if (twoLines && criterionMenu && criterion) {
    // The preset -1 stands for no choice, and in that case the caller's criterion is left as it
    // was.
    int value = -1;
    criterionMenu->getActualOption(nullptr, 0, &value);
    if (value >= 0) *criterion = static_cast<unsigned char>(value);
  }
}

MotifLineForm* DSetDateDialog::ciCreateDateLineOnly(MotifLineForm* parent, DateLineSpec_t* spec, nfDate* date) {
  if (!parent || !spec) return nullptr;
  // The row works on this copy, so the caller's spec may go away afterwards. The pointers to the
  // new fields are in line1 and are not passed back.
  line1 = *spec;
  MotifLineForm* row = BuildDateLine(parent, &line1);
  // Without a date the fields keep the initial values that BuildDateLine gave them.
  if (date) InitDateSettings(date);
  return row;
}

void DSetDateDialog::ciPutDateSettings(nfDate* date) {
  if (date) InitDateSettings(date);
}

void DSetDateDialog::ciGetDateSettings(nfDate* date) {
  if (date) GetDateSettings(date);
}

void DSetDateDialog::DateOkCb(Widget, void* self, void*) {
  auto* me = static_cast<DSetDateDialog*>(self);
  // The fields are read before done is set, because setting it ends the wait and the object is
  // then deleted.
  me->GetDateSettings(me->dates);
  me->done = 1;
}

// Ends the wait just as OK does but writes nothing, so the caller's dates and criterion keep their
// values.
void DSetDateDialog::DateCancelCb(Widget, void* self, void*) { static_cast<DSetDateDialog*>(self)->done = 1; }

// application, labelText and criterion must be set before this call. Two dates are read from d.
void DSetDateDialog::BuildDialog(MotifComponent* parent, nfDate* d) {
  dialog = new ("DSetDateDialog", "DDialog", "res3000") DDialog(parent, application, "res3000");
  if (!dialog) return;
  MotifDialogBoxActionArea* buttons = dialog->getActionArea();
  buttons->AddButton("res1032", kMsgOk, DateOkCb, this, 0);
  buttons->AddButton("res1033", kMsgCancel, DateCancelCb, this, 1);
  buttons->AddButton("res3000", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  MotifLineForm* work = dialog->getForm();
  MotifLineForm* picture = nullptr;
  work->addColumnForm(picture, "picture");
  if (picture) {
    if (auto* icon = new ("DSetDateDialog", "MotifIcon", "search") MotifIcon(picture, "picture", "search", application))
      *picture += icon;
    picture->addCharSpace(4);
    picture->Arrange(-2);
  }
  work->addCharSpace(4);
  MotifLineForm* column = nullptr;
  work->addColumnForm(column, "fields");
  if (column) {
    if (auto* heading = new ("DSetDateDialog", "MotifLabelForm", "heading")
            MotifLabelForm(column, "heading", kMsgHeading, 'L'))
      *column += heading;
    column->addCharSpace(0.3f);
    MotifLineForm* framed = nullptr;
    column->addColumnForm(framed, "framed");
    if (framed) {
      framed->setBorderAndMargin(1, 5);
      MotifLineForm* row = nullptr;
      framed->addRowForm(row, "res3001");
      // Both stay null if the row could not be created, so their own tests below are enough.
      MotifLineForm *captions = nullptr, *controls = nullptr;
      if (row) {
        row->addColumnForm(captions, "DSetDateDialog");
        row->addCharSpace(1);
        row->addColumnForm(controls, "DSetDateDialog");
      }
      // The captions and the controls are separate columns, filled in the same order: the label
      // beside the criterion, then From and To beside their date lines.
      if (captions) {
        // Each text is copied by the label before the next is fetched.
        if (auto* l = new ("DSetDateDialog", "MotifLabel", "label")
                MotifLabel(captions, "res3001", labelText ? labelText : "", 'L'))
          *captions += l;
        if (auto* l = new ("DSetDateDialog", "MotifLabel", "from") MotifLabel(captions, "res3002", kMsgFrom, 'L'))
          *captions += l;
        if (auto* l = new ("DSetDateDialog", "MotifLabel", "to") MotifLabel(captions, "res3003", kMsgTo, 'L'))
          *captions += l;
        captions->Arrange(-2);
      }
      if (controls) {
        criterionMenu = new ("DSetDateDialog", "MotifOptionMenu", "criterion") MotifOptionMenu(controls, "res3001", " ");
        if (criterionMenu) *controls += criterionMenu;
        // Both texts are needed at the same time, so each is copied before the next message is
        // fetched, which may reuse the storage of the first.
        char fromTime[256], toTime[256];
        std::snprintf(fromTime, sizeof fromTime, "%s", DGuiUtil::ciGetNLSMessage(kMsgFromTime));
        std::snprintf(toTime, sizeof toTime, "%s", DGuiUtil::ciGetNLSMessage(kMsgToTime));
        // The date label is null because From and To already stand in the captions column.
        line1 = ciNamedLine(nullptr, fromTime);
        line2 = ciNamedLine(nullptr, toTime);
        // The members are passed, not local specs, since the callbacks keep these addresses for as
        // long as the dialog exists.
        BuildDateLine(controls, &line1);
        BuildDateLine(controls, &line2);
        // The labels copied the time texts; the buffers go out of scope.
        line1.timeLabel = line2.timeLabel = nullptr;
        controls->Arrange(-2);
      }
      if (row) row->Arrange(-2);
      framed->Arrange(-2);
    }
    column->Arrange(-2);
  }
  work->Arrange(-2);
  dialog->setTitel(kMsgHeading);
  DUnxHelp::InstallHelpCallback(dialog->widget);
  // Comes last, because it can only fill fields that exist.
  InitDateSettings(d);
}

// d must point to two dates, from and to, which are read at the start and overwritten on OK. label
// and criterion may be null. The result is 0 however the dialog ends, so a caller sees a change
// only in the data.
int DSetDateDialog::ciDoSetDateDialog(MotifComponent* parent, nfDate* d, char* label, unsigned char* criterion) {
  MotifApplication* app = ciSoupApplication();
  if (!app || !d) return 0;
  auto* me = new ("ciDoSetDateDialog", "DSetDateDialog", "two lines") DSetDateDialog(1);
  if (!me) return 0;
  me->application = app;
  me->labelText = label;
  me->criterion = criterion;
  me->dates = d;
  me->BuildDialog(parent ? parent : app, d);
  if (me->dialog) {
    me->dialog->setApplicationModal();
    me->dialog->manage();
    // Cleared just before the wait; the OK and Cancel callbacks set it to 1 from within the event
    // loop.
    me->done = 0;
    app->ProcessEventAndWaitFor(&me->done);
    me->dialog->unmanage();
  }
  // The destructor deletes the dialog as well, after it has been taken off the screen.
  delete me;
  return 0;
}
