/*
 * Builds the two forms of the main window, a normal one with menu bar and large buttons and a
 * small one with icon buttons, from constant tables. Each create function makes the object and
 * then calls build, which fills the window and shows it. A button press arrives at a static
 * callback with a route, a pair of view and inform code, and goes on to the view's controller; as
 * long as no controller is set, it has no effect. Menu entries are first translated into such a
 * code, and the few without one go to the application object or to the help. Changing between the
 * two views is itself an inform to the controller.
 */
#include "hubviews.h"

#include "help.h"
#include "hubcontroller.h"
#include "informcodes.h"
#include "motif3linepushbutton.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motificonbutton.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifmenu.h"
#include "motifmessage.h"
#include "soup.h"
#include "zqvapplication.h"

namespace {

// Both views are created under this name, and the small view's Help button carries it too.
constexpr char kWindowName[] = "res30000";
constexpr char kOwnSection[] = "res30006";
constexpr char kShellIcon[] = "bkarch";
constexpr int kColumnMargin = 6;

enum : int {
  kMsgSmallView = 15321,
  kMsgTitle = 15322,
  kMsgSmallExit = 15310,
  kMsgNormalView = 15311,
  kMsgSmallTitle = 15316,
  kMsgHelpButton = 15820,
  kMsgWindowHelp = 15241,
};

// One large button with the message numbers of its three lines of text. The row's index in the
// table is also its index in the view's routes and buttons, so these arrays need a place for each
// row.
struct BigButton {
  const char* name;
  const char* picture;
  int lines[3];
  unsigned short code;
};

// In the order they fill the two columns: left, right, left, ...
constexpr BigButton kBigButtons[] = {
    {"res30001", "backup", {15323, 15324, 15325}, INF_OPEN_BACKUP},
    {"res30003", "restore", {15329, 15330, 15331}, INF_OPEN_RESTORE},
    {"res30002", "archive", {15326, 15327, 15328}, INF_OPEN_ARCHIVE},
    {"res30004", "retriev", {15332, 15333, 15334}, INF_OPEN_RETRIEVE},
    {"res30005", "startup", {15335, 15336, 15337}, INF_GETTING_STARTED},
};

// One icon button with its normal and its pressed picture. The bubble texts are the same messages
// as the menu entries for backup, restore, archive and retrieve (15224 to 15227), so a changed
// text shows in both places.
struct IconButton {
  const char* name;
  const char* picture;
  const char* pressed;
  int bubble;
  unsigned short code;
};

constexpr IconButton kIconButtons[] = {
    {"res30001", "bkup", "bkupp", 15224, INF_OPEN_BACKUP},
    {"res30003", "rest", "restp", 15225, INF_OPEN_RESTORE},
    {"res30002", "arch", "archp", 15226, INF_OPEN_ARCHIVE},
    {"res30004", "ret", "retp", 15227, INF_OPEN_RETRIEVE},
};

// A row with a pulldown number does two things: it opens the pull-down and adds its own entry as
// the first one in it. The first row thus opens 15220 and puts entry 15250 there.
struct MenuItem {
  int pulldown;  // a new pull-down with this title, or 0
  int msgNo;     // 0: a separator
  const char* name;
  int id;
};

constexpr MenuItem kMenu[] = {
    {15220, 15250, "res1045", HUB_MENU_CONNECTION},
    {0, 0, nullptr, 0},
    {0, 15222, "res1001", HUB_MENU_EXIT},
    {15223, 15224, "res1007", HUB_MENU_BACKUP},
    {0, 15260, "res1058", HUB_MENU_BACKUP_DOMAIN},
    {0, 15225, "res1008", HUB_MENU_RESTORE},
    {0, 15249, "res1046", HUB_MENU_RESTARTABLE},
    {0, 0, nullptr, 0},
    {0, 15226, "res1009", HUB_MENU_ARCHIVE},
    {0, 15227, "res1010", HUB_MENU_RETRIEVE},
    {15229, 15230, "res1011", HUB_MENU_PASSWORD},
    {0, 15231, "res1012", HUB_MENU_ACCESS_RULES},
    {0, 15232, "res1013", HUB_MENU_SET_USER},
    {0, 15233, "res1014", HUB_MENU_MGMT_CLASSES},
    {0, 0, nullptr, 0},
    {0, 15248, "res1044", HUB_MENU_ARCHIVE_DELETE},
    {0, 15234, "res1015", HUB_MENU_FILESPACE_DELETE},
    {0, 0, nullptr, 0},
    {0, 15228, "res1006", HUB_MENU_PREFERENCES},
};

// The inform of each menu entry that sends one; 0 for the others.
unsigned short menuInform(int id) {
  // The result 0 tells ciDoMenuEntry that the entry is not for the controller. A new entry that
  // sends an inform needs a case here, otherwise it ends up in the help handler.
  switch (id) {
    case HUB_MENU_CONNECTION: return INF_CONNECTION_INFO;
    case HUB_MENU_BACKUP: return INF_OPEN_BACKUP;
    case HUB_MENU_BACKUP_DOMAIN: return INF_BACKUP_DOMAIN;
    case HUB_MENU_RESTORE: return INF_OPEN_RESTORE;
    case HUB_MENU_RESTARTABLE: return INF_RESTARTABLE;
    case HUB_MENU_ARCHIVE: return INF_OPEN_ARCHIVE;
    case HUB_MENU_RETRIEVE: return INF_OPEN_RETRIEVE;
    case HUB_MENU_ACCESS_RULES: return INF_OPEN_ACCESS_RULES;
    case HUB_MENU_SET_USER: return INF_SET_USER;
    case HUB_MENU_MGMT_CLASSES: return INF_OPEN_MGMT_CLASSES;
    case HUB_MENU_ARCHIVE_DELETE: return INF_OPEN_ARCHIVE_DELETE;
    case HUB_MENU_FILESPACE_DELETE: return INF_DELETE_FILESPACES;
    default: return 0;
  }
}

// A view may be created without an application; the global application object then takes its
// place. The result can still be null, which the callers test.
MotifComponent* orSoup(MotifComponent* application) { return application ? application : ciSoupApplication(); }

// The cast is not checked at run time, so the component handed to the views must really be the
// application object.
MotifApplication* asApplication(MotifComponent* c) { return static_cast<MotifApplication*>(c); }

// The window manager sees the main window as (0, 1, 0, 1) decorations and
// (1, 0, 1, 0) functions: a menu and minimise, close and minimise.
void mainWindowLook(DBaseWindow* w, int title) {
  DUnxHelp::InstallHelpCallback(w->widget);
  w->setWMStyle(0, 1, 0, 1);
  w->setWMFunctions(1, 0, 1, 0);
  w->setTitel(title);
  w->setShellIcon(kShellIcon);
}

void terminate(MotifComponent* application) {
  if (auto* app = asApplication(orSoup(application))) app->Terminate();
}

}  // namespace

// ---------------------------------------------------------------- normal view

DHubNormalView::DHubNormalView(MotifComponent* app)
    : DBaseWindow(app, asApplication(app), kWindowName), application(app) {}

// Gives null when there is no application at all. The window is built only after the allocation
// has been tested, and it is already shown when the caller gets it, before a controller is set
// from outside.
DHubNormalView* DHubNormalView::ciCreateHubNormalView(MotifComponent* app) {
  app = orSoup(app);
  if (!app) return nullptr;
  auto* view = new ("DHubNormalView", "DHubNormalView", "window") DHubNormalView(app);
  if (view) view->build();
  return view;
}

// The form is filled from top to bottom: menu, picture, separator, buttons. The window is shown by
// the last statement, when its title, frame and close function are in place.
void DHubNormalView::build() {
  MotifDialogBoxActionArea* actions = getActionArea();
  actions->AddButton("smallView", kMsgSmallView, smallViewCb, this, 0);
  actions->Arrange();

  MotifLineForm* work = getForm();
  CreateMenu(work);
  work->addSpace(20);
  if (auto* picture = new ("DHubNormalView", "MotifIcon", "picture")
          MotifIcon(work, "hubPicture", "pqwsplsh", asApplication(application)))
    *work += picture;
  work->addSpace(20);
  work->addSeparator('S');

  MotifLineForm* row = nullptr;
  work->addRowForm(row, "buttons");
  if (row) {
    row->setBorderAndMargin(0, kColumnMargin);
    MotifLineForm* columns[2] = {};
    row->addColumnForm(columns[0], "left");
    row->addColumnForm(columns[1], "right");
    for (MotifLineForm* c : columns)
      if (c) c->setBorderAndMargin(0, kColumnMargin);
    int i = 0;
    for (const BigButton& b : kBigButtons) {
      // Even rows go left and odd rows right: 0, 2 and 4 (backup, archive, startup) fill the left
      // column, 1 and 3 (restore, retrieve) the right one.
      MotifLineForm* column = columns[i % 2];
      // The button gets the address of this element as its callback data, so the route must live
      // in the view, as long as the button does, and not in a local variable.
      routes[i] = {this, b.code};
      if (column) {
        if (auto* button = new ("DHubNormalView", "Motif3LinePushButton", "button")
                Motif3LinePushButton(column, b.name, asApplication(application), b.picture, b.lines[0], b.lines[1],
                                     b.lines[2], buttonCb, &routes[i])) {
          *column += button;
          buttons[i] = button;
        }
      }
      // The index advances even if a button could not be made, so that the later buttons keep
      // their column and their route.
      ++i;
    }
    // Five buttons leave the right column one short; the blank label takes the third place there.
    // With an even number of buttons it would be one too many.
    if (columns[1]) {
      if (auto* blank = new ("DHubNormalView", "MotifLabel", "blank") MotifLabel(columns[1], "blank", " ", 'L'))
        *columns[1] += blank;
    }
    // The inner forms are arranged before the one that holds them: the columns, then the row, then
    // the whole work area.
    for (MotifLineForm* c : columns)
      if (c) c->Arrange(-1);
    row->Arrange(-1);
  }
  work->Arrange(-2);

  mainWindowLook(this, kMsgTitle);
  setShellDeleteFunction(closeCb, this);
  // Uses the same key as ciShowWindow, so the window comes up at its stored place both at first
  // and when it is shown again.
  manageAtPosition(kHubWindowKey);
}

void DHubNormalView::CreateMenu(MotifLineForm* form) {
  menu = new ("DHubNormalView::CreateMenu", "MotifMenu", "menu bar") MotifMenu(form, "menuBar");
  if (!menu) return;
  *form += menu;
  for (const MenuItem& item : kMenu) {
    if (item.pulldown) DUnxHelp::InstallDirectHelpCallback(menu->AddMenuPulldown(item.pulldown, "res30503"));
    if (!item.msgNo) {
      menu->AddSeparator();
      continue;
    }
    if (MotifMenuEntry* e = menu->AddMenuEntry(item.msgNo, item.id, nullptr, nullptr, item.name))
      DUnxHelp::InstallDirectHelpCallback(e->widget);
  }
  // The help menu's entries report through the same callback as the others; their ids have no case
  // in ciDoMenuEntry and so reach DUnxHelp.
  DUnxHelp::CreateHelpMenu(menu, kMsgWindowHelp);
  menu->setCallback(menuCb, this);
}

void DHubNormalView::ciShowWindow() { manageAtPosition(kHubWindowKey); }

void DHubNormalView::send(unsigned short code) {
  // Without a controller the code is dropped silently. The application travels with it as the
  // inform's data.
  if (controller) controller->cgListenToInforms(code, application);
}

// The controller comes first: HUB_MENU_RESTORE gives INF_OPEN_RESTORE and is finished.
// HUB_MENU_PASSWORD gives 0 and becomes a command to the application, as do the preferences; exit
// ends the program.
void DHubNormalView::ciDoMenuEntry(int id) {
  if (unsigned short code = menuInform(id)) {
    send(code);
    return;
  }
  auto* app = static_cast<DZqvApplication*>(orSoup(application));
  switch (id) {
    case HUB_MENU_EXIT: terminate(application); return;
    case HUB_MENU_PASSWORD:
      if (app) app->ObeyCommand(APP_CMD_PASSWORD, nullptr);
      return;
    case HUB_MENU_PREFERENCES:
      if (app) app->ObeyCommand(APP_CMD_PREFERENCES, nullptr);
      return;
    default: DUnxHelp::HandleMenuEntry(this, id, kOwnSection); return;
  }
}

void DHubNormalView::smallViewCb(Widget, void* self, void*) { static_cast<DHubNormalView*>(self)->send(INF_HUB_SMALL); }

void DHubNormalView::buttonCb(Widget, void* data, void*) {
  // The data is the address of a route set up in build, not the view as in the other callbacks.
  auto* route = static_cast<DHubRoute<DHubNormalView>*>(data);
  route->view->send(route->code);
}

void DHubNormalView::menuCb(Widget, void* self, void* id) {
  if (id) static_cast<DHubNormalView*>(self)->ciDoMenuEntry(*static_cast<int*>(id));
}

void DHubNormalView::closeCb(Widget, void* self, void*) {
  auto* view = static_cast<DHubNormalView*>(self);
  // The application is read before the inform is sent, so nothing after the switch needs the view
  // any more.
  MotifComponent* application = view->application;
  // Switching first hides this view and so stores its place for the next run.
  view->send(INF_HUB_SMALL);
  terminate(application);
}

// ---------------------------------------------------------------- small view

DHubSmallView::DHubSmallView(MotifComponent* app)
    : DBaseWindow(app, asApplication(app), kWindowName), application(app) {}

DHubSmallView* DHubSmallView::ciCreateHubSmallView(MotifComponent* app) {
  app = orSoup(app);
  if (!app) return nullptr;
  auto* view = new ("DHubSmallView", "DHubSmallView", "window") DHubSmallView(app);
  if (view) view->build();
  return view;
}

// Here the buttons are in a single row, and exit, the change of view and help are in the action
// area, since this view has no menu bar.
void DHubSmallView::build() {
  MotifDialogBoxActionArea* actions = getActionArea();
  actions->setMode(1);
  actions->AddButton("exit", kMsgSmallExit, exitCb, this, 1);
  actions->AddButton("normalView", kMsgNormalView, normalViewCb, this, 0);
  actions->AddButton(kWindowName, kMsgHelpButton, DUnxHelp::HelpButtonCb, this, 0);
  actions->setDefaultButton(0);
  actions->Arrange();

  MotifLineForm* work = getForm();
  MotifLineForm* row = nullptr;
  work->addRowForm(row, "icon buttons");
  if (row) {
    int i = 0;
    for (const IconButton& b : kIconButtons) {
      // As in the normal view, the route is a member of the view because the button keeps its
      // address.
      routes[i] = {this, b.code};
      if (auto* button = new ("DHubSmallView", "MotifIconButton", "button")
              MotifIconButton(row, b.name, b.picture, b.pressed, nullptr, asApplication(application), buttonCb,
                              &routes[i])) {
        *row += button;
        buttons[i] = button;
        addToBubble(button, MotifMessage(b.bubble));
      }
      ++i;
    }
    row->Arrange(-1);
  }
  work->addSpace(1);
  work->Arrange(0);
  // Turned on after the loop, when each button that was made has its bubble text.
  enableBubbleHelp();

  mainWindowLook(this, kMsgSmallTitle);
  setShellDeleteFunction(exitCb, this);
  // Shown without a position key, unlike the normal view, so no stored place is asked for here.
  manage();
}

// Goes straight to the application as a command and so works without a controller, unlike the
// backup button, which sends an inform.
void DHubSmallView::ciDoCmd_Backup() {
  if (auto* app = static_cast<DZqvApplication*>(orSoup(application))) app->ObeyCommand(APP_CMD_BACKUP, nullptr);
}

// Serves the Exit button and the closing of the window frame alike. It ends the program at once,
// without the change of view that the normal view makes first.
void DHubSmallView::exitCb(Widget, void* self, void*) { terminate(static_cast<DHubSmallView*>(self)->application); }

void DHubSmallView::normalViewCb(Widget, void* self, void*) {
  auto* view = static_cast<DHubSmallView*>(self);
  if (view->controller) view->controller->cgListenToInforms(INF_HUB_NORMAL, view->application);
}

void DHubSmallView::buttonCb(Widget, void* data, void*) {
  auto* route = static_cast<DHubRoute<DHubSmallView>*>(data);
  if (route->view->controller) route->view->controller->cgListenToInforms(route->code, route->view->application);
}
