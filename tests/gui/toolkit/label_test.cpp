// Labels, picture labels and multi-line labels.

#include <gtest/gtest.h>

#include <Xm/Label.h>

#include <string>
#include <vector>

#include "guienv.h"
#include "motifapplication.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motifmessage.h"
#include "motifmultilinelabel.h"
#include "motutil.h"
#include "testshell.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

// The text a label shows, as single-byte text.

char* messageText(void*, int number) {
  // Static, because the caller gets a pointer that must outlive this function. The next call
  // overwrites the text. For other numbers the null result makes the label show the number itself
  // between question marks.
  static char text[32];
  if (number != 4711) return nullptr;
  std::snprintf(text, sizeof text, "message %d", number);
  return text;
}

TEST(Label, ShowsTheFirstLineAndRemembersTheWholeText) {
  zqgui::TestShell shell("labels");
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  auto* plain = new MotifLabel(&form, "plain", "constructed");
  form += plain;
  // The text given to the constructor is shown but not remembered. getLabel stays empty until the
  // first setLabel.
  EXPECT_STREQ(plain->getLabel(), "");
  EXPECT_EQ(zqgui::shownText(plain->widget), "constructed");
  plain->setLabel("first\nsecond");
  EXPECT_EQ(zqgui::shownText(plain->widget), "first");
  EXPECT_STREQ(plain->getLabel(), "first\nsecond");
  // A null text changes nothing, so the earlier text is still there.
  plain->setLabel(nullptr);
  EXPECT_STREQ(plain->getLabel(), "first\nsecond");
  // A text longer than the copy keeps 1023 characters.
  std::string longText(1500, 'z');
  plain->setLabel(longText.c_str());
  EXPECT_EQ(std::string(plain->getLabel()), longText.substr(0, 1023));
  // Only the remembered copy is cut. The widget itself gets all 1500 characters.
  EXPECT_EQ(zqgui::shownText(plain->widget), longText);

  struct Case {
    char code;
    unsigned char alignment;
  } cases[] = {{'L', XmALIGNMENT_BEGINNING}, {'C', XmALIGNMENT_CENTER}, {'R', XmALIGNMENT_END}};
  for (const auto& c : cases) {
    auto* l = new MotifLabel(&form, "aligned", "text", c.code);
    form += l;
    EXPECT_EQ(zqgui::xtUChar(l->widget, XmNalignment), c.alignment) << c.code;
  }
  // A plain Motif label created without any settings shows the default alignment. The unknown code
  // 'X' must leave that default alone, whatever it is on this system.
  Widget probe = XmCreateLabel(form.widget, const_cast<char*>("probe"), nullptr, 0);
  auto* other = new MotifLabel(&form, "other", "text", 'X');
  form += other;
  EXPECT_EQ(zqgui::xtUChar(other->widget, XmNalignment), zqgui::xtUChar(probe, XmNalignment));

  // The message function is set for the whole program, so it is taken out again below before other
  // tests make labels.
  MotifMessageSetFunction(messageText, nullptr);
  auto* numbered = new MotifLabel(&form, "numbered", 4711, 'L');
  form += numbered;
  EXPECT_EQ(zqgui::shownText(numbered->widget), "message 4711");
  numbered->setLabel(12);
  EXPECT_EQ(zqgui::shownText(numbered->widget), "?12?");
  MotifMessageSetFunction(nullptr, nullptr);

  // This constructor takes a bare widget as the parent, so the label must be a child of that
  // widget and managed.
  auto* onWidget = new MotifLabel(form.widget, "onWidget", "on a widget");
  form += onWidget;
  EXPECT_EQ(XtParent(onWidget->widget), form.widget);
  EXPECT_TRUE(XtIsManaged(onWidget->widget));
  onWidget->setForegroundColor(zqgui::app().getPixelForIndex(4));
  EXPECT_EQ(zqgui::xtPixel(onWidget->widget, XtNforeground), zqgui::app().getPixelForIndex(4));
  onWidget->allowRecomputeSize(0);
  EXPECT_EQ(zqgui::xtBoolean(onWidget->widget, XmNrecomputeSize), False);
}

// Gives the shown text of each child in the order of the children array, which for a multi-line
// label is from top to bottom.
std::vector<std::string> lineTexts(const MotifLineForm& form) {
  std::vector<std::string> out;
  for (int i = 0; i < form.childCount; i++) out.push_back(zqgui::shownText(form.children[i]->widget));
  return out;
}

TEST(MultiLineLabel, BreaksIntoAColumnOfLabels) {
  zqgui::TestShell shell("multi", 600, 400);
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  MotifApplication& a = zqgui::app();
  // An empty text still gives one label, holding a blank. An empty line in the middle is kept as a
  // label of its own, while a newline at the end adds none. The name of the first label tells
  // which of these ways was taken.
  struct Case {
    const char* text;
    std::vector<std::string> lines;
    const char* firstName;
  } cases[] = {
      {"", {" "}, "empty label"},
      {"a\n\nb", {"a", "", "b"}, "multi line"},
      {"abc\n", {"abc"}, "multi line"},
      {"one short line", {"one short line"}, "only one"},
  };
  for (const auto& c : cases) {
    auto* m = new MotifMultiLineLabel(&form, "multi", c.text, &a, 50);
    form += m;
    EXPECT_EQ(lineTexts(*m), c.lines) << c.text;
    // Stops the test before children[0] is read from an empty label.
    ASSERT_GT(m->childCount, 0);
    EXPECT_STREQ(XtName(m->children[0]->widget), c.firstName);
    EXPECT_EQ(zqgui::xtUChar(m->children[0]->widget, XmNalignment), XmALIGNMENT_BEGINNING);
    EXPECT_EQ(m->orientation, 'C');
  }
  // A text as long as the screen allows breaks at the next blank; the
  // lines are chained from the top and the last takes the rest.
  const int maxChars = MotifMaxLineChars(10, WidthOfScreen(a.screen), a.getAverageCharWidth());
  // The word is three characters longer than the limit. It isn't cut: the break waits for the
  // blank after it, and that blank appears in neither line.
  std::string first(static_cast<std::size_t>(maxChars) + 3, 'w');
  // The 10 must be the same as in the MotifMaxLineChars call above, or the break would be expected
  // in the wrong place.
  auto* m = new MotifMultiLineLabel(&form, "long", (first + " rest").c_str(), &a, 10);
  form += m;
  EXPECT_EQ(lineTexts(*m), (std::vector<std::string>{first, "rest"}));
  // The second label hangs from the one above it and reaches to the form's lower edge, so it takes
  // up the height that is left.
  EXPECT_EQ(zqgui::xtUChar(m->children[1]->widget, XmNtopAttachment), XmATTACH_WIDGET);
  EXPECT_EQ(zqgui::xtUChar(m->children[1]->widget, XmNbottomAttachment), XmATTACH_FORM);
}

class PictureLabel : public ::testing::Test {};

TEST_F(PictureLabel, ShowsTheLibraryPictureAndSwitchesIt) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("icons");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* icon = new MotifIcon(&form, "icon", "bkup24", &a);
  form += icon;
  form.Arrange(0);
  ASSERT_NE(icon->pixmap, 0u);
  EXPECT_EQ(zqgui::xtUChar(icon->widget, XmNlabelType), XmPIXMAP);
  EXPECT_EQ(zqgui::xtPixmap(icon->widget, XmNlabelPixmap), icon->pixmap);
  // The same pixmap is set for the insensitive state, because Motif draws an insensitive label
  // from a resource of its own.
  EXPECT_EQ(zqgui::xtPixmap(icon->widget, XmNlabelInsensitivePixmap), icon->pixmap);
  EXPECT_STREQ(icon->getLabel(), "");
  ASSERT_TRUE(shell.show());
  // The resources only say what is set. This looks for the picture in what the window really
  // shows, so the shell has to be on the screen first.
  EXPECT_TRUE(zqgui::showsSomewhere(icon->widget, zqgui::pictureImage("bkup24")));

  // The number is kept so that the switch can be seen to bring a new pixmap and not the old one
  // again.
  Pixmap before = icon->pixmap;
  icon->setIcon("rest24");
  EXPECT_NE(icon->pixmap, 0u);
  EXPECT_EQ(zqgui::xtPixmap(icon->widget, XmNlabelPixmap), icon->pixmap);
  EXPECT_NE(icon->pixmap, before);
  zqgui::settle();
  // The redraw comes with later events, so the screen is checked repeatedly until the new picture
  // appears or the time is up.
  EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::showsSomewhere(icon->widget, zqgui::pictureImage("rest24")); }, 2000));
}

// A depth the server refuses makes every conversion fail: the shown label
// goes back to an empty text before its pixmap is freed, so the redraw that
// follows reads no freed pixmap (which would end the program).
TEST_F(PictureLabel, FailedConversionLeavesAnEmptyTextLabel) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("noicon");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  // The application object is shared by the tests, so its depth is put back straight after each
  // conversion that is meant to fail.
  const int depth = a.depth;
  a.depth = 3;
  auto* none = new MotifIcon(&form, "none", "bkup24", &a);
  a.depth = depth;
  form += none;
  EXPECT_EQ(none->pixmap, 0u);
  EXPECT_EQ(zqgui::xtUChar(none->widget, XmNlabelType), XmSTRING);
  // Made with the right depth again, so this label really shows a pixmap before the failing
  // switch.
  auto* shown = new MotifIcon(&form, "shown", "bkup24", &a);
  form += shown;
  form.Arrange(-1);
  ASSERT_TRUE(shell.show());
  a.depth = 3;
  shown->setIcon("drive32");
  a.depth = depth;
  EXPECT_EQ(shown->pixmap, 0u);
  EXPECT_EQ(zqgui::xtUChar(shown->widget, XmNlabelType), XmSTRING);
  // A width and height of 0 clear the whole window, and True asks for an expose event. That forces
  // the redraw which would use the freed pixmap if the label still pointed to it.
  XClearArea(a.display, XtWindow(shown->widget), 0, 0, 0, 0, True);
  zqgui::settle();
  // After a failure the same label must be able to take a picture again and return to the pixmap
  // type.
  shown->setIcon("drive32");
  EXPECT_NE(shown->pixmap, 0u);
  EXPECT_EQ(zqgui::xtUChar(shown->widget, XmNlabelType), XmPIXMAP);
}

}  // namespace
