// Lists, menu bars, option menus and pop-up menus driven by XTest.

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <Xm/CascadeB.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ToggleB.h>

#include <memory>
#include <string>
#include <vector>

#include "guienv.h"
#include "motiflineform.h"
#include "motiflist.h"
#include "motifmenu.h"
#include "motifoptionmenu.h"
#include "motifpopupmenu.h"
#include "testshell.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

struct Report {
  std::string who;
  Widget widget;
  void* data;
  int value;  // what the int pointer of the call data held
};

// The callbacks are plain functions without access to the fixture, so they share this list with
// the tests. It lives for the whole process and must be emptied before each test.
std::vector<Report>& reports() {
  static std::vector<Report> r;
  return r;
}

// A callback is a bare function pointer and its client data is itself under test, so the name is
// built in as a template argument. Each name yields a separate function. A missing call data
// pointer is recorded as -999, a value none of the tests expects.
template <const char* Who>
void recordInt(Widget w, void* data, void* callData) {
  reports().push_back({Who, w, data, callData ? *static_cast<int*>(callData) : -999});
}
// These are named arrays because a string literal cannot be a template argument.
constexpr char kEntry[] = "entry", kMenu[] = "menu", kList[] = "list", kPopup[] = "popup";

// Ignores the call data, so the option menu test identifies the choice by its widget.
void recordChoice(Widget w, void* data, void*) { reports().push_back({"choice", w, data, 0}); }

// Waits for at least this many reports since the test began, not for new ones, so each further
// step in a test asks for a higher count. A surplus report ends the wait as well.
bool reported(std::size_t count) {
  return zqgui::pumpUntil([count] { return reports().size() >= count; }, 2000);
}

std::vector<std::string> itemsOf(Widget list) {
  XmStringTable items = nullptr;
  int count = 0;
  // The table still belongs to the list widget and must not be freed. The text made from each item
  // is a fresh copy, which is released in the loop.
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) {
    char* t = static_cast<char*>(
        XmStringUnparse(items[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    out.emplace_back(t ? t : "");
    XtFree(t);
  }
  return out;
}

// Clicks the middle of list item index (0-based).
void clickItem(Widget list, int index) {
  Position x = 0, y = 0;
  Dimension w = 0, h = 0;
  // Motif counts list positions from 1, so index 0 becomes position 1. The call fails for an item
  // that is scrolled out of view; the assertion then leaves this helper, but the calling test goes
  // on.
  ASSERT_TRUE(XmListPosToBounds(list, index + 1, &x, &y, &w, &h));
  Position rx = 0, ry = 0;
  XtTranslateCoords(list, static_cast<Position>(x + w / 2), static_cast<Position>(y + h / 2), &rx, &ry);
  Display* d = XtDisplay(list);
  zqgui::movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  // Without the flush the requests could wait in Xlib's buffer until something else sends them.
  XFlush(d);
}

// The root position of (x, y) in w's window as the server has it: a menu's
// shell is placed by Motif, and Xt's idea of its position may lag.
void serverRootPosition(Widget w, int x, int y, int* rx, int* ry) {
  Window child = 0;
  XTranslateCoordinates(XtDisplay(w), XtWindow(w), DefaultRootWindow(XtDisplay(w)), x, y, rx, ry, &child);
}

// Clicks the middle of w, placed by the server's coordinates.
void clickServer(Widget w) {
  int rx = 0, ry = 0;
  // The size comes from Xt, and the position alone is asked of the server.
  serverRootPosition(w, zqgui::xtDimension(w, XtNwidth) / 2, zqgui::xtDimension(w, XtNheight) / 2, &rx, &ry);
  Display* d = XtDisplay(w);
  zqgui::movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

// A menu just posted takes its grab on the next turns of the loop; input
// sent before that goes past it.
void letMenuSettle() { zqgui::pumpFor(200); }

// Holds the modifier down around the key, pressed first and released last; 0 means no modifier.
// The keysym is reduced to its key, so a capital letter would need Shift passed as the modifier.
void typeKey(Display* d, KeySym sym, KeySym modifier = 0) {
  KeyCode mod = modifier ? XKeysymToKeycode(d, modifier) : 0;
  KeyCode key = XKeysymToKeycode(d, sym);
  if (mod) XTestFakeKeyEvent(d, mod, True, CurrentTime);
  XTestFakeKeyEvent(d, key, True, CurrentTime);
  XTestFakeKeyEvent(d, key, False, CurrentTime);
  if (mod) XTestFakeKeyEvent(d, mod, False, CurrentTime);
  XFlush(d);
}

class Menus : public ::testing::Test {
 protected:
  void SetUp() override { reports().clear(); }
  void TearDown() override {
    // Nothing stays posted or grabbed for the next test.
    Display* d = zqgui::app().display;
    // A test that stops at an assertion may leave a button down. The server keeps that state
    // beyond the test, so both buttons are released here in any case.
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    zqgui::settle();
  }
};

TEST_F(Menus, ListFilledSelectedChangedAndScrolled) {
  zqgui::TestShell shell("list");
  // Lets the shell follow when the list changes its number of visible lines after it has been
  // shown.
  XtVaSetValues(shell.widget(), XtNallowShellResize, True, nullptr);
  auto list = std::make_unique<MotifList>(shell.parent(), "names");
  Widget lw = list->getListWidget();
  // The list sits inside the component's own widget, so items and selection are read from lw, but
  // the scroll bar is reached through list->widget.
  EXPECT_EQ(XtParent(lw), list->widget);
  EXPECT_EQ(zqgui::xtInt(lw, XmNvisibleItemCount), 5);
  EXPECT_EQ(zqgui::xtUChar(lw, XmNselectionPolicy), XmSINGLE_SELECT);
  int tag = 0;
  list->setCallback(recordInt<kList>, &tag);
  for (const char* t : {"alpha", "beta", "gamma"}) list->addItem(t);
  list->addItem(0, "first");
  EXPECT_EQ(itemsOf(lw), (std::vector<std::string>{"first", "alpha", "beta", "gamma"}));
  // After this the list is alpha, beta, gamma. The next call appends at index 3, which is then
  // renamed to omega, and the change at -1 has no effect.
  list->deleteItem(0);
  list->addItem(-4, "last");  // no position: the end
  list->changeItem(3, "omega");
  list->changeItem(-1, "none");
  EXPECT_EQ(itemsOf(lw), (std::vector<std::string>{"alpha", "beta", "gamma", "omega"}));
  ASSERT_TRUE(shell.show());
  EXPECT_EQ(list->getSelected(), -1);

  clickItem(lw, 2);
  ASSERT_TRUE(reported(1));
  EXPECT_EQ(reports()[0].widget, lw);
  EXPECT_EQ(reports()[0].data, &tag);
  // Index 2 is gamma: the callback and getSelected both count from 0, unlike Motif's own
  // positions.
  EXPECT_EQ(reports()[0].value, 2);
  EXPECT_EQ(list->getSelected(), 2);

  // Filled beyond what it shows, a page down moves the top item.
  list->deleteAll();
  EXPECT_TRUE(itemsOf(lw).empty());
  // Emptying the list also drops the selection made by the click above.
  EXPECT_EQ(list->getSelected(), -1);
  for (int i = 0; i < 30; i++) list->addItem(("item " + std::to_string(i)).c_str());
  list->setVisibleLines(4);
  zqgui::settle();
  EXPECT_EQ(zqgui::xtInt(lw, XmNvisibleItemCount), 4);
  Widget bar = zqgui::xtWidget(list->widget, XmNverticalScrollBar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(zqgui::xtInt(lw, XmNtopItemPosition), 1);
  Dimension bh = zqgui::xtDimension(bar, XtNheight), bw = zqgui::xtDimension(bar, XtNwidth);
  Position rx = 0, ry = 0;
  // Aims at the trough just above the lower arrow, which is taken to be as high as the bar is
  // wide. In a bar 15 wide and 80 high that is y = 63. The list is at its top, so the slider is
  // far above that point.
  XtTranslateCoords(bar, static_cast<Position>(bw / 2), static_cast<Position>(bh - bw - 2), &rx, &ry);
  Display* d = XtDisplay(bar);
  zqgui::movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::xtInt(lw, XmNtopItemPosition) > 1; }, 2000));
  // A second click this soon would be a double click.
  zqgui::pumpFor(static_cast<int>(XtGetMultiClickTime(d)) + 100);
  // The top position counts from 1 and the item index from 0, so the same number names the line
  // after the top one. If the top position is 4, index 3 is the first line shown and index 4 the
  // second.
  clickItem(lw, zqgui::xtInt(lw, XmNtopItemPosition));  // the second line shown
  ASSERT_TRUE(reported(2));
  EXPECT_EQ(reports()[1].value, zqgui::xtInt(lw, XmNtopItemPosition));
}

TEST_F(Menus, BarPanesEntriesMnemonicsAndToggles) {
  zqgui::TestShell shell("menubar", 300, 150);
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  // A null name falls back to a fixed widget name, checked below.
  auto* menu = new MotifMenu(&form, nullptr);
  form += menu;
  EXPECT_STREQ(XtName(menu->widget), "MotifMenu");
  // Entries go into the pane opened last, so before the first pulldown there is no place for one
  // and the result is null.
  EXPECT_EQ(menu->AddMenuEntry("Orphan", 1, nullptr, nullptr, "orphan"), nullptr);  // no pane yet
  int entryTag = 0, menuTag = 0;
  menu->setCallback(recordInt<kMenu>, &menuTag);
  Widget file = menu->AddMenuPulldown("&File", "file");
  MotifMenuEntry* open = menu->AddMenuEntry("&Open", 7, recordInt<kEntry>, &entryTag, "open");
  MotifMenuEntry* close = menu->AddMenuEntry("Close", 8, nullptr, nullptr, "close");
  menu->AddSeparator();
  ASSERT_NE(open, nullptr);
  ASSERT_NE(close, nullptr);
  // Open, Close and these eight make ten entries and fill the table exactly. The separator takes
  // no slot. The eleventh entry is the one that makes it grow to 20.
  for (int i = 0; i < 8; i++) menu->AddMenuEntry("More", 100 + i, nullptr, nullptr, "more");
  EXPECT_EQ(menu->capacity, 10);
  MotifMenuEntry* eleventh = menu->AddMenuEntry("Eleventh", 11, nullptr, nullptr, "eleventh");
  ASSERT_NE(eleventh, nullptr);
  EXPECT_EQ(menu->capacity, 20);
  EXPECT_EQ(menu->count, 11);
  Widget help = menu->AddHelpMenuPulldown("&Help", "help");
  // This overload takes a number in place of a text. No text is found for 4711 here, so the number
  // itself appears between question marks.
  MotifMenuEntry* about = menu->AddMenuEntry(4711, 9, nullptr, nullptr, "about");
  form.Arrange(-2);
  ASSERT_TRUE(shell.show());

  EXPECT_EQ(zqgui::shownText(file), "File");
  EXPECT_EQ(zqgui::xtGet<KeySym>(file, XmNmnemonic), static_cast<KeySym>('F'));
  // The ampersand is removed and the letter after it becomes the mnemonic. Entries get a trailing
  // blank that the pane titles do not have.
  EXPECT_EQ(zqgui::shownText(open->widget), "Open ");
  EXPECT_EQ(zqgui::xtGet<KeySym>(open->widget, XmNmnemonic), static_cast<KeySym>('O'));
  EXPECT_EQ(zqgui::shownText(close->widget), "Close ");
  // Without an ampersand there is no mnemonic, which may read back as either of these two values.
  KeySym none = zqgui::xtGet<KeySym>(close->widget, XmNmnemonic);
  EXPECT_TRUE(none == NoSymbol || none == XK_VoidSymbol) << none;
  EXPECT_EQ(zqgui::shownText(about->widget), "?4711? ");
  EXPECT_EQ(XtParent(about->widget), zqgui::xtWidget(help, XmNsubMenuId));
  EXPECT_EQ(zqgui::xtWidget(menu->widget, XmNmenuHelpWidget), help);
  EXPECT_EQ(zqgui::xtUChar(open->widget, XmNindicatorOn), XmINDICATOR_NONE);
  EXPECT_EQ(menu->getWidget(-1), menu->menuBar);
  // Looks up by the id given to AddMenuEntry, not by position: Close is the second entry but has
  // id 8. The id -1 stands for the bar, and an unknown id gives null.
  EXPECT_EQ(menu->getWidget(8), close->widget);
  EXPECT_EQ(menu->getWidget(99), nullptr);

  // The pane posted by its mnemonic, the entry chosen by its own.
  EXPECT_EQ(zqgui::xtUChar(open->widget, XmNset), XmSET);  // entries start set
  Display* d = XtDisplay(file);
  // Alt is needed to post the pane from the bar. Once the pane has the keyboard, the entry's
  // letter works on its own.
  typeKey(d, XK_f, XK_Alt_L);
  Widget pane = zqgui::xtWidget(file, XmNsubMenuId);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(pane); }, 2000));
  letMenuSettle();
  typeKey(d, XK_o);
  ASSERT_TRUE(reported(2));
  // One choice runs two callbacks in a fixed order, first the entry's and then the menu's. Both
  // receive the id 7, each with its own client data.
  EXPECT_EQ(reports()[0].who, "entry");
  EXPECT_EQ(reports()[0].data, &entryTag);
  EXPECT_EQ(reports()[0].value, 7);
  EXPECT_EQ(reports()[1].who, "menu");
  EXPECT_EQ(reports()[1].data, &menuTag);
  EXPECT_EQ(reports()[1].value, 7);
  EXPECT_EQ(menu->lastId, 7);
  EXPECT_EQ(zqgui::xtUChar(open->widget, XmNset), XmUNSET);  // each activation flips it

  // Clicked: an entry without its own callback reaches the menu's alone.
  zqgui::click(file);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(close->widget); }, 2000));
  letMenuSettle();
  zqgui::click(close->widget);
  ASSERT_TRUE(reported(3));
  EXPECT_EQ(reports()[2].who, "menu");
  EXPECT_EQ(reports()[2].value, 8);
  EXPECT_EQ(reports()[2].widget, close->widget);

  // The indicator's state is reported only while it is shown.
  EXPECT_EQ(close->getIndicatorState(), 0);
  // Setting the state while the indicator is hidden cannot be seen through getIndicatorState,
  // which answers 0. After EnableIndicator(1, 0) the indicator is shown with state 0, and from
  // then on a new state is reported.
  close->setIndicatorState(1);
  EXPECT_EQ(close->getIndicatorState(), 0);
  close->EnableIndicator(1, 0);
  EXPECT_EQ(close->getIndicatorState(), 0);
  EXPECT_NE(zqgui::xtUChar(close->widget, XmNindicatorOn), XmINDICATOR_NONE);
  close->setIndicatorState(1);
  EXPECT_EQ(close->getIndicatorState(), 1);
  // Chosen with its indicator shown, the entry shows the other state.
  zqgui::click(file);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(close->widget); }, 2000));
  letMenuSettle();
  zqgui::click(close->widget);
  ASSERT_TRUE(reported(4));
  EXPECT_EQ(close->getIndicatorState(), 0);
  // Hiding the indicator brings the reported state back to 0.
  close->EnableIndicator(0);
  EXPECT_EQ(close->getIndicatorState(), 0);
  close->DisableItem();
  EXPECT_FALSE(XtIsSensitive(close->widget));
  close->EnableItem();
  EXPECT_TRUE(XtIsSensitive(close->widget));
}

TEST_F(Menus, OptionMenuChoicesAndCurrentValue) {
  zqgui::TestShell shell("options");
  auto options = std::make_unique<MotifOptionMenu>(shell.parent(), "kind", "Kind:");
  // Both variables start with values that differ from the expected answer, so an empty menu must
  // really write the empty text and -1.
  char text[8] = "x";
  int value = 0;
  options->getActualOption(text, sizeof text, &value);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(value, -1);
  int tag = 0;
  options->setCallback(recordChoice, &tag);
  ASSERT_EQ(options->addOption("ten", 10), 1);
  options->addSeparator('D', 2);
  ASSERT_EQ(options->addOption("twenty, a long one", 20), 1);
  ASSERT_EQ(options->addOption("thirty", 30), 1);
  // The first option added becomes the current one without a call to setActualOption.
  options->getActualOption(text, sizeof text, &value);
  EXPECT_STREQ(text, "ten");
  EXPECT_EQ(value, 10);
  options->setActualOption(30);
  // Either output can be left out by passing null, as here for the text and further down for the
  // value.
  options->getActualOption(nullptr, 0, &value);
  EXPECT_EQ(value, 30);
  // The separator is not among the entries, so thirty is entry 2 although it is the fourth thing
  // added.
  EXPECT_EQ(zqgui::xtWidget(options->widget, XmNmenuHistory), options->entries[2]->button->widget);
  // No option has the value 40, so the current choice stays at thirty.
  options->setActualOption(40);
  options->getActualOption(text, sizeof text, nullptr);
  EXPECT_STREQ(text, "thirty");
  ASSERT_TRUE(shell.show());

  // The option button is a gadget: it is clicked through its menu's window.
  Widget cascade = XmOptionButtonGadget(options->widget);
  Position cx = 0, cy = 0;
  Dimension cw = 0, ch = 0;
  // The gadget's position is relative to its parent, so the centre is computed there and
  // translated to the root from options->widget.
  XtVaGetValues(cascade, XtNx, &cx, XtNy, &cy, XtNwidth, &cw, XtNheight, &ch, nullptr);
  Position rx = 0, ry = 0;
  XtTranslateCoords(options->widget, static_cast<Position>(cx + cw / 2), static_cast<Position>(cy + ch / 2), &rx, &ry);
  Display* d = XtDisplay(options->widget);
  zqgui::movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  Widget twenty = options->entries[1]->button->widget;
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(twenty); }, 2000));
  letMenuSettle();
  clickServer(twenty);
  ASSERT_TRUE(reported(1));
  EXPECT_EQ(reports()[0].widget, twenty);
  EXPECT_EQ(reports()[0].data, &tag);
  options->getActualOption(text, sizeof text, &value);
  EXPECT_EQ(value, 20);
  // The buffer holds 8 characters: seven of the text and the terminator, so the rest of the label
  // is dropped.
  EXPECT_STREQ(text, "twenty,");  // cut to the buffer
}

// Gives the event handler below access to the menu of the running test. While it is null the
// handler does nothing.
std::unique_ptr<MotifPopupMenu>* postedMenu = nullptr;

void postOnButton3(Widget, XtPointer, XEvent* event, Boolean*) {
  if (event->xbutton.button == 3 && postedMenu) (*postedMenu)->showMenu(event);
}

TEST_F(Menus, PopupMenuReportsTheChosenIndex) {
  zqgui::TestShell shell("popup", 200, 200);
  MotifLineForm area(shell.parent(), "area", 'C', 0);
  int tag = 0;
  auto popup = std::make_unique<MotifPopupMenu>(&area, "context", recordInt<kPopup>, &tag);
  // The menu stays unmanaged until showMenu, so creating it does not put it on screen.
  EXPECT_FALSE(XtIsManaged(popup->widget));
  for (int i = 0; i < 9; i++) ASSERT_EQ(popup->addButton(("choice " + std::to_string(i)).c_str()), 1);
  EXPECT_EQ(popup->capacity, 10);
  // This table grows one step earlier than the menu bar's: after nine buttons it still has 10
  // slots, and the tenth already moves it to 20.
  ASSERT_EQ(popup->addButton("choice 9"), 1);  // the tenth keeps a free slot
  EXPECT_EQ(popup->capacity, 20);
  EXPECT_EQ(popup->count, 10);
  ASSERT_TRUE(shell.show());
  postedMenu = &popup;
  XtAddEventHandler(area.widget, ButtonPressMask, False, postOnButton3, nullptr);

  // Press button 3, slide to the third entry and let go there.
  Display* d = XtDisplay(area.widget);
  Position rx = 0, ry = 0;
  XtTranslateCoords(area.widget, 50, 50, &rx, &ry);
  zqgui::movePointer(d, rx, ry);
  // The button stays down from here on. The press posts the menu, and the release further down
  // makes the choice.
  XTestFakeButtonEvent(d, 3, True, CurrentTime);
  // Index 2 is both the button's place in the table and the value the callback should report.
  Widget third = popup->buttons[2]->widget;
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(third); }, 2000));
  int tx = 0, ty = 0;
  letMenuSettle();
  serverRootPosition(third, 10, zqgui::xtDimension(third, XtNheight) / 2, &tx, &ty);
  zqgui::movePointer(d, tx, ty);
  // The menu has to see the pointer arrive at the entry before the button goes up, or the release
  // could miss it.
  zqgui::settle();
  XTestFakeButtonEvent(d, 3, False, CurrentTime);
  ASSERT_TRUE(reported(1));
  EXPECT_EQ(reports()[0].value, 2);
  EXPECT_EQ(reports()[0].data, &tag);
  // Xt removes a handler only if procedure and client data match the registration, so they are
  // repeated here. The pointer is reset as well, because the menu it refers to is local to this
  // test.
  XtRemoveEventHandler(area.widget, ButtonPressMask, False, postOnButton3, nullptr);
  postedMenu = nullptr;
}

}  // namespace
