// Date lines: the row of controls in which a date and a time of day are
// entered (month menu, day, year, hour and minute fields and, on a
// 12-hour clock, an AM/PM menu), in the order and clock that DATEFORMAT
// and TIMEFORMAT give. One line serves the point-in-time dialog; the
// modal two-line dialog edits the from and to dates of a date criterion.
#pragma once

#include <X11/Intrinsic.h>

#include "date.h"
#include "zqtypes.h"

class DDialog;
class MotifApplication;
class MotifArrowedInt;
class MotifComponent;
class MotifLineForm;
class MotifOptionMenu;

struct DateLineSpec_t {
  char* dateLabel;  // null: none
  char* timeLabel;  // null: none
  char* monthName;
  char* dayName;
  char* yearName;
  char* hourName;
  char* minuteName;
  char* ampmName;
  // Made by the line.
  MotifOptionMenu* month;
  MotifArrowedInt* day;
  MotifArrowedInt* year;
  MotifArrowedInt* hour;
  MotifArrowedInt* minute;
  MotifOptionMenu* ampm;  // null on a 24-hour clock
};

// Choices of the AM/PM menu.
enum { DATE_AM = 1, DATE_PM = 2 };

class DSetDateDialog {
 public:
  explicit DSetDateDialog(zqBool_t twoLines);
  virtual ~DSetDateDialog();
  DSetDateDialog(const DSetDateDialog&) = delete;
  DSetDateDialog& operator=(const DSetDateDialog&) = delete;

  // The clock from TIMEFORMAT (4: 12 hours) and the order from DATEFORMAT
  // (2 and 4: day before month).
  void ciInitNLSFlags();
  // Builds line 1 from spec (copied) in parent and shows date when given;
  // the line's row form.
  MotifLineForm* ciCreateDateLineOnly(MotifLineForm* parent, DateLineSpec_t* spec, nfDate* date);
  void ciPutDateSettings(nfDate* date);
  // Writes year, month, day, hour and minute; the seconds stay as they were.
  void ciGetDateSettings(nfDate* date);

  // The two-line dialog over the caller's from and to dates and criterion
  // byte: 0 for OK and Cancel alike; Cancel changes nothing.
  static int ciDoSetDateDialog(MotifComponent* parent, nfDate* dates, char* label, unsigned char* criterion);

  // A line with the labels given (null: none) and the controls named
  // res3011 (month), res3010 (day), res3012 (year), res3013 (hour),
  // res3014 (minute) and "" (AM or PM).
  static DateLineSpec_t ciNamedLine(char* dateLabel, char* timeLabel);
  // The longest day of month in year (Gregorian).
  static int ciDayLimit(int month, int year);
  // A stored hour 0-23 as the 12-hour clock shows it: 12 AM for 0, 1-11
  // AM, 12 PM for 12, 1-11 PM for 13-23.
  static void ciTo12Hour(int hour24, int* hour12, int* ampm);
  // And back: 12 AM is 0, 12 PM is 12, 1-11 PM are 13-23.
  static int ciFrom12Hour(int hour12, int ampm);

  int clock24 = 1;
  int monthFirst = 1;
  zqBool_t twoLines;
  unsigned char* criterion = nullptr;
  DDialog* dialog = nullptr;
  nfDate* dates = nullptr;
  char* labelText = nullptr;
  MotifApplication* application = nullptr;
  MotifOptionMenu* criterionMenu = nullptr;
  DateLineSpec_t line1{};
  DateLineSpec_t line2{};
  int done = 0;

  static void DateOkCb(Widget, void* self, void*);
  static void DateCancelCb(Widget, void* self, void*);
  // The day field's adjust function: an empty text becomes 1, a day is
  // kept within 1 and the month's length in the line's year.
  static void DayAdjustCb(char* text, void* spec);
  // The year field's: within its range, then the day checked again.
  static void YearAdjustCb(char* text, void* spec);

 private:
  MotifLineForm* BuildDateLine(MotifLineForm* parent, DateLineSpec_t* spec);
  void InitDateSettings(nfDate* dates);
  void GetDateSettings(nfDate* dates);
  void BuildDialog(MotifComponent* parent, nfDate* dates);
  int lineCount() const { return twoLines ? 2 : 1; }
  DateLineSpec_t* line(int i) { return i == 0 ? &line1 : &line2; }
};
