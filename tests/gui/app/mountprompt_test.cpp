// The mount prompt run modally from a timer: the reply of each choice,
// the choices a caller does not allow, how the lines are shown; and a
// backup whose transaction the stand-in aborts for a volume mount,
// answered each way the backup allows; and a no-query restore during
// which the stand-in asks for a mount, answered with each choice.
#include "backupfixture.h"
#include "restorefixture.h"
#include "dialogscript.h"

#include "motifbutton.h"
#include "motiflabel.h"
#include "motifradiobox.h"
#include "mountpromptdialog.h"
#include "testshell.h"
#include "windowmakers.h"
#include "xtvalues.h"

namespace {

using Script = wintest::DialogScript<DMountPromptDialog>;

void pressOk(DMountPromptDialog* d) { zqgui::click(wintest::actionButton(d, "ok-button")); }
void giveUp(DMountPromptDialog* d) { d->result = DMountPromptDialog::kOk; }

class MountPrompt : public wintest::WindowTest {
 protected:
  int ask(std::vector<Script::Step> steps, zqBool_t third = 1, zqBool_t fourth = 1, const char* line1 = "/fs/dir/obj") {
    Script s(std::move(steps), giveUp);
    int rc = DMountPromptDialog::ciDoMountPrompt(line1, "VOL001", "DRIVE1", third, fourth, nullptr, nullptr);
    EXPECT_TRUE(s.done()) << "not every step ran";
    return rc;
  }
};

TEST_F(MountPrompt, EachChoiceGivesItsReply) {
  const int replies[] = {908, 909, 910, 911, 912, 101};
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    int before = -2;
    bool modal = false;
    EXPECT_EQ(ask({[&](DMountPromptDialog* d) {
                     modal = zqgui::xtUChar(d->widget, XmNdialogStyle) == XmDIALOG_FULL_APPLICATION_MODAL;
                     before = d->choices->getActiveButton();
                     zqgui::click(d->choices->buttons[i]->widget);
                   },
                   pressOk}),
              replies[i]);
    EXPECT_EQ(before, 0) << "the first choice is selected at the start";
    EXPECT_TRUE(modal);
    zqgui::settle();
  }
}

TEST_F(MountPrompt, ChoicesNotAllowedCannotBeChosen) {
  struct Case {
    zqBool_t third, fourth;
    int clicked;  // the choice clicked before OK
    int rc;
  } cases[] = {
      {0, 1, 2, 908}, {1, 0, 3, 908}, {0, 0, 3, 908}, {1, 1, 2, 910}, {0, 1, 3, 911},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.third << c.fourth << " " << c.clicked);
    bool third = false, fourth = false;
    EXPECT_EQ(ask({[&](DMountPromptDialog* d) {
                     third = XtIsSensitive(d->thirdChoice->widget);
                     fourth = XtIsSensitive(d->fourthChoice->widget);
                     zqgui::click(d->choices->buttons[c.clicked]->widget);
                   },
                   pressOk},
                  c.third, c.fourth),
              c.rc);
    EXPECT_EQ(third, c.third == 1);
    EXPECT_EQ(fourth, c.fourth == 1);
    zqgui::settle();
  }
}

TEST_F(MountPrompt, TheLinesAreShownWithADoubledDelimiterMadeOne) {
  std::vector<std::string> shown;
  EXPECT_EQ(ask({[&](DMountPromptDialog* d) {
                   for (MotifLabel* l : d->values) shown.push_back(zqgui::shownText(l->widget));
                 },
                 pressOk},
                1, 1, "//home/u/big.iso"),
            908);
  EXPECT_EQ(shown, (std::vector<std::string>{"/home/u/big.iso", "VOL001", "DRIVE1"}));
  // No geometry of a small dialog is kept.
  for (const auto& [key, value] : store) EXPECT_EQ(key.find("res3800"), std::string::npos) << key;
}

// A backup of one file whose transaction the stand-in aborts because a
// volume must be mounted (reason 9), with the option that asks the user.
class MountDuringBackup : public backuptest::BackupFixture {
 protected:
  // The transaction number that the backup of one.txt is sent in.
  std::string backupTxn() {
    start();
    controller->cgListenToInforms(INF_BACKUP_SHOW, nullptr);
    mark(find(space(), "/one.txt", true));
    backUp();
    std::string txn;
    for (const auto& l : srv->log())
      if (l.is("in", "BackIns") && (l.get("ll") == "one.txt" || l.get("ll") == "/one.txt")) txn = l.get("txn");
    stop();
    return txn;
  }
};

TEST_F(MountDuringBackup, EachAnswerTheBackupAllowsActsOnTheRun) {
  const std::string txn = backupTxn();
  ASSERT_FALSE(txn.empty());
  struct Case {
    int choice;
    int resultMsg;  // the result box; 0: not looked at
    bool stored;
  } cases[] = {
      {0, 5014, true},   // wait for the volume
      {1, 5014, true},   // wait, and do not ask again
      {4, 0, false},     // skip every object that needs a mount
      {5, 5011, false},  // stop the run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    start({"--vote-txn", txn + "=abort:9"}, {"TAPEPROMPT YES"});
    controller->cgListenToInforms(INF_BACKUP_SHOW, nullptr);
    mark(find(space(), "/one.txt", true));
    std::vector<std::string> lines;
    bool third = true, fourth = true;
    Script s({[&](DMountPromptDialog* d) {
                for (MotifLabel* l : d->values) lines.push_back(zqgui::shownText(l->widget));
                third = XtIsSensitive(d->thirdChoice->widget);
                fourth = XtIsSensitive(d->fourthChoice->widget);
                zqgui::click(d->choices->buttons[c.choice]->widget);
              },
              pressOk},
             giveUp);
    std::string boxes = backUp();
    EXPECT_TRUE(s.done()) << "no mount prompt";
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("one.txt"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], text(15662));
    EXPECT_EQ(lines[2], text(15662));
    EXPECT_FALSE(third);
    EXPECT_FALSE(fourth);
    if (c.resultMsg) {
      EXPECT_NE(boxes.find(text(c.resultMsg)), std::string::npos) << boxes;
    }
    std::set<std::string> stored = inserted();
    EXPECT_EQ(stored.count("1 / one.txt") == 1, c.stored) << testing::PrintToString(stored);
    stop();
  }
}

// A directory of three files backed up; each restore of it to its place
// finds the stand-in asking for a volume before the second object.
class MountDuringRestore : public restoretest::PromptedRestore {
 protected:
  void SetUp() override {
    PromptedRestore::SetUp();
    for (const char* n : {"f1", "f2", "f3"}) file(std::string("m/") + n, std::string("data of ") + n);
    backup();
    before = restoretest::listing(root / "m");
  }
  std::map<std::string, std::string> before;
};

TEST_F(MountDuringRestore, EachChoiceIsTheServersAnswer) {
  struct Case {
    int choice;
    const char* reply;  // MediaMountResp's reply
    bool all;           // every file restored, else the one asked about is missing
    int boxMsg;
  } cases[] = {
      {0, "1", true, 5017},   // wait for the volume
      {1, "4", true, 5017},   // wait, and do not ask again
      {2, "3", false, 5017},  // skip this object
      {4, "3", false, 5017},  // skip every object that needs a mount
      {5, "2", false, 5015},  // stop the run
  };
  o->tapePrompt = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    ASSERT_TRUE(srv->restart({"--port", std::to_string(port), "--node", "ALPHA=PW", "--policy", policy->path(),
                              "--mount-at", "2", "--mount-volume", "VOL042", "--mount-device", "LTO1"},
                             true))
        << srv->error();
    open();
    std::filesystem::remove_all(root / "m");
    mark(node(root / "m"));
    std::vector<std::string> lines;
    bool third = false, overProgress = false;
    wintest::Responder<DMountPromptDialog> prompt([&](DMountPromptDialog* d, int stage) {
      if (stage == 0) {
        for (MotifLabel* l : d->values) lines.push_back(zqgui::shownText(l->widget));
        third = XtIsSensitive(d->thirdChoice->widget);
        DRestActivityHigh* p = progress();
        overProgress = p && zqgui::viewable(p->shellWidget());
        zqgui::click(d->choices->buttons[c.choice]->widget);
        return false;
      }
      pressOk(d);
      return true;
    });
    std::string box = run(INF_PERFORM);
    EXPECT_EQ(prompt.dialogs, 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "VOL042");
    EXPECT_EQ(lines[2], "LTO1");
    EXPECT_TRUE(third) << "a restore may skip the object";
    EXPECT_TRUE(overProgress);
    std::string reply;
    for (const auto& l : srv->log())
      if (l.is("in", "MediaMountResp")) reply = l.get("reply");
    EXPECT_EQ(reply, c.reply);
    EXPECT_NE(box.find(text(c.boxMsg)), std::string::npos) << box;
    auto got = restoretest::listing(root / "m");
    if (c.all) {
      EXPECT_EQ(got, before);
    } else {
      std::string asked = lines[0].substr(lines[0].rfind('/') + 1);
      EXPECT_EQ(got.count(asked), 0u) << asked;
      if (c.choice != 5) {
        EXPECT_EQ(got.size(), before.size() - 1);
      }
    }
    EXPECT_TRUE(closeProgress());
    close();
  }
}

}  // namespace
