// The restore records and the dialogs that edit them: the replace mapping
// and defaults, the date line (formats, the 12-hour clock, the day limit),
// the point-in-time, destination and options dialogs, each run modally and
// answered from a timer.
#include <gtest/gtest.h>

#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "clientoptions.h"
#include "datetime.h"
#include "dialogdriver.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motiffileselection.h"
#include "motiflineform.h"
#include "motifoptionmenu.h"
#include "motifradiobox.h"
#include "motiftext.h"
#include "optids.h"
#include "optobject.h"
#include "pitrestore.h"
#include "restoreobj.h"
#include "restoptions.h"
#include "restoredestination.h"
#include "restoreoptionsdialog.h"
#include "setdatedialog.h"
#include "testshell.h"
#include "windowfixture.h"

namespace {

using wintest::OnDialog;

// Presses the action-area button of dialog named name.
void press(MotifDialogShell* dialog, const char* name) {
  // Finds the button by its widget name, not by its label, so the tests do not depend on the label
  // texts.
  MotifDialogBoxActionArea* area = dialog->getActionArea();
  for (int i = 0; i < area->getButtonCount(); i++)
    if (std::strcmp(XtName(area->buttons[i]->widget), name) == 0) {
      // The callbacks are called directly, with the activate reason filled in for those that read
      // it. They run before XtCallCallbacks returns, and the button's sensitivity is not
      // consulted.
      XmPushButtonCallbackStruct activate{};
      activate.reason = XmCR_ACTIVATE;
      XtCallCallbacks(area->buttons[i]->widget, XmNactivateCallback, &activate);
      // Leaves at the first match, so the failure below is reached only when no button has the
      // name.
      return;
    }
  ADD_FAILURE() << "no button " << name;
}

// Turns radio button i of box on as a click does.
void choose(MotifRadioBox* box, int i) { XmToggleButtonSetState(box->buttons[i]->widget, True, True); }

// The widgets below root with the given name, in widget order.
void collectNamed(Widget w, const char* name, std::vector<Widget>& out) {
  // Depth first, a widget before its children and the children in their parent's order. For a
  // dialog with two date lines this puts the first line's fields ahead of the second's.
  if (std::strcmp(XtName(w), name) == 0) out.push_back(w);
  // Only composite widgets have the children resources read below, so the recursion stops at any
  // other kind.
  if (!XtIsComposite(w)) return;
  WidgetList kids = nullptr;
  Cardinal n = 0;
  // The list obtained is the widget's own array, not a copy, so it must not be freed.
  XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  for (Cardinal i = 0; i < n; i++) collectNamed(kids[i], name, out);
}
std::vector<Widget> named(Widget root, const char* name) {
  std::vector<Widget> out;
  collectNamed(root, name, out);
  // Only the text fields: the arrows' forms carry the name too.
  std::erase_if(out, [](Widget w) { return XtClass(w) != xmTextFieldWidgetClass; });
  return out;
}

// A null component counts as insensitive, so a part that a dialog did not create does not crash
// the check.
bool sensitive(MotifComponent* c) { return c && XtIsSensitive(c->widget); }

// Builds a date from plain numbers. The year is split high byte first: 2024 is 0x07E8 and becomes
// 0x07, 0xE8. yearOf() puts the two bytes together again.
nfDate makeDate(int y, int mo, int d, int h, int mi, int s = 0) {
  return nfDate{{static_cast<unsigned char>(y >> 8), static_cast<unsigned char>(y & 0xFF)},
                static_cast<unsigned char>(mo), static_cast<unsigned char>(d), static_cast<unsigned char>(h),
                static_cast<unsigned char>(mi), static_cast<unsigned char>(s)};
}
int yearOf(const nfDate& d) { return (d.year[0] << 8) | d.year[1]; }

class RestoreDialogs : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The functions under test are given no options argument. They follow this object, so a test
    // steers them by changing fields through o before it calls them.
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    o = optGetOptionP(optionObjectP);
  }
  void TearDown() override {
    // o points into this object and is not to be used after this call.
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    WindowTest::TearDown();
  }
  clientOptions* o = nullptr;
};

// ---- records

TEST_F(RestoreDialogs, ReplaceOptionMapsToTheEnginesStates) {
  // Prompt wins over the other two flags. Without it, replace 0 means no, even with replaceAll 1,
  // and only with replace 1 does replaceAll choose between yes and all.
  struct Case {
    zqBool_t replace, prompt, replaceAll;
    unsigned char state;
    char all;
  } cases[] = {
      {0, 1, 0, REPLACE_PROMPT, OPEN_CREATE},
      {1, 1, 1, REPLACE_PROMPT, OPEN_CREATE},  // the dialog's prompt stores replace 1 beside it
      {1, 0, 0, REPLACE_YES, OPEN_REPLACE},
      {1, 0, 1, REPLACE_ALL, OPEN_REPLACE_READONLY},
      {0, 0, 1, REPLACE_NO, OPEN_CREATE},
      {0, 0, 0, REPLACE_NO, OPEN_CREATE},
  };
  for (const Case& c : cases) {
    DcgRestOptions r{};
    r.replace = c.replace, r.prompt = c.prompt, r.replaceAll = c.replaceAll;
    unsigned char state = 0;
    // Starts at 9 so that an output left unwritten cannot match the three different values the
    // cases expect.
    char all = 9;
    DRestoreUtil::cgMapReplaceOption(&r, state, all);
    EXPECT_EQ(state, c.state) << c.replace << c.prompt << c.replaceAll;
    EXPECT_EQ(all, c.all) << c.replace << c.prompt << c.replaceAll;
  }
}

TEST_F(RestoreDialogs, DefaultsFollowTheOptionsAndTheServersForcedOnes) {
  // The stored option is one value, the record has three flags. Only REPLACE_ALL sets two of them,
  // replace and replaceAll.
  struct Case {
    int replace;
    zqBool_t wantReplace, wantPrompt, wantAll;
  } cases[] = {{REPLACE_PROMPT, 0, 1, 0}, {REPLACE_YES, 1, 0, 0}, {REPLACE_NO, 0, 0, 0}, {REPLACE_ALL, 1, 0, 1}};
  for (const Case& c : cases) {
    o->replace = c.replace;
    DcgRestOptions r;
    EXPECT_EQ(DRestoreUtil::cgDefaultOptions(&r, cliRestore), 0);
    EXPECT_EQ(r.operation, cliRestore);
    EXPECT_EQ(r.replace, c.wantReplace) << c.replace;
    EXPECT_EQ(r.prompt, c.wantPrompt) << c.replace;
    EXPECT_EQ(r.replaceAll, c.wantAll) << c.replace;
    // A sum of 1 shows that exactly one object type is chosen; the next check tells which one.
    EXPECT_EQ(r.filesAndDirectories + r.filesOnly + r.directoriesOnly, 1);
    EXPECT_EQ(r.filesAndDirectories, 1);
    EXPECT_EQ(r.forcedMask, 0u);
  }
  // The server may not force these today; the mask follows the source
  // bytes all the same.
  optionObjectP->privateData->sourceBytes[OID_REPLACE] |= SRC_SERVER_FORCED;
  // The bit is or-ed in so the byte's other source bits survive. Two options are marked, and the
  // mask is compared for equality, so a bit for an option that is not forced fails as well.
  optionObjectP->privateData->sourceBytes[OID_SKIPNTSECURITYCRC] |= SRC_SERVER_FORCED;
  o->replace = REPLACE_NO;
  DcgRestOptions r;
  EXPECT_EQ(DRestoreUtil::cgDefaultOptions(&r, cliRetrieve), 0);
  EXPECT_EQ(r.forcedMask, static_cast<uint32_t>(REST_FORCED_REPLACE | REST_FORCED_SKIPNTSECURITYCRC));
  EXPECT_EQ(r.operation, cliRetrieve);
  EXPECT_EQ(r.prompt + r.replace + r.replaceAll, 0);

  DcgRestoreDestOptions d;
  // Fills the record with a non-zero pattern, so a flag that cgDefaultDestination forgets to clear
  // does not pass for 0 and spoils the sum below.
  std::memset(&d, 0x55, sizeof d);
  DRestoreUtil::cgDefaultDestination(&d, cliRestore);
  EXPECT_EQ(d.originalLocation, 1);
  EXPECT_STREQ(d.directory, "");
  EXPECT_EQ(d.partialPath + d.completePath + d.noPath + d.noBase, 1);
  EXPECT_EQ(d.partialPath, 1);
}

TEST_F(RestoreDialogs, PathStructureModes) {
  // No base is honoured only where it is allowed; otherwise it falls back to the subtree mode.
  // With no flag set at all the result is the same as for noPath.
  struct Case {
    zqBool_t complete, partial, noPath, noBase, noBaseAllowed;
    int mode;
  } cases[] = {
      {1, 0, 0, 0, 1, PRESERVE_COMPLETE}, {0, 1, 0, 0, 1, PRESERVE_SUBTREE}, {0, 0, 0, 1, 1, PRESERVE_NOBASE},
      {0, 0, 0, 1, 0, PRESERVE_SUBTREE},  {0, 0, 1, 0, 1, PRESERVE_NONE},    {0, 0, 0, 0, 1, PRESERVE_NONE},
  };
  for (const Case& c : cases) {
    DcgRestoreDestOptions d{};
    d.completePath = c.complete, d.partialPath = c.partial, d.noPath = c.noPath, d.noBase = c.noBase;
    EXPECT_EQ(DRestoreUtil::cgPathStructureMode(&d, c.noBaseAllowed), c.mode);
  }
}

// ---- the date line

TEST(DateLine, DayLimitsAndTheTwelveHourClock) {
  // The Februaries cover the whole leap-year rule: 2024 divides by 4 and has 29 days, 1900 divides
  // by 100 but not by 400 and has 28, 2000 divides by 400 and has 29.
  struct Days {
    int month, year, limit;
  } days[] = {{1, 1999, 31}, {2, 2000, 29}, {2, 1999, 28}, {2, 2024, 29}, {2, 1900, 28}, {4, 2001, 30},
              {6, 2001, 30}, {9, 2001, 30}, {11, 2001, 30}, {12, 2001, 31}, {7, 2001, 31}, {8, 2001, 31}};
  for (const Days& d : days) EXPECT_EQ(DSetDateDialog::ciDayLimit(d.month, d.year), d.limit) << d.month << "/" << d.year;

  // The two ends are the odd ones: hour 0 is 12 AM and hour 12 is 12 PM. Each row is also
  // converted back, so the two functions have to be exact inverses.
  struct Hours {
    int hour24, hour12, ampm;
  } hours[] = {{0, 12, DATE_AM}, {1, 1, DATE_AM},   {11, 11, DATE_AM}, {12, 12, DATE_PM},
               {13, 1, DATE_PM}, {23, 11, DATE_PM}, {12, 12, DATE_PM}};
  for (const Hours& h : hours) {
    int hour12 = 0, ampm = 0;
    DSetDateDialog::ciTo12Hour(h.hour24, &hour12, &ampm);
    EXPECT_EQ(hour12, h.hour12) << h.hour24;
    EXPECT_EQ(ampm, h.ampm) << h.hour24;
    EXPECT_EQ(DSetDateDialog::ciFrom12Hour(h.hour12, h.ampm), h.hour24) << h.hour24;
  }
}

// One date line in a test shell under the given formats.
class DateLineTest : public RestoreDialogs {
 protected:
  // The formats are set before the line is created, since they decide which fields it gets and in
  // what order. The form is arranged only after the line has added its widgets, and shown last.
  void build(int dateFormat, int timeFormat) {
    o->date_format = dateFormat;
    o->time_format = timeFormat;
    shell = std::make_unique<zqgui::TestShell>("dateline");
    form = new MotifLineForm(shell->parent(), "form", 'C', 0);
    line = std::make_unique<DSetDateDialog>(0);
    char dateText[] = "Date:", timeText[] = "Time:";
    DateLineSpec_t spec = DSetDateDialog::ciNamedLine(dateText, timeText);
    line->ciCreateDateLineOnly(form, &spec, nullptr);
    form->Arrange(-2);
    ASSERT_TRUE(shell->show());
  }
  // Takes things down in the reverse order of build(): the line, the form that holds it, then the
  // shell. The options object goes last, in the base class.
  void TearDown() override {
    line.reset();
    delete form;
    shell.reset();
    RestoreDialogs::TearDown();
  }
  // Types text into a field and leaves it, as the user does.
  static void type(MotifArrowedInt* f, const char* text) {
    f->intField->setText(text);
    // Stands for leaving the field, which is when a number out of range is corrected. setText
    // alone would leave the check undone.
    f->intField->adjustNumber();
  }
  static int shown(MotifArrowedInt* f) {
    char text[16] = "";
    f->intField->getText(text, sizeof text);
    // An empty field reads as 0, a value none of the checks on a corrected field expects.
    return std::atoi(text);
  }
  std::unique_ptr<zqgui::TestShell> shell;
  MotifLineForm* form = nullptr;
  std::unique_ptr<DSetDateDialog> line;
};

TEST_F(DateLineTest, EveryFormatShowsAndReadsTheSameDate) {
  // Five date formats by four time formats make 20 lines, each built and taken down inside the
  // loop.
  for (int dateFormat = 1; dateFormat <= 5; dateFormat++)
    for (int timeFormat = 1; timeFormat <= 4; timeFormat++) {
      SCOPED_TRACE(std::to_string(dateFormat) + "/" + std::to_string(timeFormat));
      build(dateFormat, timeFormat);
      DateLineSpec_t& l = line->line1;
      // Day before month for 2 and 4, month first for the rest.
      Position dayX = zqgui::geometryOf(l.day->widget).x, monthX = zqgui::geometryOf(l.month->widget).x;
      // Compares the fields' x positions, so it holds for both orders: the day has to be to the
      // left for formats 2 and 4, and must not be for 1, 3 and 5.
      EXPECT_EQ(dayX < monthX, dateFormat == 2 || dateFormat == 4);
      // Only time format 4 has the AM/PM menu. With any other format the pointer is null and must
      // not be used.
      EXPECT_EQ(l.ampm != nullptr, timeFormat == 4);
      // Besides an ordinary morning, the dates take in the last minute of a year, a leap day at
      // midnight, and half past noon in the latest year the field accepts.
      for (const nfDate& date : {makeDate(2024, 3, 14, 9, 5, 33), makeDate(1999, 12, 31, 23, 59), makeDate(2000, 2, 29, 0, 0),
                                 makeDate(2089, 1, 1, 12, 30)}) {
        nfDate shownDate = date;
        line->ciPutDateSettings(&shownDate);
        // The 42 seconds are a marker. The line has no field for them, so reading it must leave
        // whatever the caller's record held.
        nfDate back = makeDate(1, 1, 1, 1, 1, 42);
        line->ciGetDateSettings(&back);
        EXPECT_EQ(yearOf(back), yearOf(date));
        EXPECT_EQ(back.mon, date.mon);
        EXPECT_EQ(back.day, date.day);
        EXPECT_EQ(back.hour, date.hour);
        EXPECT_EQ(back.min, date.min);
        EXPECT_EQ(back.sec, 42) << "the line has no seconds";
      }
      // The same order as in TearDown. The form pointer is cleared because TearDown deletes it
      // again after the last round, and deleting null does nothing.
      line.reset();
      delete form;
      form = nullptr;
      shell.reset();
    }
}

TEST_F(DateLineTest, TwelveHourTimesAtNoonAndMidnight) {
  build(1, 4);
  DateLineSpec_t& l = line->line1;
  struct Case {
    int hour, minute;
    // The hour as shown, next to the menu's setting. Hour 0 has to appear as 12 with AM and hour
    // 13 as 1 with PM.
    int shownHour, ampm;
  } cases[] = {{13, 5, 1, DATE_PM}, {12, 30, 12, DATE_PM}, {0, 30, 12, DATE_AM}, {11, 59, 11, DATE_AM}};
  for (const Case& c : cases) {
    nfDate d = makeDate(2024, 5, 1, c.hour, c.minute);
    line->ciPutDateSettings(&d);
    EXPECT_EQ(shown(l.hour), c.shownHour) << c.hour;
    int ampm = 0;
    l.ampm->getActualOption(nullptr, 0, &ampm);
    EXPECT_EQ(ampm, c.ampm) << c.hour;
    nfDate back{};
    line->ciGetDateSettings(&back);
    EXPECT_EQ(back.hour, c.hour);
    EXPECT_EQ(back.min, c.minute);
  }
  // Entered by hand: 12:30 with PM is half past noon, with AM half past midnight.
  for (auto [ampm, hour] : {std::pair{DATE_PM, 12}, std::pair{DATE_AM, 0}}) {
    type(l.hour, "12");
    type(l.minute, "30");
    l.ampm->setActualOption(ampm);
    nfDate back{};
    line->ciGetDateSettings(&back);
    EXPECT_EQ(back.hour, hour);
    EXPECT_EQ(back.min, 30);
  }
  // The hour field takes 1 to 12 on this clock.
  type(l.hour, "0");
  // A value out of range goes to the nearer limit and does not wrap round: 0 becomes 1, not 12,
  // and 13 becomes 12, not 1.
  EXPECT_EQ(shown(l.hour), 1);
  type(l.hour, "13");
  EXPECT_EQ(shown(l.hour), 12);
}

TEST_F(DateLineTest, TheDayIsKeptWithinItsMonthWhateverChanges) {
  build(1, 1);
  DateLineSpec_t& l = line->line1;
  // A valid April date goes in first, because the limit for the day comes from the month and year
  // that the line holds at that moment.
  nfDate d = makeDate(2001, 4, 1, 10, 0);
  line->ciPutDateSettings(&d);
  type(l.day, "31");
  EXPECT_EQ(shown(l.day), 30) << "31 April";
  // An empty field and a 0 both end at the lower limit, so the day never leaves the field as 0.
  type(l.day, "");
  EXPECT_EQ(shown(l.day), 1);
  type(l.day, "0");
  EXPECT_EQ(shown(l.day), 1);

  // 30 February 2000 gives 29; then the year becomes 1999 and the day 28.
  d = makeDate(2000, 2, 1, 10, 0);
  line->ciPutDateSettings(&d);
  type(l.day, "30");
  EXPECT_EQ(shown(l.day), 29);
  type(l.year, "1999");
  EXPECT_EQ(shown(l.day), 28) << "changing the year checks the day";
  // The arrows change the year as well.
  d = makeDate(2000, 2, 29, 10, 0);
  line->ciPutDateSettings(&d);
  EXPECT_EQ(shown(l.day), 29);
  // Calls the up arrow's handler directly. The year goes from 2000 to 2001, which is no leap year,
  // so day 29 has to drop to 28 without the day field being touched.
  l.year->UpCB();
  EXPECT_EQ(shown(l.year), 2001);
  EXPECT_EQ(shown(l.day), 28);

  // 31 March, then February chosen in the menu.
  d = makeDate(2001, 3, 31, 10, 0);
  line->ciPutDateSettings(&d);
  EXPECT_EQ(shown(l.day), 31);
  // Setting the option only changes what the menu shows. The activate callback of the chosen
  // button has to be called as well, since that is how the line learns of a choice and checks the
  // day.
  l.month->setActualOption(2);
  XtCallCallbacks(l.month->current->button->widget, XmNactivateCallback, nullptr);
  EXPECT_EQ(shown(l.day), 28) << "changing the month checks the day";

  // A day that got past the fields is limited when the line is read.
  l.month->setActualOption(6);
  // The qualified call uses the base class's setText and skips the number field's handling, so 31
  // stays beside June. The month was set without its callback for the same reason. Only the read
  // is left to bring the day to 30.
  l.day->intField->MotifTextLine::setText("31");
  nfDate back{};
  line->ciGetDateSettings(&back);
  EXPECT_EQ(back.mon, 6);
  EXPECT_EQ(back.day, 30);

  // Years stay within 1970 and 2089.
  type(l.year, "1969");
  EXPECT_EQ(shown(l.year), 1970);
  type(l.year, "2090");
  EXPECT_EQ(shown(l.year), 2089);
}

TEST_F(RestoreDialogs, TwoLineDialogWritesOnlyOnOk) {
  o->date_format = 1;
  o->time_format = 1;
  // The two dates differ in every field, so a value written to the wrong line shows up.
  nfDate dates[2] = {makeDate(2020, 1, 2, 3, 4, 5), makeDate(2021, 6, 7, 8, 9, 10)};
  unsigned char criterion = 2;
  char label[] = "Modified:";
  {
    // The driver has to be in place before the modal call, which blocks. The braces end it before
    // the next one is set up.
    OnDialog<MotifDialogShell> run(
        [](MotifDialogShell* d) {
          EXPECT_STREQ(XtName(d->widget), "res3000");
          press(d, "res1033");
        },
        [](MotifDialogShell* d) { press(d, "res1033"); });
    // The return is 0 after Cancel and after OK alike, so it does not tell which it was. The test
    // has to look at the dates and the criterion instead.
    EXPECT_EQ(DSetDateDialog::ciDoSetDateDialog(nullptr, dates, label, &criterion), 0);
    EXPECT_TRUE(run.ran());
  }
  EXPECT_EQ(yearOf(dates[0]), 2020);
  EXPECT_EQ(dates[1].min, 9);
  EXPECT_EQ(criterion, 2);

  // OK: both lines and the criterion menu are read; the seconds stay.
  {
    OnDialog<MotifDialogShell> run(
        [&](MotifDialogShell* d) {
          std::vector<Widget> hours = named(d->widget, "res3013"), days = named(d->widget, "res3010");
          // Guards the indexing below. Inside a lambda a failed ASSERT leaves only the lambda, not
          // the test.
          ASSERT_EQ(hours.size(), 2u);
          ASSERT_EQ(days.size(), 2u);
          // The text field hands out an allocated copy, which the caller frees with XtFree.
          char* hour = XmTextFieldGetString(hours[1]);
          EXPECT_STREQ(hour, "8");
          XtFree(hour);
          // 20 is a valid entry because this time format has no AM/PM menu and the field takes the
          // 24-hour value.
          XmTextFieldSetString(hours[1], const_cast<char*>("20"));
          XmTextFieldSetString(days[0], const_cast<char*>("31"));  // of January
          press(d, "res1032");
        },
        [](MotifDialogShell* d) { press(d, "res1033"); });
    EXPECT_EQ(DSetDateDialog::ciDoSetDateDialog(nullptr, dates, label, &criterion), 0);
    EXPECT_TRUE(run.ran());
  }
  // Only the first line's day and the second line's hour were edited. The other values have to
  // come back unchanged, including seconds 5 and 10, which have no field in the dialog.
  EXPECT_EQ(yearOf(dates[0]), 2020);
  EXPECT_EQ(dates[0].day, 31);
  EXPECT_EQ(dates[0].hour, 3);
  EXPECT_EQ(dates[0].sec, 5);
  EXPECT_EQ(dates[1].hour, 20);
  EXPECT_EQ(dates[1].day, 7);
  EXPECT_EQ(dates[1].sec, 10);
  EXPECT_EQ(criterion, 2);
}

// ---- point in time

TEST_F(RestoreDialogs, PointInTimeDialogStoresTheDateAndSwitchOnlyOnOk) {
  o->date_format = 1;
  o->time_format = 4;
  // The 17 seconds cannot be shown in the dialog and have to be found again after OK.
  zqDate_t start{2024, 3, 14, 9, 30, 17};
  DcgDateTime date(start);
  zqBool_t use = 0;
  // The cases share date and use and depend on their order. Cancel comes first, so the date can
  // still be compared with start. The last case opens on the 12:45 PM of 30 April that the second
  // one stored, and turns the switch off again.
  struct Case {
    const char* button;
    bool toggle;
    int rc;
  } cases[] = {{"res1033", true, 101}, {"res1032", true, 0}, {"res1032", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    OnDialog<DPitRestore> run(
        [&](DPitRestore* d) {
          DateLineSpec_t& l = d->dateLine->line1;
          EXPECT_STREQ(XtName(d->widget), "res21500");
          EXPECT_NE(XtNameToWidget(d->widget, "*res21501"), nullptr);
          // Shown on the 12-hour clock: 9:30 AM, then 12:45 PM.
          zqDate_t shownDate = date.cgGetDateTime();
          int hour12 = 0, ampm = 0;
          // The expected hour is worked out from the date as it stands, so the same check serves
          // the first two openings at 9 and the third at 12.
          DSetDateDialog::ciTo12Hour(shownDate.hour, &hour12, &ampm);
          char text[8] = "";
          l.hour->intField->getText(text, sizeof text);
          EXPECT_EQ(std::atoi(text), hour12);
          l.minute->intField->getText(text, sizeof text);
          EXPECT_EQ(std::atoi(text), shownDate.min);
          // The fields are set without the adjusting that follows leaving them. Day 31 and April
          // therefore stand side by side until the dialog reads the line on OK and limits the day
          // to 30.
          l.hour->intField->setText("12");
          l.minute->intField->setText("45");
          l.ampm->setActualOption(DATE_PM);
          l.day->intField->setText("31");  // of March
          l.month->setActualOption(4);     // April: the read limits it
          d->toggle->setState(c.toggle ? 1 : 0);
          press(d, c.button);
        },
        [](DPitRestore* d) { press(d, "res1033"); });
    // The switch is passed by reference, although the call does not show it; the checks on use
    // below rely on that.
    EXPECT_EQ(DPitRestore::ciDoPitRestore(&date, use, nullptr), c.rc);
    EXPECT_TRUE(run.ran());
    zqDate_t now = date.cgGetDateTime();
    if (c.rc == 0) {
      EXPECT_EQ(use, c.toggle ? 1 : 0);
      EXPECT_EQ(now.mon, 4);
      EXPECT_EQ(now.day, 30);
      EXPECT_EQ(now.hour, 12);
      EXPECT_EQ(now.min, 45);
      EXPECT_EQ(now.sec, 17);
    } else {
      EXPECT_EQ(use, 0);
      // Compares the whole date, so Cancel may not change even the seconds.
      EXPECT_EQ(std::memcmp(&now, &start, sizeof now), 0);
    }
  }
}

// ---- destination

class DestinationDialog : public RestoreDialogs {
 protected:
  // Runs the dialog on d with act, then the button.
  int run(DcgRestoreDestOptions& d, const std::function<void(DRestoreDestinationDialog*)>& act,
          const char* button) {
    // Reads act and button by reference, which is sound because both outlive the modal call below.
    // act runs first, so what it chooses is in the widgets when the button is pressed.
    OnDialog<DRestoreDestinationDialog> driver(
        [&](DRestoreDestinationDialog* w) {
          act(w);
          press(w, button);
        },
        [](DRestoreDestinationDialog* w) { press(w, "res1033"); });
    int rc = DRestoreDestinationDialog::ciDoRestoreDestination(&d, nullptr, nullptr);
    EXPECT_TRUE(driver.ran());
    return rc;
  }
  static std::string entryText(DRestoreDestinationDialog* w) {
    // Larger than any path these tests show: 1023 characters, an added slash and the terminating
    // null make 1025.
    char text[1100] = "";
    w->directoryEntry->getFilename(text, sizeof text);
    return text;
  }
};

TEST_F(DestinationDialog, DirectoryShownAndStored) {
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The entry always shows one trailing slash, and storing takes it off again. The root is the
  // exception, as it would become an empty string. An empty record stands for the current
  // directory, which comes back spelled out.
  struct Case {
    std::string stored, shown, back;
  } cases[] = {
      {"", std::string(cwd) + "/", cwd},
      {"/", "/", "/"},
      {"/tmp/dest", "/tmp/dest/", "/tmp/dest"},
      {"/tmp/dest/", "/tmp/dest/", "/tmp/dest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    DcgRestoreDestOptions d;
    DRestoreUtil::cgDefaultDestination(&d, cliRestore);
    std::snprintf(d.directory, sizeof d.directory, "%s", c.stored.c_str());
    std::string seen;
    EXPECT_EQ(run(d, [&](DRestoreDestinationDialog* w) {
      seen = entryText(w);
      EXPECT_STREQ(XtName(w->widget), "res21200");
      // The default is the object's own location, so the directory has to be chosen for
      // originalLocation to come back as 0.
      choose(w->locationChoice, DRestoreDestinationDialog::kDirectory);
    }, "res21207"), 0);
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(std::string(d.directory), c.back);
    EXPECT_EQ(d.originalLocation, 0);
    EXPECT_EQ(d.partialPath, 1);
  }
}

TEST_F(DestinationDialog, ChoicesReadOnOkAndCancelChangesNothing) {
  DcgRestoreDestOptions d;
  DRestoreUtil::cgDefaultDestination(&d, cliRestore);
  std::snprintf(d.directory, sizeof d.directory, "/srv/x");
  // Own location: the directory and the paths are insensitive, but the
  // path choice is still read.
  EXPECT_EQ(run(d, [&](DRestoreDestinationDialog* w) {
    EXPECT_FALSE(sensitive(w->pathChoice));
    EXPECT_FALSE(sensitive(w->directoryEntry));
    // The directory is chosen for a moment only, to make the path choice sensitive. No base is set
    // then, and the location goes back to the own one, which has to turn the path choice off
    // without losing its setting.
    choose(w->locationChoice, DRestoreDestinationDialog::kDirectory);
    EXPECT_TRUE(sensitive(w->pathChoice));
    EXPECT_TRUE(sensitive(w->directoryEntry));
    choose(w->pathChoice, DRestoreDestinationDialog::kNoBase);
    choose(w->locationChoice, DRestoreDestinationDialog::kOwnLocation);
    EXPECT_FALSE(sensitive(w->pathChoice));
  }, "res21207"), 0);
  EXPECT_EQ(d.originalLocation, 1);
  EXPECT_EQ(d.noBase, 1);
  EXPECT_EQ(d.partialPath + d.completePath + d.noPath, 0);

  // The record is carried from one run to the next: the first opens on the no-base choice left
  // from above, the second on the complete path just stored.
  for (int choice : {DRestoreDestinationDialog::kCompletePath, DRestoreDestinationDialog::kNoPath}) {
    EXPECT_EQ(run(d, [&](DRestoreDestinationDialog* w) {
      EXPECT_EQ(w->pathChoice->getActiveButton(), d.noBase ? DRestoreDestinationDialog::kNoBase
                                                            : DRestoreDestinationDialog::kCompletePath);
      choose(w->pathChoice, choice);
    }, "res21207"), 0);
    EXPECT_EQ(d.completePath, choice == DRestoreDestinationDialog::kCompletePath);
    EXPECT_EQ(d.noPath, choice == DRestoreDestinationDialog::kNoPath);
    EXPECT_EQ(d.noBase, 0);
  }

  // A copy of the whole record. The comparison after Cancel covers each byte, the directory's text
  // included.
  DcgRestoreDestOptions before = d;
  EXPECT_EQ(run(d, [&](DRestoreDestinationDialog* w) {
    choose(w->locationChoice, DRestoreDestinationDialog::kDirectory);
    choose(w->pathChoice, DRestoreDestinationDialog::kPartialPath);
    w->directoryEntry->setFilename("/elsewhere/");
  }, "res1033"), 101);
  EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);
}

TEST_F(DestinationDialog, ALongDirectoryFitsAndOneTooLongIsRefused) {
  std::string fits = "/" + std::string(1021, 'd');  // 1022, shown with its "/" as 1023
  DcgRestoreDestOptions d;
  DRestoreUtil::cgDefaultDestination(&d, cliRestore);
  std::snprintf(d.directory, sizeof d.directory, "%s", fits.c_str());
  EXPECT_EQ(run(d, [](DRestoreDestinationDialog* w) { choose(w->locationChoice, 1); }, "res21207"), 0);
  EXPECT_EQ(std::string(d.directory), fits);

  // 1023 characters and the "/" do not fit: OK says so and keeps the
  // dialog open; Cancel then leaves the record.
  std::string tooLong = "/" + std::string(1022, 'd');
  // One character more than the case above: 1023 with the slash make 1024, and the terminating
  // null no longer fits in 1024 bytes.
  std::snprintf(d.directory, sizeof d.directory, "%s", tooLong.c_str());
  wintest::BoxSeen box;
  bool stillOpen = false;
  OnDialog<DRestoreDestinationDialog> driver(
      [&](DRestoreDestinationDialog* w) {
        // Has to be set up before OK is pressed, because the press does not return until the
        // message box has been closed.
        wintest::pressNextBox(box);
        press(w, "res21207");
        // Back from the box: the dialog is still up.
        XtAppAddTimeOut(app.appContext, 200, [](XtPointer p, XtIntervalId*) {
          // An Xt timer takes a plain function, so the lambda captures nothing and the dialog
          // arrives through the client data.
          auto* ww = static_cast<DRestoreDestinationDialog*>(p);
          // Ends the dialog by its state, with no button pressed, so the run returns 101 as for
          // Cancel.
          ww->endState = DRestoreDestinationDialog::kCancel;
        }, w);
        stillOpen = true;
      },
      [](DRestoreDestinationDialog* w) { press(w, "res1033"); });
  EXPECT_EQ(DRestoreDestinationDialog::ciDoRestoreDestination(&d, nullptr, nullptr), 101);
  wintest::stopPressing(box);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(box.shown);
  EXPECT_NE(box.text.find("too long"), std::string::npos) << box.text;
  EXPECT_EQ(std::string(d.directory), tooLong);
}

TEST_F(DestinationDialog, RetrieveTexts) {
  DcgRestoreDestOptions d;
  // The operation stored here picks the dialog's wording and widget names. For a retrieve the
  // shell is res23200 and its OK button res23203, where a restore has res21200 and res21207.
  DRestoreUtil::cgDefaultDestination(&d, cliRetrieve);
  EXPECT_EQ(run(d, [](DRestoreDestinationDialog* w) {
    EXPECT_STREQ(XtName(w->widget), "res23200");
    EXPECT_EQ(zqgui::shownText(w->okButton->widget), "Retrieve");
    EXPECT_NE(XtNameToWidget(w->widget, "*res23201"), nullptr);
  }, "res23203"), 0);
}

// ---- options

TEST_F(RestoreDialogs, OptionsDialogShowsAndStoresTheRecord) {
  struct Case {
    // in is the record the dialog opens with and out the one it has to leave after OK, with or
    // without a choice made in between.
    DcgRestOptions in;
    int types, replace;           // radio positions shown
    bool allSensitive, newerSensitive;
    int chooseTypes, chooseReplace;  // -1: leave
    DcgRestOptions out;
  };
  // The arguments are, in order: files only, directories only, both, replace, prompt, replace all,
  // if newer. The radio positions differ from that: types run both, files, directories, and
  // replace runs prompt, do not replace, replace.
  auto rec = [](zqBool_t fo, zqBool_t dO, zqBool_t fd, zqBool_t rep, zqBool_t pr, zqBool_t all, zqBool_t newer) {
    DcgRestOptions r{};
    r.operation = cliRestore;
    r.filesOnly = fo, r.directoriesOnly = dO, r.filesAndDirectories = fd;
    r.replace = rep, r.prompt = pr, r.replaceAll = all, r.ifNewer = newer;
    return r;
  };
  // Replace all is sensitive only with replace, and if newer with replace or prompt. In the fifth
  // case files only and prompt are picked, so the type flags become 1, 0, 0, and both replace and
  // prompt are stored as 1.
  Case cases[] = {
      // Prompt shown; stored back as prompt and replace.
      {rec(0, 0, 1, 0, 1, 0, 0), 0, 0, false, true, -1, -1, rec(0, 0, 1, 1, 1, 0, 0)},
      // Replace with replace all: both toggles sensitive.
      {rec(1, 0, 0, 1, 0, 1, 1), 1, 2, true, true, -1, -1, rec(1, 0, 0, 1, 0, 1, 1)},
      // Do not replace: both insensitive; replace all stays stored as it was.
      {rec(0, 1, 0, 0, 0, 1, 0), 2, 1, false, false, -1, -1, rec(0, 1, 0, 0, 0, 1, 0)},
      // No object type set: the first choice, stored on OK.
      {rec(0, 0, 0, 1, 0, 0, 0), 0, 2, true, true, -1, -1, rec(0, 0, 1, 1, 0, 0, 0)},
      // The user's choices.
      {rec(0, 0, 1, 1, 0, 0, 0), 0, 2, true, true, 1, 0, rec(1, 0, 0, 1, 1, 0, 0)},
      {rec(0, 0, 1, 0, 1, 0, 0), 0, 0, false, true, 2, 1, rec(0, 1, 0, 0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    DcgRestOptions r = c.in;
    OnDialog<DRestoreOptionsDialog> run(
        [&](DRestoreOptionsDialog* d) {
          // What the dialog shows is checked before anything is chosen, since a choice changes the
          // radio positions and the sensitivity.
          EXPECT_EQ(d->typesChoice->getActiveButton(), c.types);
          EXPECT_EQ(d->replaceChoice->getActiveButton(), c.replace);
          EXPECT_EQ(sensitive(d->replaceAllRow), c.allSensitive);
          EXPECT_EQ(sensitive(d->ifNewerToggle), c.newerSensitive);
          if (c.chooseTypes >= 0) choose(d->typesChoice, c.chooseTypes);
          if (c.chooseReplace >= 0) choose(d->replaceChoice, c.chooseReplace);
          press(d, "res1032");
        },
        [](DRestoreOptionsDialog* d) { press(d, "res1033"); });
    EXPECT_EQ(DRestoreOptionsDialog::ciDoRestoreOptions(&r, nullptr), 0);
    EXPECT_TRUE(run.ran());
    // Compares whole records, so a field the dialog should not touch, such as the operation, is
    // covered too. rec() starts from a zeroed record for that reason.
    EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0)
        << r.filesOnly << r.directoriesOnly << r.filesAndDirectories << " " << r.replace << r.prompt << r.replaceAll
        << r.ifNewer;
  }
  // Cancel leaves the record.
  DcgRestOptions r = rec(0, 0, 1, 0, 1, 0, 0), before = r;
  OnDialog<DRestoreOptionsDialog> run(
      [&](DRestoreOptionsDialog* d) {
        // Both choices differ from the record, so a dialog that stored them in spite of Cancel
        // would be noticed.
        choose(d->replaceChoice, 2);
        choose(d->typesChoice, 1);
        press(d, "res1033");
      },
      [](DRestoreOptionsDialog* d) { press(d, "res1033"); });
  EXPECT_EQ(DRestoreOptionsDialog::ciDoRestoreOptions(&r, nullptr), 101);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

}  // namespace
