// The shared library as a program sees it: the symbols it exports, a
// program of C alone against the stand-in, and the program's SIGCHLD
// handling given back when a session run by the trusted agent ends.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "apifixture.h"
#include "childwait.h"
#include "session.h"
#ifdef ZQ_API_AGENT
#include "reachable.h"
#include "tcatest.h"
#endif

using apitest::ApiStandInTest;
using apitest::contains;
using apitest::slurp;

namespace {

// The 37 entry points of the interface, all exported by name.
const std::set<std::string> kInterface = {
    "zqvBeginGetData", "zqvBeginQuery",       "zqvBeginTxn",        "zqvBindMC",          "zqvChangePW",
    "zqvCleanUp",      "zqvCreateDesKeyEx",   "zqvDecryptEx",       "zqvDeleteAccess",    "zqvDeleteFS",
    "zqvDeleteObj",    "zqvEncryptEx",        "zqvEndGetData",      "zqvEndGetObj",       "zqvEndQuery",
    "zqvEndSendObj",   "zqvEndTxn",           "zqvGetData",         "zqvGetNextQObj",     "zqvGetObj",
    "zqvInit",         "zqvLogEvent",         "zqvQueryAccess",     "zqvQueryApiVersion", "zqvQueryCliOptions",
    "zqvQuerySessInfo", "zqvQuerySessOptions", "zqvRCMsg",          "zqvRegisterFS",      "zqvSendData",
    "zqvSendObj",      "zqvSetAccess",        "zqvSetUp",           "zqvTerminate",       "zqvTrace",
    "zqvUpdateFS",     "zqvUpdateObj"};

// The names the version script makes global.
std::set<std::string> scriptGlobals() {
  std::set<std::string> names;
  std::istringstream in(slurp(ZQ_API_MAP));
  std::string word;
  bool global = false;
  while (in >> word) {
    if (word == "global:") global = true;
    else if (word == "local:") global = false;
    else if (global && word.size() > 1 && word.back() == ';') names.insert(word.substr(0, word.size() - 1));
  }
  return names;
}

std::set<std::string> dynamicSymbols(const char* args) {
  std::set<std::string> names;
  FILE* p = popen((std::string("nm -D ") + args + " " ZQ_API_LIBRARY).c_str(), "r");
  if (!p) return names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::string first, second, third;
    if (in >> first >> second >> third) names.insert(third);
    else if (!second.empty()) names.insert(second);  // undefined: "U name"
  }
  pclose(p);
  return names;
}

TEST(Library, ExportsItsEntryPointsAndNothingOfTheCore) {
  const std::set<std::string> script = scriptGlobals();
  ASSERT_FALSE(script.empty());
  for (const std::string& name : script) EXPECT_TRUE(kInterface.count(name)) << name << " is no entry point";
  EXPECT_EQ(dynamicSymbols("--defined-only"), script);
  // The core's routines, which the library carries, are neither given nor
  // taken by name: another program's gsLoginCallback or SwitchProcess
  // cannot take their place.
  for (const std::string& name : dynamicSymbols("--undefined-only")) {
    EXPECT_NE(name.rfind("zq", 0), 0u) << name;
    EXPECT_NE(name, "gsLoginCallback");
    EXPECT_NE(name, "SwitchProcess");
  }
}

TEST(Library, TheCProgramCarriesNothingOfTheCore) {
  // Its own routines alone, and the library as its one project library.
  FILE* p = popen("nm --defined-only " ZQ_API_CCLIENT, "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  std::set<std::string> code;
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::string address, kind, name;
    if (in >> address >> kind >> name && (kind == "T" || kind == "t") && name[0] != '_') code.insert(name);
  }
  pclose(p);
  for (const char* core : {"zqCoreInit", "new_SessionObject", "gsLoginCallback", "SwitchProcess", "nlinit"})
    EXPECT_EQ(code.count(core), 0u) << core;
  EXPECT_TRUE(code.count("main"));
  std::string needed;
  p = popen("readelf -d " ZQ_API_CCLIENT, "r");
  ASSERT_NE(p, nullptr);
  while (std::fgets(line, sizeof line, p))
    if (std::strstr(line, "(NEEDED)")) needed += line;
  pclose(p);
  EXPECT_TRUE(contains(needed, "[libApiZQ.so.1]")) << needed;
}

class CProgram : public ApiStandInTest {
 protected:
  void SetUp() override {
    ApiStandInTest::SetUp();
    start();
  }
  // Runs the program with the directory alone to go by: no ZQVI_* in its
  // environment. Its exit status, or -1 after 60 s.
  int run(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
      unsetenv("ZQVI_DIR");
      unsetenv("ZQVI_LOG");
      unsetenv("ZQVI_CONFIG");
      FILE* out = std::freopen((dir / "out").c_str(), "w", stdout);
      if (!out) _exit(126);
      dup2(1, 2);
      std::vector<std::string> all = {ZQ_API_CCLIENT};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return zqtest::finishWithin(pid, 60);
  }
};

TEST_F(CProgram, SetsUpSignsOnReportsAndEnds) {
  ASSERT_EQ(run({dir.string(), "node1", "secret99"}), 0) << slurp(dir / "out");
  std::string out = slurp(dir / "out");
  const std::vector<std::string> lines = {"version 3.1.8\n",
                                          "handle 1\n",
                                          "node NODE1\n",
                                          "server STANDIN 127.0.0.1 " + std::to_string(port) + "\n",
                                          "platform CPROGRAM\n",
                                          "delimiters //\n",
                                          "policy STANDARD ACTIVE STANDARD\n",
                                          "message (RC2041) ",
                                          "done\n"};
  for (const std::string& line : lines)
    EXPECT_TRUE(contains(out, line)) << line << " in\n" << out;
  EXPECT_TRUE(srv->waitFor([](const auto& log) { return zqtest::count(log, "in", "SignOff") == 1; }));

  // A refusal is the program's to report; the library's own log has it.
  EXPECT_NE(run({dir.string(), "node1", "wrong"}), 0);
  EXPECT_TRUE(contains(slurp(dir / "out"), "zqvInit failed 137"));
}

// The README's example, as its own program against the library: run
// twice, it finds the file space registered the second time, and the
// README shows the source that was built.
TEST_F(CProgram, TheReadmeExampleStoresFindsAndGetsItsObject) {
  for (int round = 0; round < 2; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("ZQVI_DIR", dir.c_str(), 1);
      setenv("ZQVI_LOG", dir.c_str(), 1);
      if (!std::freopen((dir / "out").c_str(), "w", stdout)) _exit(126);
      dup2(1, 2);
      execl(ZQ_API_EXAMPLE, ZQ_API_EXAMPLE, "node1", "secret99", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_EQ(zqtest::finishWithin(pid, 60), 0) << slurp(dir / "out");
    EXPECT_EQ(slurp(dir / "out"), "/example/greetings/hello: Hello from zqvexample.\n");
  }
  std::string source = slurp(ZQ_API_EXAMPLE_SOURCE);
  ASSERT_FALSE(source.empty());
  EXPECT_TRUE(contains(slurp(ZQ_SOURCE_DIR "/README.md"), source)) << "the README shows docs/zqvexample.c as it is";
}

volatile sig_atomic_t reapedByCaller = 0;
volatile pid_t callerChild = 0;

void callerHandler(int) {
  int status = 0;
  if (callerChild > 0 && waitpid(callerChild, &status, WNOHANG) == callerChild) reapedByCaller = 1;
}
void sessionHandler(int) {}

class ChildSignal : public apitest::ApiDirTest {
 protected:
  void SetUp() override {
    ApiDirTest::SetUp();
    repository();
    apitest::spit(dir / "zqv.sys", "SERVERNAME S\n  TCPSERVERADDRESS 127.0.0.1\n");
    sigaction(SIGCHLD, nullptr, &savedAction);
    sigprocmask(SIG_SETMASK, nullptr, &savedMask);
  }
  void TearDown() override {
    sigaction(SIGCHLD, &savedAction, nullptr);
    sigprocmask(SIG_SETMASK, &savedMask, nullptr);
    ApiDirTest::TearDown();
  }
  struct sigaction savedAction;
  sigset_t savedMask;
};

bool blocked(int signal) {
  sigset_t now;
  sigprocmask(SIG_SETMASK, nullptr, &now);
  return sigismember(&now, signal) == 1;
}

void setBlocked(int signal, bool on) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  sigprocmask(on ? SIG_BLOCK : SIG_UNBLOCK, &one, nullptr);
}

TEST_F(ChildSignal, TheProgramsHandlingComesBackWhenTheAgentsSessionEnds) {
  // A program with children of its own and SIGCHLD blocked.
  struct sigaction mine {};
  mine.sa_handler = callerHandler;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGCHLD, &mine, nullptr);
  setBlocked(SIGCHLD, true);
  setBlocked(SIGUSR2, false);

  ASSERT_EQ(zqvSetUp(0, nullptr), 0);
  ApiAnchor* a = nullptr;
  ASSERT_EQ(anCreateAnchor(&a), 0);
  a->info->options = optionObjectP;
  a->info->session = new_SessionObject(optGetOptionP(optionObjectP));
  ASSERT_NE(a->info->session, nullptr);
  a->info->session->scb->useTca = 1;  // as a password file kept for a process without privilege asks
  ASSERT_EQ(apiSessionPrep(a, nullptr, nullptr), 0);
  EXPECT_FALSE(blocked(SIGCHLD)) << "the agent's end must be noticed";

  // While the session runs, the session layer has its own handler in, and
  // the program blocks another signal of its own.
  struct sigaction agents {};
  agents.sa_handler = sessionHandler;
  sigemptyset(&agents.sa_mask);
  sigaction(SIGCHLD, &agents, nullptr);
  setBlocked(SIGUSR2, true);

  uint32_t h = a->handle;
  ASSERT_EQ(ApiCleanUp(&h, 0), 0);
  EXPECT_EQ(h, 0u);
  struct sigaction back {};
  sigaction(SIGCHLD, nullptr, &back);
  EXPECT_EQ(back.sa_handler, callerHandler);
  EXPECT_TRUE(blocked(SIGCHLD));
  EXPECT_TRUE(blocked(SIGUSR2)) << "the rest of the mask is the program's";

  // The program's own child is the program's to reap.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  callerChild = pid;
  setBlocked(SIGCHLD, false);
  for (int i = 0; i < 500 && !reapedByCaller; ++i) {
    struct timespec ms10 = {0, 10000000};
    nanosleep(&ms10, nullptr);
  }
  EXPECT_TRUE(reapedByCaller);
  if (!reapedByCaller) waitpid(pid, nullptr, 0);
  EXPECT_EQ(zqvCleanUp(0), 0);
}

#ifdef ZQ_API_AGENT
// A program with children of its own, run by a user without privileges:
// the agent runs its session on the stored password. The program's own
// child is still the program's to reap while the session runs, and its
// SIGCHLD handling is its own again afterwards.
TEST(AgentSession, TheProgramsChildrenStayItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a set-user-id program needs the super-user";
  tcatest::User user;
  ASSERT_TRUE(tcatest::ensureUser("zqtcauser", &user));
  tcatest::Install install(ZQ_API_AGENT, user);
  if (!install.error.empty()) GTEST_SKIP() << install.error;
  ASSERT_TRUE(install.ok());
  zqtest::TempFile policy{"set node=NODE1 domain=STANDARD name=ACTIVE default=STANDARD\n"
                          "  class name=STANDARD number=1\n"
                          "    backup number=11\n"};
  int port = 0;
  auto srv = zqtest::startOnOptionsPort(port, {"--node", "NODE1=SECRET99", "--policy", policy.path()});
  ASSERT_TRUE(srv) << "no stand-in";
  install.systemOptions("ALPHA", port, install.pw);
  ASSERT_TRUE(tcatest::Install::storePassword(install.pw + "/ALPHA", "SECRET99"));
  // The program and the library run from copies in the installation, which
  // the user reaches wherever the build lies.
  const std::string program = zqtest::copyInto(ZQ_API_CCHILDREN, install.inst);
  ASSERT_FALSE(program.empty());
  ASSERT_FALSE(zqtest::copyInto(ZQ_API_LIBRARY, install.inst).empty());

  tcatest::Proc p(program, {install.inst, install.home}, user, {"LD_LIBRARY_PATH=" + install.inst}, install.home,
                  install.top + "/program.err");
  auto r = p.report();
  int status = p.wait();
  const std::string seen = p.output() + p.err() + tcatest::slurp(install.home + "/zqierror.log");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  EXPECT_EQ(r["node"], "NODE1") << seen;
  EXPECT_EQ(r["owner"], user.name) << "the session is the user's";
  EXPECT_EQ(r["blocked-during"], "0") << "the agent's end must be noticed";
  EXPECT_EQ(r["own-child-during"], "7") << "the program's child was reaped by another";
  EXPECT_EQ(r["action-restored"], "1");
  EXPECT_EQ(r["blocked-after"], "1");
  EXPECT_EQ(r["own-child-after"], "9");
  EXPECT_TRUE(r.count("done")) << seen;
  EXPECT_TRUE(srv->waitFor([](const auto& log) { return zqtest::count(log, "in", "SignOff") == 1; }));
  auto on = zqtest::find(srv->log(), "in", "SignOn");
  ASSERT_TRUE(on);
  EXPECT_EQ(on->get("owner"), user.name);
}
#endif

}  // namespace
