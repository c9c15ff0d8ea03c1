// The main window in its two views under the hub controller: switching,
// reuse of the views, and every button and menu entry reaching the root
// (a recording controller) with the inform it stands for.
#include "zqvtestapp.h"

#include <Xm/ToggleB.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "basedataserver.h"
#include "hubcontroller.h"
#include "motificonbutton.h"
#include "hubviews.h"
#include "informcodes.h"
#include "motif3linepushbutton.h"
#include "motifmenu.h"
#include "motifstore.h"
#include "msgrepo.h"
#include "optseam.h"
#include "preferencesdialog.h"

namespace {

class Recorder : public DcgBaseController {
 public:
  int cgListenToInforms(unsigned short code, void* data) override {
    codes.push_back(code);
    if (data) withData.push_back(code);
    return 7;
  }
  std::vector<unsigned short> codes, withData;
};

class Hub : public ::testing::Test {
 protected:
  void SetUp() override {
    zqvtest::app();
    ASSERT_EQ(nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr), 0);
    // The program's own store, as its application object set it up.
    MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
    zqvtest::app().setBaseDataServer(zqvtest::app().getDataServer());
    hub = new DcgHubController(&root);
  }
  void TearDown() override {
    delete hub->cgGetNormalView();
    delete hub->cgGetSmallView();
    delete hub;
    zqvtest::app().quit = 0;
    MotifSetStoreOps(nullptr);
    nlterm();
  }
  void* app() { return &zqvtest::app(); }
  // The views that the installed window makers made.
  DHubNormalView* normalView() const { return static_cast<DHubNormalView*>(hub->cgGetNormalView()); }
  DHubSmallView* smallView() const { return static_cast<DHubSmallView*>(hub->cgGetSmallView()); }
  static bool shown(DBaseWindow* w) { return w && zqgui::viewable(w->shellWidget()); }

  Recorder root;
  DcgHubController* hub = nullptr;
};

TEST_F(Hub, SwitchesBetweenTheTwoViewsAndReusesThem) {
  EXPECT_EQ(hub->cgGetCurrentHubView(), nullptr);
  // The small view first: made although no normal view exists.
  EXPECT_EQ(hub->cgListenToInforms(INF_HUB_SMALL, app()), 0);
  DHubSmallView* small = smallView();
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->controller, hub);
  EXPECT_EQ(hub->cgGetCurrentHubView(), small);
  ASSERT_TRUE(zqvtest::pumpUntil([&] { return shown(small); }));

  hub->cgListenToInforms(INF_HUB_NORMAL, app());
  DHubNormalView* normal = normalView();
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(hub->cgGetCurrentHubView(), normal);
  ASSERT_TRUE(zqvtest::pumpUntil([&] { return shown(normal) && !shown(small); }));

  hub->cgListenToInforms(INF_HUB_SMALL, app());
  hub->cgListenToInforms(INF_HUB_NORMAL, app());
  EXPECT_EQ(hub->cgGetNormalView(), normal);
  EXPECT_EQ(hub->cgGetSmallView(), small);
  ASSERT_TRUE(zqvtest::pumpUntil([&] { return shown(normal) && !shown(small); }));
  // Switching is the hub's own business: nothing reached the root.
  EXPECT_TRUE(root.codes.empty());
}

TEST_F(Hub, EveryButtonOfBothViewsReachesTheRootWithoutData) {
  hub->cgListenToInforms(INF_HUB_NORMAL, app());
  DHubNormalView* normal = normalView();
  ASSERT_TRUE(zqvtest::pumpUntil([&] { return shown(normal); }));
  const struct {
    const char* button;
    unsigned short code;
  } big[] = {{"res30001", INF_OPEN_BACKUP}, {"res30003", INF_OPEN_RESTORE}, {"res30002", INF_OPEN_ARCHIVE},
             {"res30004", INF_OPEN_RETRIEVE}, {"res30005", INF_GETTING_STARTED}};
  int i = 0;
  for (const auto& b : big) {
    SCOPED_TRACE(b.button);
    Motif3LinePushButton* button = normal->buttons[i++];
    ASSERT_TRUE(button && button->button);
    EXPECT_STREQ(XtName(button->widget), b.button);
    root.codes.clear();
    zqgui::click(button->button->widget);
    zqvtest::pumpUntil([&] { return !root.codes.empty(); });
    EXPECT_EQ(root.codes, std::vector<unsigned short>{b.code});
  }

  // The small view's icon buttons; its large-view button switches back.
  root.codes.clear();
  XtCallCallbacks(normal->getActionArea()->buttons[0]->widget, XmNactivateCallback, nullptr);
  DHubSmallView* small = smallView();
  ASSERT_NE(small, nullptr);
  ASSERT_TRUE(zqvtest::pumpUntil([&] { return shown(small) && !shown(normal); }));
  const struct {
    const char* button;
    unsigned short code;
  } icons[] = {{"res30001", INF_OPEN_BACKUP}, {"res30003", INF_OPEN_RESTORE}, {"res30002", INF_OPEN_ARCHIVE},
               {"res30004", INF_OPEN_RETRIEVE}};
  i = 0;
  for (const auto& b : icons) {
    SCOPED_TRACE(b.button);
    MotifIconButton* button = small->buttons[i++];
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(XtName(button->widget), b.button);
    zqgui::click(button->widget);
    zqvtest::pumpUntil([&] { return root.codes.size() == static_cast<size_t>(i); });
  }
  EXPECT_EQ(root.codes, (std::vector<unsigned short>{INF_OPEN_BACKUP, INF_OPEN_RESTORE, INF_OPEN_ARCHIVE,
                                                     INF_OPEN_RETRIEVE}));
  EXPECT_TRUE(root.withData.empty());
  XtCallCallbacks(small->getActionArea()->buttons[1]->widget, XmNactivateCallback, nullptr);
  EXPECT_EQ(hub->cgGetCurrentHubView(), normal);
}

TEST_F(Hub, MenuEntriesSendTheirInforms) {
  hub->cgListenToInforms(INF_HUB_NORMAL, app());
  DHubNormalView* normal = normalView();
  ASSERT_TRUE(normal && normal->menu);
  const struct {
    int id;
    const char* widget;
    unsigned short code;
  } entries[] = {
      {HUB_MENU_CONNECTION, "res1045", INF_CONNECTION_INFO}, {HUB_MENU_BACKUP, "res1007", INF_OPEN_BACKUP},
      {HUB_MENU_BACKUP_DOMAIN, "res1058", INF_BACKUP_DOMAIN}, {HUB_MENU_RESTORE, "res1008", INF_OPEN_RESTORE},
      {HUB_MENU_RESTARTABLE, "res1046", INF_RESTARTABLE},    {HUB_MENU_ARCHIVE, "res1009", INF_OPEN_ARCHIVE},
      {HUB_MENU_RETRIEVE, "res1010", INF_OPEN_RETRIEVE},     {HUB_MENU_ACCESS_RULES, "res1012", INF_OPEN_ACCESS_RULES},
      {HUB_MENU_SET_USER, "res1013", INF_SET_USER},          {HUB_MENU_MGMT_CLASSES, "res1014", INF_OPEN_MGMT_CLASSES},
      {HUB_MENU_ARCHIVE_DELETE, "res1044", INF_OPEN_ARCHIVE_DELETE},
      {HUB_MENU_FILESPACE_DELETE, "res1015", INF_DELETE_FILESPACES},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.widget);
    Widget w = normal->menu->getWidget(e.id);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(XtName(w), e.widget);
    root.codes.clear();
    // As the pane reports an entry chosen.
    XmToggleButtonCallbackStruct cbs{};
    cbs.reason = XmCR_VALUE_CHANGED;
    XtCallCallbacks(w, XmNvalueChangedCallback, &cbs);
    EXPECT_EQ(root.codes, std::vector<unsigned short>{e.code});
  }
  // Preferences and password are application commands, exit ends the loop:
  // none of them is an inform.
  root.codes.clear();
  int shells = zqvtest::app().shellCount;
  normal->ciDoMenuEntry(HUB_MENU_PREFERENCES);
  // The preferences dialog opens on the application object.
  ASSERT_EQ(zqvtest::app().shellCount, shells + 1);
  auto* preferences = dynamic_cast<DPreferencesDialog*>(zqvtest::app().shells[shells]);
  EXPECT_NE(preferences, nullptr);
  DPreferencesDialog::ciDeletePreferencesDialog(preferences);
  // Its option object put the option layer's readers in; without the
  // program's option object they would refuse the next repository.
  optSeamSetReaders(nullptr);
  normal->ciDoMenuEntry(HUB_MENU_PASSWORD);
  EXPECT_TRUE(root.codes.empty());
  normal->ciDoMenuEntry(HUB_MENU_EXIT);
  EXPECT_EQ(zqvtest::app().quit, 1);
  // The Help pull-down is there with its entries, books insensitive
  // without the option.
  Widget books = normal->menu->getWidget(517);
  ASSERT_NE(books, nullptr);
  EXPECT_STREQ(XtName(books), "res1048");
  EXPECT_FALSE(XtIsSensitive(books));
  EXPECT_STREQ(XtName(normal->menu->getWidget(513)), "res1047");
}

TEST_F(Hub, ClosingTheNormalViewSwitchesToTheSmallOneAndEnds) {
  hub->cgListenToInforms(INF_HUB_NORMAL, app());
  DHubNormalView* normal = normalView();
  ASSERT_TRUE(zqvtest::pumpUntil([&] { return shown(normal); }));
  normal->deleteFunction(normal->widget, normal->deleteClientData, nullptr);
  EXPECT_NE(hub->cgGetSmallView(), nullptr);
  EXPECT_EQ(hub->cgGetCurrentHubView(), hub->cgGetSmallView());
  EXPECT_EQ(zqvtest::app().quit, 1);
  // Hiding stored its place for the next run.
  int x = 0;
  EXPECT_TRUE(zqvtest::app().getDataServer()->getInt("HubWindow.PositionX", &x));
  zqvtest::app().quit = 0;
  DHubSmallView* small = smallView();
  small->deleteFunction(small->widget, small->deleteClientData, nullptr);
  EXPECT_EQ(zqvtest::app().quit, 1);
}

// The picture for the README: the normal view as a person sees it. Written
// only when ZQV_SCREENSHOT names a file; nothing compares it.
TEST_F(Hub, ScreenshotOfTheMainWindow) {
  const char* out = std::getenv("ZQV_SCREENSHOT");
  if (!out) GTEST_SKIP() << "ZQV_SCREENSHOT not set";
  hub->cgListenToInforms(INF_HUB_NORMAL, app());
  DHubNormalView* normal = normalView();
  ASSERT_TRUE(zqvtest::pumpUntil([&] { return shown(normal); }));
  zqvtest::pumpUntil([] { return false; }, 500);
  Widget shell = normal->shellWidget();
  std::string cmd = "xwd -silent -display " + zqgui::displayName() + " -id " +
                    std::to_string(XtWindow(shell)) + " -out '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
