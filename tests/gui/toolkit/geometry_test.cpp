// The logic under the drawing and layout classes, without widgets:
// rectangles, mnemonics, line breaking and line-form attachments.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lineattach.h"
#include "motifmultilinelabel.h"
#include "motutil.h"
#include "range.h"

namespace {

// Each test calls a plain function on literal inputs and compares the outcome with results written
// out in full. expectRange checks the six fields of a Range against a Rect, breakLines gathers the
// callback output of MotifBreakLines into a vector that can be compared whole, and ArrangeCase
// pairs the arguments of MotifLineFormAttachments with the attachments expected per child. The
// tests share only constants, so their order does not matter. Edge inputs such as zero sizes, null
// pointers and out-of-range indices sit in the same tables as the ordinary ones.
struct Rect {
  int x, y, x2, y2, w, h;
};

void expectRange(const Range& r, Rect e) {
  EXPECT_EQ(r.x, e.x);
  EXPECT_EQ(r.y, e.y);
  EXPECT_EQ(r.x2, e.x2);
  EXPECT_EQ(r.y2, e.y2);
  EXPECT_EQ(r.width, e.w);
  EXPECT_EQ(r.height, e.h);
}

TEST(Range, SettersKeepCornersAndSizeTogether) {
  expectRange(Range(), {0, 0, 0, 0, 0, 0});
  // The constructor sorts its corners: x 5 and 1 become 1..5, and since both ends count, the width
  // is 5 - 1 + 1 = 5 and the height 9 - 2 + 1 = 8.
  expectRange(Range(5, 9, 1, 2), {1, 2, 5, 9, 5, 8});
  Range r;
  r.setXYXY(-3, 4, 3, -4);
  expectRange(r, {-3, -4, 3, 4, 7, 9});
  r.setXYWH(10, 20, 5, 1);
  expectRange(r, {10, 20, 14, 20, 5, 1});
  // The end is start + size - 1, so width 0 puts x2 at -1, left of x. One zero dimension is enough
  // to make the range empty.
  r.setXYWH(0, 0, 0, 10);
  expectRange(r, {0, 0, -1, 9, 0, 10});
  EXPECT_TRUE(r.isEmpty());
  r.setXYWH(2, 2, 4, 4);
  // setEmpty clears only the sizes and leaves the corners at 2..5.
  r.setEmpty();
  expectRange(r, {2, 2, 5, 5, 0, 0});
  // Assigning a field directly leaves its partners stale until an adjust call. adjustEnd trusts
  // the sizes (x2 = 2 + 3 - 1 = 4); adjustWidthHeight trusts the corners (9 - 2 + 1 = 8).
  r.width = 3;
  r.height = 2;
  expectRange(r.adjustEnd(), {2, 2, 4, 3, 3, 2});
  r.x2 = 9;
  expectRange(r.adjustWidthHeight(), {2, 2, 9, 3, 8, 2});
}

TEST(Range, IntersectionAndContainmentHaveInclusiveEdges) {
  Range a(0, 0, 9, 9);
  struct Case {
    Range b;
    bool meets;
  } cases[] = {
      {Range(9, 0, 20, 9), true},    // shares column 9
      {Range(10, 0, 20, 9), false},  // one pixel apart
      {Range(0, 9, 9, 20), true},
      {Range(0, 10, 9, 20), false},
      {Range(2, 2, 3, 3), true},     // inside
      {Range(-5, -5, 20, 20), true}, // around
  };
  // Every pair is asked both ways round, because the answer must not depend on which range is the
  // receiver.
  for (const auto& c : cases) {
    EXPECT_EQ(a.hasIntersection(c.b), c.meets) << c.b.x << "," << c.b.y;
    EXPECT_EQ(c.b.hasIntersection(a), c.meets);
  }
  Range empty;
  empty.setXYWH(0, 0, 0, 10);
  EXPECT_FALSE(empty.hasIntersection(a));
  EXPECT_FALSE(a.hasIntersection(empty));
  EXPECT_FALSE(empty.hasCoordinates(0, 0));
  // Only an exact 0 excludes: a negative width still meets.
  Range negative;
  negative.setXYWH(5, 5, -1, 3);
  EXPECT_TRUE(negative.isEmpty());
  EXPECT_TRUE(negative.hasIntersection(a));

  EXPECT_TRUE(a.hasCoordinates(0, 0));
  EXPECT_TRUE(a.hasCoordinates(9, 9));
  EXPECT_FALSE(a.hasCoordinates(10, 9));
  EXPECT_FALSE(a.hasCoordinates(-1, 0));

  // The arguments are low, high and value, with both bounds included. Reversed bounds are not
  // sorted as Range sorts its corners, so 3..1 contains nothing, not even 2.
  EXPECT_TRUE(testInside(1, 3, 1));
  EXPECT_TRUE(testInside(1, 3, 3));
  EXPECT_FALSE(testInside(1, 3, 4));
  EXPECT_FALSE(testInside(3, 1, 2));
}

TEST(Mnemonic, MarkerIsRemovedAndItsLetterFound) {
  struct Case {
    const char* label;
    // 1 when a marker was found and removed, 0 when the label is copied as it is.
    int rc;
    const char* out;
    const char* letter;  // null: the pointer stays untouched
  } cases[] = {
      {"&File", 1, "File", "File"},
      {"Save &as", 1, "Save as", "as"},
      {"No marker", 0, "No marker", nullptr},
      {"&&Double", 1, "&Double", "&Double"},  // the second marker is the letter
      {"End&", 1, "End", ""},
      {"", 0, "", nullptr},
  };
  for (const auto& c : cases) {
    char out[64];
    // A sentinel compared by address: if letter still points here, the call did not write to it.
    const char untouched[] = "x";
    const char* letter = untouched;
    EXPECT_EQ(MotUtilPrepareMnemonic(c.label, '&', out, sizeof out, &letter), c.rc) << c.label;
    EXPECT_STREQ(out, c.out);
    if (c.letter) {
      EXPECT_STREQ(letter, c.letter);
      // The text comparison alone would also accept a pointer into out, so the address is checked
      // as well. "End&" has its letter at the terminator, which is why the upper bound is
      // inclusive.
      EXPECT_GE(letter, c.label);  // inside the label passed in
      EXPECT_LE(letter, c.label + std::strlen(c.label));
    } else {
      EXPECT_EQ(letter, untouched);
    }
  }
  char out[8];
  // A null label, a null buffer and a zero size each return 0; the letter pointer may be null too.
  EXPECT_EQ(MotUtilPrepareMnemonic(nullptr, '&', out, sizeof out, nullptr), 0);
  EXPECT_EQ(MotUtilPrepareMnemonic("&A", '&', nullptr, 8, nullptr), 0);
  EXPECT_EQ(MotUtilPrepareMnemonic("&A", '&', out, 0, nullptr), 0);
}

// A repository text longer than the menu's buffer: the copy stops at the
// buffer, with its terminator, and nothing beyond it is written.
TEST(Mnemonic, NeverWritesPastTheBuffer) {
  std::string label(400, 'x');
  label[350] = '&';
  // The last 20 of the 320 bytes lie beyond the size passed and act as guards: any changed '#'
  // reveals an overrun.
  std::vector<char> area(320, '#');
  constexpr std::size_t size = 300;
  const char* letter = nullptr;
  // The marker at 350 lies beyond the 299 characters that fit, yet it is still found, and the
  // letter points to 351 in the full label.
  EXPECT_EQ(MotUtilPrepareMnemonic(label.c_str(), '&', area.data(), size, &letter), 1);
  EXPECT_EQ(std::strlen(area.data()), size - 1);
  for (std::size_t i = size; i < area.size(); i++) ASSERT_EQ(area[i], '#') << i;
  EXPECT_EQ(letter, label.c_str() + 351);

  // A marker inside the kept part is still removed.
  label[350] = 'x';
  label[10] = '&';
  EXPECT_EQ(MotUtilPrepareMnemonic(label.c_str(), '&', area.data(), size, &letter), 1);
  // The marker uses up one of the 299 characters taken from the label, so 298 remain. The freed
  // place is not filled from the rest of the text.
  EXPECT_EQ(std::strlen(area.data()), size - 2);
  EXPECT_EQ(std::string(area.data()).find('&'), std::string::npos);

  char one[1];
  // One byte holds only the terminator, but the marker still counts as found.
  EXPECT_EQ(MotUtilPrepareMnemonic("&Quit", '&', one, sizeof one, &letter), 1);
  EXPECT_EQ(one[0], '\0');
}

using Lines = std::vector<std::pair<std::string, std::string>>;

// Both callback arguments are copied into strings, so the result does not depend on how long they
// live. Neither may be null.
Lines breakLines(const char* text, int maxChars) {
  Lines lines;
  MotifBreakLines(text, maxChars, [&](const char* name, const char* line) { lines.emplace_back(name, line); });
  return lines;
}

TEST(MultiLineBreaking, FollowsTheRuleAtSeveralWidths) {
  struct Case {
    const char* text;
    // A threshold rather than a limit: a line breaks at the first white space once it has at least
    // this many characters. With 5, "one" (3) goes on, "one two" (7) breaks, and "three" (5)
    // breaks at once.
    int maxChars;
    Lines lines;
  } cases[] = {
      {"", 80, {{"empty label", " "}}},
      {nullptr, 80, {{"empty label", " "}}},
      {"short text", 80, {{"only one", "short text"}}},
      {"a\n\nb", 80, {{"multi line", "a"}, {"multi line", ""}, {"multi line", "b"}}},
      {"abc\n", 80, {{"multi line", "abc"}}},
      // Exactly maxChars characters is no longer one line.
      {"abcd", 4, {{"multi line", "abcd"}}},
      {"one two three four", 5, {{"multi line", "one two"}, {"multi line", "three"}, {"multi line", "four"}}},
      {"one two three four", 8, {{"multi line", "one two three"}, {"multi line", "four"}}},
      {"one two three four", 3, {{"multi line", "one"}, {"multi line", "two"}, {"multi line", "three"},
                                 {"multi line", "four"}}},
      // A word longer than the line stays whole.
      {"abcdefghij klm", 3, {{"multi line", "abcdefghij"}, {"multi line", "klm"}}},
      // With no room at all every white-space character breaks.
      {"a b  c", 0, {{"multi line", "a"}, {"multi line", "b"}, {"multi line", ""}, {"multi line", "c"}}},
      {"ab\tcd ef", 2, {{"multi line", "ab"}, {"multi line", "cd"}, {"multi line", "ef"}}},
      {"line one\nline two", 80, {{"multi line", "line one"}, {"multi line", "line two"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(breakLines(c.text, c.maxChars), c.lines) << (c.text ? c.text : "(null)");
}

TEST(MultiLineBreaking, LineLengthComesFromTheScreen) {
  // 50 percent of 1280 pixels is 640, and 640 / 8 gives 80 characters.
  EXPECT_EQ(MotifMaxLineChars(50, 1280, 8), 80);
  EXPECT_EQ(MotifMaxLineChars(33, 1024, 7), 48);  // 337 / 7
  EXPECT_EQ(MotifMaxLineChars(50, 1280, 0), 640);  // no measured width: no division by 0
  // 79 and 80 characters lie on either side of the limit: only the shorter text is reported as
  // "only one".
  std::string text79(79, 'x'), text80(80, 'x');
  EXPECT_EQ(breakLines(text79.c_str(), 80), (Lines{{"only one", text79}}));
  // The first white space comes after 85 characters, so the first line runs past 80 rather than
  // splitting the word.
  std::string longText = std::string(85, 'y') + " tail";
  EXPECT_EQ(breakLines(longText.c_str(), 80), (Lines{{"multi line", std::string(85, 'y')}, {"multi line", "tail"}}));
  EXPECT_EQ(breakLines(text80.c_str(), 80), (Lines{{"multi line", text80}}));
}

using A = MotifSideAttachment;
// A default attachment leaves that side free, so the child keeps its own size in that direction.
constexpr A none{}, form{A::ToForm, 0};
constexpr A widget(int i) { return {A::ToWidget, i}; }
constexpr A position(int i) { return {A::ToPosition, i}; }

struct ArrangeCase {
  char orientation;
  // The index of the child that takes the spare room; -1 asks for equal shares and -2 means the
  // last child. Other values are clamped: 7 gives the last child, -9 the first.
  int stretch;
  // The expected return value: the number of children when they share equally, as positions 0 to 4
  // for four children, and otherwise 0. Equal shares with the code ' ' also give 0 and attach
  // nothing.
  int fractionBase;
  std::vector<MotifChildAttachments> children;  // top, bottom, left, right
};

TEST(LineFormAttachments, FollowTheStretchRule) {
  const ArrangeCase cases[] = {
      // Column, the last child stretches.
      {'C', -2, 0, {{form, none, form, form}, {widget(0), none, form, form}, {widget(1), form, form, form}}},
      // Row, the first child stretches.
      {'R', 0, 0, {{form, form, form, widget(1)}, {form, form, none, widget(2)}, {form, form, none, form}}},
      // Row, the middle one: the first keeps its size from the left, the last from the right.
      {'R', 1, 0, {{form, form, form, none}, {form, form, widget(0), widget(2)}, {form, form, none, form}}},
      // Any code but 'C' is a row.
      {' ', 2, 0, {{form, form, form, none}, {form, form, widget(0), none}, {form, form, widget(1), form}}},
      // Equal shares.
      {'R', -1, 4, {{form, form, position(0), position(1)}, {form, form, position(1), position(2)},
                    {form, form, position(2), position(3)}, {form, form, position(3), position(4)}}},
      {'C', -1, 2, {{position(0), position(1), form, form}, {position(1), position(2), form, form}}},
      {' ', -1, 0, {{}, {}}},
      // Out of range: the nearest child.
      {'C', 7, 0, {{form, none, form, form}, {widget(0), form, form, form}}},
      {'C', -9, 0, {{form, widget(1), form, form}, {none, form, form, form}}},
      {'R', 0, 0, {{form, form, form, form}}},
  };
  for (const auto& c : cases) {
    // The function fills one entry per child, so the array must have room for the count passed
    // with it.
    std::vector<MotifChildAttachments> out(c.children.size());
    EXPECT_EQ(MotifLineFormAttachments(c.orientation, static_cast<int>(out.size()), c.stretch, out.data()),
              c.fractionBase);
    for (std::size_t i = 0; i < out.size(); i++)
      EXPECT_EQ(out[i], c.children[i]) << "orientation '" << c.orientation << "' stretch " << c.stretch << " child " << i;
  }
  // With no children the array is not needed and may be null.
  EXPECT_EQ(MotifLineFormAttachments('R', 0, 0, nullptr), 0);
}

}  // namespace
