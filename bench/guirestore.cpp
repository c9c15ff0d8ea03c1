// A restore of N files of 1 KB started from the graphical client's restore
// window, beside zqvc RESTORE of the same files from the same stand-in in
// the same run:
//
//   window  the restore controller with its selection window on a private
//           Xvfb, the tree's file space marked, the Restore button pressed
//           (the destination answered at once); timed from the press to
//           the result box, with the program's own yield and its
//           statistics callback
//   zqvc    zqvc restore TREE/* DEST/ -subdir=yes, quiet, its output to a
//           file; timed from its start to its end
//
// The tree is a virtual mount point of N files of 1 KB, 1000 to a
// directory, backed up once by zqvc. Both restore it whole into an empty
// directory of their own (removed again, untimed), both by the no-query
// road. The two take turns within each round; the medians of objects per
// second and of the per-round ratios are printed. The aim: the window
// reaches at least 0.9 of zqvc's objects per second.
//
//   bench_guirestore [files [rounds]]     (default 100000, 3)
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
#include "basedataserver.h"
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
#include "motifstore.h"
#include "msgrepo.h"
#include "optobject.h"
#include "restorebytree.h"
#include "restorecontroller.h"
#include "restorestats.h"
#include "serverfilesystemtree.h"
#include "sesscheck.h"
#include "session.h"
#include "sidebyside.h"
#include "soup.h"
#include "standin.h"
#include "windowmakers.h"
#include "xvfb.h"
#include "zqvapplication.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kPerDir = 1000;
constexpr int kFileBytes = 1024;
constexpr const char* kNode = "R";
constexpr const char* kPassword = "BENCHPW1";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_guirestore: %s\n", what.c_str());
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

// zqvc with its options in dir and the arguments, its output in dir/out:
// seconds.
double zqvc(const fs::path& dir, const std::vector<std::string>& args) {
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
    std::vector<std::string> all = {ZQVC_PATH};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("-quiet");
    all.push_back(std::string("-password=") + kPassword);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::_Exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("zqvc ended with status " + std::to_string(WEXITSTATUS(status)) + "; see " + (dir / "out").string());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Root : DcgBaseController {};

// Where the window's restore goes: set before each press.
fs::path windowDest;
int destination(DcgRestoreDestOptions* d, MotifComponent*, MotifComponent*) {
  DRestoreUtil::cgDefaultDestination(d, cliRestore);
  d->originalLocation = 0;
  std::snprintf(d->directory, sizeof d->directory, "%s", windowDest.c_str());
  return 0;
}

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

// One restore of the tree from the window into dest: seconds and the
// statistics' restored count.
double window(DZqvApplication* app, int port, const std::string& tree, const fs::path& dest, unsigned* restored) {
  optionObjectP = new_optionObject(ctGUIBackup, nullptr);
  if (!optionObjectP) fail("no option object");
  clientOptions* o = optGetOptionP(optionObjectP);
  std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
  std::snprintf(o->machineName, sizeof o->machineName, "%s", kNode);
  std::snprintf(o->curVerifier, sizeof o->curVerifier, "%s", kPassword);
  o->commMethod = 1;
  o->passwordAccess = 0;
  o->tcpPortNum = port;
  o->guiTreeViewAfterBackup = 1;
  o->replace = 2;  // yes: nothing to ask in an empty directory anyway
  if (optValidateAnyOptionStr(optionObjectP, ("VIRTUALMOUNTPOINT " + tree).c_str(), 1, 1) != 0) fail("options");
  Sess_o* s = new_SessionObject(o);
  if (!s) fail("no session");
  if (Logon(s) != 0 || CheckSession(s, 1) != 0) fail("the window's sign-on");
  s->sessSetString(s, sfQueryNode, kNode);
  auto* state = static_cast<DcgAppState*>(gSoup[SOUP_APP_STATE]);
  state->cgSetCurrentSession(s);
  Root root;
  auto* c = new DcgRestoreController(&root, app, app, s);
  c->cgListenToInforms(INF_SHOW, nullptr);
  auto* w = dynamic_cast<DRestoreByTree*>(c->cgGetWindow());
  DcgServerFileSystemTree* t = c->cgGetTree();
  if (!w || !t) fail("no restore window");
  void* space = nullptr;
  for (void* f = t->cgGetChild(t->cgGetRoot()); f && !space; f = t->cgGetSibling(f))
    if (tree == t->cgGetNodeName(f)) space = f;
  if (!space) fail("the tree is not in the window");
  t->cgSetSelectionState(space, zqSelSelected, 1);
  w->SetButtonSensitivity();
  app->ProcessAllEventsAndReturn();
  windowDest = dest;
  double seconds;
  {
    ResultBox box(app);
    auto t0 = Clock::now();
    w->HandleRestoreButton();
    if (box.shown == Clock::time_point{}) fail("the run showed no result box");
    seconds = std::chrono::duration<double>(box.shown - t0).count();
  }
  *restored = c->cgGetStatistics() ? c->cgGetStatistics()->cgGetStatus().restored : 0;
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

size_t countFiles(const fs::path& root) {
  size_t n = 0;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  fs::path work = base + "/zqbench-guirest-" + std::to_string(getpid());
  fs::path tree = work / "tree";
  makeTree(tree, files);
  fs::create_directories(work / "home");
  setenv("HOME", (work / "home").c_str(), 1);

  zqtest::TempFile policyFile(std::string("set node=") + kNode +
                              " default=STANDARD\nclass name=STANDARD number=1\nbackup number=11\n");
  int port = 0;
  auto standIn = zqtest::startOnOptionsPort(port, {"--max-objects", "4096", "--verb-log", "/dev/null", "--node",
                                                  std::string(kNode) + "=" + kPassword, "--policy", policyFile.path()});
  if (!standIn) fail("the stand-in did not start");

  fs::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", work / "zqcameng.txt");
  std::ofstream(work / "zqv.opt") << "SERVERNAME standin\n";
  std::ofstream(work / "zqv.sys") << "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " << port
                                  << "\n  NODENAME " << kNode << "\n  VIRTUALMOUNTPOINT " << tree.string() << "\n";
  double backupSeconds = zqvc(work, {"incremental", tree.string()});
  std::printf("backed up %d files with zqvc in %.2f s\n", files, backupSeconds);

  psSetpswdA();
  zqgui::Xvfb x(24);
  if (!x.ok()) fail("no Xvfb: " + x.error());
  setenv("DISPLAY", x.display().c_str(), 1);
  if (zqCoreInit() != 0) fail("core");
  ciInstallWindowMakers();
  cgWindowMakers_t makers;
  cgGetWindowMakers(&makers);
  makers.restoreDestination = destination;
  cgSetWindowMakers(&makers);
  if (nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, (work / "zqverror.log").c_str()) != 0) fail("repository");
  static int appArgc = 1;
  static char name[] = "bench_guirestore";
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

  std::vector<double> ours, ref, ratio;
  for (int r = 0; r < rounds; ++r) {
    fs::path wDest = work / ("w" + std::to_string(r)), zDest = work / ("z" + std::to_string(r));
    fs::create_directories(wDest);
    fs::create_directories(zDest);
    double w = 0, z = 0;
    unsigned restored = 0;
    auto runZqvc = [&] {
      z = zqvc(work, {"restore", tree.string() + "/*", zDest.string() + "/", "-subdir=yes", "-replace=yes"});
    };
    if (r % 2 == 0) {
      w = window(app, port, tree.string(), wDest, &restored);
      runZqvc();
    } else {
      runZqvc();
      w = window(app, port, tree.string(), wDest, &restored);
    }
    size_t wFiles = countFiles(wDest), zFiles = countFiles(zDest);
    if (wFiles != static_cast<size_t>(files) || zFiles != static_cast<size_t>(files))
      fail("restored " + std::to_string(wFiles) + " (window) and " + std::to_string(zFiles) + " (zqvc) of " +
           std::to_string(files) + " files");
    fs::remove_all(wDest);
    fs::remove_all(zDest);
    ours.push_back(files / w);
    ref.push_back(files / z);
    ratio.push_back(z / w);
    std::printf("round %d: window %.2f s (%.0f objects/s, %u counted), zqvc %.2f s (%.0f objects/s)\n", r + 1, w,
                files / w, restored, z, files / z);
    std::fflush(stdout);
  }
  using bench::median;
  std::printf("%d files of %d bytes, %d rounds\n", files, kFileBytes, rounds);
  std::printf("  restore window    %8.0f objects/s\n", median(ours));
  std::printf("  zqvc restore      %8.0f objects/s\n", median(ref));
  std::printf("  the window reaches %.2f of zqvc's objects per second (aim: at least 0.90)\n", median(ratio));

  gSoup[SOUP_CURSOR] = nullptr;
  gSoup[SOUP_APP_STATE] = nullptr;
  MotifMessageSetFunction(nullptr, nullptr);
  nlterm();
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
