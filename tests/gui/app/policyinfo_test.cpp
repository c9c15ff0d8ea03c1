// The management class controller and the policy information window over
// a policy set loaded into the stand-in: every class of the set with its
// copy groups, the default class chosen at the start, another class
// replacing the rows, a list that cannot be built, and the close that has
// the window deleted only after its own button's callback.
#include "windowfixture.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "appstate.h"
#include "basecontroller.h"
#include "date.h"
#include "informcodes.h"
#include "mgmtclasscontroller.h"
#include "motiflabel.h"
#include "motifoptionmenu.h"
#include "optobject.h"
#include "policyinfo.h"
#include "pool.h"
#include "sesscheck.h"
#include "signon.h"
#include "standin.h"
#include "tempfiles.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Parent : DcgBaseController {
  std::vector<int> heard;
  int cgListenToInforms(unsigned short code, void*) override {
    heard.push_back(code);
    return 0;
  }
};

// The three classes cover both copy groups, none, and an archive group alone. They are not in
// alphabetical order, so the order of the names read back is tested too. Some values are left out
// on purpose of the display: the first archive group has no name or mode, yet both appear as rows.
constexpr char kPolicy[] =
    "set node=NODE1 domain=OFFICE name=WEEKDAYS default=STANDARD activated=2024-03-01T08:30:00\n"
    "class name=STANDARD number=1 description=\"The usual class\"\n"
    "backup number=11 frequency=10000 versions=nolimit versions-deleted=3 retain-extra=30 retain-only=nolimit "
    "serialization=static mode=absolute destination=DISKPOOL\n"
    "archive number=12 retain=365 serialization=shrdynamic destination=TAPEPOOL\n"
    "class name=NOGROUPS number=2\n"
    "class name=ARCHONLY number=3 description=\"Archives only\"\n"
    "archive name=LONG number=31 retain=nolimit serialization=dynamic mode=modified destination=LONGPOOL\n";

class PolicyWindow : public wintest::WindowTest {
 protected:
  apptest::TempDir files;
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* session = nullptr;
  DcgAppState state;
  Parent parent;
  DcgMgmtClassController* controller = nullptr;

  void SetUp() override {
    WindowTest::SetUp();
    apptest::writeFile(files.file("policy"), kPolicy);
    srv = std::make_unique<zqtest::StandIn>(
        std::vector<std::string>{"--node", "NODE1=SECRET99", "--policy", files.file("policy")},
        zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "NODE1");
    o->commMethod = 1;
    o->passwordAccess = 0;
    o->tcpPortNum = srv->port();
    session = new_SessionObject(o);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(scFillStartUpFromOptions(session), 0);
    ASSERT_EQ(session->sessInit(session), 0);
    session->sessSetPassword(session, "secret99");
    ASSERT_EQ(OpenSess(session), 0);
    ASSERT_EQ(CheckSession(session, 1), 0);
    state.cgSetCurrentSession(session);
    // The global slot points at a member of the fixture, so TearDown must clear it before the
    // fixture goes away.
    gSoup[SOUP_APP_STATE] = &state;
    controller = new DcgMgmtClassController(&parent, &app, nullptr, session);
  }
  void TearDown() override {
    // The controller goes first because it was built on the session; pending events are then
    // handled while the session and the application state still exist.
    delete controller;
    zqgui::settle();
    gSoup[SOUP_APP_STATE] = nullptr;
    wintest::endSession(session);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    WindowTest::TearDown();
  }
  // Null before the window is opened and again after it is closed; the cast itself checks nothing.
  DPolicyInfo* window() { return static_cast<DPolicyInfo*>(controller->policyWindow); }
  Pairs pairs() {
    Pairs out;
    // The controller has no list at all until a class is listed or after a failed build; both
    // count as no pairs here.
    for (llNode_t* i = controller->pairs ? llGetNextItem(controller->pairs, nullptr) : nullptr; i;
         i = llGetNextItem(controller->pairs, i)) {
      auto* p = static_cast<DcgPolicyPair*>(llGetData(controller->pairs, i));
      out.emplace_back(p->label, p->value);
    }
    return out;
  }
  // What the list box shows: its rows are the controller's pairs.
  Pairs rows() {
    Pairs out;
    DPolicyListBox* box = window()->listBox;
    // Reads the box's own model rather than the controller's list, so a box that was not refilled
    // would show up as a difference.
    for (int i = 0; i < box->getNumberOfCells(); ++i) {
      auto* p = static_cast<DcgPolicyPair*>(box->model.dataAt(i));
      out.emplace_back(p->label, p->value);
    }
    return out;
  }
  // Menu values count from 1: NOGROUPS is second in the list, so the value is 2. A name that is
  // not found leaves the value of the last class, so callers must pass an existing one.
  void choose(const char* name) {
    int value = 0;
    for (llNode_t* i = llGetNextItem(controller->classNames, nullptr); i; i = llGetNextItem(controller->classNames, i)) {
      ++value;
      if (std::string(static_cast<char*>(llGetData(controller->classNames, i))) == name) break;
    }
    window()->classMenu->setActualOption(value);
    // Called directly after the menu is set, so that the rows follow the new choice.
    window()->optionChanged();
  }
};

// Two rows for the class, eleven for the backup group and eight for the archive group, 21 in all.
// Each group opens with a heading row whose value is a single blank, not an empty string, and the
// comparison is exact.
const Pairs kStandard = {
    {"Management class", "STANDARD"},
    {"Description", "The usual class"},
    {"Copy group", " "},
    {"Copy group name", "STANDARD"},
    {"Copy group type", "Backup"},
    {"Copy frequency", "10,000 days"},  // the first value is never "no limit"
    {"Versions if the file exists", "No limit"},
    {"Versions if it is deleted", "3 versions"},
    {"Keep extra versions", "30 days"},
    {"Keep the only version", "No limit"},
    {"Copy serialization", "Static"},
    {"Copy mode", "Absolute"},
    {"Copy destination", "DISKPOOL"},
    {"Copy group", " "},
    {"Copy group name", "STANDARD"},
    {"Copy group type", "Archive"},
    {"Copy frequency", "On command only"},
    {"Keep archived copies", "365 days"},
    {"Copy serialization", "Shared dynamic"},
    {"Copy mode", "Modified"},
    {"Copy destination", "TAPEPOOL"},
};

TEST_F(PolicyWindow, ShowsEveryClassOfTheSetWithItsCopyGroups) {
  ASSERT_EQ(controller->cgListenToInforms(INF_SHOW, nullptr), 0);
  ASSERT_NE(window(), nullptr);
  // The window is mapped asynchronously, so events must be handled until the server shows it.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(window()->shellWidget()); }));
  EXPECT_STREQ(window()->domainLabel->getLabel(), "OFFICE");
  EXPECT_STREQ(window()->policySetLabel->getLabel(), "WEEKDAYS");
  EXPECT_STREQ(window()->defaultClassLabel->getLabel(), "STANDARD");
  nfDate activated{};
  // The year is held in two bytes, high byte first: 2024 is 7 * 256 + 232.
  activated.year[0] = 2024 >> 8, activated.year[1] = 2024 & 0xff;
  activated.mon = 3, activated.day = 1, activated.hour = 8, activated.min = 30;
  char date[DATE_TEXT_SIZE], time[DATE_TEXT_SIZE];
  // The expected text comes from the same formatter, so the check does not depend on the date
  // format in force.
  dateFmt(&activated, date, time);
  EXPECT_EQ(std::string(window()->activationLabel->getLabel()), std::string(date) + " " + time);

  // The classes in the policy object's order; the default one chosen and listed.
  std::vector<std::string> names;
  for (llNode_t* i = llGetNextItem(controller->classNames, nullptr); i; i = llGetNextItem(controller->classNames, i))
    names.push_back(static_cast<char*>(llGetData(controller->classNames, i)));
  EXPECT_EQ(names, (std::vector<std::string>{"ARCHONLY", "NOGROUPS", "STANDARD"}));
  // The controller counts classes from 0 and the menu from 1, so STANDARD is 2 here and 3 in the
  // menu.
  EXPECT_EQ(controller->defaultClassIndex, 2);
  int current = 0;
  window()->classMenu->getActualOption(nullptr, 0, &current);
  EXPECT_EQ(current, 3);
  EXPECT_EQ(pairs(), kStandard);
  EXPECT_EQ(rows(), kStandard);

  // Another class replaces every row.
  choose("NOGROUPS");
  // A class without a description still has that row, with a blank value, and nothing of the 21
  // earlier rows is left.
  EXPECT_EQ(rows(), (Pairs{{"Management class", "NOGROUPS"}, {"Description", " "}}));
  choose("ARCHONLY");
  EXPECT_EQ(rows(), (Pairs{{"Management class", "ARCHONLY"},
                           {"Description", "Archives only"},
                           {"Copy group", " "},
                           {"Copy group name", "LONG"},
                           {"Copy group type", "Archive"},
                           {"Copy frequency", "On command only"},
                           {"Keep archived copies", "No limit"},
                           {"Copy serialization", "Dynamic"},
                           {"Copy mode", "Modified"},
                           {"Copy destination", "LONGPOOL"}}));
  // An index without a class leaves the list empty.
  EXPECT_EQ(window()->ciFillCopyGroupList(7), 0);
  EXPECT_EQ(window()->listBox->getNumberOfCells(), 0);

  // A second opening raises the window; the set is not read again.
  const auto queries = zqtest::count(srv->log(), "in", "PSQry");
  // Kept for the checks after the close, when the controller no longer points at the window.
  DBaseWindow* first = controller->policyWindow;
  controller->cgListenToInforms(INF_SHOW, nullptr);
  EXPECT_EQ(controller->policyWindow, first);
  EXPECT_EQ(zqtest::count(srv->log(), "in", "PSQry"), queries);

  // Close: hidden, the parent told; the window goes with the controller.
  zqgui::click(window()->getActionArea()->buttons[0]->widget);
  // The parent is not expected to have heard by the time the click returns, so events are handled
  // until it has.
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !parent.heard.empty(); }));
  EXPECT_EQ(parent.heard, (std::vector<int>{INF_MGMT_CLASSES_CLOSED}));
  EXPECT_EQ(controller->policyWindow, nullptr);
  // Reads the hidden window through the saved pointer, which is valid only because the close does
  // not delete the window at once.
  EXPECT_FALSE(zqgui::viewable(first->shellWidget()));
}

TEST_F(PolicyWindow, AListThatCannotBeBuiltStaysEmptyAndTheWindowStaysOpen) {
  // Reads the set without opening a window; the test makes its own and links it to the controller
  // by hand.
  ASSERT_EQ(controller->cgGetPolicyInfo(), 0);
  DPolicyInfo* w = DPolicyInfo::ciCreatePolicyInfo();
  ASSERT_NE(w, nullptr);
  w->controller = controller;
  // No pool can be made while the pool table is full.
  std::vector<int> held;
  // mpCreate returns -1 when no pool can be made; the bound of 4096 ends the loop even if that
  // never happens.
  for (int p; held.size() < 4096 && (p = mpCreate(1)) != -1;) held.push_back(p);
  wintest::BoxSeen box;
  // Must be set up before the call, because the message box comes up during it and needs its
  // button pressed.
  wintest::pressNextBox(box);
  EXPECT_EQ(w->ciFillCopyGroupList(2), -1);
  wintest::stopPressing(box);
  // The pools are given back before the checks, as the second fill needs one.
  for (int p : held) mpDestroy(p);
  EXPECT_TRUE(box.shown);
  EXPECT_NE(box.text.find("memory"), std::string::npos) << box.text;
  EXPECT_EQ(w->listBox->getNumberOfCells(), 0);
  // A failed build leaves no half-filled list behind, so the window and the controller agree that
  // there is nothing to show.
  EXPECT_EQ(controller->pairs, nullptr);
  EXPECT_TRUE(zqgui::viewable(w->shellWidget()));
  // Once memory is back the class is listed.
  EXPECT_EQ(w->ciFillCopyGroupList(2), 0);
  // Index 2 is STANDARD, so the same window now holds all 21 rows.
  EXPECT_EQ(w->listBox->getNumberOfCells(), static_cast<int>(kStandard.size()));

  // A window without a controller closes nothing.
  w->controller = nullptr;
  DPolicyInfo::cancel_cb(nullptr, w, nullptr);
  EXPECT_TRUE(parent.heard.empty());
  EXPECT_TRUE(zqgui::viewable(w->shellWidget()));
  // This window was never stored in the controller, so the test has to destroy it itself.
  EXPECT_EQ(w->ciDestroyPolicyInfo(w), 1);
}

// The picture of the window in the README, taken only when ZQV_SCREENSHOT
// names a file; nothing compares it.
TEST_F(PolicyWindow, Screenshot) {
  const char* out = std::getenv("ZQV_SCREENSHOT");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT not set";
  ASSERT_EQ(controller->cgListenToInforms(INF_SHOW, nullptr), 0);
  ASSERT_NE(window(), nullptr);
  ASSERT_TRUE(zqgui::pumpUntil([&] { return zqgui::viewable(window()->shellWidget()); }));
  zqgui::settle();
  // Being viewable does not mean being drawn; the extra time lets the contents appear before
  // another process copies them.
  zqgui::pumpFor(200);
  // xwd is a separate X client, so it needs the display name and the window's id; the id exists
  // because the window was waited for above.
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(window()->shellWidget())) + " -out '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
