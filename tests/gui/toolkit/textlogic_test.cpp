// The widget-free parts of the text fields and fixed labels: the integer
// field's digit check and number reading, the time and integer display
// texts, the password field's hidden text and the fixed label's format walk.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <climits>
#include <string>
#include <vector>

#include "motiffixedlabel.h"
#include "motiftextlogic.h"

namespace {

TEST(IntText, DigitCheck) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"", true},     {"-", true},   {"0", true},    {"-12", true}, {"2147483648", true},
               {"1a", false},  {"--1", false}, {"1-", false}, {" 1", false}, {"+1", false},
               {"a", false},   {"1.5", false}};
  for (const auto& c : cases) EXPECT_EQ(MotifIsIntText(c.text), c.ok) << '"' << c.text << '"';
}

TEST(IntText, ReadsSaturatesAndClamps) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"", 0},
               {"-", 0},
               {"abc", 0},
               {"42", 42},
               {"-42", -42},
               {"  7x", 7},
               {"2147483647", INT_MAX},
               {"2147483648", INT_MAX},
               {"3000000000", INT_MAX},
               {"-2147483648", INT_MIN},
               {"-2147483649", INT_MIN},
               {"99999999999999999999999", INT_MAX},
               {"-99999999999999999999999", INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(MotifReadInt(c.text), c.value) << c.text;
  // Past the int range a number clamps to the top of the range, not to
  // whatever the low bits say.
  EXPECT_EQ(MotifClampInt(MotifReadInt("3000000000"), 1, 10), 10);
  EXPECT_EQ(MotifClampInt(MotifReadInt("-3000000000"), 1, 10), 1);
  EXPECT_EQ(MotifClampInt(55, 1, 10), 10);
  EXPECT_EQ(MotifClampInt(0, 1, 10), 1);
  EXPECT_EQ(MotifClampInt(5, 1, 10), 5);
}

TEST(TimeText, SecondsAndHoursMinutesSeconds) {
  struct Case {
    int s;
    const char* text;
    int shown;
  } cases[] = {{0, " 0:00:00", 0},         {3725, " 1:02:05", 3725},     {36000, "10:00:00", 36000},
               {359999, "99:59:59", 359999}, {360000, "99:59:59", 359999}, {INT_MAX, "99:59:59", 359999}};
  for (const auto& c : cases) {
    char text[16] = {};
    EXPECT_EQ(MotifTimeText(c.s, text, sizeof text), c.shown) << c.s;
    EXPECT_STREQ(text, c.text) << c.s;
  }
  struct HmsCase {
    int h, m, s;
    const char* text;
    int shown;
  } hms[] = {{1, 2, 5, " 1:02:05", 3725},
             {99, 59, 59, "99:59:59", 359999},
             {100, 0, 0, "99:59:59", 359999},
             // Hours this large would overflow the total; they are tested first.
             {INT_MAX, 0, 0, "99:59:59", 359999},
             {1, 60, 0, "", -1},
             {1, 0, 60, "", -1},
             {-1, 0, 0, "", -1},
             {0, -1, 0, "", -1}};
  for (const auto& c : hms) {
    char text[16] = {};
    EXPECT_EQ(MotifTimeText(c.h, c.m, c.s, text, sizeof text), c.shown) << c.h << ":" << c.m << ":" << c.s;
    EXPECT_STREQ(text, c.text);
  }
  char small[4];
  MotifTimeText(3725, small, sizeof small);
  EXPECT_STREQ(small, " 1:");
}

TEST(IntDisplayText, FillsAndCuts) {
  struct Case {
    int value, digits;
    char zero;
    const char* text;
  } cases[] = {{7, 3, 1, "007"},  {7, 3, 0, "  7"},   {12345, 3, 1, "123"}, {-5, 3, 1, "-05"},
               {0, 1, 0, "0"},    {INT_MIN, 20, 0, "         -2147483648"},
               {42, 25, 1, "00000000000000000042"}};
  for (const auto& c : cases) {
    char text[32] = {};
    MotifIntDisplayText(c.value, c.digits, c.zero, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.value << "/" << c.digits;
  }
}

TEST(HiddenText, SplicesAsTheShownTextChanges) {
  MotifHiddenText h;
  EXPECT_EQ(h.capacity(), 20);
  EXPECT_EQ(h.length(), 0);
  // Typed one by one.
  for (char c : std::string("abc")) ASSERT_TRUE(h.splice(h.length(), h.length(), &c, 1));
  EXPECT_STREQ(h.text(), "abc");
  // The middle character selected and replaced by two.
  ASSERT_TRUE(h.splice(1, 2, "XY", 2));
  EXPECT_STREQ(h.text(), "aXYc");
  EXPECT_EQ(h.length(), 4);
  // Deleted (backspace over the 'c') and pasted in the middle.
  ASSERT_TRUE(h.splice(3, 4, "", 0));
  EXPECT_STREQ(h.text(), "aXY");
  ASSERT_TRUE(h.splice(1, 1, "pasted", 6));
  EXPECT_STREQ(h.text(), "apastedXY");
  // Positions outside the text are held to it.
  ASSERT_TRUE(h.splice(50, 80, "!", 1));
  EXPECT_STREQ(h.text(), "apastedXY!");
  ASSERT_TRUE(h.splice(-3, 1, "", 0));
  EXPECT_STREQ(h.text(), "pastedXY!");

  char out[5];
  h.copyTo(out, sizeof out);
  EXPECT_STREQ(out, "past");
  char one[1] = {'x'};
  h.copyTo(one, 1);
  EXPECT_EQ(one[0], 0);
  h.copyTo(nullptr, 10);

  h.clear();
  EXPECT_EQ(h.length(), 0);
  EXPECT_STREQ(h.text(), "");
}

TEST(HiddenText, GrowsWhenTheEighteenthCharacterArrives) {
  MotifHiddenText h;
  std::string typed;
  std::vector<int> capacities;
  for (int i = 0; i < 25; i++) {
    char c = static_cast<char>('a' + i);
    typed += c;
    ASSERT_TRUE(h.splice(h.length(), h.length(), &c, 1));
    capacities.push_back(h.capacity());
  }
  EXPECT_EQ(capacities[16], 20);  // 17 characters
  EXPECT_EQ(capacities[17], 28);  // 18 + 2 >= 20
  EXPECT_EQ(capacities[24], 28);
  EXPECT_EQ(h.text(), typed);
  // A paste larger than the room grows it at once.
  std::string big(100, 'q');
  ASSERT_TRUE(h.splice(0, 0, big.c_str(), 100));
  EXPECT_EQ(h.capacity(), 135);
  EXPECT_EQ(std::string(h.text()), big + typed);
}

TEST(FixedFormat, PositionsAndWidthClasses) {
  struct Case {
    const char* format;
    int count;
  } cases[] = {{"^0^0:^0^0:^0^0", 8}, {"ab^", 3}, {"", 0}, {"^", 1}, {"^^", 1}, {"a^Zb", 3}};
  for (const auto& c : cases) EXPECT_EQ(MotifFormatCells(c.format, nullptr, 0), c.count) << c.format;
  MotifFormatCell cells[8];
  ASSERT_EQ(MotifFormatCells("x^0^A^a^Z^q^", cells, 8), 7);
  EXPECT_EQ(cells[0].cls, MotifCellClass::Plain);
  EXPECT_EQ(cells[0].ch, 'x');
  EXPECT_EQ(cells[1].cls, MotifCellClass::Digit);
  EXPECT_EQ(cells[2].cls, MotifCellClass::Upper);
  EXPECT_EQ(cells[3].cls, MotifCellClass::Lower);
  EXPECT_EQ(cells[4].cls, MotifCellClass::Letter);
  EXPECT_EQ(cells[5].cls, MotifCellClass::Widest);
  EXPECT_EQ(cells[6].cls, MotifCellClass::Widest);  // the final caret
  // Only as many cells as there is room for are stored.
  MotifFormatCell two[2];
  EXPECT_EQ(MotifFormatCells("abcd", two, 2), 4);
  EXPECT_EQ(two[1].ch, 'b');
}

TEST(FixedFormat, CharacterWidthsFromTheFont) {
  XCharStruct table[3] = {};
  table[0].width = 5;  // 'a'
  table[1].width = 9;  // 'b'
  table[2].width = 7;  // 'c'
  XFontStruct font = {};
  font.min_char_or_byte2 = 'a';
  font.max_char_or_byte2 = 'c';
  font.max_bounds.width = 11;
  font.per_char = table;
  EXPECT_EQ(MotifCharWidth(&font, 'a'), 5);
  EXPECT_EQ(MotifCharWidth(&font, 'b'), 9);
  EXPECT_EQ(MotifCharWidth(&font, 'c'), 7);
  // Outside the table: the maximum bounds.
  EXPECT_EQ(MotifCharWidth(&font, 'Z'), 11);
  EXPECT_EQ(MotifCharWidth(&font, 'd'), 11);
  EXPECT_EQ(MotifCharWidth(&font, 255), 11);
  // Without a table every character is as wide as the maximum bounds.
  font.per_char = nullptr;
  EXPECT_EQ(MotifCharWidth(&font, 'b'), 11);
  EXPECT_EQ(MotifCharWidth(nullptr, 'b'), 0);
}

}  // namespace
