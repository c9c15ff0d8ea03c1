// Message boxes and the repository's texts: the styles' buttons and
// results, titles, the text of a missing message, the output callback for
// the core's messages, and the toolkit's lookup.

#include "windowfixture.h"

#include <string>

#include "guiutil.h"
#include "motiflabel.h"
#include "nls.h"
#include "testshell.h"

namespace {

using wintest::BoxSeen;

class MessageBoxes : public wintest::WindowTest {};

TEST_F(MessageBoxes, TextsComeFromTheRepositoryAndMissingOnesShowTheirNumber) {
  struct Case {
    int msgNo;
    const char* text;
  } cases[] = {
      {15643, "Yes"},
      {15322, "TAVO Message"},
      {15467, "??15467??"},  // not in the repository
      {14003, "??14003??"},  // takes an insert, which a label lookup cannot pass
      {7, "??00007??"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(DGuiUtil::ciGetNLSMessage(c.msgNo), c.text) << c.msgNo;
    EXPECT_STREQ(dUnxTextGet(c.msgNo), c.text) << c.msgNo;
    EXPECT_STREQ(dUnxTextGetCB(nullptr, c.msgNo), c.text) << c.msgNo;
  }
  // Widgets given a number show the same texts.
  zqgui::TestShell shell("labels");
  MotifLabel known(shell.parent(), "known", 15644, 'L');
  MotifLabel missing(shell.parent(), "missing", 15466, 'L');
  EXPECT_EQ(zqgui::shownText(known.widget), "No");
  EXPECT_EQ(zqgui::shownText(missing.widget), "??15466??");
}

TEST_F(MessageBoxes, EachStyleShowsItsButtonsAndGivesItsResult) {
  struct Case {
    int style;
    // Counts the buttons from 1, left to right as listed in buttons. Pressing the first gives
    // result 1, pressing the second gives 0.
    int press;
    int result;
    int kind;
    std::vector<std::string> buttons;
  } cases[] = {
      {MSG_STYLE_WARNING, 1, 1, kMotifError, {"OK"}},
      {MSG_STYLE_CONTINUE, 1, 1, kMotifQuestion, {"OK", "Cancel"}},
      {MSG_STYLE_CONTINUE, 2, 0, kMotifQuestion, {"OK", "Cancel"}},
      {MSG_STYLE_INFORMATION, 1, 1, kMotifInformation, {"OK"}},
      {MSG_STYLE_QUESTION, 1, 1, kMotifQuestion, {"Yes", "No"}},
      {MSG_STYLE_QUESTION, 2, 0, kMotifQuestion, {"Yes", "No"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " press " << c.press);
    BoxSeen seen;
    seen.press = c.press;
    // Has to be arranged before the call below, which returns only once a button has been pressed.
    wintest::pressNextBox(seen);
    EXPECT_EQ(msgAlertBoxString("Line one", c.style, "Heading"), c.result);
    wintest::stopPressing(seen);
    // The remaining fields mean nothing unless a box appeared, so the test stops here otherwise.
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Heading");
    EXPECT_EQ(seen.text, "Line one");
    EXPECT_EQ(seen.kind, c.kind);
    EXPECT_EQ(seen.buttons, c.buttons);
  }
}

TEST_F(MessageBoxes, NothingIsShownForAnUnknownStyleOrAnEmptyText) {
  // The result is given although nobody answered. Styles 7 and 0 yield 0 even with a text; an
  // empty text yields 1 for styles 1 and 3 and 0 for 2 and 4, and a null text counts as empty.
  struct Case {
    const char* text;
    int style;
    int result;
  } cases[] = {{"text", 7, 0}, {"text", 0, 0}, {"", 1, 1}, {"", 2, 0}, {"", 3, 1}, {"", 4, 0}, {nullptr, 3, 1}};
  for (const auto& c : cases) {
    BoxSeen seen;
    // Should a box appear after all, it is pressed away, and the test fails instead of hanging.
    seen.press = 1;
    wintest::pressNextBox(seen);
    EXPECT_EQ(msgAlertBoxString(c.text, c.style, "t"), c.result) << c.style;
    // Gives a box that comes up late the time to be seen before the check.
    zqgui::pumpFor(150);
    wintest::stopPressing(seen);
    EXPECT_FALSE(seen.shown) << c.style;
  }
}

TEST_F(MessageBoxes, TitlesAndTextsAreCutAndANullTitleIsTheDefault) {
  BoxSeen seen;
  wintest::pressNextBox(seen);
  std::string longText(1500, 'x');
  EXPECT_EQ(msgAlertBoxString(longText.c_str(), MSG_STYLE_INFORMATION, nullptr), 1);
  wintest::stopPressing(seen);
  EXPECT_EQ(seen.title, "TAVO Message");
  std::string shown = seen.text;
  // A long text may be broken into lines for display, so the breaks are dropped before comparing:
  // of 1500 characters 999 remain.
  std::erase(shown, '\n');
  EXPECT_EQ(shown, std::string(999, 'x'));

  // A caller's text in the repository's shared buffer survives the
  // fetching of the title and buttons.
  BoxSeen shared;
  wintest::pressNextBox(shared);
  // The null title makes the box look up its default while the text still points into the lookup's
  // buffer, so the text must be taken over before that.
  EXPECT_EQ(msgAlertBoxString(DGuiUtil::ciGetNLSMessage(15532), MSG_STYLE_WARNING, nullptr), 1);
  wintest::stopPressing(shared);
  EXPECT_EQ(shared.text, "Files");
}

TEST_F(MessageBoxes, NumberedBoxesCarryTheIdentifierAndLogWhatTheyShow) {
  BoxSeen seen;
  wintest::pressNextBox(seen);
  // 1834 is an error that takes an insert: it shows as missing, unformatted.
  EXPECT_EQ(msgAlertBoxNLS(1834, MSG_STYLE_WARNING, "Error"), 1);
  wintest::stopPressing(seen);
  EXPECT_EQ(seen.text, "??01834??");

  BoxSeen error;
  wintest::pressNextBox(error);
  // This message takes no insert, so it appears formatted, with its identifier in front, and the
  // same line must reach the error log.
  EXPECT_EQ(msgAlertBoxNLS(1075, MSG_STYLE_WARNING, "Error"), 1);
  wintest::stopPressing(error);
  EXPECT_EQ(error.text, "QRV1075E Out of memory: the program cannot go on.");
  EXPECT_NE(errorLog().find("QRV1075E Out of memory"), std::string::npos) << errorLog();
}

TEST_F(MessageBoxes, CoreMessagesArriveAsWarningsAndARepositoryFailureAsAPlainError) {
  BoxSeen seen;
  wintest::pressNextBox(seen);
  char text[] = "QRV1234W Something the core printed.";
  // No style or title is passed: the box has to choose the warning form by itself.
  msgAlertString(text);
  wintest::stopPressing(seen);
  EXPECT_EQ(seen.title, "TAVO Warning");
  EXPECT_EQ(seen.kind, kMotifError);
  EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});

  // With the repository unusable nothing can be fetched: fixed texts.
  nlterm();
  BoxSeen plain;
  wintest::pressNextBox(plain);
  char failed[] = "QRV0101E NLInit: Unable to open message repository '/nowhere'.\n";
  msgAlertString(failed);
  wintest::stopPressing(plain);
  EXPECT_EQ(plain.title, "error");
  EXPECT_EQ(plain.kind, kMotifError);
  EXPECT_EQ(plain.buttons, std::vector<std::string>{"OK"});
  // Only the beginning is compared, which leaves the path and the closing line break of the
  // message open.
  EXPECT_EQ(plain.text.rfind("QRV0101E NLInit", 0), 0u) << plain.text;
  // Opened again on the same log, so that whatever runs after this point finds the repository
  // usable.
  ASSERT_EQ(nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, errLog.c_str()), 0);
}

}  // namespace
