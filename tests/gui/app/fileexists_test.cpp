// The question about an object that exists on the disk, run modally with
// XTest clicks from a timer: the reply of each button with the
// apply-to-all toggle off and on, the access-denied wording, how names
// are shown, and the position kept for the next time.
#include "dialogscript.h"

#include <cstdlib>
#include <string>

#include "fileexistsdialog.h"
#include "guiutil.h"
#include "motifbutton.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "testshell.h"
#include "xtvalues.h"

namespace {

using Script = wintest::DialogScript<DFileExistsDialog>;

std::string text(int msgNo) { return DGuiUtil::ciGetNLSMessage(msgNo); }
std::string title(DFileExistsDialog* d) {
  char* t = nullptr;
  XtVaGetValues(d->shellWidget(), XtNtitle, &t, nullptr);
  return t ? t : "";
}
void cancel(DFileExistsDialog* d) { d->result = DFileExistsDialog::kCancel; }

class FileExists : public wintest::WindowTest {
 protected:
  int ask(std::vector<Script::Step> steps, zqBool_t denied = 0, const char* local = "/home/u/a.txt",
          const char* incoming = "/home/u/a.txt") {
    Script s(std::move(steps), cancel);
    int rc = DFileExistsDialog::ciDoFileExists("a.txt", local, "01/02/2024 10:00:00", "12 B", incoming,
                                               "03/04/2024 11:00:00", "34 B", denied, nullptr, nullptr);
    EXPECT_TRUE(s.done()) << "not every step ran";
    return rc;
  }
};

TEST_F(FileExists, EachButtonGivesItsReplyAndTheToggleMakesItHoldForAll) {
  struct Case {
    const char* button;
    bool all;
    int rc;
  } cases[] = {
      {"res21309", false, 141}, {"res21309", true, 904}, {"res21310", false, 142},
      {"res21310", true, 905},  {"res1033", false, 101}, {"res1033", true, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.all ? " for all" : ""));
    bool modal = false, startsOff = false;
    int rc = ask({
        [&](DFileExistsDialog* d) {
          modal = zqgui::xtUChar(d->widget, XmNdialogStyle) == XmDIALOG_FULL_APPLICATION_MODAL;
          startsOff = d->applyToAll->getState() == 0;
          if (c.all) zqgui::click(d->applyToAll->widget);
        },
        [&](DFileExistsDialog* d) { zqgui::click(wintest::actionButton(d, c.button)); },
    });
    EXPECT_EQ(rc, c.rc);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(startsOff);
    zqgui::settle();
  }
}

TEST_F(FileExists, TheAccessDeniedWordingAsksToOverwrite) {
  struct Seen {
    std::string window, title, question, replace, dontReplace;
  } seen, plain;
  auto look = [](Seen& into) {
    return [&into](DFileExistsDialog* d) {
      into = {XtName(d->widget), title(d), zqgui::shownText(d->question->label->widget),
              zqgui::shownText(d->replaceButton->widget), zqgui::shownText(d->dontReplaceButton->widget)};
    };
  };
  EXPECT_EQ(ask({look(seen), [](DFileExistsDialog* d) { zqgui::click(wintest::actionButton(d, "res21351")); }}, 1),
            141);
  EXPECT_EQ(seen.window, "res21350");
  EXPECT_EQ(seen.title, text(15592));
  EXPECT_EQ(seen.question, text(15593));
  EXPECT_EQ(seen.replace, text(15595));
  EXPECT_EQ(seen.dontReplace, text(15594));
  zqgui::settle();
  EXPECT_EQ(ask({look(plain), [](DFileExistsDialog* d) { zqgui::click(wintest::actionButton(d, "res21310")); }}, 0),
            142);
  EXPECT_EQ(plain.window, "res21300");
  EXPECT_EQ(plain.title, text(15581));
  EXPECT_EQ(plain.question, text(15580));
  EXPECT_EQ(plain.replace, text(15589));
}

TEST_F(FileExists, NamesAreShortenedWithTheirEndsKept) {
  const std::string sixty = "/home/someone/project/archive/2024/reports/final/summary.txt";
  ASSERT_EQ(sixty.size(), 60u);
  std::string huge = "/top";
  while (huge.size() < 3000) huge += "/level";
  huge += "/last.dat";
  struct Case {
    std::string local, incoming;
    std::string shownLocal, shownIncoming;
  } cases[] = {
      {sixty, "//home/u/a.txt", "/home.../final/summary.txt", "/home/u/a.txt"},
      {"/a/b", huge, "/a/b", "/top.../level/level/last.dat"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    int rc = ask(
        {[&](DFileExistsDialog* d) {
           for (MotifLabel* l : d->values) shown.push_back(zqgui::shownText(l->widget));
           zqgui::click(wintest::actionButton(d, "res1033"));
         }},
        0, c.local.c_str(), c.incoming.c_str());
    EXPECT_EQ(rc, 101);
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0], "a.txt");
    EXPECT_EQ(shown[1], c.shownLocal);
    EXPECT_LE(shown[1].size(), size_t{DFileExistsDialog::kShownName});
    EXPECT_EQ(shown[2], "01/02/2024 10:00:00");
    EXPECT_EQ(shown[3], "12 B");
    EXPECT_EQ(shown[4], c.shownIncoming);
    EXPECT_EQ(shown[5], "03/04/2024 11:00:00");
    EXPECT_EQ(shown[6], "34 B");
    zqgui::settle();
  }
}

TEST_F(FileExists, TheNextPromptOpensWhereTheLastWasLeft) {
  EXPECT_EQ(ask({[](DFileExistsDialog* d) { d->manageAt(400, 300, -1, -1); },
                 [](DFileExistsDialog* d) { zqgui::click(wintest::actionButton(d, "res21309")); }}),
            141);
  ASSERT_TRUE(store.count("FileExistsWindow.PositionX"));
  int x = store["FileExistsWindow.PositionX"], y = store["FileExistsWindow.PositionY"];
  zqgui::Geometry at;
  EXPECT_EQ(ask({[&](DFileExistsDialog* d) {
                  zqgui::settle();
                  at = zqgui::geometryOf(d->shellWidget());
                  d->result = DFileExistsDialog::kDontReplace;
                }}),
            142);
  EXPECT_EQ(store["FileExistsWindow.PositionX"], x);
  EXPECT_EQ(store["FileExistsWindow.PositionY"], y);
  EXPECT_NEAR(at.x, 400, 30);
  EXPECT_NEAR(at.y, 300, 60);
}

// For the README: ZQV_SCREENSHOT_DIR=dir writes dir/zqv-file-exists.xwd.
TEST_F(FileExists, Screenshot) {
  const char* dirName = std::getenv("ZQV_SCREENSHOT_DIR");
  if (!dirName) GTEST_SKIP() << "ZQV_SCREENSHOT_DIR not set";
  int status = -1;
  Script s({[&](DFileExistsDialog* d) {
              d->manageAt(40, 40, -1, -1);
              d->applyToAll->setState(1);
            },
            [&](DFileExistsDialog* d) {
              zqgui::pumpFor(300);
              std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                                std::to_string(XtWindow(d->shellWidget())) + " -out '" + dirName +
                                "/zqv-file-exists.xwd'";
              status = std::system(cmd.c_str());
              d->result = DFileExistsDialog::kDontReplace;
            }},
           cancel);
  DFileExistsDialog::ciDoFileExists("report.txt", "/home/ann/projects/archive/2024/reports", "03/01/2024 10:15:00",
                                    "12.50 KB", "/home/ann/projects/archive/2024/reports/report.txt",
                                    "02/12/2024 16:40:12", "11.02 KB", 0, nullptr, nullptr);
  EXPECT_EQ(status, 0);
}

}  // namespace
