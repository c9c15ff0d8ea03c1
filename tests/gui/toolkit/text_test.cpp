// Text fields typed into through XTest: the scrolled text, the text line,
// the password line, the integer field and the arrowed integer field.

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <string>

#include "guienv.h"
#include "motiflineform.h"
#include "motiftext.h"
#include "testshell.h"
#include "xinput.h"

namespace {

// Sends one key (with shift when asked) through XTest.
void pressKey(Display* d, KeySym sym, bool shift = false) {
  KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
  KeyCode code = XKeysymToKeycode(d, sym);
  if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
  XFlush(d);
}

// Types lower-case letters, digits and '-' into whatever has the focus.
void typeText(Display* d, const std::string& text) {
  for (char c : text) {
    KeySym sym = c == '-' ? XK_minus : static_cast<KeySym>(static_cast<unsigned char>(c));
    pressKey(d, sym);
  }
  zqgui::settle();
}

// Gives w the keyboard focus as traversal would (a click would also place
// the cursor), with the pointer, and so the server's focus, on its shell.
void focus(Widget w) {
  Position x = 0, y = 0;
  zqgui::rootPosition(w, 2, 2, &x, &y);
  zqgui::movePointer(XtDisplay(w), x, y);
  zqgui::settle();
  XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  zqgui::settle();
}

std::string value(Widget w) {
  char* v = XmTextFieldGetString(w);
  std::string s = v ? v : "";
  XtFree(v);
  return s;
}

struct Fields {
  zqgui::TestShell shell{"fields", 400, 0};
  MotifLineForm form{shell.parent(), "form", 'C', 0};
  template <class T>
  T* add(T* c) {
    form += c;
    return c;
  }
};

TEST(TextFields, PasswordShowsStarsAndKeepsTheText) {
  Fields f;
  auto* pw = f.add(new MotifTextPassword(&f.form, "password", 0, nullptr, nullptr));
  f.form.Arrange(-1);
  ASSERT_TRUE(f.shell.show());
  Display* d = XtDisplay(pw->widget);
  focus(pw->widget);
  typeText(d, "abc");
  EXPECT_EQ(value(pw->widget), "***");
  EXPECT_STREQ(pw->getPassword(), "abc");
  // The middle star selected and typed over with two letters.
  XmTextFieldSetSelection(pw->widget, 1, 2, CurrentTime);
  typeText(d, "xy");
  EXPECT_EQ(value(pw->widget), "****");
  EXPECT_STREQ(pw->getPassword(), "axyc");
  // Backspace deletes the hidden character under the shown one.
  XmTextFieldSetInsertionPosition(pw->widget, 4);
  pressKey(d, XK_BackSpace);
  zqgui::settle();
  EXPECT_STREQ(pw->getPassword(), "axy");
  char small[3];
  pw->getPassword(small, sizeof small);
  EXPECT_STREQ(small, "ax");

  pw->clearLine();
  EXPECT_EQ(value(pw->widget), "");
  EXPECT_EQ(pw->length(), 0);
  EXPECT_STREQ(pw->getPassword(), "");
  pw->clearLine();  // empty: nothing to do

  // 25 characters grow the hidden buffer once, at the 18th.
  focus(pw->widget);
  std::string typed = "abcdefghijklmnopqrstuvwxy";
  typeText(d, typed);
  EXPECT_EQ(value(pw->widget), std::string(25, '*'));
  EXPECT_EQ(pw->getPassword(), typed);
  EXPECT_EQ(pw->capacity(), 28);
  // Text set by the program is hidden the same way.
  pw->setText("set1");
  EXPECT_EQ(value(pw->widget), "****");
  EXPECT_STREQ(pw->getPassword(), "set1");
}

void count(Widget, void* data, void*) { ++*static_cast<int*>(data); }

TEST(TextFields, LineCallbacksFocusSelectionAndBoundedRead) {
  Fields f;
  int changes = 0, enters = 0;
  auto* first = f.add(new MotifTextLine(&f.form, "first", nullptr, nullptr));
  auto* second = f.add(new MotifTextLine(&f.form, "second", count, &changes, 1234));
  second->setEnterKeyCallback(count, &enters);
  f.form.Arrange(-1);
  ASSERT_TRUE(f.shell.show());
  Display* d = XtDisplay(first->widget);
  EXPECT_EQ(value(second->widget), "1234");

  // Tabbing into the second line selects its whole text, so typing replaces it.
  focus(first->widget);
  pressKey(d, XK_Tab);
  zqgui::settle();
  char* selected = XmTextFieldGetSelection(second->widget);
  EXPECT_STREQ(selected ? selected : "", "1234");
  XtFree(selected);
  changes = 0;
  typeText(d, "new");
  EXPECT_EQ(value(second->widget), "new");
  EXPECT_GE(changes, 3);
  pressKey(d, XK_Return);
  zqgui::settle();
  EXPECT_EQ(enters, 1);

  char buffer[3] = {'x', 'x', 'x'};
  second->getText(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ne");
  second->getText(buffer, 0);  // no room: untouched
  EXPECT_STREQ(buffer, "ne");
  char whole[16];
  second->getText(whole, sizeof whole);
  EXPECT_STREQ(whole, "new");
  second->setText(nullptr);
  EXPECT_EQ(value(second->widget), "new");
}

void writeHundred(char* text, void*) { std::snprintf(text, MotifIntFieldAdjustSize, "100"); }

TEST(TextFields, IntegerFieldChecksDigitsRangeAndAdjust) {
  Fields f;
  auto* field = f.add(new MotifIntField(&f.form, "int", 8, 5, nullptr, nullptr));
  auto* other = f.add(new MotifTextLine(&f.form, "other", nullptr, nullptr));
  f.form.Arrange(-1);
  ASSERT_TRUE(f.shell.show());
  Display* d = XtDisplay(field->widget);
  EXPECT_EQ(value(field->widget), "5");

  struct Case {
    const char* typed;
    const char* shown;
  } refused[] = {{"1a", "1"}, {"--", "-"}, {"-1-2", "-12"}, {"", ""}};
  for (const auto& c : refused) {
    field->MotifTextLine::setText("");
    focus(field->widget);
    typeText(d, c.typed);
    EXPECT_EQ(value(field->widget), c.shown) << c.typed;
  }
  // A lone minus sign becomes 0 when the field loses the focus.
  field->MotifTextLine::setText("");
  focus(field->widget);
  typeText(d, "-");
  focus(other->widget);
  EXPECT_EQ(value(field->widget), "0");

  field->setRangeCheck(1);
  field->setMinimum(1);
  field->setMaximum(10);
  struct RangeCase {
    const char* typed;
    const char* shown;
    int value;
  } ranged[] = {{"55", "10", 10}, {"3000000000", "10", 10}, {"-3000000000", "1", 1}, {"7", "7", 7}};
  for (const auto& c : ranged) {
    focus(field->widget);
    typeText(d, c.typed);
    focus(other->widget);
    EXPECT_EQ(value(field->widget), c.shown) << c.typed;
    EXPECT_EQ(field->getInt(), c.value) << c.typed;
  }
  field->setInt(0);
  EXPECT_EQ(value(field->widget), "1");
  field->setText("nothing");
  EXPECT_EQ(value(field->widget), "1");
  field->setText("99999999999");
  EXPECT_EQ(value(field->widget), "10");

  // The adjust function has the last word, whatever the range.
  field->setAdjustCB(writeHundred, nullptr);
  field->setInt(3);
  EXPECT_EQ(value(field->widget), "100");
  EXPECT_EQ(field->getInt(), 100);
}

TEST(TextFields, ArrowedIntegerStepsWithinTheRange) {
  Fields f;
  auto* arrowed = f.add(new MotifArrowedInt(&f.form, "arrowed", 6, 9, nullptr, nullptr));
  f.form.Arrange(-1);
  ASSERT_TRUE(f.shell.show());
  arrowed->setRangeCheck(1);
  arrowed->setMinimum(0);
  arrowed->setMaximum(10);
  zqgui::click(arrowed->upArrow->widget);
  zqgui::settle();
  EXPECT_EQ(arrowed->getInt(), 10);
  zqgui::click(arrowed->upArrow->widget);
  zqgui::settle();
  EXPECT_EQ(arrowed->getInt(), 10);
  zqgui::click(arrowed->downArrow->widget);
  zqgui::settle();
  EXPECT_EQ(arrowed->getInt(), 9);
  // Without a range the step stops at the end of int instead of wrapping.
  arrowed->setRangeCheck(0);
  arrowed->setInt(2147483647);
  arrowed->UpCB();
  EXPECT_EQ(arrowed->getInt(), 2147483647);
}

TEST(TextFields, AppendedTextEndsAtTheCursor) {
  Fields f;
  auto* text = f.add(new MotifText(&f.form, "text", 0));
  f.form.Arrange(-1);
  ASSERT_TRUE(f.shell.show());
  EXPECT_EQ(text->appendText("hello"), 5);
  EXPECT_EQ(text->appendText("abc", 99), 8);
  EXPECT_EQ(XmTextGetCursorPosition(text->getTextWidget()), 8);
  char* all = XmTextGetString(text->getTextWidget());
  EXPECT_STREQ(all, "helloabc");
  XtFree(all);
  EXPECT_EQ(XtParent(text->getTextWidget()), text->widget);
  EXPECT_FALSE(XmTextGetEditable(text->getTextWidget()));
}

}  // namespace
