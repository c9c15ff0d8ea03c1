// The preferences notebook under Xvfb, signed on to the stand-in that
// forces one option: every page edited through its controls and saved,
// both option files compared whole; a save into a read-only directory;
// Cancel; the grouping rules; the protocol in force shown as it is.
#include "windowfixture.h"

#include <pwd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "identity.h"
#include "logon.h"
#include "motifborderlineform.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motiffileselection.h"
#include "motifnotebook.h"
#include "motifoptionmenu.h"
#include "motifradiobox.h"
#include "motiftext.h"
#include "optobject.h"
#include "optserver.h"
#include "preferencesdialog.h"
#include "session.h"
#include "standin.h"
#include "tempfiles.h"
#include "testshell.h"

namespace {

using apptest::readFile;
using apptest::writeFile;

const char kClient[] =
    "* zqv client options\n"
    "   tapeprompt no      * ask for tapes\n"
    "REPLACE prompt\n"
    "dateformat 1\n";
// Keywords here are in mixed case, some lines are indented and one has a trailing comment, so a
// comparison after a save shows which lines were rewritten and what they kept.
const char kSystem[] =
    "* zqv system options\n"
    "SERVERNAME standin\n"
    "   commmethod tcpip\n"
    "   tcpserveraddress 127.0.0.1\n"
    "   tcpport 1500         * the stand-in\n"
    "   nodename node1\n";

// A missing control counts as insensitive. XtIsSensitive also looks at the ancestors, so a control
// inside a greyed group gives false even when it was not greyed itself.
bool sensitive(MotifComponent* c) { return c && c->widget && XtIsSensitive(c->widget); }

class PreferencesDialog : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    gSoup[SOUP_APPLICATION] = &app;
    userDir = dir.string() + "/user";
    sysDir = dir.string() + "/sys";
    ASSERT_EQ(mkdir(userDir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(sysDir.c_str(), 0755), 0);
    userPath = userDir + "/zqv.opt";
    sysPath = sysDir + "/zqv.sys";
    writeFile(userPath, kClient);
    writeFile(sysPath, kSystem);
    // Held as members so that both settings outlast SetUp, since the dialog is created later, in
    // open().
    config = std::make_unique<apptest::EnvVar>("ZQV_CONFIG", userPath);
    zqdir = std::make_unique<apptest::EnvVar>("ZQV_DIR", sysDir);

    // The program's own option object, which learns at sign-on what the
    // server forces.
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "node1");
    std::snprintf(o->curVerifier, sizeof o->curVerifier, "secret99");
    o->commMethod = 1;
    o->passwordAccess = 0;
    psSetpswdA();
    srv = std::make_unique<zqtest::StandIn>(
        std::vector<std::string>{"--node", "NODE1=SECRET99", "--forced-option", "NODE1:149=yes"},
        zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    o->tcpPortNum = srv->port();
    session = new_SessionObject(o);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(Logon(session), 0);
    // The query follows the sign-on and brings in what the server forces. The check after it makes
    // a missing forced option fail here and not later as a puzzling state of the compression
    // control.
    ASSERT_EQ(optSendQuery(session), 0);
    int forced = 0;
    ASSERT_EQ(optIsOptServerForced(optionObjectP, OID_COMPRESSION, &forced), 0);
    ASSERT_EQ(forced, 1);
  }
  void TearDown() override {
    // Only a test that stopped early still has its dialog here: gone() clears the pointer, and the
    // shell count covers a dialog that closed without gone() having been called.
    if (dialog && app.shellCount > shellsBefore) DPreferencesDialog::ciDeletePreferencesDialog(dialog);
    // The session goes before the option object, because it was created from the options that
    // object holds.
    wintest::endSession(session);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    *psGetExtP() = psExtP_t{};
    // Gives back the write permission that the read-only test takes away; without it an ordinary
    // user could not remove the file inside.
    chmod(sysDir.c_str(), 0755);
    WindowTest::TearDown();
  }
  DPreferencesDialog* open() {
    // Taken before the dialog exists, so a count equal to this one later means that the dialog and
    // any box over it are closed.
    shellsBefore = app.shellCount;
    dialog = DPreferencesDialog::CreatePreferencesDialog(&app);
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return dialog && zqgui::viewable(dialog->shellWidget()); }));
    zqgui::settle();
    return dialog;
  }
  // The click travels through the X server and takes effect only when events are handled, hence
  // the wait for the notebook to report the page. A failed ASSERT here leaves only this helper;
  // the calling test goes on.
  void page(int i) {
    zqgui::click(dialog->notebook->pages[i].button->widget);
    ASSERT_TRUE(zqgui::pumpUntil([&] { return dialog->notebook->activePage == i; }));
    zqgui::settle();
  }
  void click(MotifComponent* c) {
    // A control on a page that is not showing fails here, so tests must turn to its page first.
    ASSERT_TRUE(c && zqgui::viewable(c->widget));
    zqgui::click(c->widget);
    zqgui::settle();
  }
  Widget button(int i) { return dialog->getActionArea()->buttons[i]->widget; }
  // Presses OK, Apply or Cancel; a message box that follows is pressed and
  // its text returned.
  std::string press(int i) {
    wintest::BoxSeen seen;
    // Armed before the click, so that a box opened by the button finds the presser already
    // waiting.
    wintest::pressNextBox(seen);
    zqgui::click(button(i));
    // Cancel brings no box, so the wait also ends when the shell count falls back to its start.
    zqgui::pumpUntil([&] { return seen.shown || app.shellCount == shellsBefore; }, 4000);
    // The presser works on the local record, so it must have finished, or be stopped below, before
    // this function returns.
    zqgui::pumpUntil([&] { return !seen.shown || seen.timer == 0; });
    zqgui::settle();
    wintest::stopPressing(seen);
    return seen.text;
  }
  bool gone() {
    // The pointer is cleared only when the shell is really gone; after a timeout it stays, and
    // TearDown can still delete the dialog.
    return zqgui::pumpUntil([&] { return app.shellCount == shellsBefore; }) ? (dialog = nullptr, true) : false;
  }
  // Positions in the action area, with Cancel between OK and Apply. They hold for the full dialog
  // only: when the option files are refused, Cancel stands alone at index 0.
  enum { kOk = 0, kCancel = 1, kApply = 2 };

  std::string userDir, sysDir, userPath, sysPath;
  std::unique_ptr<apptest::EnvVar> config, zqdir;
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* session = nullptr;
  DPreferencesDialog* dialog = nullptr;
  int shellsBefore = 0;
};

TEST_F(PreferencesDialog, EveryPageEditedAndSavedEachValueInItsFile) {
  DPreferencesDialog* d = open();
  ASSERT_NE(d->notebook, nullptr);

  page(DPreferencesDialog::kPageGeneral);
  char shown[65] = "";
  d->nodeName->getText(shown, sizeof shown);
  EXPECT_STREQ(shown, "NODE1");  // the option layer keeps node names upper-cased
  d->nodeName->setText("node2");
  // A click toggles: the file says no, so one click makes the save write TAPEPROMPT YES.
  click(d->promptBeforeMount);
  d->bookReader->setFilename("/usr/bin/xpdf");
  d->kbPerTxn->setInt(4096);
  d->errorLog.name->setFilename("/tmp/zqverr.log");
  click(d->errorLog.prune);
  d->errorLog.days->setInt(30);
  // With save on, the 30 days are written as "30 S". The schedule log further down gets prune but
  // not save, and its 14 days are written as a plain 14.
  click(d->errorLog.save);

  page(DPreferencesDialog::kPageScheduler);
  EXPECT_TRUE(sensitive(d->pollingGroup));
  EXPECT_FALSE(sensitive(d->promptedGroup));
  click(d->schedMode->buttons[1]);
  EXPECT_FALSE(sensitive(d->pollingGroup)) << "prompted scheduling greys the query period";
  EXPECT_TRUE(sensitive(d->promptedGroup));
  d->tcpClientAddress->setText("127.0.0.1");
  d->tcpClientPort->setInt(1502);
  d->retryPeriod->setInt(30);
  d->cmdRetries->setInt(5);
  d->postSchedCmd->setText("/bin/echo done");
  d->schedLog.name->setFilename("/tmp/sched.log");
  click(d->schedLog.prune);
  d->schedLog.days->setInt(14);

  page(DPreferencesDialog::kPageBackup);
  EXPECT_FALSE(sensitive(d->compress)) << "the server forces compression";
  d->compress->setState(1);  // what the record holds; the file keeps its line
  click(d->memoryEfficient);
  d->changingRetries->setInt(2);

  page(DPreferencesDialog::kPageCommunication);
  ASSERT_EQ(d->buttonCount, 2) << "TCP/IP and TREMS on this platform";
  EXPECT_STREQ(XtName(d->protocolBox->buttons[0]->widget), "commMethodTCPIP");
  EXPECT_EQ(d->snaGroup, nullptr);
  EXPECT_FALSE(sensitive(d->tcpNoDelay)) << "TCPNODELAY belongs to other platforms";
  EXPECT_TRUE(d->protocolBox->buttons[0]->getState());
  EXPECT_TRUE(sensitive(d->tcpGroup));
  click(d->protocolBox->buttons[1]);
  EXPECT_FALSE(sensitive(d->tcpGroup)) << "the TCP/IP group follows its protocol";
  d->restartDuration->setInt(30);
  d->restartInterval->setInt(20);
  click(d->largeBuffers);
  // The protocol was switched away from TCP/IP above, yet TCP/IP values set after that are still
  // saved, such as TCPPORT 1600.
  d->tcpBuffSize->setInt(64);
  d->tcpPort->setInt(1600);
  d->tcpServerAddress->setText("localhost");
  d->tcpWindowSize->setInt(128);

  page(DPreferencesDialog::kPageRestore);
  EXPECT_FALSE(sensitive(d->replaceReadOnly));
  // The third button together with the read-only box gives REPLACE ALL in the file.
  click(d->replaceBox->buttons[2]);
  EXPECT_TRUE(sensitive(d->replaceReadOnly)) << "read-only files only with replace";
  click(d->replaceReadOnly);

  page(DPreferencesDialog::kPageNLS);
  // Menu entries count from 0 and the values in the file from 1: entry 3 is saved as DATEFORMAT 4,
  // 1 as TIMEFORMAT 2 and 4 as NUMBERFORMAT 5.
  d->dateFormat->setActualOption(3);
  d->timeFormat->setActualOption(1);
  d->numberFormat->setActualOption(4);

  std::string said = press(kOk);
  EXPECT_NE(said.find("saved"), std::string::npos) << said;
  EXPECT_TRUE(gone());
  // A changed line keeps its place, indentation and trailing comment, while its keyword becomes
  // upper case. In this file options that had no line are added at the end.
  EXPECT_EQ(readFile(userPath),
            "* zqv client options\n"
            "   TAPEPROMPT YES       * ask for tapes\n"
            "REPLACE ALL\n"
            "DATEFORMAT 4\n"
            "BOOKS \"/usr/bin/xpdf\"\n"
            "MEMORYEFFICIENTBACKUP YES\n"
            "TIMEFORMAT 2\n"
            "NUMBERFORMAT 5\n");
  // In this file new options go straight after the SERVERNAME line and not at the end, and the old
  // lines below them are changed in place. The node name is written as typed, node2, although the
  // dialog showed the stored one in upper case.
  EXPECT_EQ(readFile(sysPath),
            "* zqv system options\n"
            "SERVERNAME standin\n"
            "TCPWINDOWSIZE 128\n"
            "TCPBUFFSIZE 64\n"
            "LARGECOMMBUFFERS YES\n"
            "COMMRESTARTINTERVAL 20\n"
            "COMMRESTARTDURATION 30\n"
            "SCHEDLOGRETENTION 14\n"
            "SCHEDLOGNAME \"/tmp/sched.log\"\n"
            "POSTSCHEDULECMD \"/bin/echo done\"\n"
            "MAXCMDRETRIES 5\n"
            "RETRYPERIOD 30\n"
            "SCHEDMODE PROMPTED\n"
            "TCPCLIENTPORT 1502\n"
            "TCPCLIENTADDRESS 127.0.0.1\n"
            "CHANGINGRETRIES 2\n"
            "ERRORLOGRETENTION 30 S\n"
            "ERRORLOGNAME \"/tmp/zqverr.log\"\n"
            "TXNBYTELIMIT 4096\n"
            "   COMMMETHOD TREMS\n"
            "   TCPSERVERADDRESS localhost\n"
            "   TCPPORT 1600          * the stand-in\n"
            "   NODENAME node2\n");
}

// Apply leaves the dialog open; what it wrote is not written again, and
// Cancel afterwards keeps it.
TEST_F(PreferencesDialog, ApplyThenCancelKeepsWhatApplyWrote) {
  DPreferencesDialog* d = open();
  d->tcpPort->setInt(1700);
  EXPECT_NE(press(kApply).find("saved"), std::string::npos);
  EXPECT_TRUE(zqgui::viewable(d->shellWidget()));
  // This snapshot holds port 1700. The 1800 typed next must not reach the file, so after Cancel it
  // has to match the snapshot exactly.
  std::string afterApply = readFile(sysPath);
  EXPECT_NE(afterApply.find("TCPPORT 1700"), std::string::npos);
  // Only a system option changed, so the user file must stay identical, down to its lower-case
  // keywords.
  EXPECT_EQ(readFile(userPath), kClient);
  d->tcpPort->setInt(1800);
  EXPECT_EQ(press(kCancel), "");
  EXPECT_TRUE(gone());
  EXPECT_EQ(readFile(sysPath), afterApply);
}

TEST_F(PreferencesDialog, CancelChangesNothing) {
  struct stat before {};
  ASSERT_EQ(stat(sysPath.c_str(), &before), 0);
  DPreferencesDialog* d = open();
  d->nodeName->setText("other");
  d->tcpPort->setInt(1900);
  d->dateFormat->setActualOption(2);
  EXPECT_EQ(press(kCancel), "");
  EXPECT_TRUE(gone());
  EXPECT_EQ(readFile(userPath), kClient);
  EXPECT_EQ(readFile(sysPath), kSystem);
  struct stat after {};
  ASSERT_EQ(stat(sysPath.c_str(), &after), 0);
  // A file replaced by a new one with the same text would pass the comparisons above but have
  // another inode.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// The directory of the system options file is read-only for the user: the
// save shows why, the dialog stays open, and neither file changes.
TEST_F(PreferencesDialog, ASaveIntoAReadOnlyDirectoryShowsTheErrorAndChangesNothing) {
  // With the user directory and both files owned by nobody, the read-only system directory is what
  // stands in the way of the save. A group of -1 leaves the group as it is.
  for (const std::string& p : {userDir, userPath, sysPath})
    ASSERT_EQ(chown(p.c_str(), apptest::nobodyUid(), static_cast<gid_t>(-1)), 0);
  // The error log takes the warning: nobody must be able to write it.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(sysDir.c_str(), 0555), 0);
  DPreferencesDialog* d = open();
  d->tcpPort->setInt(1700);
  // The date format belongs to the user file and the port to the system file. The first could be
  // written, so finding it unchanged shows that a failure on one file holds back the other too.
  d->dateFormat->setActualOption(3);
  std::string said;
  {
    // Mode bits do not hold back root, so OK is pressed as nobody; the scope limits the change of
    // user to that press.
    apptest::AsNobody nobody;
    ASSERT_TRUE(nobody.ok);
    said = press(kOk);
  }
  EXPECT_NE(said.find(sysPath), std::string::npos) << said;
  EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
  EXPECT_TRUE(zqgui::viewable(d->shellWidget())) << "the dialog stays open";
  EXPECT_EQ(readFile(userPath), kClient);
  EXPECT_EQ(readFile(sysPath), kSystem);
  // The one entry is zqv.opt itself; a second would be a file left behind by the failed save.
  EXPECT_EQ(apptest::entriesIn(userDir), 1u);
  EXPECT_EQ(d->tcpPort->getInt(), 1700) << "the values stay as typed";
}

// The protocol in force is the one shown; with none that has a button here
// no button is on, and an untouched protocol is never written.
TEST_F(PreferencesDialog, TheProtocolInForceIsShownAndNotRewritten) {
  // The file now has two protocol lines, tcpip and then trems. The later one wins, so the second
  // button is on.
  writeFile(sysPath, std::string(kSystem) + "   commmethod trems\n");
  DPreferencesDialog* d = open();
  ASSERT_EQ(d->buttonCount, 2);
  EXPECT_FALSE(d->protocolBox->buttons[0]->getState());
  EXPECT_TRUE(d->protocolBox->buttons[1]->getState());
  EXPECT_FALSE(sensitive(d->tcpGroup));

  // This is the record the dialog itself works on, so a protocol without a button can be put in
  // and carried to the controls and back without a file that names it.
  optCommonGuiData* r = d->getRecord();
  r->protocol.value = OPT_PROTO_NETBIOS;
  d->setValuesToWidgets();
  EXPECT_FALSE(d->protocolBox->buttons[0]->getState());
  EXPECT_FALSE(d->protocolBox->buttons[1]->getState());
  d->getValuesFromWidgets();
  EXPECT_EQ(r->protocol.value, OPT_PROTO_NETBIOS) << "no button: the protocol stays as it was";
  // Puts back the protocol read from the file, which leaves the node name as the only change to
  // save.
  r->protocol.value = OPT_PROTO_TREMS;
  d->setValuesToWidgets();
  d->nodeName->setText("node3");
  EXPECT_NE(press(kOk).find("saved"), std::string::npos);
  EXPECT_TRUE(gone());
  std::string sys = readFile(sysPath);
  // Saved lines get an upper-case keyword, as NODENAME does here, so the two lower-case lines
  // prove that neither was rewritten.
  EXPECT_NE(sys.find("   commmethod tcpip\n"), std::string::npos) << sys;
  EXPECT_NE(sys.find("   commmethod trems\n"), std::string::npos) << sys;
  EXPECT_NE(sys.find("   NODENAME node3\n"), std::string::npos) << sys;
}

// Option files the option layer refuses give a dialog without pages that
// only Cancel closes.
TEST_F(PreferencesDialog, UnreadableOptionFilesOfferOnlyCancel) {
  // The refused value leaves the dialog without a record, so there is nothing to edit or save. The
  // file must come through unchanged, bad line included.
  writeFile(userPath, std::string(kClient) + "tapeprompt maybe\n");
  DPreferencesDialog* d = open();
  EXPECT_EQ(d->getRecord(), nullptr);
  EXPECT_EQ(d->notebook, nullptr);
  ASSERT_EQ(d->getActionArea()->getButtonCount(), 1);
  EXPECT_EQ(zqgui::shownText(button(0)), "Cancel");
  EXPECT_EQ(press(0), "");
  EXPECT_TRUE(gone());
  EXPECT_EQ(readFile(userPath), std::string(kClient) + "tapeprompt maybe\n");
}

// The picture for the README: two pages as a person sees them. Written only
// when ZQV_SCREENSHOT_DIR names a directory; nothing compares them.
TEST_F(PreferencesDialog, ScreenshotOfTwoPages) {
  const char* out = std::getenv("ZQV_SCREENSHOT_DIR");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT_DIR not set";
  DPreferencesDialog* d = open();
  // The braces turn the enumerators into int, so both pairs have the same type, as the list in a
  // range-based for needs.
  for (auto [i, name] : {std::pair{int{DPreferencesDialog::kPageGeneral}, "general"},
                         std::pair{int{DPreferencesDialog::kPageCommunication}, "communication"}}) {
    page(i);
    // Gives the page time to draw itself: std::system blocks this process, so nothing is redrawn
    // while xwd reads the window.
    zqgui::pumpFor(300);
    std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                      std::to_string(XtWindow(d->shellWidget())) + " -out '" + out + "/zqv-preferences-" + name +
                      ".xwd'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  press(kCancel);
  EXPECT_TRUE(gone());
}

}  // namespace
