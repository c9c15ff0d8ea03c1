// The main window of the graphical client in its two views: the normal
// view with a menu bar, the program picture and five large buttons, and
// the small view, a bar of four picture buttons with bubble help. Both
// only send informs to the hub controller or commands to the application.
#pragma once

#include "basewindow.h"

class DcgHubController;
class Motif3LinePushButton;
class MotifIconButton;
class MotifLineForm;
class MotifMenu;

// The normal view's menu entries; the Help menu's have their own numbers.
enum : int {
  HUB_MENU_CONNECTION = 2,
  HUB_MENU_EXIT = 3,
  HUB_MENU_BACKUP = 4,
  HUB_MENU_BACKUP_DOMAIN = 5,
  HUB_MENU_RESTORE = 6,
  HUB_MENU_RESTARTABLE = 7,
  HUB_MENU_ARCHIVE = 8,
  HUB_MENU_RETRIEVE = 9,
  HUB_MENU_PREFERENCES = 10,
  HUB_MENU_PASSWORD = 11,
  HUB_MENU_ACCESS_RULES = 12,
  HUB_MENU_SET_USER = 13,
  HUB_MENU_MGMT_CLASSES = 14,
  HUB_MENU_FILESPACE_DELETE = 15,
  HUB_MENU_ARCHIVE_DELETE = 16,
};

class DHubNormalView;
class DHubSmallView;

// What one of a view's buttons sends.
template <class View>
struct DHubRoute {
  View* view;
  unsigned short code;
};

class DHubNormalView : public DBaseWindow {
 public:
  // The view for the application object (gSoup[0] when null), shown at
  // the place it had last.
  static DHubNormalView* ciCreateHubNormalView(MotifComponent* application);
  // The menu bar is the work form's child and goes with it.
  ~DHubNormalView() override = default;

  // Shown again where it was hidden.
  void ciShowWindow() override;
  virtual void ListenToMessage(int, void*) {}
  void CreateMenu(MotifLineForm* form);
  // Runs one menu entry as the menu does.
  void ciDoMenuEntry(int identifier);

  DcgHubController* controller = nullptr;
  MotifComponent* application = nullptr;
  MotifMenu* menu = nullptr;
  DHubRoute<DHubNormalView> routes[5] = {};
  Motif3LinePushButton* buttons[5] = {};

 private:
  explicit DHubNormalView(MotifComponent* application);
  void build();
  void send(unsigned short code);
  static void smallViewCb(Widget, void* self, void*);
  static void buttonCb(Widget, void* self, void*);
  static void menuCb(Widget, void* self, void* id);
  static void closeCb(Widget, void* self, void*);
};

class DHubSmallView : public DBaseWindow {
 public:
  static DHubSmallView* ciCreateHubSmallView(MotifComponent* application);
  ~DHubSmallView() override = default;

  // Application command 2001.
  virtual void ciDoCmd_Backup();

  DcgHubController* controller = nullptr;
  MotifComponent* application = nullptr;
  DHubRoute<DHubSmallView> routes[4] = {};
  MotifIconButton* buttons[4] = {};

 private:
  explicit DHubSmallView(MotifComponent* application);
  void build();
  static void exitCb(Widget, void* self, void*);
  static void normalViewCb(Widget, void* self, void*);
  static void buttonCb(Widget, void* self, void*);
};

// The key under which the normal view keeps its place.
constexpr char kHubWindowKey[] = "HubWindow";
