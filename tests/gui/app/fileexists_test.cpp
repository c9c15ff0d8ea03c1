// The question about an object that exists on the disk, run modally with
// XTest clicks from a timer: the reply of each button with the
// apply-to-all toggle off and on, the access-denied wording, how names
// are shown, and the position kept for the next time; then restores
// against the stand-in onto files changed since their backup, each prompt
// answered over the progress window, and the files each answer leaves.
#include "restorefixture.h"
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
// The title is read from the shell, not from the dialog's own widget; a shell without one gives an
// empty string.
std::string title(DFileExistsDialog* d) {
  char* t = nullptr;
  XtVaGetValues(d->shellWidget(), XtNtitle, &t, nullptr);
  return t ? t : "";
}
// Setting result ends the modal loop without a button. Script gets this function as its way to
// close a dialog.
void cancel(DFileExistsDialog* d) { d->result = DFileExistsDialog::kCancel; }

class FileExists : public wintest::WindowTest {
 protected:
  // The script has to exist before the call, which does not return until the dialog has ended; the
  // steps run from a timer inside its modal loop. Steps may capture the caller's locals by
  // reference, since they run before ask returns.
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
  // The toggle turns 141 into 904 and 142 into 905, but Cancel gives 101 either way.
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
          // Checked in every case, also right after one that switched it on: the toggle is not
          // carried over to the next prompt.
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
  // Makes a step that fills into by reference. The texts are copied while the dialog is up,
  // because its widgets cannot be read once the call has returned.
  auto look = [](Seen& into) {
    return [&into](DFileExistsDialog* d) {
      into = {XtName(d->widget), title(d), zqgui::shownText(d->question->label->widget),
              zqgui::shownText(d->replaceButton->widget), zqgui::shownText(d->dontReplaceButton->widget)};
    };
  };
  // Overwrite in this wording gives 141, the same reply as Replace in the usual one; only the
  // names and texts differ.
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
  // Starts at 4 bytes and grows by 6 until it reaches 3000: 500 rounds make 3004, and the last
  // name brings it to 3013. A name far longer than the label can show must still keep both its
  // ends.
  std::string huge = "/top";
  while (huge.size() < 3000) huge += "/level";
  huge += "/last.dat";
  // A long name keeps its first part, three dots and whole parts from its end. The 60 bytes become
  // 5 + 3 + 18 = 26, and the huge name becomes 4 + 3 + 21 = 28. A short name is shown whole, less
  // a doubled leading slash.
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
           // The values come in a fixed order: the object, then name, date and size of the local
           // file, then the same three for the incoming one.
           for (MotifLabel* l : d->values) shown.push_back(zqgui::shownText(l->widget));
           zqgui::click(wintest::actionButton(d, "res1033"));
         }},
        0, c.local.c_str(), c.incoming.c_str());
    EXPECT_EQ(rc, 101);
    // Stops the test before the indexing below if a label is missing.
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
  // Copied here because the second prompt may write the store again when it closes.
  int x = store["FileExistsWindow.PositionX"], y = store["FileExistsWindow.PositionY"];
  zqgui::Geometry at;
  EXPECT_EQ(ask({[&](DFileExistsDialog* d) {
                  // Lets the window reach its final place before it is measured.
                  zqgui::settle();
                  at = zqgui::geometryOf(d->shellWidget());
                  d->result = DFileExistsDialog::kDontReplace;
                }}),
            142);
  // A prompt that nobody moved must leave the stored position as it was; otherwise the window
  // would creep a little with each question.
  EXPECT_EQ(store["FileExistsWindow.PositionX"], x);
  EXPECT_EQ(store["FileExistsWindow.PositionY"], y);
  // The tolerance leaves room for a difference between the place asked for and the place where the
  // shell ends up.
  EXPECT_NEAR(at.x, 400, 30);
  EXPECT_NEAR(at.y, 300, 60);
}

// For the README: ZQV_SCREENSHOT_DIR=dir writes dir/zqv-file-exists.xwd.
TEST_F(FileExists, Screenshot) {
  const char* dirName = std::getenv("ZQV_SCREENSHOT_DIR");
  if (!dirName) GTEST_SKIP() << "ZQV_SCREENSHOT_DIR not set";
  // Stays -1 if the second step does not run, so the check at the end fails then too.
  int status = -1;
  Script s({[&](DFileExistsDialog* d) {
              d->manageAt(40, 40, -1, -1);
              d->applyToAll->setState(1);
            },
            [&](DFileExistsDialog* d) {
              // The window must be fully drawn by now: std::system blocks this process, so no
              // expose event is handled while xwd reads the window.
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

// A directory of five files backed up, then changed here before each
// restore of it to its place.
class FileExistsInRestore : public restoretest::PromptedRestore {
 protected:
  static constexpr const char* kNames[] = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
  struct Answer {
    const char* button;
    bool all;
  };
  void SetUp() override {
    PromptedRestore::SetUp();
    // The contents name their origin, "server a.txt" here and "local a.txt" before each restore,
    // so reading a file tells which side won.
    for (const char* n : kNames) file(std::string("e/") + n, std::string("server ") + n);
    backup();
    open();
  }
  void TearDown() override {
    for (const char* n : kNames) chmod((root / "e" / n).c_str(), 0644);
    PromptedRestore::TearDown();
  }
  // One restore answering the prompts in turn (cancel once the answers
  // run out); the object lines asked about, the end box in box.
  std::vector<std::string> restoreAnswering(std::vector<Answer> answers, std::string* box = nullptr) {
    for (const char* n : kNames) {
      // The mode is put back before the file is written, since an earlier run may have left it
      // read-only and the stream could then not open it.
      chmod((root / "e" / n).c_str(), 0644);
      std::ofstream(root / "e" / n) << "local " << n;
    }
    // Only after the new contents are in place. The map is kept, so its modes apply to every later
    // run of the same test.
    for (const auto& [n, mode] : readOnly) chmod((root / "e" / n).c_str(), mode);
    controller->cgListenToInforms(INF_POINT_IN_TIME, nullptr);
    mark(node(root / "e"));
    std::vector<std::string> asked;
    size_t k = 0;
    wintest::Responder<DFileExistsDialog> prompt([&](DFileExistsDialog* d, int stage) {
      // An unexpected prompt is cancelled, so the run ends instead of waiting, and the extra entry
      // in asked makes the test fail. Both stages of one prompt see the same k and so the same
      // answer.
      const Answer a = k < answers.size() ? answers[k] : Answer{"res1033", false};
      // The first stage notes the prompt and sets the toggle, then returns false to be called
      // again; the next one presses the button. Only then does k move on, once for each prompt.
      if (stage == 0) {
        asked.push_back(zqgui::shownText(d->values[0]->widget));
        names.push_back(XtName(d->widget));
        titles.push_back(title(d));
        DRestActivityHigh* p = progress();
        // Once false it stays false, so one check at the end covers every prompt of every run.
        overProgress = overProgress && p && zqgui::viewable(p->shellWidget()) &&
                       zqgui::xtUChar(d->widget, XmNdialogStyle) == XmDIALOG_FULL_APPLICATION_MODAL;
        if (a.all) zqgui::click(d->applyToAll->widget);
        return false;
      }
      k++;
      zqgui::click(wintest::actionButton(d, a.button));
      return true;
    });
    std::string text = run(INF_PERFORM);
    if (box) *box = text;
    return asked;
  }
  std::string now(const std::string& n) { return restoretest::read(root / "e" / n); }
  // What a file holds when it came from the server, or was left as changed.
  std::string server(const std::string& n) { return "server " + n; }
  std::string local(const std::string& n) { return "local " + n; }

  std::map<std::string, mode_t> readOnly;
  // Not cleared between runs: they gather the prompts of the whole test.
  std::vector<std::string> names, titles;
  bool overProgress = true;
};

TEST_F(FileExistsInRestore, EachAnswerLeavesItsFileAndOneForAllHoldsForTheRestOfTheRunOnly) {
  DcgRestOptions* r = window->options;
  // With replace and prompt both on, each existing file is asked about until an answer holds for
  // all.
  r->replace = 1, r->prompt = 1, r->replaceAll = 0;

  // Replace, leave, then replace for all: nothing more is asked.
  std::vector<std::string> asked =
      restoreAnswering({{"res21309", false}, {"res21310", false}, {"res21309", true}});
  ASSERT_EQ(asked.size(), 3u) << testing::PrintToString(asked);
  EXPECT_TRUE(overProgress) << "each prompt comes up over the modal progress window";
  // The order in which files come back is not assumed; asked tells which one was second. That one
  // keeps its local text, and the other four are replaced: the first, the third, and two that were
  // not asked about.
  for (const char* n : kNames) EXPECT_EQ(now(n), asked[1] == n ? local(n) : server(n)) << n;
  ASSERT_NE(progress(), nullptr);
  const DcgRestoreStatus& s = controller->cgGetStatistics()->cgGetStatus();
  EXPECT_EQ(zqgui::shownText(progress()->restoredCount->widget), std::to_string(s.restored));
  // A file left on request does not count as failed.
  EXPECT_EQ(s.failed, 0u);
  EXPECT_TRUE(closeProgress());

  // The next run asks again: leave, then leave for all.
  asked = restoreAnswering({{"res21310", false}, {"res21310", true}});
  // Being asked at all shows that the earlier "for all" ended with its run. The second answer
  // covers the other three files.
  ASSERT_EQ(asked.size(), 2u) << testing::PrintToString(asked);
  for (const char* n : kNames) EXPECT_EQ(now(n), local(n)) << n;
  EXPECT_TRUE(closeProgress());

  // Replace, then cancel: the run stops there, the rest is left.
  std::string box;
  asked = restoreAnswering({{"res21309", false}, {"res1033", true}}, &box);
  ASSERT_EQ(asked.size(), 2u) << testing::PrintToString(asked);
  // Only the file asked about first was replaced. The one cancelled at and the three after it keep
  // their local text, although the toggle was on.
  for (const char* n : kNames) EXPECT_EQ(now(n), asked[0] == n ? server(n) : local(n)) << n;
  EXPECT_NE(box.find(text(5015)), std::string::npos) << box;
  EXPECT_TRUE(closeProgress());
  // Covers all seven prompts, 3 + 2 + 2 over the three runs.
  for (const std::string& n : names) EXPECT_EQ(n, "res21300");
  for (const std::string& t : titles) EXPECT_EQ(t, text(15581));
}

TEST_F(FileExistsInRestore, AFileThatMayNotBeWrittenIsAskedAboutInTheOtherWording) {
  DcgRestOptions* r = window->options;
  // With prompt off, writable files are replaced without a question, so any prompt here comes from
  // the file's mode alone.
  r->replace = 1, r->prompt = 0, r->replaceAll = 0;
  readOnly = {{"b.txt", 0440}};
  // Overwrite: replaced like the others, which are not asked about.
  std::vector<std::string> asked = restoreAnswering({{"res21351", false}});
  ASSERT_EQ(asked.size(), 1u) << testing::PrintToString(asked);
  EXPECT_NE(asked[0].find("b.txt"), std::string::npos) << asked[0];
  // The read-only file is replaced as well once the user agrees.
  for (const char* n : kNames) EXPECT_EQ(now(n), server(n)) << n;
  EXPECT_EQ(controller->cgGetStatistics()->cgGetStatus().failed, 0u);
  EXPECT_TRUE(closeProgress());
  // Skip: left as it was, and counted as failed.
  asked = restoreAnswering({{"res21352", false}});
  ASSERT_EQ(asked.size(), 1u);
  for (const char* n : kNames) EXPECT_EQ(now(n), std::string(n) == "b.txt" ? local(n) : server(n)) << n;
  // Skipping in this wording counts as a failure, unlike leaving a file in the usual one.
  EXPECT_EQ(controller->cgGetStatistics()->cgGetStatus().failed, 1u);
  ASSERT_NE(progress(), nullptr);
  EXPECT_EQ(zqgui::shownText(progress()->failedCount->widget), "1");
  EXPECT_TRUE(closeProgress());
  // One prompt from each of the two runs.
  EXPECT_EQ(names, (std::vector<std::string>{"res21350", "res21350"}));
  EXPECT_EQ(titles, (std::vector<std::string>{text(15592), text(15592)}));
  EXPECT_TRUE(overProgress);
}

}  // namespace
