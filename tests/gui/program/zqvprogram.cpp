/*
 * Runs the GUI program inside the test process against a local server and drives it with synthetic
 * X input. The first call of Program::get builds a temporary directory with configuration, starts
 * the server and signs on; later calls return the same instance. The free functions find widgets
 * among the program's shells, click and type into them, and pump the Xt event loop so that the
 * program can react. Boxes and WhenShown work from Xt timers, so they act while a test or the
 * program itself is pumping. What reached the server is read straight from its SQLite store.
 */
#include "zqvprogram.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/CascadeB.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "activitywindow.h"
#include "restactivitywindow.h"
#include "appinitandcleanup.h"
#include "applicationcontroller.h"
#include "arrayview.h"
#include "guienv.h"
#include "heap.h"
#include "hubcontroller.h"
#include "hubviews.h"
#include "installwindows.h"
#include "listdrawingenginebase.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"
#include "motifdialogshell.h"
#include "motifdrawingarea.h"
#include "motifdrawingcontext.h"
#include "motifmenu.h"
#include "motiflineform.h"
#include "motifsimpledialog.h"
#include "progclient.h"
#include "sesscheck.h"
#include "soup.h"
#include "tcpseams.h"
#include "testshell.h"
#include "unxsignals.h"
#include "xinput.h"
#include "xtvalues.h"
#include "zqvapplication.h"

namespace zqvprog {

namespace {

// Created once and not deleted, so the pointer stays usable after end(); only its app member goes
// back to null.
Program* program = nullptr;
// Stays true once set: get() then still returns the old instance and does not start a second one.
bool ended = false;

// Makes the missing parent directories of the target and overwrites an existing file. A failure
// throws, as no error code is passed.
void copyInto(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

const char* kPolicy =
    "set node=DEMO default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n"
    "archive number=12\n";

// Types the node's password into the sign-on window that asks for it and
// presses its sign-on button, as the user at the keyboard does.
void answerSignOn(MotifDialogShell* window) {
  // Runs from a timer callback, so the pumping below is a nested event loop. It lets the program
  // handle the click before the keys arrive, and the keys before the button is pressed.
  Widget field = named(window, "res2004");
  if (!field) return;
  click(field);
  pumpFor(100);
  type(kPassword);
  pumpFor(100);
  click(named(window, "res2003"));
}

}  // namespace

// Ends the program after the last test if no test did: the X server and
// the stand-in go only after it.
class Ender : public ::testing::EmptyTestEventListener {
  // GoogleTest raises this event before it tears down the first environment, which is what keeps
  // the X server alive for end().
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override {
    if (program && !ended) program->end();
  }
};

Program& Program::get() {
  if (!program) {
    // The global is set before start() runs because the helpers used during the sign-on reach the
    // application through it. A failed assertion in start() leaves only that function, so callers
    // can get a Program without an app; running() tells.
    program = new Program;
    ::testing::UnitTest::GetInstance()->listeners().Append(new Ender);
    program->start();
  }
  return *program;
}

bool Program::running() { return program && !ended && program->app; }

void Program::start() {
  (void)zqgui::displayName();  // the test's X server is up
  // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
  // string literal.
  char tmpl[] = "/tmp/zqvprogXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  copyInto(ZQ_BINARY_DIR "/zqcameng.txt", dir / "zqcameng.txt");
  copyInto(ZQ_BINARY_DIR "/en_US/zqvhelp.key", dir / "en_US/zqvhelp.key");
  copyInto(ZQ_BINARY_DIR "/en_US/zqvhelp.text", dir / "en_US/zqvhelp.text");
  fs::create_directory(dir / "pw");
  zqtest::spit(dir / "policy", kPolicy);
  // The policy file must exist by now, since the arguments name it. The port is quoted in zqv.sys
  // below and used again by restartServer().
  server = zqtest::startOnOptionsPort(port, serverArgs());
  ASSERT_TRUE(server) << "the stand-in did not start";
  // Each test's trees are file spaces of their own.
  std::string mounts;
  // The order counts: spaces[2], the tour's tree, becomes the DOMAIN in zqv.opt.
  for (const char* name : {"scenario", "faults", "tour"}) {
    spaces.push_back((fs::canonical(dir) / name).string());
    fs::create_directory(spaces.back());
    mounts += "  VIRTUALMOUNTPOINT " + spaces.back() + "\n";
  }
  zqtest::spit(dir / "zqv.sys", "SERVERNAME DEMO\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) +
                                    "\n  NODENAME DEMO\n  COMMRESTARTINTERVAL 5\n  PASSWORDACCESS GENERATE\n  PASSWORDDIR " +
                                    (dir / "pw").string() + "\n" + mounts);
  // The domain that the main window's domain backup backs up: the tour's tree.
  zqtest::spit(dir / "zqv.opt", "SERVERNAME DEMO\nDOMAIN " + spaces[2] + "\n");
  // Set before the program's own initialization below, so that it finds these values from its
  // first step on.
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"ZQV_DIR", dir.string()}, {"ZQV_CONFIG", (dir / "zqv.opt").string()}, {"ZQV_LOG", dir.string()},
           {"HOME", dir.string()}, {"LANG", "C"}, {"LC_ALL", "C"}})
    setenv(k.c_str(), v.c_str(), 1);

  // The reconnection's waits in tenths of their seconds, and a connection
  // that the server closed found out in half a second, not ten.
  sessSetReopenSecondMs(100);
  // Starts from a copy of the current limits, so the fields not named here keep their values.
  psTcpLimits limits = *psTcpGetLimits();
  limits.emptyReadGraceMs = 500;
  limits.tickMs = 100;
  psTcpSetLimits(&limits);
  // As main does.
  static int argc = 1;
  // Static storage, because the application is handed pointers to these and outlives this
  // function.
  static char name[] = "zqv";
  static char* argv[] = {name, nullptr};
  static char** args = argv;
  unxPreInitialize(&argc, &args, CleanUp);
  zqCoreInit();
  ciInstallWindowMakers();
  app = new DZqvApplication(&argc, args);
  gSoup[SOUP_APPLICATION] = app;
  // The first sign-on asks for the password, which the program then keeps.
  WhenShown signOn("res2004", answerSignOn);
  // The WhenShown above needs app's context for its timer, so it comes after the application is
  // created; it fires while StartUp processes events.
  ASSERT_EQ(app->StartUp(), 0);
  signedOn = true;
}

void Program::end() {
  if (ended) return;
  // Set before the teardown, so a second call returns at once and running() is already false
  // meanwhile.
  ended = true;
  if (!app) return;
  // The order matters: the application goes first, then the core under it, and the server only
  // when no client is left. The directory holding their files goes last, and an error in removing
  // it is ignored.
  DcgAppInitAndCleanup::cgPrepareToExitApplication();
  delete app;
  app = nullptr;
  gSoup[SOUP_APPLICATION] = nullptr;
  zqCoreCleanUp();
  server.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Returns whether the program set its quit flag in time. The flag is read before end(), which
// deletes app, and end() runs even after a timeout.
bool Program::exitFromMenu() {
  DHubNormalView* view = mainWindow();
  if (!view || !view->menu) return false;
  if (!chooseMenuEntry(view->menu->getWidget(HUB_MENU_EXIT))) return false;
  bool left = pumpUntil([&] { return app->quit != 0; });
  end();
  return left;
}

DcgApplicationController* Program::root() const { return app ? app->getController() : nullptr; }

// Null as soon as one link is missing: no application, no hub controller, or a normal view of
// another type.
DHubNormalView* Program::mainWindow() const {
  DcgApplicationController* r = root();
  auto* hub = r ? dynamic_cast<DcgHubController*>(r->cgGetChild(CHILD_HUB)) : nullptr;
  return hub ? dynamic_cast<DHubNormalView*>(hub->cgGetNormalView()) : nullptr;
}

// The node, its policy, and a clock that goes an hour on with every change
// of the store, so that the versions of two runs lie apart; description
// answers name their file space, which the retrieve tree lists below them.
std::vector<std::string> Program::serverArgs() const {
  return {"--node",  std::string(kNode) + "=" + kPassword, "--policy", (dir / "policy").string(),
          "--clock", "2030-06-01T10:00:00", "--clock-step", "3600", "--desc-number", "filespace"};
}

// Keeps the port, so the client's zqv.sys stays valid, and puts the extra switches after the usual
// ones.
bool Program::restartServer(const std::vector<std::string>& switches) {
  std::vector<std::string> args = {"--port", std::to_string(port)};
  for (const auto& a : serverArgs()) args.push_back(a);
  args.insert(args.end(), switches.begin(), switches.end());
  return server->restart(args, true);
}

// Tests pred before each event and returns false once the time is up. The deadline is looked at
// between events, so a long callback can overrun it. Without an application there is nothing to
// pump and pred is asked once.
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  DZqvApplication* a = program ? program->app : nullptr;
  if (!a) return pred();
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // XtAppProcessEvent blocks when nothing is pending, which would keep the deadline from being
    // seen; hence the check and the 2 ms sleep.
    if (XtAppPending(a->appContext))
      XtAppProcessEvent(a->appContext, XtIMAll);
    else
      usleep(2000);
  }
  return true;
}

// The condition never holds, so the timeout ends the wait. Without an application it returns at
// once.
void pumpFor(int ms) { pumpUntil([] { return false; }, ms); }

bool shown(Widget w) { return w && zqgui::viewable(w); }

std::vector<MotifDialogShell*> shownShells() {
  std::vector<MotifDialogShell*> out;
  DZqvApplication* a = program ? program->app : nullptr;
  if (!a) return out;
  for (int i = 0; i < a->shellCount; i++)
    if (auto* d = dynamic_cast<MotifDialogShell*>(a->shells[i]); d && shown(d->shellWidget())) out.push_back(d);
  return out;
}

// XtNameToWidget looks only at descendants, so the shell's own name and that of its main widget
// are compared first; both give the main widget. The leading "*" matches at any depth.
Widget named(MotifDialogShell* shell, const std::string& widgetName) {
  if (!shell || !shell->shellWidget()) return nullptr;
  if (widgetName == XtName(shell->shellWidget()) || (shell->widget && widgetName == XtName(shell->widget)))
    return shell->widget;
  return XtNameToWidget(shell->shellWidget(), ("*" + widgetName).c_str());
}

// Searches from the end of the shell list, so of several matching windows the last in the list
// wins.
MotifDialogShell* shownWith(const std::string& widgetName) {
  auto all = shownShells();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (named(*it, widgetName)) return *it;
  return nullptr;
}

namespace {

// Walks the tree depth first, one line per label. The class is compared exactly, so subclasses of
// the label such as push buttons are left out, as are labels showing a pixmap.
void collectTexts(Widget w, std::string& out) {
  if (XtClass(w) == xmLabelWidgetClass && zqgui::xtUChar(w, XmNlabelType) == XmSTRING &&
      std::strcmp(XtName(w), "dummywidget") != 0) {
    if (!out.empty()) out += '\n';
    out += zqgui::shownText(w);
  }
  if (!XtIsComposite(w)) return;
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  for (Cardinal i = 0; i < n; i++) collectTexts(kids[i], out);
}

}  // namespace

std::string labelTexts(Widget w) {
  std::string out;
  if (w) collectTexts(w, out);
  return out;
}

void click(Widget w) {
  if (!w) return;
  zqgui::click(w);
}

// Keys go to whatever has the focus, and the caller must pump afterwards for the program to see
// them. No Shift is sent, so the text must consist of unshifted characters: "A" presses the same
// key as "a".
void type(const std::string& text) {
  Display* d = program->app->display;
  for (char c : text) {
    KeySym sym = c == '.' ? XK_period : c == '/' ? XK_slash : c == ' ' ? XK_space : static_cast<KeySym>(c);
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
  }
  XFlush(d);
}

// Empties the field from its end, one BackSpace per byte of the old text: "DEMO" takes four.
// Surplus ones at the start of the field do nothing.
void typeInto(Widget field, const std::string& text) {
  if (!field) return;
  Display* d = XtDisplay(field);
  click(field);
  pumpFor(50);
  char* old = XmTextGetString(field);
  size_t length = old ? std::strlen(old) : 0;
  XtFree(old);
  auto key = [&](KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
  };
  key(XK_End);
  for (size_t i = 0; i < length; i++) key(XK_BackSpace);
  XFlush(d);
  pumpFor(100);
  type(text);
  pumpFor(100);
}

bool chooseMenuEntry(Widget entry) {
  if (!entry) return false;
  // The pull-down's cascade button in the menu bar posts it.
  Widget pane = XtParent(entry);
  Widget* posters = nullptr;
  Cardinal count = 0;
  XtVaGetValues(pane, XmNpostFromList, &posters, XmNpostFromCount, &count, nullptr);
  if (count < 1 || !posters) return false;
  click(posters[0]);
  // The menu is posted only when the program handles the click, so the entry cannot be clicked
  // before it is viewable.
  if (!pumpUntil([&] { return shown(entry); }, 3000)) return false;
  pumpFor(50);
  click(entry);
  return true;
}

bool closeProgressWindow() {
  // A backup's or archive's window, or a restore's.
  MotifDialogShell* progress = nullptr;
  MotifButton* close = nullptr;
  for (MotifDialogShell* s : shownShells()) {
    if (auto* a = dynamic_cast<DActivityWindow*>(s)) progress = s, close = a->stopButton;
    if (auto* r = dynamic_cast<DRestActivityWindow*>(s)) progress = s, close = r->stopButton;
  }
  if (!progress || !close) return false;
  // Taken before the click, because the window object may be gone afterwards; the wait compares
  // this pointer without dereferencing it.
  Widget shell = progress->shellWidget();
  click(close->widget);
  return pumpUntil([&] {
    for (MotifDialogShell* s : shownShells())
      if (s->shellWidget() == shell) return false;
    return true;
  });
}

// press counts buttons from 1. The timer re-arms itself until the object is destroyed, so the
// application has to exist when a Boxes is made.
Boxes::Boxes(int press) : press_(press) {
  timer_ = XtAppAddTimeOut(program->app->appContext, 50, tick, this);
}

Boxes::~Boxes() {
  if (timer_) XtRemoveTimeOut(timer_);
}

std::string Boxes::all() const {
  std::string s;
  for (const auto& t : texts) s += t + "\n";
  return s;
}

void Boxes::tick(XtPointer self, XtIntervalId*) {
  auto* me = static_cast<Boxes*>(self);
  // Xt timeouts fire once and are then dropped, so the old id must not reach XtRemoveTimeOut in
  // the destructor.
  me->timer_ = 0;
  auto all = shownShells();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    auto* box = dynamic_cast<MotifSimpleDialog*>(*it);
    if (!box) continue;
    MotifDialogBoxActionArea* actions = box->getActionArea();
    // A box with too few buttons is passed over and the search goes on to the next one; at most
    // one box is answered per tick.
    if (!actions || actions->buttonCount < me->press_) continue;
    // The text is read before the click, which may take the box down. With press 2 the button used
    // is buttons[1].
    me->texts.push_back(labelTexts(box->getForm()->widget));
    click(actions->buttons[me->press_ - 1]->widget);
    break;
  }
  me->timer_ = XtAppAddTimeOut(program->app->appContext, 100, tick, me);
}

WhenShown::WhenShown(std::string widgetName, std::function<void(MotifDialogShell*)> act)
    : name_(std::move(widgetName)), act_(std::move(act)) {
  timer_ = XtAppAddTimeOut(program->app->appContext, 50, tick, this);
}

WhenShown::~WhenShown() {
  if (timer_) XtRemoveTimeOut(timer_);
}

void WhenShown::tick(XtPointer self, XtIntervalId*) {
  auto* me = static_cast<WhenShown*>(self);
  me->timer_ = 0;
  if (MotifDialogShell* s = shownWith(me->name_)) {
    // Set before the action, which may pump events itself. The timer is not armed again after a
    // match, so the action runs at most once.
    me->done_ = true;
    me->act_(s);
    return;
  }
  me->timer_ = XtAppAddTimeOut(program->app->appContext, 50, tick, me);
}

Rows::Rows(DArrayView* view) : view_(view) {
  if (!view) return;
  // The row and font heights below are read only after the wait for the cell area's window and the
  // drawing context's font.
  pumpUntil([&] { return view->cellArea && view->cellArea->window && view->drawingContext && view->drawingContext->font; });
  h_ = view->cellHeight;
  f_ = DListDrawingEngineBase::fontHeight(view->drawingContext);
}

// The index counts from the start of the whole list, not from the first visible row. The first of
// equal names wins; -1 means no view, no tree or no match.
int Rows::rowOf(const std::string& name) const {
  DcgBaseTree* t = view_ ? view_->ciGetTree() : nullptr;
  if (!t) return -1;
  for (int i = 0; i < view_->getNumberOfCells(); i++)
    if (name == t->cgGetNodeName(view_->model.dataAt(i))) return i;
  return -1;
}

bool Rows::click(const std::string& name, int x) {
  int row = rowOf(name);
  if (row < 0) return false;
  Widget area = view_->cellArea->widget;
  Position rx = 0, ry = 0;
  // Aims at the middle of the row, relative to the first visible one: row 7 with top 5 and height
  // 20 gives (7 - 5) * 20 + 10 = 50. Nothing is scrolled, so the row must be in view.
  zqgui::rootPosition(area, static_cast<Position>(x), static_cast<Position>((row - view_->model.top) * h_ + h_ / 2),
                      &rx, &ry);
  Display* d = XtDisplay(area);
  zqgui::movePointer(d, rx, ry);
  // Press and release are sent apart with pumping between, so the program handles the press before
  // the release.
  for (bool down : {true, false}) {
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XFlush(d);
    pumpFor(30);
  }
  return true;
}

// Keys are the hl and ll columns joined by a space; objects sharing a key stand in order of their
// id. A store that cannot be opened or queried gives an empty map.
std::map<std::string, std::vector<Stored>> storedObjects(const std::string& storeDir, const std::string& kind,
                                                          const std::string& fileSpace) {
  std::map<std::string, std::vector<Stored>> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((storeDir + "/standin.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, and it still has to be
    // closed.
    sqlite3_close(db);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  // The inner query sorts the chunks by seq before they are joined, so data comes out in its
  // stored order.
  const char* sql =
      "SELECT o.hl, o.ll, o.state, o.bytes, o.description, o.inserted, (SELECT group_concat(c.bytes, '') FROM "
      "(SELECT bytes FROM chunks WHERE object = o.id ORDER BY seq) c) FROM objects o JOIN filespaces f "
      "ON f.node = o.node AND f.number = o.fsid WHERE o.node = ?1 AND o.kind = ?2 AND f.name = ?3 ORDER BY o.id";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, kNode, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, kind.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, fileSpace.c_str(), -1, SQLITE_TRANSIENT);
    // Uses the byte count and not a terminator, so embedded zero bytes survive. NULL, as for an
    // object without chunks, becomes an empty string.
    auto blob = [&](int col) {
      const void* p = sqlite3_column_blob(st, col);
      return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, col)))
               : std::string();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
      Stored s;
      s.state = sqlite3_column_int(st, 2);
      s.bytes = sqlite3_column_int64(st, 3);
      s.description = blob(4);
      s.inserted = blob(5);
      s.data = blob(6);
      out[blob(0) + " " + blob(1)].push_back(s);
    }
  }
  // The statement is finalized before the connection is closed, since sqlite3_close refuses while
  // one is open. A null statement is accepted.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

}  // namespace zqvprog
