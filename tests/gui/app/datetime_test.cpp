// The date value's conversions and its text.
#include <gtest/gtest.h>

#include <string>

#include "datetime.h"
#include "nlsinfo.h"

class DateTimeValue : public ::testing::Test {
 protected:
  // The program's own object (its formats) comes back afterwards: the
  // tests after this one show dates through it.
  void SetUp() override {
    had = nls != nullptr;
    if (had) saved = *nls;
    info = newNlsInfoObject();
    initNlsInfoObject(info);
    setDateFmt(info, 1);
    setTimeFmt(info, 1);
  }
  void TearDown() override {
    if (!had) {
      destroyNlsInfoObject(info);
      return;
    }
    *info = saved;
    nls = info;
  }
  NlsInfoObject* info = nullptr;
  NlsInfoObject saved{};
  bool had = false;
};

TEST_F(DateTimeValue, KeepsTheDateAndItsText) {
  DcgDateTime none;
  EXPECT_EQ(none.cgGetDateTimeString(), nullptr);
  zqDate_t zero = none.cgGetDateTime();
  EXPECT_EQ(zero.year, 0);
  EXPECT_EQ(zero.mon + zero.day + zero.hour + zero.min + zero.sec, 0) << "minus infinity";

  // A year above 255 shows the wire form's byte order is turned correctly.
  const zqDate_t first{2026, 3, 4, 13, 5, 6};
  DcgDateTime v(first);
  ASSERT_NE(v.cgGetDateTimeString(), nullptr);
  EXPECT_STREQ(v.cgGetDateTimeString(), "03/04/2026 13:05:06");
  const zqDate_t got = v.cgGetDateTime();
  EXPECT_EQ(got.year, 2026);
  EXPECT_EQ(got.mon, 3);
  EXPECT_EQ(got.day, 4);
  EXPECT_EQ(got.hour, 13);
  EXPECT_EQ(got.min, 5);
  EXPECT_EQ(got.sec, 6);

  // The text follows the formats in force when the date is set.
  setDateFmt(info, 3);
  setTimeFmt(info, 4);
  EXPECT_STREQ(v.cgGetDateTimeString(), "03/04/2026 13:05:06");
  v.cgSetDateTime(zqDate_t{1999, 12, 31, 23, 59, 58});
  EXPECT_STREQ(v.cgGetDateTimeString(), "1999-12-31 11:59:58PM");
  EXPECT_EQ(v.cgGetDateTime().year, 1999);
  none.cgSetDateTime(first);
  EXPECT_STREQ(none.cgGetDateTimeString(), "2026-03-04 01:05:06PM");
}
