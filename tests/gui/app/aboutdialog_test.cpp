// The start-up box with its changing message line and the modal about box,
// both opening where the box was last hidden.

#include "windowfixture.h"

#include <Xm/DialogS.h>

#include "aboutdialog.h"
#include "basewindow.h"
#include "motiflabel.h"
#include "testshell.h"
#include "xtvalues.h"

namespace {

// Both tests find the box by widget name below app.topLevel and use the fixture's store for its
// remembered position.
class AboutBox : public wintest::WindowTest {
 protected:
  // The toolkit hands back a pointer to the shell's own title, not a copy, so it must not be
  // freed. A null title becomes "", since a std::string cannot be built from null.
  std::string title(DBaseWindow* w) {
    char* t = nullptr;
    XtVaGetValues(w->shellWidget(), XtNtitle, &t, nullptr);
    return t ? t : "";
  }
};

TEST_F(AboutBox, StartUpBoxShowsEachStepAndGoesWhenDestroyed) {
  // Positions are kept in thousandths of the screen: 250 is a quarter of its width and 200 a fifth
  // of its height.
  store["InitialBox.PositionX"] = 250;
  store["InitialBox.PositionY"] = 200;
  DAboutDialog* box = DAboutDialog::ciDoAboutBox(0);
  ASSERT_TRUE(box && box->window && box->msgLine);
  Widget shell = box->window->shellWidget();
  // Mapping is asynchronous, so the title and position are read only once the shell is viewable.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(shell); }));
  EXPECT_EQ(title(box->window), "TAVO Startup");
  EXPECT_EQ(box->window->getActionArea()->getButtonCount(), 0);
  EXPECT_EQ(zqgui::shownText(box->msgLine->widget), "      ");
  int x = 0, y = 0;
  box->window->getPosition(&x, &y, nullptr, nullptr);
  EXPECT_EQ(x, ciPerMilleToPixels(250, WidthOfScreen(app.screen), 1));
  EXPECT_EQ(y, ciPerMilleToPixels(200, HeightOfScreen(app.screen), 1));

  // Each step is on the screen at once, without the event loop running.
  for (const char* step : {"Starting Up...", "Reading Options...", "Signing on to the server..."}) {
    box->ciChangeMsgLine(step);
    EXPECT_EQ(zqgui::shownText(box->msgLine->widget), step);
  }
  box->window->setTitel("moved");
  // With the store emptied here, the key found at the end can only have been written while the box
  // was being destroyed.
  store.clear();
  DAboutDialog::ciDestroyAboutDialog(box);
  zqgui::settle();
  EXPECT_EQ(XtNameToWidget(app.topLevel, "*DBaseWindow*aboutMessage"), nullptr);
  EXPECT_TRUE(store.count("InitialBox.PositionX"));
}

TEST_F(AboutBox, AboutBoxShowsTheVersionAndRunsUntilOk) {
  store["InitialBox.PositionX"] = 100;
  store["InitialBox.PositionY"] = 100;
  struct Seen {
    std::string version, title;
    bool modal = false;
    int x = 0;
  } seen;
  // A lambda that captures nothing is needed as a plain C callback, so the result reaches it
  // through this static pointer.
  static Seen* current;
  current = &seen;
  // The timer has to be set before ciDoAboutBox(1), which returns only after the box is closed;
  // everything about the open box is therefore read inside the callback.
  XtAppAddTimeOut(
      app.appContext, 100,
      [](XtPointer, XtIntervalId*) {
        MotifApplication& a = zqgui::app();
        Widget line = XtNameToWidget(a.topLevel, "*DBaseWindow*aboutMessage");
        Widget ok = XtNameToWidget(a.topLevel, "*DBaseWindow*ok-button");
        Widget form = line ? XtParent(line) : nullptr;
        while (form && !XtIsSubclass(form, xmDialogShellWidgetClass)) form = XtParent(form);
        if (!line || !ok || !form) return;
        current->version = zqgui::shownText(line);
        char* t = nullptr;
        XtVaGetValues(form, XtNtitle, &t, nullptr);
        current->title = t ? t : "";
        // XtVaGetValues writes a value of the resource's own type, so x is fetched as a Position
        // and widened to int afterwards.
        Position x = 0;
        XtVaGetValues(form, XtNx, &x, nullptr);
        current->x = x;
        // The dialog style belongs to the shell's child, not to the shell. The list is the shell's
        // own array and is not freed.
        WidgetList kids = nullptr;
        XtVaGetValues(form, XmNchildren, &kids, nullptr);
        current->modal = zqgui::xtUChar(kids[0], XmNdialogStyle) == XmDIALOG_FULL_APPLICATION_MODAL;
        zqgui::click(ok);
      },
      nullptr);
  EXPECT_EQ(DAboutDialog::ciDoAboutBox(1), nullptr);
  EXPECT_EQ(seen.version, "Version 3, Release 1, Level 0.8  (TORVALE)");
  EXPECT_EQ(seen.title, "About TAVO");
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.x, ciPerMilleToPixels(100, WidthOfScreen(app.screen), 1));
  EXPECT_EQ(XtNameToWidget(app.topLevel, "*DBaseWindow*ok-button"), nullptr);
}

}  // namespace
