// Setting and reading controls the same way everywhere, filling option
// menus, and asking for a directory.

#include "windowfixture.h"

#include <Xm/FileSB.h>
#include <Xm/Separator.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>

#include "guiutil.h"
#include "linkedlist.h"
#include "motifbutton.h"
#include "motiffileselection.h"
#include "motiflabel.h"
#include "motifoptionmenu.h"
#include "motiftext.h"
#include "testshell.h"

namespace {

// Adds nothing to the window fixture; the separate name only groups these tests.
class GuiUtil : public wintest::WindowTest {};

TEST_F(GuiUtil, TogglesAreOnOnlyForOneAndStatesEnableOnlyForOne) {
  zqgui::TestShell shell("toggles");
  MotifToggleButton t(shell.parent(), "t", "toggle", 0, nullptr, nullptr, 'L');
  // The values run in this order on one toggle, so each starts from the state the last one left. 2
  // follows 0 and must not switch the toggle on; -1 follows 1 and must switch it off.
  struct Case {
    zqBool_t set;
    zqBool_t read;
  } cases[] = {{1, 1}, {0, 0}, {2, 0}, {1, 1}, {-1, 0}};
  for (const auto& c : cases) {
    DGuiUtil::ciSetCheckboxValue(&t, c.set);
    EXPECT_EQ(DGuiUtil::ciGetCheckboxValue(&t), c.read) << c.set;
    DGuiUtil::ciSetRadioValue(&t, c.set);
    EXPECT_EQ(DGuiUtil::ciGetRadioValue(&t), c.read) << c.set;
    DGuiUtil::ciDisEnableButton(&t, c.set);
    // XtIsSensitive also takes the ancestors into account, so this holds only while the shell
    // above the toggle stays sensitive.
    EXPECT_EQ(XtIsSensitive(t.widget), c.read == 1) << c.set;
  }
}

TEST_F(GuiUtil, OptionMenusFillFromListsAndChoices) {
  zqgui::TestShell shell("menus");
  LinkedList_t* list = new_LinkedList(nullptr);
  char a[] = "first", b[] = "second", c[] = "third";
  for (char* s : {a, b, c}) llInsertAtBottom(list, s);
  // Gives the label and the value of the chosen entry as one pair, so a single comparison catches
  // a menu that shows one entry and reports another.
  auto chosen = [](MotifOptionMenu& m) {
    char text[40];
    int value = 0;
    m.getActualOption(text, sizeof text, &value);
    return std::make_pair(std::string(text), value);
  };

  MotifOptionMenu fromList(shell.parent(), "list", "List");
  // List entries get values counted from 1, so 2 chooses "second".
  DGuiUtil::ciFillPopupMenuFromLinkedList(&fromList, list, 2);
  EXPECT_EQ(chosen(fromList), std::make_pair(std::string("second"), 2));

  MotifOptionMenu separated(shell.parent(), "separated", "List");
  // The 0 puts the separator behind the first entry. It takes up no value: "third" is still 3,
  // although it is now the fourth child.
  DGuiUtil::ciFillPopupMenuWithSeparatorFromLinkedList(&separated, list, 3, 0);
  EXPECT_EQ(chosen(separated), std::make_pair(std::string("third"), 3));
  WidgetList items = nullptr;
  Cardinal n = 0;
  Widget pulldown = nullptr;
  // The entries are children of the pulldown, not of the option menu's own widget, so the pulldown
  // is fetched first. The child array read from it belongs to the toolkit and must not be freed.
  XtVaGetValues(separated.widget, XmNsubMenuId, &pulldown, nullptr);
  ASSERT_TRUE(pulldown);
  XtVaGetValues(pulldown, XmNchildren, &items, XmNnumChildren, &n, nullptr);
  // Three entries and one separator. This has to stop the test on failure, because items[1] is
  // read next.
  ASSERT_EQ(n, 4u);
  EXPECT_TRUE(XmIsSeparator(items[1]) || XmIsSeparatorGadget(items[1]));

  const MenuChoicesNLS_t choices[] = {{15643, 10}, {15644, 20}, {15469, 30}};
  MotifOptionMenu fromChoices(shell.parent(), "choices", "Choices");
  // Here the last argument is an entry's own value, not its position: 30 chooses the third entry.
  // Message 15469 has no text, so its number appears between question marks.
  DGuiUtil::ciFillPopupMenuFromMenuChoices(&fromChoices, choices, 3, 30);
  EXPECT_EQ(chosen(fromChoices), std::make_pair(std::string("??15469??"), 30));
  fromChoices.setActualOption(20);
  EXPECT_EQ(chosen(fromChoices), std::make_pair(std::string("No"), 20));
  delete_LinkedList(list);
}

TEST_F(GuiUtil, TextsAreSetAndReadWithinTheirBuffers) {
  zqgui::TestShell shell("texts");
  MotifLabel label(shell.parent(), "label", "", 'L');
  MotifTextLine line(shell.parent(), "line", nullptr, nullptr);
  MotifPushButton button(shell.parent(), "button", "", nullptr, nullptr);
  DGuiUtil::ciSetStaticText(&label, "a static text");
  // Five bytes hold four characters and the ending null, so "a static text" is cut to "a st" and
  // "typed here" to "type".
  char small[5], whole[40];
  DGuiUtil::ciGetStaticText(&label, small);
  EXPECT_STREQ(small, "a st");
  DGuiUtil::ciGetStaticText(&label, whole);
  EXPECT_STREQ(whole, "a static text");
  DGuiUtil::ciSetEditFieldText(&line, "typed here");
  DGuiUtil::ciGetEditFieldText(&line, small);
  EXPECT_STREQ(small, "type");
  // An explicit size counts the ending null and wins over the larger buffer: 7 leaves six
  // characters, "typed " with its blank.
  DGuiUtil::ciGetEditFieldText(&line, whole, 7);
  EXPECT_STREQ(whole, "typed ");
  DGuiUtil::ciSetNLSWidgetTextFromID(&button, 15642);
  EXPECT_EQ(zqgui::shownText(button.widget), "Cancel");
  DGuiUtil::ciSetNLSWidgetTextFromID(&label, 15468);
  EXPECT_EQ(zqgui::shownText(label.widget), "??15468??");
}

// Presses a button of the running directory selection, after setting
// its selection text when one is given.
struct Selection {
  unsigned char button = XmDIALOG_OK_BUTTON;
  std::string type, startDirectory, okLabel;
};

// Runs as a timer inside the selection's own event loop, since ciSelectPath returns only after the
// box is answered. What it reads goes into the Selection, for the test to check afterwards.
void answerSelection(XtPointer data, XtIntervalId*) {
  auto* s = static_cast<Selection*>(data);
  Widget box = XtNameToWidget(zqgui::app().widget, "*MotifFileSelectionDialog");
  if (!box || !zqgui::viewable(box)) {
    // An Xt timer fires once, so it is set again until the box can be clicked.
    XtAppAddTimeOut(zqgui::app().appContext, 50, answerSelection, s);
    return;
  }
  XmString dir = nullptr, ok = nullptr;
  XtVaGetValues(box, XmNdirectory, &dir, XmNokLabelString, &ok, nullptr);
  // Takes over the string it is given: XtVaGetValues hands out copies of these two resources, and
  // both the copy and the unparsed text must be freed.
  auto text = [](XmString x) {
    char* t = static_cast<char*>(XmStringUnparse(x, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string out = t ? t : "";
    XtFree(t);
    XmStringFree(x);
    return out;
  };
  s->startDirectory = text(dir);
  s->okLabel = text(ok);
  if (!s->type.empty()) XmTextSetString(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT), s->type.data());
  // The box's buttons are gadgets: clicked where they are, in the box.
  Widget g = XmFileSelectionBoxGetChild(box, s->button);
  // A gadget has no window; its position is relative to its parent, so the click point is
  // translated from there. A real widget is translated from its own origin, hence x and y go back
  // to 0 below.
  Widget parent = XtIsWidget(g) ? g : XtParent(g);
  Position x = 0, y = 0, rx = 0, ry = 0;
  Dimension w = 0, h = 0;
  XtVaGetValues(g, XtNx, &x, XtNy, &y, XtNwidth, &w, XtNheight, &h, nullptr);
  if (XtIsWidget(g)) x = y = 0;
  XtTranslateCoords(parent, static_cast<Position>(x + w / 2), static_cast<Position>(y + h / 2), &rx, &ry);
  Display* d = XtDisplay(parent);
  // A faked button press lands wherever the pointer is, so the move comes first.
  zqgui::movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

TEST_F(GuiUtil, SelectPathGivesTheDirectoryWithoutItsSlashOrNothing) {
  std::string start = dir.string();
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    unsigned char button;
    std::string type;
    int rc;
    std::string result;
  } cases[] = {
      {XmDIALOG_OK_BUTTON, start + "/sub/", RC_OK, start + "/sub"},
      {XmDIALOG_OK_BUTTON, "/", RC_OK, ""},
      {XmDIALOG_CANCEL_BUTTON, "", RC_ABORT_BY_USER, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    char path[300];
    // The buffer carries the start directory in and the result out, so each round fills it again.
    std::snprintf(path, sizeof path, "%s", start.c_str());
    Selection s;
    s.button = c.button;
    s.type = c.type;
    // Must be set before the call below, which blocks. The timer keeps a pointer to s, which lives
    // until the end of the round.
    XtAppAddTimeOut(app.appContext, 50, answerSelection, &s);
    EXPECT_EQ(DGuiUtil::ciSelectPath(path, "Choose"), c.rc);
    // For "/" removing the slash leaves an empty path, told apart from a cancelled selection only
    // by the return code.
    EXPECT_EQ(path, c.result);
    EXPECT_EQ(s.startDirectory, start + "/");
    EXPECT_EQ(s.okLabel, "OK");
    zqgui::settle();
  }
}

}  // namespace
