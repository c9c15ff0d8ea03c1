// Push, toggle, arrow and picture buttons, the composed picture-and-text
// button with its half-tone face, and the three-line button.

#include <gtest/gtest.h>

#include <Xm/ArrowB.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include <cstring>
#include <string>
#include <vector>

#include "guienv.h"
#include "motif3linepushbutton.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motificonbutton.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motutil.h"
#include "testshell.h"
#include "xinput.h"
#include "xtvalues.h"

namespace {

// Exercises the toolkit's button components on a live X server, from the resources set on their
// widgets down to the pixels they show. A test builds components in a line form inside a test
// shell, shows it, and then clicks through the server as a user would. The recording callback
// appends what it receives to one shared log, and the tests read the newest entry to see which
// widget reported, with what data and for what reason. Pictures are checked by comparing window or
// pixmap contents with a freshly converted copy. The fixture empties the log before each of its
// tests.
struct Call {
  Widget widget;
  void* data;
  int reason;
  int set;
};

std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}

// Reads the reason through the general callback structure, whose leading fields the specific ones
// share, and looks at the toggle's own field only once the reason says it is there. set stays -1
// for other reasons, and a null callData is logged with reason 0.
void recordCall(Widget w, void* data, void* callData) {
  auto* any = static_cast<XmAnyCallbackStruct*>(callData);
  int set = -1;
  if (any && any->reason == XmCR_VALUE_CHANGED) set = static_cast<XmToggleButtonCallbackStruct*>(callData)->set;
  calls().push_back({w, data, any ? any->reason : 0, set});
}

class Buttons : public ::testing::Test {
 protected:
  void SetUp() override { calls().clear(); }
  // Compares with the count before the click, since the log grows over a test. False means that
  // nothing was reported within two seconds, so each check that expects silence costs that whole
  // time.
  bool clicked(Widget w) {
    std::size_t before = calls().size();
    zqgui::click(w);
    return zqgui::pumpUntil([&] { return calls().size() > before; }, 2000);
  }
};

TEST_F(Buttons, PushToggleAndArrowReportThroughOneCallback) {
  zqgui::TestShell shell("buttons");
  // Declared after the shell and so destroyed before it, while the widgets still exist for the
  // components to take their callbacks off.
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  int tag = 0;
  auto* push = new MotifPushButton(&form, "push", "Press", recordCall, &tag);
  auto* blank = new MotifPushButton(&form, "blank", 0, recordCall, &tag);
  auto* silent = new MotifPushButton(&form, "silent", "Silent", nullptr, nullptr);
  auto* toggle = new MotifToggleButton(&form, "toggle", "Toggle", 0, recordCall, &tag, 'L');
  // X is not one of the direction codes, and the arrow then points right.
  auto* arrow = new MotifArrowButton(&form, "arrow", 'X', recordCall, &tag);
  for (MotifComponent* c : std::initializer_list<MotifComponent*>{push, blank, silent, toggle, arrow}) form += c;
  form.Arrange(-1);
  ASSERT_TRUE(shell.show());

  // A text of 0 shows as one blank, unlike other message numbers, which show up as "?77?" does
  // below.
  EXPECT_EQ(zqgui::shownText(blank->widget), " ");
  EXPECT_EQ(zqgui::xtUChar(arrow->widget, XmNarrowDirection), XmARROW_RIGHT);
  EXPECT_EQ(zqgui::xtUChar(toggle->widget, XmNalignment), XmALIGNMENT_BEGINNING);

  ASSERT_TRUE(clicked(push->widget));
  EXPECT_EQ(calls().back().widget, push->widget);
  EXPECT_EQ(calls().back().data, &tag);
  EXPECT_EQ(calls().back().reason, XmCR_ACTIVATE);
  ASSERT_TRUE(clicked(arrow->widget));
  EXPECT_EQ(calls().back().widget, arrow->widget);

  EXPECT_FALSE(clicked(silent->widget));  // no callback: nothing happens

  EXPECT_EQ(toggle->getState(), 0);
  ASSERT_TRUE(clicked(toggle->widget));
  // A toggle reports a changed value where the push button reports an activation, so here the log
  // also carries the new state.
  EXPECT_EQ(calls().back().reason, XmCR_VALUE_CHANGED);
  EXPECT_EQ(calls().back().set, XmSET);
  EXPECT_EQ(toggle->getState(), 1);
  toggle->setState(0);
  EXPECT_EQ(toggle->getState(), 0);
  toggle->setState(1);
  EXPECT_EQ(toggle->getState(), 1);
  // Looks at the widget itself as well, so that getState() cannot agree merely with a copy kept in
  // the component.
  EXPECT_EQ(zqgui::xtUChar(toggle->widget, XmNset), XmSET);

  // A new callback takes over at once; texts change, a null text does not.
  int other = 0;
  push->setCallback(recordCall, &other);
  ASSERT_TRUE(clicked(push->widget));
  EXPECT_EQ(calls().back().data, &other);
  push->setText("Changed");
  push->setText(nullptr);
  EXPECT_EQ(zqgui::shownText(push->widget), "Changed");
  push->setText(77);
  EXPECT_EQ(zqgui::shownText(push->widget), "?77?");
}

// The shell is not shown here: arrow direction, alignment, label and parent can be read from
// widgets that have no window yet.
TEST_F(Buttons, ArrowDirectionsAndToggleForms) {
  zqgui::TestShell shell("arrows");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  struct Case {
    char code;
    unsigned char direction;
  } cases[] = {{'U', XmARROW_UP}, {'D', XmARROW_DOWN}, {'L', XmARROW_LEFT}, {'R', XmARROW_RIGHT}, {'X', XmARROW_RIGHT}};
  for (const auto& c : cases) {
    auto* a = new MotifArrowButton(&form, "arrow", c.code, nullptr, nullptr);
    form += a;
    EXPECT_EQ(zqgui::xtUChar(a->widget, XmNarrowDirection), c.direction) << c.code;
  }
  // Starts switched on, has a message number as its text, and is centered by C where L in the test
  // above aligned at the beginning.
  auto* set = new MotifToggleButton(&form, "set", 5, 1, nullptr, nullptr, 'C');
  form += set;
  EXPECT_EQ(set->getState(), 1);
  EXPECT_EQ(zqgui::shownText(set->widget), "?5?");
  EXPECT_EQ(zqgui::xtUChar(set->widget, XmNalignment), XmALIGNMENT_CENTER);
  // Takes a plain widget as its parent instead of a component, and must still end up as a child of
  // the form's widget.
  auto* onWidget = new MotifPushButton(form.widget, "onWidget", "w", nullptr, nullptr);
  form += onWidget;
  EXPECT_EQ(XtParent(onWidget->widget), form.widget);
}

TEST_F(Buttons, PictureButtonsShowTheirPictures) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("pictures");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  // With one picture there is no armed pixmap, and the normal one also serves the insensitive
  // state.
  auto* single = new MotifIconButton(&form, "single", "bkup24", &a, recordCall, nullptr);
  auto* triple = new MotifIconButton(&form, "triple", "bkup24", "rest24", "arch24", &a, recordCall, nullptr);
  // Leaving out just the insensitive picture falls back to the normal one in the same way.
  auto* armedOnly = new MotifIconButton(&form, "armedOnly", "bkup24", "rest24", nullptr, &a, nullptr, nullptr);
  for (MotifComponent* c : std::initializer_list<MotifComponent*>{single, triple, armedOnly}) form += c;
  form.Arrange(-1);
  ASSERT_TRUE(shell.show());

  EXPECT_EQ(zqgui::xtUChar(single->widget, XmNlabelType), XmPIXMAP);
  EXPECT_EQ(zqgui::xtPixmap(single->widget, XmNlabelPixmap), single->normalPixmap);
  EXPECT_EQ(zqgui::xtPixmap(single->widget, XmNlabelInsensitivePixmap), single->normalPixmap);
  EXPECT_EQ(single->armedPixmap, 0u);
  EXPECT_EQ(zqgui::xtPixmap(triple->widget, XmNarmPixmap), triple->armedPixmap);
  EXPECT_EQ(zqgui::xtPixmap(triple->widget, XmNlabelInsensitivePixmap), triple->insensitivePixmap);
  EXPECT_EQ(zqgui::xtDimension(triple->widget, XmNmarginWidth), 0);
  EXPECT_EQ(armedOnly->insensitivePixmap, 0u);
  EXPECT_EQ(zqgui::xtPixmap(armedOnly->widget, XmNlabelInsensitivePixmap), armedOnly->normalPixmap);

  // Converted anew and compared by pixels, since a second conversion has its own pixmap id and the
  // ids alone would say nothing about what is on the screen.
  const zqgui::PixelImage normal = zqgui::pictureImage("bkup24"), armed = zqgui::pictureImage("rest24"),
                          insensitive = zqgui::pictureImage("arch24");
  EXPECT_TRUE(zqgui::showsSomewhere(single->widget, normal));
  triple->insensitive();
  zqgui::settle();
  EXPECT_TRUE(zqgui::showsSomewhere(triple->widget, insensitive));
  triple->sensitive();
  zqgui::settle();

  // Pressed, the armed picture shows; released, the normal one again.
  Display* d = a.display;
  Dimension w = zqgui::xtDimension(triple->widget, XtNwidth), h = zqgui::xtDimension(triple->widget, XtNheight);
  Position rx = 0, ry = 0;
  // The fake pointer events need a place on the screen, so the middle of the button is translated
  // to root coordinates.
  zqgui::rootPosition(triple->widget, static_cast<Position>(w / 2), static_cast<Position>(h / 2), &rx, &ry);
  zqgui::movePointer(d, rx, ry);
  // Pressed without a release, to hold the button in its armed state while the window is looked
  // at. The release below is what activates it.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  zqgui::settle();
  EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::showsSomewhere(triple->widget, armed); }, 2000));
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  // No button was clicked earlier in this test, so the first entry in the log can only come from
  // this release.
  EXPECT_TRUE(zqgui::pumpUntil([&] { return !calls().empty(); }, 2000));
  EXPECT_TRUE(zqgui::pumpUntil([&] { return zqgui::showsSomewhere(triple->widget, normal); }, 2000));

  // A new normal picture is shown both ways; the old pixmap is given back.
  single->setNormalIcon("arch24");
  // Both resources must follow the change: the insensitive one had been sharing the old normal
  // pixmap.
  EXPECT_EQ(zqgui::xtPixmap(single->widget, XmNlabelPixmap), single->normalPixmap);
  EXPECT_EQ(zqgui::xtPixmap(single->widget, XmNlabelInsensitivePixmap), single->normalPixmap);
  zqgui::settle();
  // The variable named insensitive holds the picture arch24, which is now the normal picture of
  // this button. The button itself is still sensitive.
  EXPECT_TRUE(zqgui::showsSomewhere(single->widget, insensitive));
}

// The face: half a character, the picture, half a character, the text,
// half a character; the insensitive copy turns every pixel with an odd
// coordinate sum into background.
TEST_F(Buttons, IconTextButtonComposesItsFaces) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("iconText");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  const char* text = "Backup now";
  // A picture name that is not found gives the 16 by 16 question mark, so the sizes below do not
  // depend on a library picture.
  auto* b = new MotifIconTextButton(&form, "iconText", "no such picture", text, &a, recordCall, nullptr);
  form += b;
  form.Arrange(0);
  ASSERT_TRUE(shell.show());

  const XFontStruct* font = a.defaultFont;
  ASSERT_NE(font, nullptr);
  // Halved as an integer before it is multiplied, so a widest character of 9 gives margins of 4
  // and not 4.5.
  const int half = font->max_bounds.width / 2;
  EXPECT_EQ(b->iconWidth, 16);  // the question mark
  EXPECT_EQ(b->iconHeight, 16);
  EXPECT_EQ(b->textWidth, XTextWidth(const_cast<XFontStruct*>(font), text, static_cast<int>(std::strlen(text))));
  EXPECT_EQ(b->fontHeight, font->max_bounds.ascent + font->max_bounds.descent);
  // For example, a text 60 wide with half at 4 gives 60 + 16 + 12 = 88.
  EXPECT_EQ(b->faceWidth, b->textWidth + 16 + 3 * half);
  // The taller of text and picture decides, so neither is cut off.
  EXPECT_EQ(b->faceHeight, std::max(b->fontHeight, 16));
  EXPECT_STREQ(b->text, text);
  EXPECT_EQ(zqgui::xtPixmap(b->widget, XmNlabelPixmap), b->facePixmap);
  EXPECT_EQ(zqgui::xtPixmap(b->widget, XmNlabelInsensitivePixmap), b->insensitiveFacePixmap);
  // The button must not fill its background when pressed.
  EXPECT_EQ(zqgui::xtBoolean(b->widget, XmNfillOnArm), False);
  // The whole face shows inside the button's frame.
  EXPECT_GT(zqgui::xtDimension(b->widget, XtNwidth), b->faceWidth);
  EXPECT_GT(zqgui::xtDimension(b->widget, XtNheight), b->faceHeight);

  const zqgui::PixelImage face = zqgui::imageOf(a.display, b->facePixmap);
  const zqgui::PixelImage dim = zqgui::imageOf(a.display, b->insensitiveFacePixmap);
  ASSERT_EQ(face.width, b->faceWidth);
  ASSERT_EQ(face.height, b->faceHeight);
  const unsigned long background = a.getPixelForIndex(0), foreground = a.getPixelForIndex(1);
  // The picture is centered vertically: on a face 20 high it starts at row 2.
  EXPECT_TRUE(face.contains(zqgui::pictureImage("no such picture"), half, (b->faceHeight - 16) / 2));
  // Counts the pixels of one color in the columns from (included) to to (excluded), over the full
  // height of the face.
  auto columnsHold = [&](int from, int to, unsigned long pixel) {
    int count = 0;
    for (int x = from; x < to; x++)
      for (int y = 0; y < face.height; y++) count += face.at(x, y) == pixel;
    return count;
  };
  // All pixels of the margin must be background, so with half at 4 and a height of 20 the count
  // has to be exactly 80.
  EXPECT_EQ(columnsHold(0, half, background), half * face.height);  // left margin
  // Margin, picture and gap come before the text: with half at 4 it starts in column 24.
  const int textStart = 16 + 2 * half;
  // The glyphs depend on the font, so it is enough that some foreground was drawn where the text
  // belongs.
  EXPECT_GT(columnsHold(textStart, textStart + b->textWidth, foreground), 0);
  EXPECT_EQ(columnsHold(16 + half, textStart, foreground), 0);  // nothing between picture and text

  int odd = 0;
  for (int y = 0; y < face.height; y++)
    for (int x = 0; x < face.width; x++) {
      // Pixel (1,0) has the odd sum 1 and turns into background, while (1,1) has the even sum 2
      // and keeps the color of the normal face. ASSERT stops at the first wrong pixel instead of
      // reporting thousands.
      if ((x + y) % 2) {
        ASSERT_EQ(dim.at(x, y), background) << x << "," << y;
        odd++;
      } else {
        ASSERT_EQ(dim.at(x, y), face.at(x, y)) << x << "," << y;
      }
    }
  // Makes sure that the loop above really met pixels to dim.
  EXPECT_GT(odd, 0);

  b->insensitive();
  zqgui::settle();
  EXPECT_TRUE(zqgui::showsSomewhere(b->widget, dim));
  b->sensitive();
  zqgui::settle();
  EXPECT_TRUE(zqgui::showsSomewhere(b->widget, face));
  // Clicked only after the button is sensitive again, as an insensitive widget would not report.
  ASSERT_TRUE(clicked(b->widget));
  EXPECT_EQ(calls().back().widget, b->widget);
}

// A null text turns into one blank, so text can still be read as a string. Without an application
// no face pixmap is made, but the widget is there all the same.
TEST_F(Buttons, IconTextButtonWithoutTextOrApplication) {
  zqgui::TestShell shell("bare");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* blank = new MotifIconTextButton(&form, "blank", "bkup24", nullptr, &zqgui::app(), nullptr, nullptr);
  form += blank;
  EXPECT_STREQ(blank->text, " ");
  EXPECT_EQ(blank->iconWidth, 24);
  auto* none = new MotifIconTextButton(&form, "none", "bkup24", "x", nullptr, nullptr, nullptr);
  form += none;
  EXPECT_EQ(none->facePixmap, 0u);
  EXPECT_NE(none->widget, nullptr);
}

// The half-tone is bounded by the drawable's size at every width, odd or even.
TEST(HalfTone, PaintsExactlyTheOddPixels) {
  MotifApplication& a = zqgui::app();
  // Width 1 is the tightest case: in three rows only pixel (0,1) has an odd sum, so just the
  // middle row may change.
  for (int width : {1, 2, 7, 8}) {
    Pixmap p = XCreatePixmap(a.display, a.rootWindow, static_cast<unsigned>(width), 3, static_cast<unsigned>(a.depth));
    GC gc = XCreateGC(a.display, p, 0, nullptr);
    // Ground and half-tone get different colors, so that pixels painted by mistake and pixels left
    // out both show.
    XSetForeground(a.display, gc, a.getPixelForIndex(2));
    XFillRectangle(a.display, p, gc, 0, 0, static_cast<unsigned>(width), 3);
    // The half-tone paints in the foreground that the gc has at the time of the call, so the color
    // is switched after the ground is filled.
    XSetForeground(a.display, gc, a.getPixelForIndex(3));
    EXPECT_TRUE(MotifHalfTone(a.display, p, gc, width, 3));
    zqgui::PixelImage img = zqgui::imageOf(a.display, p);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < width; x++)
        EXPECT_EQ(img.at(x, y), a.getPixelForIndex((x + y) % 2 ? 3 : 2)) << width << ": " << x << "," << y;
    XFreeGC(a.display, gc);
    XFreePixmap(a.display, p);
  }
}

// Goes through the four ways to build the button: without a picture, with one picture and message
// numbers, with one picture and texts, and with separate pictures for its states. The layout is
// read from the widgets' geometry after the shell is shown.
TEST_F(Buttons, ThreeLineButtonsLayTheirLinesBesideTheButton) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("threeLines", 400, 200);
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  int tag = 0;
  auto* plain = new Motif3LinePushButton(&form, "plain", "one", "two", "three", recordCall, &tag);
  auto* picture = new Motif3LinePushButton(&form, "picture", &a, "bkup24", 1, 2, 3, recordCall, &tag);
  auto* named = new Motif3LinePushButton(&form, "named", &a, "bkup24", "a", "b", "c", recordCall, &tag);
  auto* three = new Motif3LinePushButton(&form, "three", &a, "bkup24", "rest24", nullptr, 4, 5, 6, recordCall, &tag);
  for (MotifComponent* c : std::initializer_list<MotifComponent*>{plain, picture, named, three}) form += c;
  form.Arrange(-1);
  ASSERT_TRUE(shell.show());

  // The order of the children matters for the layout: the button comes first and so stands at the
  // left, and the form with the lines follows.
  ASSERT_EQ(plain->childCount, 2);
  EXPECT_EQ(plain->children[0], plain->button);
  EXPECT_EQ(plain->children[1], plain->linesForm);
  EXPECT_EQ(zqgui::shownText(plain->button->widget), " ");
  std::vector<std::string> texts;
  for (MotifLabel* l : plain->lines) texts.push_back(zqgui::shownText(l->widget));
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three"}));
  // Each message number keeps its own text.
  texts.clear();
  for (MotifLabel* l : picture->lines) texts.push_back(zqgui::shownText(l->widget));
  EXPECT_EQ(texts, (std::vector<std::string>{"?1?", "?2?", "?3?"}));
  EXPECT_EQ(zqgui::xtUChar(plain->lines[0]->widget, XmNalignment), XmALIGNMENT_BEGINNING);
  // The button keeps its size at the left; the lines take the rest.
  zqgui::Geometry button = zqgui::geometryOf(plain->button->widget), lines = zqgui::geometryOf(plain->linesForm->widget);
  EXPECT_EQ(button.x, 0);
  EXPECT_EQ(lines.x, button.width);
  // The right edge of the lines meets the right edge of the whole, so the width the button does
  // not need goes to them.
  EXPECT_EQ(lines.x + lines.width, zqgui::geometryOf(plain->widget).width);

  // Picture buttons sit at the top of a column of their own.
  auto* column = static_cast<MotifLineForm*>(picture->children[0]);
  ASSERT_EQ(column->childCount, 2);
  EXPECT_EQ(column->children[0], picture->button);
  EXPECT_EQ(zqgui::geometryOf(picture->button->widget).y, 0);
  // The division drops the remainder: an average width of 7 gives a margin of 3.
  EXPECT_EQ(zqgui::xtDimension(picture->widget, XmNmarginWidth), a.getAverageCharWidth() / 2);
  // The cast holds because this variant was built with picture names. Its second picture, rest24,
  // is the armed one, and the third was left out.
  EXPECT_NE(static_cast<MotifIconButton*>(three->button)->armedPixmap, 0u);
  EXPECT_EQ(zqgui::shownText(named->lines[2]->widget), "c");

  // Lines are counted from 0 to 2, so 3 and -1 lie just outside on either side and must be ignored
  // without touching a neighbor.
  plain->setText(1, "changed");
  plain->setText(3, "ignored");
  plain->setText(-1, "ignored");
  EXPECT_EQ(zqgui::shownText(plain->lines[1]->widget), "changed");
  // The label component must know the new text too, not just its widget.
  EXPECT_STREQ(plain->lines[1]->getLabel(), "changed");

  int other = 0;
  // The callback set on the whole is passed on to the button inside, and it is that button's
  // widget which the callback receives.
  picture->setCallback(recordCall, &other);
  ASSERT_TRUE(clicked(picture->button->widget));
  EXPECT_EQ(calls().back().widget, picture->button->widget);
  EXPECT_EQ(calls().back().data, &other);
}

// Deleting a component leaves its widget in the window: pressing it, or
// painting it, must not reach the deleted component.
TEST_F(Buttons, DeletedComponentsLeaveTheirWidgetsQuiet) {
  MotifApplication& a = zqgui::app();
  zqgui::TestShell shell("deleted");
  MotifLineForm form(shell.parent(), "form", 'R', 0);
  auto* push = new MotifPushButton(&form, "push", "Push", recordCall, nullptr);
  auto* toggle = new MotifToggleButton(&form, "toggle", "Toggle", 0, recordCall, nullptr, 'L');
  auto* face = new MotifIconTextButton(&form, "face", "bkup24", "Face", &a, recordCall, nullptr);
  // The widgets are noted down now, because the component pointers must not be read after the
  // deletes.
  Widget widgets[] = {push->widget, toggle->widget, face->widget};
  form.Arrange(-1);
  ASSERT_TRUE(shell.show());
  delete push;
  delete toggle;
  delete face;
  // Back to a text label, so that a repaint has no need of the face pixmap that the component had
  // put there.
  EXPECT_EQ(zqgui::xtUChar(widgets[2], XmNlabelType), XmSTRING);
  for (Widget w : widgets) {
    // Runs the full two seconds for each widget when all is well, about six in total.
    EXPECT_FALSE(clicked(w)) << XtName(w);
    // A width and height of 0 reach to the window's edges, and True asks for an expose event, so
    // the widget has to repaint itself without its component.
    XClearArea(a.display, XtWindow(w), 0, 0, 0, 0, True);
  }
  // The expose events are dispatched here, so a callback still bound to a deleted component would
  // run now.
  zqgui::settle();
  EXPECT_TRUE(calls().empty());
}

}  // namespace
