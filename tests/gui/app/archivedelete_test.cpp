// The archive delete controller against the stand-in, on archives that
// zqvc made under two descriptions: the question first (no deletes
// nothing), then one copy of a description and a description whole, the
// store read again after each; and a session that cannot be had again,
// which closes the window once the controller's own call has returned. A
// stand-in window takes the window's part.
#include "archivecopiesfixture.h"

#include "archivecopyselection.h"
#include "archivedeletecontroller.h"
#include "backupfixture.h"
#include "basewindow.h"
#include "nls.h"

namespace {

using namespace archivetest;

// The window's part: what the controller gives it, kept for the test.
class StandInWindow : public DcgArchiveCopySelection {
 public:
  StandInWindow() : base(new DBaseWindow(&zqgui::app(), &zqgui::app(), "res25000")) { alive = this; }
  ~StandInWindow() override {
    delete base;
    alive = nullptr;
  }
  DBaseWindow* ciGetBaseWindow() override { return base; }
  void ciSetController(DcgBaseController* c) override { controller = c; }
  void ciInitializeWindowItems() override {}
  void ciInitializeListboxes(DcgServerFileSystemTree* t) override {
    tree = t;
    base->ciShowWindow();
  }
  void ciStatusMessage(char*) override {}
  void ciUpdateFilterStatusButton(int) override {}
  bool shown() const { return zqgui::viewable(base->shellWidget()); }

  static StandInWindow* alive;
  DBaseWindow* base;
  DcgBaseController* controller = nullptr;
  DcgServerFileSystemTree* tree = nullptr;
};
StandInWindow* StandInWindow::alive = nullptr;

DcgArchiveCopySelection* makeWindow(MotifComponent*, MotifComponent*) { return new StandInWindow; }

std::string identifier(int msgNo) {
  char id[16];
  std::snprintf(id, sizeof id, "QRV%04d", msgNo);
  return id;
}

class ArchiveDelete : public ArchiveCopiesFixture {
 protected:
  void SetUp() override {
    ArchiveCopiesFixture::SetUp();
    cgWindowMakers_t m = saved;
    m.archiveDeleteByTree = makeWindow;
    // No progress window: the run's end stands for its close.
    m.activityHigh = nullptr;
    m.activityLow = nullptr;
    cgSetWindowMakers(&m);
  }
  void TearDown() override {
    delete controller;
    controller = nullptr;
    ArchiveCopiesFixture::TearDown();
  }
  void open() {
    signOn();
    controller = new DcgArchiveDeleteController(&parent, &app, &app, session);
    controller->cgListenToInforms(INF_SHOW, nullptr);
    window = StandInWindow::alive;
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->tree, controller->cgGetTree());
    ASSERT_TRUE(window->shown());
  }
  void mark(void* n, zqSelState_t state = zqSelSelected) {
    ASSERT_NE(n, nullptr);
    controller->cgGetTree()->cgSetSelectionState(n, state, bTrue);
  }
  // Delete with the question answered by button (1 yes, 2 no): the boxes'
  // texts, once the window is back.
  std::vector<std::string> perform(int button) {
    backuptest::Boxes boxes;
    boxes.buttons = {button};
    controller->cgListenToInforms(INF_PERFORM, window);
    EXPECT_TRUE(zqgui::pumpUntil([&] { return window->shown(); }, 3000)) << "back after the run";
    return boxes.texts;
  }

  DcgArchiveDeleteController* controller = nullptr;
  StandInWindow* window = nullptr;
};

TEST_F(ArchiveDelete, MarkedCopiesAreDeletedAfterTheQuestion) {
  makeArchives();
  open();
  const std::set<std::string> all = {"first /src/a/one.txt", "first /src/a/b/two.txt", "first /src/top.txt",
                                     "second /src/top.txt"};
  ASSERT_EQ(onServer(), all);
  DcgServerRtrvFileSystemTree* t = controller->cgGetTree();
  void* firstTop = node(t, "first", "top.txt");
  mark(firstTop);

  // No: nothing is asked of the server, the marks stay.
  size_t before = srv->log().size();
  std::vector<std::string> boxes = perform(2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(nlmessage(5140)), std::string::npos) << boxes[0];
  EXPECT_EQ(countIn("ArchDel", before), 0u);
  EXPECT_EQ(controller->cgGetReturnToTree(), 1);
  EXPECT_EQ(t->cgGetSelectionState(firstTop), zqSelSelected);
  EXPECT_EQ(onServer(), all);

  // Yes: exactly the copy the file's node describes, not the second
  // description's of the same name.
  boxes = perform(1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find(identifier(5138)), std::string::npos) << boxes[1];
  EXPECT_EQ(controller->cgGetLastResult(), 0);
  EXPECT_EQ(onServer(), (std::set<std::string>{"first /src/a/one.txt", "first /src/a/b/two.txt", "second /src/top.txt"}));

  // A description whole: every copy below it.
  mark(firstTop, zqSelNone);
  mark(t->cgGetParent(node(t, "second", "")));
  boxes = perform(1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find(identifier(5138)), std::string::npos) << boxes[1];
  EXPECT_EQ(onServer(), (std::set<std::string>{"first /src/a/one.txt", "first /src/a/b/two.txt"}));
}

// The window goes from a timer, after the controller's call, and the run
// touches nothing of it after the session's failure.
TEST_F(ArchiveDelete, ALostSessionClosesTheWindowAfterTheCall) {
  makeArchives();
  open();
  mark(node(controller->cgGetTree(), "first", "a"));
  srv.reset();
  session->sessClose(session);
  backuptest::Boxes boxes;
  controller->cgListenToInforms(INF_PERFORM, window);
  EXPECT_EQ(boxes.texts.size(), 2u) << "the question and the session's failure";
  EXPECT_NE(StandInWindow::alive, nullptr) << "not deleted inside the call";
  EXPECT_TRUE(parent.codes.empty());
  ASSERT_TRUE(zqgui::pumpUntil([&] { return !parent.codes.empty(); }, 2000));
  EXPECT_EQ(StandInWindow::alive, nullptr);
  EXPECT_EQ(controller->cgGetTree(), nullptr);
  EXPECT_EQ(parent.codes, std::vector<unsigned short>{INF_ARCHIVE_DELETE_CLOSED});
}

}  // namespace
