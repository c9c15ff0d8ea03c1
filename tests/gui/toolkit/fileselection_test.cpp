// The file selection dialog, its modal run ended by a timer, and the file
// name control with its selection button.

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "guienv.h"
#include "motifapplication.h"
#include "motiffileselection.h"
#include "motifmessage.h"
#include "testshell.h"
#include "xinput.h"

namespace {

// Drives the real file selection dialog through its modal run and through the control that opens
// it. The modal call does not return until the dialog is closed, so a timer has to be set before
// it; the timer fires inside the dialog's own event loop, notes the title and the list in a
// DialogRun and clicks a button. The tests then compare the result, the path buffer and whether
// the dialog is gone. Files come from a temporary directory that each test makes for itself.
std::string unparse(XmString s) {
  // XmStringUnparse hands over newly allocated text, which is copied and then released with
  // XtFree; null is allowed there.
  char* t = static_cast<char*>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
  std::string out = t ? t : "";
  XtFree(t);
  return out;
}

// Motif returns a copy of a compound string resource, so it must be freed here after the
// conversion.
std::string stringResource(Widget w, const char* resource) {
  XmString s = nullptr;
  XtVaGetValues(w, resource, &s, nullptr);
  std::string out = unparse(s);
  XmStringFree(s);
  return out;
}

// A directory with one file and one subdirectory, removed afterwards.
struct Tree {
  Tree() {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a literal.
    char pattern[] = "/tmp/zqfsbXXXXXX";
    dir = mkdtemp(pattern);
    file = dir + "/data.txt";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before any dialog lists the directory.
    std::ofstream(file) << "x";
    sub = dir + "/subdir";
    mkdir(sub.c_str(), 0700);
  }
  // The directory goes last, because rmdir removes only an empty one.
  ~Tree() {
    std::remove(file.c_str());
    rmdir(sub.c_str());
    rmdir(dir.c_str());
  }
  std::string dir, file, sub;
};

// What the timer saw of the running dialog before it pressed a button.
struct DialogRun {
  // Set by the test before the run; the other fields are filled by the timer. If found stays
  // false, the timer met no dialog.
  unsigned char button = XmDIALOG_OK_BUTTON;
  std::string title;
  std::vector<std::string> files;
  bool found = false;
};

// Clicks the middle of a widget or gadget (the dialog's buttons are
// gadgets, which have no window of their own) through XTest.
void clickObject(Widget g) {
  Widget parent = XtIsWidget(g) ? g : XtParent(g);
  Position x = 0, y = 0;
  Dimension width = 0, height = 0;
  XtVaGetValues(g, XtNx, &x, XtNy, &y, XtNwidth, &width, XtNheight, &height, nullptr);
  // A gadget's position counts from its parent, whose window it shares, while a widget is measured
  // from its own origin. A gadget at x 20 with width 60 is clicked at 50 of the parent, a widget
  // of that width at 30 of itself.
  if (XtIsWidget(g)) x = y = 0;
  Position rx = 0, ry = 0;
  XtTranslateCoords(parent, static_cast<Position>(x + width / 2), static_cast<Position>(y + height / 2), &rx, &ry);
  Display* d = XtDisplay(parent);
  zqgui::movePointer(d, rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  // Only sends the requests. The event loop that is already running handles the click after the
  // caller has returned.
  XFlush(d);
}

// The asterisk matches at any depth below the application widget. The result is null when no such
// dialog exists, which the tests also use to see that it was destroyed.
Widget runningDialog() {
  return XtNameToWidget(zqgui::app().widget, "*MotifFileSelectionDialog");
}

// Must be called before the dialog is started, and run must stay alive until the timer has fired.
// The timer fires once, after 300 milliseconds; if no dialog is up by then it gives up without a
// click.
void pressLater(DialogRun* run) {
  XtAppAddTimeOut(
      zqgui::app().appContext, 300,
      [](XtPointer p, XtIntervalId*) {
        auto* r = static_cast<DialogRun*>(p);
        Widget box = runningDialog();
        if (!box) return;
        r->found = true;
        char* title = nullptr;
        // The title belongs to the shell around the box, hence the parent. The pointer is the
        // shell's own string, so it is copied and not freed.
        XtVaGetValues(XtParent(box), XtNtitle, &title, nullptr);
        r->title = title ? title : "";
        Widget list = XmFileSelectionBoxGetChild(box, XmDIALOG_LIST);
        XmStringTable items = nullptr;
        int count = 0;
        // Unlike a single compound string, the item table still belongs to the list and must not
        // be freed.
        XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
        for (int i = 0; i < count; i++) r->files.push_back(unparse(items[i]));
        // The click comes last, since it ends the dialog whose list has just been read.
        clickObject(XmFileSelectionBoxGetChild(box, r->button));
      },
      run);
}

// path is read as the first selection and overwritten with the result. An accepted run gives 1, a
// cancelled one 0 with path emptied.
int selectFile(char* path, int size, char dirOnly, DialogRun& run) {
  pressLater(&run);
  return MotifFileSelectionDialog::DoFileSelection(&zqgui::app(), &zqgui::app(), path, size, dirOnly, "Pick one",
                                                   "Filter", "Folders", "Files", "Selection", "OK", "Filter",
                                                   "Cancel");
}

TEST(FileSelection, SetSelectionSplitsDirectoryAndName) {
  Tree t;
  zqgui::TestShell shell("fsb");
  MotifFileSelectionDialog d(shell.parent(), nullptr, nullptr, nullptr, nullptr, 0, "Filter", "Folders", "Files",
                             "Selection", "OK", "Apply", "Cancel");
  ASSERT_TRUE(d.widget);
  EXPECT_FALSE(XtIsManaged(XmFileSelectionBoxGetChild(d.widget, XmDIALOG_HELP_BUTTON)));
  EXPECT_EQ(stringResource(d.widget, XmNokLabelString), "OK");
  EXPECT_EQ(stringResource(d.widget, XmNapplyLabelString), "Apply");
  struct Case {
    std::string path, directory;
  } cases[] = {{t.file, t.dir + "/"}, {"bare", "/"}, {"/rooted", "/"}};
  // The directory is everything up to and including the last slash, so "/rooted" gives "/". "bare"
  // has no slash and gives "/" too, although the case before it left another directory set. The
  // selection keeps the text as it was given.
  for (const auto& c : cases) {
    d.setSelection(c.path.c_str());
    EXPECT_EQ(stringResource(d.widget, XmNdirectory), c.directory) << c.path;
    EXPECT_EQ(stringResource(d.widget, XmNdirSpec), c.path) << c.path;
  }
  d.setSelection(t.file.c_str());
  d.setSelection("");  // nothing changes
  EXPECT_EQ(stringResource(d.widget, XmNdirectory), t.dir + "/");
  // Starts as 'x', so an empty string afterwards shows that getSelection wrote to the buffer.
  char out[8] = {'x'};
  d.getSelection(out, sizeof out);
  EXPECT_STREQ(out, "");
}

TEST(FileSelection, ModalRunAcceptsCancelsAndLeavesNoDialog) {
  Tree t;
  char path[500];
  std::snprintf(path, sizeof path, "%s", t.file.c_str());
  DialogRun ok;
  EXPECT_EQ(selectFile(path, sizeof path, 0, ok), 1);
  ASSERT_TRUE(ok.found);
  EXPECT_STREQ(path, t.file.c_str());
  EXPECT_EQ(ok.title, "Pick one");
  EXPECT_EQ(runningDialog(), nullptr);  // destroyed after use

  DialogRun cancel;
  cancel.button = XmDIALOG_CANCEL_BUTTON;
  EXPECT_EQ(selectFile(path, sizeof path, 0, cancel), 0);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(runningDialog(), nullptr);

  // Only directories in the file list.
  std::snprintf(path, sizeof path, "%s/", t.dir.c_str());
  DialogRun dirs;
  dirs.button = XmDIALOG_CANCEL_BUTTON;
  selectFile(path, sizeof path, 1, dirs);
  // Without this the check for absent files would also pass on an empty list.
  bool sawSub = false;
  for (const auto& f : dirs.files) {
    EXPECT_EQ(f.find("data.txt"), std::string::npos) << f;
    if (f.find("subdir") != std::string::npos) sawSub = true;
  }
  EXPECT_TRUE(sawSub);

  // A chosen path that does not fit the caller's buffer is refused whole.
  char small[10];
  std::snprintf(small, sizeof small, "%s", "/tmp");
  DialogRun tooLong;
  // Fires at 200 milliseconds, before the click at 300, so OK is pressed on a path the caller did
  // not pass in. That path has 25 characters and the buffer 10 bytes.
  XtAppAddTimeOut(
      zqgui::app().appContext, 200,
      [](XtPointer p, XtIntervalId*) {
        if (Widget box = runningDialog()) {
          XmString s = XmStringCreateLocalized(static_cast<char*>(p));
          XtVaSetValues(box, XmNdirSpec, s, nullptr);
          XmStringFree(s);
        }
      },
      const_cast<char*>(t.file.c_str()));
  // The refusal looks like a cancel: 0 and an empty buffer, not the first nine characters.
  EXPECT_EQ(selectFile(small, sizeof small, 0, tooLong), 0);
  EXPECT_STREQ(small, "");
}

TEST(FileSelection, ButtonControlShowsAndReturnsTheName) {
  Tree t;
  zqgui::TestShell shell("filebutton");
  auto* control = new MotifFileWithSelectionButton(shell.parent(), "file", &zqgui::app(), "", 0, "File:", "Choose",
                                                   "Pick one", "Filter", "Folders", "Files", "Selection", "OK",
                                                   "Filter", "Cancel");
  ASSERT_TRUE(shell.show());
  // A name as long as a path may be fits; one more byte is cut and told.
  std::string longName(1023, 'n');
  control->setFilename(longName.c_str());
  // Larger than the longest name, so a cut seen below comes from the control and not from this
  // buffer.
  char back[1100];
  control->getFilename(back, sizeof back);
  EXPECT_EQ(std::string(back), longName);
  EXPECT_FALSE(control->nameCut);
  // 1024 characters are stored as the first 1023, and nameCut reports the loss.
  control->setFilename((longName + "x").c_str());
  control->getFilename(back, sizeof back);
  EXPECT_EQ(std::string(back), longName);
  EXPECT_TRUE(control->nameCut);
  EXPECT_EQ(zqgui::shownText(control->fileLabel->widget), longName);
  char one[1] = {'x'};
  // A buffer of one byte has room for the terminator only.
  control->getFilename(one, 1);
  EXPECT_EQ(one[0], 0);
  control->setFilename("");
  EXPECT_EQ(zqgui::shownText(control->fileLabel->widget), " ");

  // The button runs the selection; an accepted name is shown at once.
  control->setFilename(t.file.c_str());
  // The flag describes the latest name, so one that fits clears it again.
  EXPECT_FALSE(control->nameCut);
  DialogRun ok;
  pressLater(&ok);
  zqgui::click(control->button->widget);
  // Both conditions are needed. Before the dialog opens runningDialog() is null as well, and found
  // is already true while the dialog still stands.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return ok.found && runningDialog() == nullptr; }));
  control->getFilename(back, sizeof back);
  EXPECT_STREQ(back, t.file.c_str());
  // Cancel keeps the shown name.
  DialogRun cancel;
  cancel.button = XmDIALOG_CANCEL_BUTTON;
  pressLater(&cancel);
  zqgui::click(control->button->widget);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return cancel.found && runningDialog() == nullptr; }));
  control->getFilename(back, sizeof back);
  // A cancelled DoFileSelection empties its path buffer, but the control must not lose its name
  // through a cancel.
  EXPECT_STREQ(back, t.file.c_str());
  EXPECT_EQ(zqgui::shownText(control->fileLabel->widget), t.file);
  delete control;
}

// Every call overwrites the same buffer, so a caller that keeps the pointer instead of the text
// would find the last message everywhere.
char* messageText(void*, int number) {
  static char text[32];
  std::snprintf(text, sizeof text, "text %d", number);
  return text;
}

TEST(FileSelection, ButtonControlFromMessageNumbers) {
  zqgui::TestShell shell("filebutton");
  MotifMessageSetFunction(messageText, nullptr);
  // The first 1 after the empty name is the directory flag. Numbers 1 and 2 are the label and the
  // button, and 3 to 10 fill the eight dialog texts, texts[0] to texts[7].
  auto* control = new MotifFileWithSelectionButton(shell.parent(), "file", &zqgui::app(), "", 1, 1, 2, 3, 4, 5, 6,
                                                   7, 8, 9, 10);
  // Taken away directly after construction, so the texts checked below must have been fetched by
  // then, and later tests find no lookup installed.
  MotifMessageSetFunction(nullptr, nullptr);
  EXPECT_EQ(zqgui::shownText(control->textLabel->widget), "text 1");
  EXPECT_EQ(zqgui::shownText(control->button->widget), "text 2");
  // Each dialog text kept apart, though the lookup has one buffer.
  EXPECT_STREQ(control->texts[0], "text 3");
  EXPECT_STREQ(control->texts[7], "text 10");
  EXPECT_EQ(zqgui::shownText(control->fileLabel->widget), " ");
  EXPECT_EQ(control->directoryOnly, 1);
  delete control;
}

}  // namespace
