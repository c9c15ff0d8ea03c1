// The graphical client as its main starts it, inside the test program:
// the same start-up (options files, repository, help volume, sign-on) over
// the test's Xvfb and a storage-server stand-in with a store on disk, then
// driven from its windows as a user drives it, through XTest pointer and
// key events, with timers that answer the modal dialogs a step opens. The
// program lives from its first use to its File menu's Exit.
#pragma once

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "standin.h"

class DArrayView;
class DBaseWindow;
class DHubNormalView;
class DZqvApplication;
class MotifDialogShell;
class DcgApplicationController;

namespace zqvprog {

namespace fs = std::filesystem;

constexpr char kNode[] = "DEMO";
constexpr char kPassword[] = "sesame42";

class Program {
 public:
  // Started and signed on at the first call.
  static Program& get();
  // Whether get() has started it and it has not ended.
  static bool running();

  DZqvApplication* app = nullptr;
  fs::path dir;                          // ZQV_DIR, ZQV_LOG and HOME
  std::vector<std::string> spaces;       // the virtual mount points, trees the tests fill
  std::unique_ptr<zqtest::StandIn> server;
  int port = 0;
  bool signedOn = false;

  DcgApplicationController* root() const;
  DHubNormalView* mainWindow() const;

  // The stand-in again on the same port and store, with switches for its
  // run (none: a plain run).
  bool restartServer(const std::vector<std::string>& switches = {});

  // Ends the program as File > Exit does; true when it left its loop.
  bool exitFromMenu();

 private:
  Program() = default;
  std::vector<std::string> serverArgs() const;
  void start();
  void end();
  friend class Ender;
};

// Runs the application's events until pred holds or timeoutMs passed.
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000);
void pumpFor(int ms);

// The dialog shells the application shows now.
std::vector<MotifDialogShell*> shownShells();
// The shown shell whose widget tree holds a widget of that name (as
// XtNameToWidget finds "*name"), or null.
MotifDialogShell* shownWith(const std::string& widgetName);
Widget named(MotifDialogShell* shell, const std::string& widgetName);
bool shown(Widget w);

// The texts of the labels below w, one a line.
std::string labelTexts(Widget w);

// Clicks w's middle through XTest; types text (letters, digits, '.', '/')
// into whatever has the keyboard focus.
void click(Widget w);
void type(const std::string& text);
// Replaces what a text field holds by text, as a user does: a click in
// it, End, a BackSpace for each character, then the keys of the text.
void typeInto(Widget field, const std::string& text);
// Chooses a menu entry as a user does: clicks its pull-down's cascade
// button in the menu bar, then the entry.
bool chooseMenuEntry(Widget entry);

// The progress window of a run that ended: its Close (the Stop button of
// the run) pressed; false when none is shown or it stays.
bool closeProgressWindow();

// A timer that answers every message box while it lives: presses the
// button of that place (1 first) and keeps the boxes' texts.
class Boxes {
 public:
  explicit Boxes(int press = 1);
  ~Boxes();
  Boxes(const Boxes&) = delete;
  Boxes& operator=(const Boxes&) = delete;
  std::vector<std::string> texts;
  std::string all() const;

 private:
  static void tick(XtPointer self, XtIntervalId*);
  int press_;
  XtIntervalId timer_ = 0;
};

// A timer that waits for a shown shell holding widgetName, runs act on it
// (inside whatever loop runs then, a modal one too) and stops.
class WhenShown {
 public:
  WhenShown(std::string widgetName, std::function<void(MotifDialogShell*)> act);
  ~WhenShown();
  WhenShown(const WhenShown&) = delete;
  WhenShown& operator=(const WhenShown&) = delete;
  bool done() const { return done_; }

 private:
  static void tick(XtPointer self, XtIntervalId*);
  std::string name_;
  std::function<void(MotifDialogShell*)> act_;
  bool done_ = false;
  XtIntervalId timer_ = 0;
};

// The rows of a tree or list view: clicks the row of a node name at x
// (the selection symbol at the left, the expander, the folder).
class Rows {
 public:
  explicit Rows(DArrayView* view);
  int rowOf(const std::string& name) const;
  bool click(const std::string& name, int x);
  // Where the parts of a row of that level are.
  int symbolX() const { return h_ / 2; }
  int expanderX(int level) const { return h_ + (level - 1) * f_ + h_ / 2; }
  int folderX(int level) const { return 2 * h_ + (level - 1) * f_ + h_; }

 private:
  DArrayView* view_;
  int h_ = 0, f_ = 0;
};

// What the stand-in's store holds of the node's objects of a kind
// ("backup" or "archive") in a file space: "hl ll" (names as sent, the
// delimiter included) to each version's state (1 active, 2 inactive) and
// bytes, and the data verbs' bytes, in insertion order.
struct Stored {
  int state = 0;
  long long bytes = 0;
  std::string description;
  std::string inserted;  // the server's date, "YYYY-MM-DD HH:MM:SS"
  std::string data;
};
std::map<std::string, std::vector<Stored>> storedObjects(const std::string& storeDir, const std::string& kind,
                                                          const std::string& fileSpace);

}  // namespace zqvprog
