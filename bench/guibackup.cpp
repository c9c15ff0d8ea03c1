// A first backup of N files of 1 KB started from the graphical client's
// backup window, three ways, to the same stand-in in the same run:
//
//   shown   the backup controller with its selection window on a private
//           Xvfb, the tree's file space marked, the Backup button pressed,
//           the detailed progress window following the run; timed from the
//           press to the result box, with the program's own yield (which
//           redraws the display) and its statistics callback
//   bare    the same with no progress window
//   zqvc    zqvc incremental TREE (a whole file space), quiet, its output
//           to a file; timed from its start to its end
//
// The tree is a virtual mount point of N files of 1 KB, 1000 to a directory.
// Every run backs it up to a node of its own, so each sends every file.
// The three take turns within each round; the medians of objects per second
// and of the per-round ratios are printed. The aims: the window with its
// progress shown reaches at least 0.9 of the objects per second of the same
// window with none, and the window at least 0.9 of zqvc's.
//
//   bench_guibackup [files [rounds]]     (default 100000, 3)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appstate.h"
#include "backupcontroller.h"
#include "backupbytree.h"
#include "basedataserver.h"
#include "clientfilesystemtree.h"
#include "clientoptions.h"
#include "cursor.h"
#include "heap.h"
#include "identity.h"
#include "informcodes.h"
#include "installwindows.h"
#include "logon.h"
#include "messagebox.h"
#include "motifdialogboxactionarea.h"
#include "motifmessage.h"
#include "motifsimpledialog.h"
#include "msgrepo.h"
#include "optobject.h"
#include "sesscheck.h"
#include "session.h"
#include "sidebyside.h"
#include "soup.h"
#include "standin.h"
#include "xvfb.h"
#include "motifstore.h"
#include "zqvapplication.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kPerDir = 1000;
constexpr int kFileBytes = 1024;
constexpr const char* kPassword = "BENCHPW1";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_guibackup: %s\n", what.c_str());
  std::exit(1);
}

void makeTree(const fs::path& root, int files) {
  fs::create_directories(root);
  std::string data(kFileBytes, '\0');
  for (int i = 0; i < files; ++i) {
    char dir[32], name[32];
    std::snprintf(dir, sizeof dir, "d%04d", i / kPerDir);
    std::snprintf(name, sizeof name, "f%06d", i);
    fs::path d = root / dir;
    if (i % kPerDir == 0) fs::create_directory(d);
    for (int k = 0; k < kFileBytes; ++k) data[k] = static_cast<char>((i * 31 + k * 7) & 0xff);
    int fd = open((d / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) fail("cannot make the tree");
    close(fd);
  }
}

// zqvc with its options in dir, its output in dir/out: seconds.
double zqvc(const fs::path& dir, const std::string& operand) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    setenv("ZQV_DIR", dir.c_str(), 1);
    setenv("ZQV_CONFIG", (dir / "zqv.opt").c_str(), 1);
    std::string pw = std::string("-password=") + kPassword;
    execl(ZQVC_PATH, ZQVC_PATH, "incremental", operand.c_str(), "-quiet", pw.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("zqvc ended with status " + std::to_string(WEXITSTATUS(status)) + "; see " + (dir / "out").string());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Root : DcgBaseController {};

// The controller of a run without a progress window.
struct Bare : DcgBackupController {
  using DcgBackupController::DcgBackupController;
  DcgActivityController* newActivity() override { return nullptr; }
};

// Presses the result box once it is up and notes when it came.
struct ResultBox {
  DZqvApplication* app;
  int shells;
  Clock::time_point shown{};
  std::string text;
  XtIntervalId timer = 0;
  explicit ResultBox(DZqvApplication* a) : app(a), shells(a->shellCount) {
    timer = XtAppAddTimeOut(app->appContext, 5, tick, this);
  }
  ~ResultBox() {
    if (timer) XtRemoveTimeOut(timer);
  }
  static void tick(XtPointer self, XtIntervalId*) {
    auto* r = static_cast<ResultBox*>(self);
    r->timer = 0;
    auto* box = r->app->shellCount > r->shells ? dynamic_cast<MotifSimpleDialog*>(r->app->shells[r->app->shellCount - 1])
                                                : nullptr;
    if (!box) {
      r->timer = XtAppAddTimeOut(r->app->appContext, 5, tick, r);
      return;
    }
    r->shown = Clock::now();
    XtCallCallbacks(box->getActionArea()->buttons[0]->widget, XmNactivateCallback, nullptr);
  }
};

// One backup from the window as node, to the stand-in on port: seconds.
double window(DZqvApplication* app, int port, const std::string& node, const std::string& tree, bool progress) {
  optionObjectP = new_optionObject(ctGUIBackup, nullptr);
  if (!optionObjectP) fail("no option object");
  clientOptions* o = optGetOptionP(optionObjectP);
  std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
  std::snprintf(o->machineName, sizeof o->machineName, "%s", node.c_str());
  std::snprintf(o->curVerifier, sizeof o->curVerifier, "%s", kPassword);
  o->commMethod = 1;
  o->passwordAccess = 0;
  o->tcpPortNum = port;
  o->guiTreeViewAfterBackup = 1;
  if (optValidateAnyOptionStr(optionObjectP, ("VIRTUALMOUNTPOINT " + tree).c_str(), 1, 1) != 0) fail("options");
  Sess_o* s = new_SessionObject(o);
  if (!s) fail("no session");
  if (Logon(s) != 0 || CheckSession(s, 1) != 0) fail("the window's sign-on");
  auto* state = static_cast<DcgAppState*>(gSoup[SOUP_APP_STATE]);
  state->cgSetCurrentSession(s);
  Root root;
  DcgBackupController* c = progress ? new DcgBackupController(&root, app, nullptr, s) : new Bare(&root, app, nullptr, s);
  c->cgListenToInforms(INF_BACKUP_SHOW, nullptr);
  auto* w = dynamic_cast<DBackupByTree*>(c->cgGetWindow());
  DcgClientFileSystemTree* t = c->cgGetTree();
  if (!w || !t) fail("no backup window");
  // The tree's file space, marked.
  void* space = nullptr;
  for (void* g = t->cgGetChild(t->cgGetRoot()); g && !space; g = t->cgGetSibling(g)) {
    if (t->cgGetNodeType(g) != NODE_LOCAL_GROUP) continue;
    t->cgLoadNode(g, 0, 0);
    for (void* f = t->cgGetChild(g); f; f = t->cgGetSibling(f)) {
      char name[CG_FS_ROOM] = "";
      t->cgAppendVol(f, name, nullptr);
      if (tree == name) space = f;
    }
  }
  if (!space) fail("the tree is not in the window");
  t->cgSetSelectionState(space, zqSelSelected, 1);
  w->SetButtonSensitivity();
  app->ProcessAllEventsAndReturn();
  double seconds;
  {
    ResultBox box(app);
    auto t0 = Clock::now();
    w->HandleBackupButton();
    if (box.shown == Clock::time_point{}) fail("the run showed no result box");
    seconds = std::chrono::duration<double>(box.shown - t0).count();
  }
  if (c->cgGetLastResult() != 0) fail("the window's backup ended with " + std::to_string(c->cgGetLastResult()));
  delete c;
  app->ProcessAllEventsAndReturn();
  state->cgSetCurrentSession(nullptr);
  s->sessClose(s);
  s->sessTerminate(s);
  delete_SessionObject(s);
  delete_optionObject(optionObjectP);
  optionObjectP = nullptr;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  fs::path work = base + "/zqbench-gui-" + std::to_string(getpid());
  fs::path tree = work / "tree";
  makeTree(tree, files);
  fs::create_directories(work / "home");
  setenv("HOME", (work / "home").c_str(), 1);

  std::string policy;
  std::vector<std::string> args = {"--max-objects", "4096", "--verb-log", "/dev/null"};
  for (int r = 0; r < rounds; ++r)
    for (const char* who : {"W", "B", "Z"}) {
      std::string node = who + std::to_string(r);
      args.insert(args.end(), {"--node", node + "=" + kPassword});
      policy += "set node=" + node + " default=STANDARD\nclass name=STANDARD number=1\nbackup number=11\n";
    }
  zqtest::TempFile policyFile(policy);
  args.insert(args.end(), {"--policy", policyFile.path()});
  int port = 0;
  auto standIn = zqtest::startOnOptionsPort(port, args);
  if (!standIn) fail("the stand-in did not start");

  // As the program's start-up finds it for the super-user: the password
  // file may be used, and the session acts for every owner.
  psSetpswdA();
  zqgui::Xvfb x(24);
  if (!x.ok()) fail("no Xvfb: " + x.error());
  setenv("DISPLAY", x.display().c_str(), 1);
  if (zqCoreInit() != 0) fail("core");
  ciInstallWindowMakers();
  if (nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, (work / "zqverror.log").c_str()) != 0) fail("repository");
  static int appArgc = 1;
  static char name[] = "bench_guibackup";
  static char* appArgv[] = {name, nullptr};
  auto* app = new DZqvApplication(&appArgc, appArgv);
  gSoup[SOUP_APPLICATION] = app;
  MotifMessageSetFunction(dUnxTextGetCB, app);
  MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
  app->setBaseDataServer(app->getDataServer());
  DcgAppState state;
  DCursor cursor;
  gSoup[SOUP_APP_STATE] = &state;
  gSoup[SOUP_CURSOR] = &cursor;

  fs::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", work / "zqcameng.txt");
  std::ofstream(work / "zqv.opt") << "SERVERNAME standin\n";
  std::vector<double> ours, bare, ref, ratio, shownRatio;
  for (int r = 0; r < rounds; ++r) {
    std::ofstream(work / "zqv.sys") << "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " << port
                                    << "\n  NODENAME Z" << r << "\n  VIRTUALMOUNTPOINT " << tree.string() << "\n";
    double w = 0, b = 0, z = 0;
    // Each round starts with another of the three.
    for (int turn = 0; turn < 3; ++turn) {
      switch ((r + turn) % 3) {
        case 0: w = window(app, port, "W" + std::to_string(r), tree.string(), true); break;
        case 1: b = window(app, port, "B" + std::to_string(r), tree.string(), false); break;
        default: z = zqvc(work, tree.string()); break;
      }
    }
    ours.push_back(files / w);
    bare.push_back(files / b);
    ref.push_back(files / z);
    ratio.push_back(z / w);
    shownRatio.push_back(b / w);
    std::printf("round %d: shown %.2f s (%.0f objects/s), bare %.2f s (%.0f objects/s), zqvc %.2f s (%.0f objects/s)\n",
                r + 1, w, files / w, b, files / b, z, files / z);
    std::fflush(stdout);
  }
  using bench::median;
  std::printf("%d files of %d bytes, %d rounds\n", files, kFileBytes, rounds);
  std::printf("  backup window, progress shown  %8.0f objects/s\n", median(ours));
  std::printf("  backup window, no progress     %8.0f objects/s\n", median(bare));
  std::printf("  zqvc incremental               %8.0f objects/s\n", median(ref));
  std::printf("  progress shown reaches %.2f of no progress window's objects per second (aim: at least 0.90)\n",
              median(shownRatio));
  std::printf("  the window reaches %.2f of zqvc's objects per second (aim: at least 0.90)\n", median(ratio));

  gSoup[SOUP_CURSOR] = nullptr;
  gSoup[SOUP_APP_STATE] = nullptr;
  MotifMessageSetFunction(nullptr, nullptr);
  nlterm();
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
