// zqv as a process under the test's X server, against the storage-server
// stand-in: a sign-on with a generated password, then with the stored one,
// the event loop ended by SIGTERM in order (status 255, signed off); a
// failed sign-on ends with 0 before the event loop; and the start-up
// failures end with their codes after their message box, which the test
// answers through the X server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "guienv.h"
#include "password.h"
#include "progclient.h"
#include "pswdfile.h"

extern "C" const char* __lsan_default_suppressions();

namespace {

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Answers every message box the program shows (a top-level window titled
// "TAVO") by pressing its button, at the right of the bottom row, until
// destroyed. It runs as a child process with an X connection of its own,
// which may meet windows that vanish under it.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    pid_ = fork();
    if (pid_ == 0) {
      XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      run();
      _exit(0);
    }
  }
  ~BoxAnswerer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

 private:
  static void run() {
    Display* d = XOpenDisplay(zqgui::displayName().c_str());
    if (!d) return;
    for (int rounds = 0; rounds < 20 * 600; rounds++) {
      Window rootW, parent, *kids = nullptr;
      unsigned n = 0;
      if (XQueryTree(d, DefaultRootWindow(d), &rootW, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; i++) {
          XWindowAttributes wa;
          char* name = nullptr;
          if (!XGetWindowAttributes(d, kids[i], &wa) || wa.map_state != IsViewable || wa.width < 50) continue;
          // The program's boxes: titled from the repository, or plainly
          // when it has none.
          std::string title = XFetchName(d, kids[i], &name) && name ? name : "";
          bool box = title.rfind("TAVO", 0) == 0 || title == "error" || title.rfind("??", 0) == 0;
          if (name) XFree(name);
          if (!box) continue;
          XTestFakeMotionEvent(d, DefaultScreen(d), wa.x + wa.width - 30, wa.y + wa.height - 20, 0);
          XTestFakeButtonEvent(d, 1, True, 0);
          XTestFakeButtonEvent(d, 1, False, 0);
          XSync(d, False);
        }
        if (kids) XFree(kids);
      }
      usleep(100000);
    }
    XCloseDisplay(d);
  }
  pid_t pid_ = -1;
};

const char* kPolicy =
    "set node=ALPHA default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n"
    "archive number=12\n";

// A port of 127.0.0.1 that the options accept and where nothing listens.
int closedPort() {
  for (int port = 32767 - getpid() % 2000; port > 1000; port--) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (free) return port;
  }
  return 0;
}

class Zqv : public ::testing::Test {
 protected:
  void SetUp() override {
    policy = std::make_unique<zqtest::TempFile>(kPolicy);
    srv = zqtest::startOnOptionsPort(port, {"--node", "ALPHA=PW", "--policy", policy->path()});
    ASSERT_TRUE(srv) << "no stand-in";
    client = std::make_unique<zqtest::ProgramClient>(ZQV_PROGRAM, systemOptions(port), "SERVERNAME ALPHA\n");
    std::filesystem::create_directory(client->dir / "pw");
    zqtest::spit(client->file("lsan.supp"), __lsan_default_suppressions());
  }
  std::string systemOptions(int p) {
    return "SERVERNAME ALPHA\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(p) +
           "\n  NODENAME ALPHA\n  PASSWORDACCESS GENERATE\n  PASSWORDDIR " + (client ? client->dir / "pw" : "").string() +
           "\n";
  }
  // Starts zqv with its own output and the test's display.
  pid_t start(std::vector<std::string> args) {
    std::vector<std::string> all = {ZQV_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    auto env = client->environment();
    env.push_back({"DISPLAY", zqgui::displayName()});
    env.push_back({"HOME", client->dir.string()});
    env.push_back({"LSAN_OPTIONS", "suppressions=" + client->file("lsan.supp").string() + ":print_suppressions=0"});
    std::string out = client->file("out").string();
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  // The node's password as PASSWORDACCESS GENERATE keeps it.
  bool storePassword(const char* password) {
    sessInstallPlatformHooks();  // the file's records are enciphered through them
    std::string path = (client->dir / "pw" / "ALPHA").string();
    psPswdFileInfo_t fi{};
    fi.path = path.c_str();
    return psSetUpDesKey(fi.key, nullptr) == 0 && psWritePswdFileFI(&fi, password) == 0;
  }
  std::string trace() const { return zqtest::slurp(client->file("trace")); }
  std::vector<std::string> traceArgs() const {
    return {"-traceflags=general", "-tracefile=" + client->file("trace").string()};
  }
  bool traceSays(const std::string& what, int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (has(trace(), what)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  int port = 0;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<zqtest::ProgramClient> client;
};

// With PASSWORDACCESS GENERATE and the stored password the program signs
// on, enters the event loop and ends on SIGTERM with the session signed
// off; twice, the second time with the password the first may have stored.
TEST_F(Zqv, SignsOnEntersTheLoopAndEndsInOrderOnTerminate) {
  zqtest::spit(client->file("zqv.sys"), systemOptions(port));
  ASSERT_TRUE(storePassword("PW"));
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    std::filesystem::remove(client->file("trace"));
    auto args = traceArgs();
    size_t signOns = zqtest::count(srv->log(), "in", "SignOff");
    pid_t pid = start(args);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(traceSays("entering the event loop")) << zqtest::slurp(client->file("out")) << trace();
    kill(pid, SIGTERM);
    EXPECT_EQ(zqtest::ProgramClient::finish(pid, 20), 255) << zqtest::slurp(client->file("out"));
    EXPECT_TRUE(srv->waitFor([&](const auto& log) { return zqtest::count(log, "in", "SignOff") == signOns + 1; }));
  }
}

// The command line's options are applied over the options file's.
TEST_F(Zqv, TheCommandLinesOptionsReachTheOptionObject) {
  zqtest::spit(client->file("zqv.sys"), systemOptions(port));
  zqtest::spit(client->file("zqv.opt"), "SERVERNAME ALPHA\nTRACEFLAGS general\nTRACEFILE " + client->file("filetrace").string() + "\n");
  ASSERT_TRUE(storePassword("PW"));
  pid_t pid = start({"-tracefile=" + client->file("trace").string()});
  ASSERT_TRUE(traceSays("entering the event loop")) << zqtest::slurp(client->file("out"));
  kill(pid, SIGINT);
  EXPECT_EQ(zqtest::ProgramClient::finish(pid, 20), 255);
  EXPECT_FALSE(has(zqtest::slurp(client->file("filetrace")), "entering the event loop"));
}

TEST_F(Zqv, AFailedSignOnEndsWithZeroBeforeTheLoop) {
  zqtest::spit(client->file("zqv.sys"), systemOptions(closedPort()));
  ASSERT_TRUE(storePassword("PW"));
  BoxAnswerer boxes;
  auto args = traceArgs();
  pid_t pid = start(args);
  EXPECT_EQ(zqtest::ProgramClient::finish(pid, 30), 0) << zqtest::slurp(client->file("out"));
  EXPECT_FALSE(has(trace(), "entering the event loop"));
  EXPECT_EQ(zqtest::count(srv->log(), "ev", "accept"), 0u);
}

TEST_F(Zqv, StartUpFailuresEndWithTheirCodes) {
  zqtest::spit(client->file("zqv.sys"), systemOptions(port));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string onStandardError;
  } cases[] = {
      {{"stray"}, 400, "The command-line argument stray is not valid"},
      {{"-nodename=BETA"}, 400, "The command-line argument -nodename=BETA"},
      {{"-nosuchoption=1"}, 109, "The command-line argument -nosuchoption=1"},
      {{"-" + std::string(120, 'X') + "=1"}, 400, "The command-line argument -XXX"},
      {{"-optfile=/nonexistent/zqv.opt"}, 406, ""},
  };
  BoxAnswerer boxes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    pid_t pid = start(c.args);
    int status = zqtest::ProgramClient::finish(pid, 30);
    std::string out = zqtest::slurp(client->file("out"));
    EXPECT_EQ(status, c.status & 0xFF) << out;
    EXPECT_TRUE(has(out, c.onStandardError)) << out;
  }
  EXPECT_EQ(zqtest::count(srv->log(), "ev", "accept"), 0u);
  // Without its repository the program can say nothing of its own.
  std::filesystem::remove(client->file("zqcameng.txt"));
  pid_t pid = start({});
  EXPECT_EQ(zqtest::ProgramClient::finish(pid, 30), 610 & 0xFF) << zqtest::slurp(client->file("out"));
}

}  // namespace
