// The archive options against the storage-server stand-in: the
// description list with the server's question before a long one, the menu
// of management classes, and the override bindings of one run.
#include "windowfixture.h"

#include <Xm/PushB.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archiveoptions.h"
#include "archiveverbs.h"
#include "attrib.h"
#include "backupverbs.h"
#include "date.h"
#include "filespaceverbs.h"
#include "linkedlist.h"
#include "motifdialogboxactionarea.h"
#include "motiflineform.h"
#include "motifsimpledialog.h"
#include "objectname.h"
#include "optobject.h"
#include "policyobject.h"
#include "sesscheck.h"
#include "signon.h"
#include "standin.h"
#include "tcpseams.h"
#include "txnverbs.h"

namespace {

// NOARCH has no archive group and must stay out of the class menu. The lower-case name and the
// unlimited retention test how the menu sorts, folds and prints them.
constexpr char kPolicy[] =
    "set node=NODE1 default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n"
    "archive number=12 retain=365\n"
    "class name=NOARCH number=2\n"
    "backup number=21\n"
    "class name=LONG number=3\n"
    "archive number=32 retain=nolimit\n"
    "class name=short number=4\n"
    "archive number=42 retain=7\n";

// Presses the buttons of the message boxes that come, in turn, and keeps
// their texts.
struct Boxes {
  explicit Boxes(std::vector<int> buttons) : press(std::move(buttons)) {}
  std::vector<int> press;  // 1-based button of each box
  std::vector<std::string> texts;
  int shells = 0;
  // Zero while no timeout is pending.
  XtIntervalId timer = 0;
  // A pending timeout holds a pointer to this object, so it must not outlive it.
  ~Boxes() {
    if (timer) XtRemoveTimeOut(timer);
  }
  void start() {
    shells = zqgui::app().shellCount;
    timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, this);
  }
  // Handles at most one box a tick and arms itself again until every expected button has been
  // pressed. With an empty press list the first tick ends it.
  static void tick(XtPointer data, XtIntervalId*) {
    auto* b = static_cast<Boxes*>(data);
    // The timeout that called this is spent; the destructor must not remove its id.
    b->timer = 0;
    if (b->texts.size() >= b->press.size()) return;
    if (auto* box = dynamic_cast<MotifSimpleDialog*>(wintest::newestShell(b->shells))) {
      // The text goes in first, because the number of texts picks the button: after the first box
      // the size is 1, so press[0] is used, and a 2 there means buttons[1].
      b->texts.push_back(wintest::labelTexts(box->getForm()->widget));
      // The callbacks are called directly with an activate reason, so no pointer events are
      // needed.
      XmPushButtonCallbackStruct activate{};
      activate.reason = XmCR_ACTIVATE;
      XtCallCallbacks(box->getActionArea()->buttons[b->press[b->texts.size() - 1] - 1]->widget, XmNactivateCallback,
                      &activate);
    }
    if (b->texts.size() < b->press.size()) b->timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, b);
  }
};

std::vector<std::string> texts(LinkedList_t* list) {
  std::vector<std::string> out;
  for (llNode_t* i = llGetNextItem(list, nullptr); i; i = llGetNextItem(list, i))
    out.push_back(static_cast<const char*>(llGetData(list, i)));
  return out;
}

class ArchiveOptions : public wintest::WindowTest {
 protected:
  void SetUp() override {
    wintest::WindowTest::SetUp();
    opt = servertest::newTestOptions();
    ASSERT_NE(opt, nullptr);
    policy = std::make_unique<zqtest::TempFile>(kPolicy);
  }
  // The session is ended while its option object and server still exist, and only then do these
  // go. The description list is freed here also for tests that made none or have already freed it.
  void TearDown() override {
    cgArFreeDescriptionList(&options);
    wintest::endSession(s);
    s = nullptr;
    delete_optionObject(opt);
    optionObjectP = nullptr;
    srv.reset();
    wintest::WindowTest::TearDown();
  }
  void start(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--policy", policy->path()};
    args.insert(args.end(), more.begin(), more.end());
    srv = std::make_unique<zqtest::StandIn>(args, zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    servertest::signOn(opt, srv->port(), &s);
    // A fatal assertion inside signOn leaves only signOn, so it has to be asked for here before
    // the session is used.
    if (HasFatalFailure()) return;
    ASSERT_EQ(CheckSession(s, 1), 0);
  }
  // Archive copies of /home/f under the descriptions, each owner in turn.
  void archive(const std::vector<std::pair<const char*, const char*>>& copies) {
    unsigned char info[8] = {};
    // The file space must be on the server before copies can name it; they refer to it as number
    // 1.
    cuFSAdd(s, "/home", "EXT4", info, 8, '/', 0, 0, 2048000, 0, 1536000);
    ASSERT_EQ(cuBeginTxn(s), 0);
    for (auto [description, owner] : copies) {
      std::vector<unsigned char> rec = servertest::wireRecord(false);
      fileSpec_t* f = fmNewFileSpec("/home", "", "/f");
      fmSetfsID(f, 1);
      int rc = cuArchIns(s, f, 1, 1, 12, owner, description, rec.data(), ATTR_WIRE_SIZE, 0, 0, MEDIA_WAIT_NO);
      // Freed before the check, since a failed assertion returns at once.
      fmDeleteFileSpec(f);
      ASSERT_EQ(rc, 0);
    }
    ASSERT_EQ(cuEndTxnCommit(s), 0);
  }
  std::string today() {
    char d[256];
    return GenDefaultArchDescription(d, sizeof d);
  }

  optionObject* opt = nullptr;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* s = nullptr;
  DcgArOptions options{};
};

TEST_F(ArchiveOptions, TheDescriptionListStartsWithTheDefaultAndNamesEachServerDescriptionOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<int> press;  // the boxes that come, and the button pressed
    int rc;
    bool listed;
  } cases[] = {
      {"a plain list", {}, {}, 0, true},
      {"the server asks; yes", {"--desc-confirm", "1"}, {1, 1}, 0, true},
      {"the server asks; no", {"--desc-confirm", "1"}, {2, 1}, RC_ABORT_BY_USER, false},
      {"no description query", {"--func-bits", "5"}, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.args);
    // "monthly" is stored for two owners, yet the list must show it once: three copies give two
    // server descriptions below the default.
    archive({{"monthly", "root"}, {"year end", "root"}, {"monthly", "other"}});
    options = DcgArOptions{};
    options.descriptionPool = -1;
    ASSERT_EQ(cgArNewDescriptionList(&options), 0);
    Boxes boxes(c.press);
    boxes.start();
    EXPECT_EQ(cgArAddServerDescriptions(&options, s), c.rc);
    // Time for two more ticks, so that a box still up after the call is answered and counted.
    zqgui::pumpFor(100);
    EXPECT_EQ(boxes.texts.size(), c.press.size());
    if (c.press.size() == 2) {
      EXPECT_NE(boxes.texts[0].find("go on listing"), std::string::npos) << boxes.texts[0];
    }
    // A refused or unsupported query leaves the default description as the only entry.
    auto want = c.listed ? std::vector<std::string>{today(), "monthly", "year end"} : std::vector<std::string>{today()};
    EXPECT_EQ(texts(options.descriptionList), want);
    // SetUp runs once for the whole test, so each case takes down its own session and server. The
    // null pointer keeps TearDown from ending the session a second time.
    cgArFreeDescriptionList(&options);
    wintest::endSession(s);
    s = nullptr;
    srv.reset();
  }
}

TEST_F(ArchiveOptions, AFailedQueryIsShownAndTheListKeepsTheDefault) {
  // The server goes away; the client gives it a short while only.
  psTcpLimits limits = *psTcpGetLimits();
  limits.emptyReadGraceMs = 200;
  limits.tickMs = 20;
  psTcpSetLimits(&limits);
  // Undoes the limits on every way out, a failed assertion included, since they would otherwise
  // stay for later tests.
  struct Restore {
    ~Restore() { psTcpSetLimits(nullptr); }
  } restore;
  start({"--drop-on", "69"});
  ASSERT_FALSE(HasFatalFailure());
  options.descriptionPool = -1;
  ASSERT_EQ(cgArNewDescriptionList(&options), 0);
  Boxes boxes({1});
  boxes.start();
  // The failure is told in a message box, not in the return code, which stays 0.
  EXPECT_EQ(cgArAddServerDescriptions(&options, s), 0);
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(texts(options.descriptionList), std::vector<std::string>{today()});
}

TEST_F(ArchiveOptions, TheClassMenuListsTheClassesWithArchiveCopyGroups) {
  start();
  PolicyObject* p = s->sessGetPolicy(s);
  DcgArClassMenu menu;
  LinkedList_t* rows = menu.build(p);
  ASSERT_NE(rows, nullptr);
  // DEFAULT comes first with the 365 days of STANDARD, the policy's default class. The others
  // follow in byte order, so lower-case "short" comes after STANDARD, and nolimit reads as 10000
  // days.
  EXPECT_EQ(texts(rows), (std::vector<std::string>{"DEFAULT (archive copies kept 365 days)",
                                                   "LONG (archive copies kept 10000 days)",
                                                   "STANDARD (archive copies kept 365 days)",
                                                   "short (archive copies kept 7 days)"}));
  EXPECT_STREQ(menu.name(0), "DEFAULT");
  EXPECT_STREQ(menu.name(1), "LONG");
  // The row shows the class name as the policy spells it, but name() answers it in upper case.
  // Index 4 is one past the last row and gives null.
  EXPECT_STREQ(menu.name(3), "SHORT");
  EXPECT_EQ(menu.name(4), nullptr);
  // Built again, it holds the same rows once.
  EXPECT_EQ(texts(menu.build(p)).size(), 4u);
}

TEST_F(ArchiveOptions, AnOverrideHoldsForItsRunAndPutsTheBindingsBack) {
  start();
  PolicyObject* p = s->sessGetPolicy(s);
  // Kept as pointers: the checks at the end want the very same bindings back, not equal ones.
  mcInfo* arch = p->psqGetOverRideMC(p, PSQ_ARCH_MC);
  mcInfo* dir = p->psqGetOverRideMC(p, PSQ_DIR_ARCH_MC);
  ASSERT_TRUE(arch && dir);
  {
    // Choosing DEFAULT is no override: the object stays inactive and the binding is untouched.
    DcgArClassOverride keep(p, "DEFAULT");
    EXPECT_FALSE(keep.active());
    EXPECT_EQ(p->psqGetOverRideMC(p, PSQ_ARCH_MC), arch);
  }
  {
    // Holds for files and directories alike until the closing brace, where the destructor puts
    // both earlier bindings back.
    DcgArClassOverride run(p, "LONG");
    ASSERT_TRUE(run.active());
    for (int type : {PSQ_ARCH_MC, PSQ_DIR_ARCH_MC}) {
      mcInfo* now = p->psqGetOverRideMC(p, type);
      ASSERT_NE(now, nullptr);
      ASSERT_NE(now->mcP, nullptr);
      EXPECT_STREQ(now->mcP->name, "LONG");
      EXPECT_STREQ(now->mcName, "LONG");
    }
  }
  EXPECT_EQ(p->psqGetOverRideMC(p, PSQ_ARCH_MC), arch);
  EXPECT_EQ(p->psqGetOverRideMC(p, PSQ_DIR_ARCH_MC), dir);
}

}  // namespace
