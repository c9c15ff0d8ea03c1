// The client side of the trusted agent against a stand-in agent program
// (helpers/fakeagent.cpp) installed set-user-id where the client looks for
// zqvtca: the checks of the program, the agent's end at any moment, the
// private verb area, the registration table and the death handler, and
// the options that live in the pool while the session does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "identity.h"
#include "pool.h"
#include "sessfixture.h"
#include "tca.h"
#include "verbframe.h"

namespace {

using Clock = std::chrono::steady_clock;

class TcaClientTest : public SessTest {
 protected:
  void SetUp() override {
    SessTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "the agent program must belong to the super-user";
    chmod(dir.c_str(), 0755);
    bin = dir + "/bin";
    ASSERT_EQ(0, mkdir(bin.c_str(), 0755));
    // The interface library's rule: the agent lies in the installation
    // directory of the options.
    ASSERT_EQ(0, opt->setClientType(opt, ctCLAPI));
    std::snprintf(options()->zq_dir, sizeof options()->zq_dir, "%s", bin.c_str());
    options()->passwordAccess = 1;
    agent = bin + "/zqvtca";
    install(04755);
    setenv("ZQ_FAKEAGENT_LOG", (dir + "/requests").c_str(), 1);
    setenv("ZQ_FAKEAGENT", "serve", 1);
  }
  void TearDown() override {
    SessTest::TearDown();
    unsetenv("ZQ_FAKEAGENT_LOG");
    unsetenv("ZQ_FAKEAGENT");
    unsetenv("ZQ_FAKEAGENT_VERB");
    unsetenv("ZQ_FAKEAGENT_SLOW");
  }

  void install(mode_t mode) {
    std::string cmd = std::string("cp " ZQ_FAKEAGENT " ") + agent;
    ASSERT_EQ(0, std::system(cmd.c_str()));
    ASSERT_EQ(0, chmod(agent.c_str(), mode));
  }

  // A session of the agent's kind, not yet initialised.
  Sess_o* agentSession() {
    Sess_o* s = make(1);
    if (!s) return nullptr;
    EXPECT_EQ(0, psPtrsInitTCA(s));
    EXPECT_EQ(0, s->newTcaObj(s));
    return s;
  }

  // An agent session whose agent runs (request 1 answered).
  Sess_o* startedSession() {
    Sess_o* s = agentSession();
    if (!s) return nullptr;
    EXPECT_EQ(0, s->sessInit(s));
    return tcaGetObj(s)->agentPid > 0 ? s : nullptr;
  }

  // Kills the agent and waits until the client has seen it go.
  static void killAgent(TcaObj* b) {
    kill(b->agentPid, SIGKILL);
    for (int i = 0; i < 300 && !b->died; ++i) usleep(10000);
  }

  std::vector<int> requests() {
    std::vector<int> out;
    std::ifstream in(dir + "/requests");
    for (int r; in >> r;) out.push_back(r);
    return out;
  }

  std::string bin, agent;
};

// Each fault of the program is found before any child is made.
TEST_F(TcaClientTest, TheProgramIsCheckedBeforeItRuns) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& agent);
    int rc;
  } cases[] = {
      {"no set-user-id bit", [](const std::string& a) { chmod(a.c_str(), 0755); }, RC_TCA_NOT_TRUSTED},
      {"missing", [](const std::string& a) { unlink(a.c_str()); }, RC_TCA_MISSING},
      {"another owner",
       [](const std::string& a) {
         ASSERT_EQ(0, chown(a.c_str(), 65534, 65534));
         chmod(a.c_str(), 04755);
       },
       RC_TCA_NOT_TRUSTED},
      {"not executable", [](const std::string& a) { chmod(a.c_str(), 04644); }, RC_TCA_NO_ACCESS},
      {"a directory",
       [](const std::string& a) {
         unlink(a.c_str());
         mkdir(a.c_str(), 0755);
       },
       RC_TCA_NOT_TRUSTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rmdir(agent.c_str());
    install(04755);
    ASSERT_EQ(0, chown(agent.c_str(), 0, 0));
    ASSERT_EQ(0, chmod(agent.c_str(), 04755));
    c.prepare(agent);
    Sess_o* s = agentSession();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c.rc, s->sessInit(s));
    TcaObj* b = tcaGetObj(s);
    EXPECT_EQ(0, b->agentPid);
    EXPECT_EQ(-1, b->sem.semId);
  }
  rmdir(agent.c_str());
}

TEST_F(TcaClientTest, AnAgentEndingAtItsStartIsReported) {
  setenv("ZQ_FAKEAGENT", "exit:3", 1);
  Sess_o* s = agentSession();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(RC_TCA_DIED, s->sessInit(s));
  std::string log = errorLog();
  EXPECT_NE(std::string::npos, log.find("TCA exited during initialization, return = 3.")) << log;
  EXPECT_NE(std::string::npos, log.find(std::string("Calling program build date ") + tcaBuildDate()));
  EXPECT_EQ(0u, requests().size());
}

// An agent that ends just before the client waits for it: the wait ends
// by itself, the death handler held off or not.
TEST_F(TcaClientTest, AnAgentGoneBeforeTheWaitDoesNotHangIt) {
  setenv("ZQ_FAKEAGENT", "ready-exit", 1);
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "SIGCHLD blocked" : "SIGCHLD delivered");
    sigset_t mask, old;
    sigemptyset(&mask);
    sigaddset(&mask, SIGCHLD);
    sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &mask, &old);
    Sess_o* s = agentSession();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(RC_TCA_DIED, s->sessInit(s));
    // The wait ended on the agent's own end, which the client saw.
    EXPECT_EQ(tcaGetObj(s)->died, 1);
    EXPECT_EQ(tcaGetObj(s)->exited, 1);
    EXPECT_EQ(RC_TCA_DIED, s->sessOpen(s));
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
}

// The client waits for the agent's answer, however often a signal of the
// program's own interrupts the wait; and not a moment longer once the
// semaphores are gone.
void onSignal(int) {}

// The process is there and has not ended (no zombie either).
bool runningAndNotEnded(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

TEST_F(TcaClientTest, TheWaitEndsWithTheAnswerOrTheSemaphoresEnd) {
  // The first request is answered after 400 ms; the second far later than
  // the test waits, so that only the end of the semaphores can end it.
  setenv("ZQ_FAKEAGENT_SLOW", "400:42,60000:42", 1);
  Sess_o* s = startedSession();
  ASSERT_NE(s, nullptr);
  TcaObj* b = tcaGetObj(s);
  struct sigaction sa {}, old {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // every wait it meets ends with EINTR
  ASSERT_EQ(0, sigaction(SIGUSR1, &sa, &old));
  pid_t me = getpid();
  pid_t pest = fork();
  if (pest == 0) {
    for (int i = 0; i < 100; ++i) {
      kill(me, SIGUSR1);
      usleep(5000);
    }
    _exit(0);
  }
  auto t0 = Clock::now();
  EXPECT_EQ(42, s->sessOpen(s));
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(400));
  int status = 0;
  pid_t got;
  while ((got = waitpid(pest, &status, 0)) < 0 && errno == EINTR) {
  }
  EXPECT_EQ(pest, got);
  sigaction(SIGUSR1, &old, nullptr);

  // The set removed under the waiting client, once the agent has taken
  // the request: the wait ends while the agent still holds its answer.
  const size_t taken = requests().size();
  pid_t remover = fork();
  if (remover == 0) {
    for (int i = 0; i < 2000 && requests().size() <= taken; ++i) usleep(5000);
    _exit(semctl(b->sem.semId, 0, IPC_RMID) == 0 ? 0 : 1);
  }
  const pid_t agentPid = b->agentPid;
  EXPECT_EQ(RC_TCA_DIED, s->sessOpen(s));
  EXPECT_TRUE(runningAndNotEnded(agentPid)) << "the agent answered first";
  kill(agentPid, SIGKILL);
  ASSERT_EQ(remover, waitpid(remover, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(RC_TCA_DIED, s->sessFlushVerb(s));
}

TEST_F(TcaClientTest, VerbsOutsideTheSessionBufferTravelInTheSmallArea) {
  Sess_o* s = startedSession();
  ASSERT_NE(s, nullptr);
  TcaObj* b = tcaGetObj(s);

  unsigned char own[300] = {};
  SetTwo(own, sizeof own);
  own[2] = VB_Ping;
  own[3] = VERB_MAGIC;
  EXPECT_EQ(RC_UNEXPECTED, s->sessSendVerb(s, own));  // never reaches the agent
  unsigned char* buf = s->sessGetBufferP(s);
  std::memcpy(buf, own, sizeof own);
  EXPECT_EQ(0, s->sessSendVerb(s, buf));
  EXPECT_EQ(0, b->privateBuffer);
  SetTwo(own, 4);
  EXPECT_EQ(0, s->sessSendVerb(s, own));
  EXPECT_EQ(1, b->privateBuffer);
  EXPECT_EQ(0, std::memcmp(b->privateVerb, own, 4));
  EXPECT_EQ((std::vector<int>{TCA_REQ_INIT, TCA_REQ_SEND, TCA_REQ_SEND}), requests());

  // Received into a buffer of the caller's: copied by the verb's length,
  // and only when the caller's buffer holds it.
  struct Case {
    int verbLength;
    uint32_t capacity;
    int rc;
  } cases[] = {{200, 256, 0}, {200, 199, RC_PROTOCOL_ERROR}, {200, 200, 0}, {300, 4096, RC_UNEXPECTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verbLength);
    setenv("ZQ_FAKEAGENT_VERB", std::to_string(c.verbLength).c_str(), 1);
    // The agent reads its environment once: a new one for each case.
    s->sessTerminate(s);
    ASSERT_EQ(0, s->sessInit(s));
    std::vector<unsigned char> into(c.capacity + 16, 0xEE);
    EXPECT_EQ(c.rc, s->sessRecvVerb(s, into.data(), c.capacity));
    EXPECT_EQ(std::min<uint32_t>(c.capacity, TCA_PRIVATE_VERB_SIZE), b->recvCapacity);
    if (c.rc == 0) {
      EXPECT_EQ(0, std::memcmp(into.data(), b->privateVerb, c.verbLength));
      EXPECT_EQ(0xEE, into[c.verbLength]);
    } else {
      EXPECT_EQ(0xEE, into[0]);
    }
  }
}

TEST_F(TcaClientTest, ADeadAgentLeavesOnlyALocalClose) {
  Sess_o* s = startedSession();
  ASSERT_NE(s, nullptr);
  TcaObj* b = tcaGetObj(s);
  pid_t pid = b->agentPid;
  killAgent(b);
  EXPECT_EQ(1, b->signalled);
  EXPECT_EQ(SIGKILL, b->result);
  EXPECT_EQ(RC_TCA_DIED, s->sessOpen(s));
  s->scb->state = sSignedOn;
  EXPECT_EQ(0, s->sessClose(s));
  EXPECT_EQ(sUninit, s->sessGetUint8(s, sfState));
  EXPECT_EQ(1, s->sessGetUint8(s, sfAborted));
  // The next initialisation starts a new agent.
  EXPECT_EQ(0, s->sessInit(s));
  EXPECT_NE(pid, b->agentPid);
}

// Two places: a third session would have nobody to notice its agent's end.
TEST_F(TcaClientTest, AThirdAgentSessionIsRefused) {
  Sess_o* a = agentSession();
  Sess_o* b = agentSession();
  Sess_o* c = agentSession();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(0, a->sessInit(a));
  EXPECT_EQ(0, b->sessInit(b));
  EXPECT_EQ(RC_TCA_START, c->sessInit(c));
  EXPECT_EQ(0, tcaGetObj(c)->agentPid);
  // A place comes free with its agent's end.
  EXPECT_EQ(0, a->sessTerminate(a));
  EXPECT_EQ(0, c->sessInit(c));
}

// The handler reaps the agents alone: another child's end stays its
// waiter's to take.
TEST_F(TcaClientTest, TheDeathHandlerLeavesOtherChildrenAlone) {
  Sess_o* s = startedSession();
  ASSERT_NE(s, nullptr);
  pid_t other = fork();
  if (other == 0) _exit(7);
  TcaObj* b = tcaGetObj(s);
  killAgent(b);
  ASSERT_EQ(1, b->died);
  usleep(50000);
  int status = 0;
  ASSERT_EQ(other, waitpid(other, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(7, WEXITSTATUS(status));
}

// Each session puts the death handler in when it starts its agent and
// takes it away when it ends, handing the signal on to what the program
// had in then: a program that puts its own handling back between sessions
// (the interface library does) has its second session watched like the
// first. Killed while the client waits for nothing, the agent's death is
// seen by the handler alone.
volatile sig_atomic_t programHeard = 0;
void programHandler(int) { programHeard = 1; }

void (*childHandler())(int) {
  struct sigaction now {};
  sigaction(SIGCHLD, nullptr, &now);
  return now.sa_handler;
}

class TcaDeathHandlerTest : public TcaClientTest {
 protected:
  void SetUp() override {
    sigaction(SIGCHLD, nullptr, &before);
    TcaClientTest::SetUp();
  }
  void TearDown() override {
    TcaClientTest::TearDown();
    sigaction(SIGCHLD, &before, nullptr);
  }
  static void programsOwn() {
    struct sigaction mine {};
    mine.sa_handler = programHandler;
    sigemptyset(&mine.sa_mask);
    sigaction(SIGCHLD, &mine, nullptr);
    programHeard = 0;
  }
  struct sigaction before {};
};

TEST_F(TcaDeathHandlerTest, EverySessionInTurnIsWatched) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("session " + std::to_string(round));
    programsOwn();
    Sess_o* s = startedSession();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(childHandler() == DeadChild);
    TcaObj* b = tcaGetObj(s);
    killAgent(b);
    EXPECT_EQ(1, b->died);
    EXPECT_EQ(SIGKILL, b->result);
    EXPECT_EQ(1, programHeard) << "the signal is handed on";
    EXPECT_EQ(0, s->sessTerminate(s));
    EXPECT_TRUE(childHandler() == programHandler);
  }
}

// Two sessions at once: the handler stays while either lives.
TEST_F(TcaDeathHandlerTest, TheLastSessionToEndTakesItAway) {
  programsOwn();
  Sess_o* first = startedSession();
  Sess_o* second = startedSession();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(0, first->sessTerminate(first));
  EXPECT_TRUE(childHandler() == DeadChild);
  TcaObj* b = tcaGetObj(second);
  killAgent(b);
  EXPECT_EQ(1, b->died);
  // A session given back without its terminate ends the watch as well.
  delete_SessionObject(second);
  sessions.pop_back();
  EXPECT_TRUE(childHandler() == programHandler);
}

// The program's options live in the pool while the session does, and come
// home with what was changed meanwhile.
TEST_F(TcaClientTest, TheOptionsComeBackFromThePool) {
  clientOptions* home = opt->optP;
  optPrivateData* homePrivate = opt->privateData;
  Sess_o* s = agentSession();
  ASSERT_NE(s, nullptr);
  int pool = s->scb->poolHandle;
  mpPoolInfo info{};
  ASSERT_EQ(0, mpGetPoolInfo(pool, &info));
  auto* base = s->poolBase;
  auto inPool = [&](const void* p) {
    auto* c = static_cast<const unsigned char*>(p);
    return c >= base && c < base + info.incSize;
  };
  EXPECT_TRUE(inPool(opt->optP));
  EXPECT_TRUE(inPool(opt->privateData));
  EXPECT_EQ(opt->optP, s->sessGetOptions(s));
  // A second agent session keeps to the options' home.
  Sess_o* second = agentSession();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(home, second->sessGetOptions(second));
  opt->optP->tcpPortNum = 4321;
  delete_SessionObject(s);
  sessions.erase(sessions.begin());
  EXPECT_EQ(home, opt->optP);
  EXPECT_EQ(homePrivate, opt->privateData);
  EXPECT_EQ(4321, opt->optP->tcpPortNum);
  EXPECT_EQ(home, second->sessGetOptions(second));
}

}  // namespace
