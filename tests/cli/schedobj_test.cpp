// The scheduler's state machine against the stand-in, with its sleeps
// driven by the clock seam: events at their window and beyond the query
// period, retries, refused options and the option block put back, the
// commands before and after an event and operating-system commands (what
// they run with), prompted mode with strange calls, a session lost during
// an event, pruning of the schedule log on real files, and the external
// timer's file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "clientoptions.h"
#include "date.h"
#include "schedobj.h"
#include "sesscheck.h"
#include "standinverbs.h"

using sesstest::with;
using zqtest::StandIn;

static const char trSrcFile[] = "schedobj_test.cpp";

namespace {

namespace fs = std::filesystem;

// The clock: every sleep is recorded and runs out at once, but the one
// numbered endAt, which the user ends.
struct FakeClock {
  std::vector<uint32_t> slept;
  size_t endAt = 0;  // 1-based; 0: never
};
FakeClock* fakeClock = nullptr;

int fakeSleep(uint32_t seconds, zqSleepCallback_t, void*) {
  fakeClock->slept.push_back(seconds);
  return fakeClock->endAt != 0 && fakeClock->slept.size() >= fakeClock->endAt ? 0 : 1;
}

struct Dispatched {
  std::vector<std::string> lines;
  std::vector<int> results = {0};  // the last one repeats
  std::function<void()> during;
};

int dispatch(void* argument, char* line) {
  auto* d = static_cast<Dispatched*>(argument);
  d->lines.emplace_back(line);
  if (d->during) d->during();
  size_t i = std::min(d->lines.size(), d->results.size()) - 1;
  return d->results[i];
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SchedObjTest : public sesstest::StandInVerbTest {
 protected:
  void SetUp() override {
    StandInVerbTest::SetUp();
    fakeClock = &clock;
    schedClock_t c{fakeSleep};
    schedSetClock(&c);
    clientOptions* o = options();
    o->tcpClientPortNum = 0;
    // Every sign-on after a sleep takes the password from the options.
    std::snprintf(o->curVerifier, sizeof o->curVerifier, "secret99");
    // As the NODENAME option leaves it: the server's prompt names it so.
    std::snprintf(o->machineName, sizeof o->machineName, "NODE1");
    o->schedMode = CU_SCHED_POLLING;
    o->schedCompleteAction = 1;  // QUIT once an event ran
    o->schedLogRetDays = 10000;
    std::snprintf(o->schedLogName, sizeof o->schedLogName, "%s/sched.log", dir.c_str());
  }
  void TearDown() override {
    delete_SchedObj(sched);
    sched = nullptr;
    schedSetClock(nullptr);
    fakeClock = nullptr;
    sessSetReopenSecondMs(0);
    StandInVerbTest::TearDown();
  }
  // The scheduler over a session towards the stand-in, run to its end.
  int run(const std::vector<std::string>& args) {
    EXPECT_TRUE(start(args)) << srv->error();
    Sess_o* s = session();
    sched = new_SchedObj(s, dispatch, &dispatched, nullptr, nullptr);
    EXPECT_NE(sched, nullptr);
    sched->InitScheduler(sched);
    return sched->Scheduler(sched);
  }
  // A clean slate for the next case of a table.
  void again() {
    clock = FakeClock{};
    dispatched = Dispatched{};
    delete_SchedObj(sched);
    sched = nullptr;
  }
  std::vector<zqtest::VerbLine> reports(const char* name) {
    srv->waitFor([&](const auto& log) { return zqtest::count(log, "in", name) > 0; }, 3000);
    std::vector<zqtest::VerbLine> out;
    for (const auto& l : srv->log())
      if (l.is("in", name)) out.push_back(l);
    return out;
  }
  FakeClock clock;
  Dispatched dispatched;
  SchedObj* sched = nullptr;
};

std::vector<std::string> event(const char* wait, const char* action = "0", const char* options = "-subdir=yes",
                               const char* objects = "/srv") {
  return {"--sched-event", "Nightly", "--sched-wait", wait, "--sched-action", action, "--sched-options", options,
          "--sched-objects", objects, "--sched-query-period", "12"};
}

TEST_F(SchedObjTest, PollingRunsTheEventAtItsWindow) {
  run(event("45"));
  EXPECT_EQ(clock.slept, (std::vector<uint32_t>{45 * 60}));
  EXPECT_EQ(dispatched.lines, (std::vector<std::string>{"Incremental -subdir=yes /srv"}));
  auto started = reports("CSStartOp");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].get("event"), "NIGHTLY");
  auto results = reports("CSResults");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].get("result"), "0");
  EXPECT_EQ(results[0].get("flag"), "1");
  EXPECT_EQ(zqtest::count(srv->log(), "in", "CSQryPending"), 1u);
}

// An event due now runs without a sleep; one beyond the query period is
// not waited for: the scheduler sleeps the period and asks again.
TEST_F(SchedObjTest, WaitsAgainstTheQueryPeriod) {
  struct Case {
    const char* wait;
    std::vector<uint32_t> slept;
    size_t runs;
  } cases[] = {{"0", {}, 1}, {"720", {720 * 60}, 1}, {"721", {720 * 60, 720 * 60}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    again();
    clock.endAt = 2;  // the second sleep is ended by the user
    run(event(c.wait));
    EXPECT_EQ(clock.slept, c.slept);
    EXPECT_EQ(dispatched.lines.size(), c.runs);
  }
}

TEST_F(SchedObjTest, AFailedEventIsRetriedAndReported) {
  dispatched.results = {12};
  run(with(event("0"), {"--sched-retries", "2", "--sched-retry-period", "7"}));
  EXPECT_EQ(dispatched.lines.size(), 3u);
  EXPECT_EQ(clock.slept, (std::vector<uint32_t>{7 * 60, 7 * 60}));
  EXPECT_EQ(reports("CSStartOp").size(), 3u);
  auto results = reports("CSResults");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].get("result"), "12");
  EXPECT_EQ(results[0].get("flag"), "0");
}

// Only the options of the event's own command run; anything that names a
// file, the server, the node or a password, and words that are no option,
// stop the event, which is reported with 4.
TEST_F(SchedObjTest, EventOptionsAreLimitedToTheCommand) {
  struct Case {
    const char* action;
    const char* options;
    bool runs;
  } cases[] = {
      {"0", "-subdir=yes -quiet", true},
      {"2", "-description=\"the nightly copy\" -archmc=standard", true},
      {"0", "-tracefile=/etc/passwd", false},
      {"0", "-errorlogname=/tmp/x.log", false},
      {"0", "-schedlogname=/tmp/x.log", false},
      {"0", "-tcpserveraddress=10.0.0.9", false},
      {"0", "-nodename=OTHER", false},
      {"0", "-password=x", false},
      {"0", "-optfile=/tmp/zqv.opt", false},
      {"0", "-domain=/etc", false},
      {"0", "-tapeprompt=yes", false},
      {"0", "-subdir=yes /etc", false},
      {"0", "subdir=yes", false},
      {"1", "-description=x", false},  // an option of ARCHIVE, not of SELECTIVE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    again();
    run(event("0", c.action, c.options));
    EXPECT_EQ(dispatched.lines.size(), c.runs ? 1u : 0u);
    auto results = reports("CSResults");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().get("result"), c.runs ? "0" : "4");
  }
}

// What the event's command changes in the option block is put back after it.
TEST_F(SchedObjTest, TheOptionBlockIsRestoredAfterTheEvent) {
  clientOptions* o = options();
  o->compression = 0;
  o->maxTxnByteLimit = 100;
  dispatched.during = [o] {
    o->compression = 1;
    o->maxTxnByteLimit = 200;
    o->subdir = !o->subdir;
    char* name = static_cast<char*>(ZQV_STRDUP("EVENTCLASS"));
    if (o->archMC.mcName) ZQV_FREE(o->archMC.mcName);
    o->archMC.mcName = name;
  };
  zqBool_t subdir = o->subdir;
  run(event("0"));
  ASSERT_EQ(dispatched.lines.size(), 1u);
  EXPECT_EQ(o->compression, 0);
  EXPECT_EQ(o->maxTxnByteLimit, 100u);
  EXPECT_EQ(o->subdir, subdir);
  EXPECT_EQ(o->archMC.mcName, nullptr);
}

// The commands before and after an event, and an operating-system command:
// each is logged, runs with the fixed PATH and nothing else of the
// program's environment or descriptors, and its exit code is shown; an
// operating-system command that exits 8 still gives the event result 0.
TEST_F(SchedObjTest, CommandsRunCleanAndTheirCodesAreShown) {
  std::string out = dir + "/out", env = dir + "/env", fds = dir + "/fds";
  int marker = open((dir + "/leak-marker").c_str(), O_CREAT | O_WRONLY, 0600);  // inheritable on purpose
  ASSERT_GE(marker, 0);
  setenv("ZQ_SCHED_SECRET", "1", 1);
  std::string pre = "-preschedulecmd=\"env > " + env + "; ls -l /proc/self/fd > " + fds + "; exit 3\"";
  std::string post = "-postnschedulecmd=\"echo post >> " + out + "\"";
  testing::internal::CaptureStdout();
  run(event("0", "6", (pre + " " + post).c_str(), "exit 8"));
  std::string shown = testing::internal::GetCapturedStdout();
  unsetenv("ZQ_SCHED_SECRET");
  close(marker);
  for (int i = 0; i < 200 && slurp(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(slurp(out), "post\n");
  std::string e = slurp(env);
  EXPECT_NE(e.find("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos) << e;
  EXPECT_EQ(e.find("ZQ_SCHED_SECRET"), std::string::npos) << e;
  std::string f = slurp(fds);
  EXPECT_EQ(f.find("leak-marker"), std::string::npos) << f;
  EXPECT_EQ(f.find("socket:"), std::string::npos) << f;
  EXPECT_NE(shown.find("exit code 3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("exit code 8"), std::string::npos) << shown;
  EXPECT_TRUE(dispatched.lines.empty());
  auto results = reports("CSResults");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].get("result"), "0");
  std::string log = errorLog();
  EXPECT_NE(log.find("Scheduler runs the command: exit 8"), std::string::npos) << log;
  EXPECT_NE(log.find("Scheduler runs the command: env > "), std::string::npos) << log;
}

// With both given, the waited-for pre-command is used; a "Command" event
// without objects runs nothing and reports 1.
TEST_F(SchedObjTest, ScheduleCommandsChooseTheWaitedOne) {
  std::string out = dir + "/out";
  std::string opts = "-prenschedulecmd=\"echo nowait >> " + out + "\" -preschedulecmd=\"echo wait >> " + out + "\"";
  run(event("0", "6", opts.c_str(), ""));
  EXPECT_EQ(slurp(out), "wait\n");
  auto results = reports("CSResults");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].get("result"), "1");
}

// Prompted mode: the scheduler waits for the server's call; calls from
// another address or that stay silent are refused without stalling it, the
// real call leads to the next query, which finds the event due.
TEST_F(SchedObjTest, PromptedModeIsContactedByTheServer) {
  options()->schedMode = CU_SCHED_PROMPTED;
  run({"--sched-modes", "2", "--prompt", "0,from=127.0.0.2", "--prompt", "0,silent", "--prompt", "300", "--conn",
       "2", "--sched-event", "Now", "--sched-wait", "0", "--sched-action", "6", "--sched-objects", "exit 0"});
  auto queries = reports("CSQryPending");
  ASSERT_GE(queries.size(), 2u);
  EXPECT_EQ(queries[0].get("mode"), "prompted");
  auto results = reports("CSResults");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].get("event"), "NOW");
  EXPECT_NE(errorLog().find("Refused a connection from 127.0.0.2"), std::string::npos);
  EXPECT_TRUE(clock.slept.empty());
}

// A session lost during an event is reopened, and the event is announced
// again on the new session; when the server no longer takes it, the rest
// runs as a backup session and the reopening goes to its event log.
TEST_F(SchedObjTest, ALostSessionIsReopenedDuringTheEvent) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    options()->commRestartDuration = 1;
    options()->commRestartInterval = 1;
    sessSetReopenSecondMs(1);
    again();
    int reopened = -1;
    dispatched.during = [&] {
      Sess_o* s = sessions.back();
      reopened = ReopenSess(s, nullptr, nullptr);
    };
    std::vector<std::string> args = with(event("0"), {"--conn", "1", "--drop-on-sent", "ConfirmResp:1", "--conn", "2"});
    if (refused) args = with(args, {"--start-reply", "no"});
    run(args);
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(reports("CSStartOp").size(), 2u);
    auto results = reports("CSResults");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].get("result"), "0");
    EXPECT_EQ(zqtest::count(srv->log(), "in", "SignOn"), refused ? 4u : 2u);
  }
}

// QUERY SCHEDULE: each schedule as the listing shows it; a node without
// schedules gets the message that says so.
TEST_F(SchedObjTest, TheSchedulesAreListed) {
  ASSERT_TRUE(start({"--schedule",
                     "NODE1:WEEKLY|desc=Every Sunday|minutes=125|action=0|options=-quiet|objects=/home|number=5|"
                     "first=1/4|second=2/3|day=1|date=2024-05-05T02:00:00",
                     "--schedule", "NODE1:HOURLY|minutes=1|action=6|objects=/bin/true|first=3/1|day=99"}))
      << srv->error();
  Sess_o* s = session();
  testing::internal::CaptureStdout();
  int rc = QuerySchedules(s);
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  for (const char* line : {"Schedule Name: WEEKLY\n", "Description: Every Sunday\n", "Action: Incremental\n",
                           "Options: -quiet\n", "Objects: /home\n", "Priority: 5\n",
                           "Duration:       2 Hours 5 Minutes\n", "Period: 1 Month  \n",
                           "Expiration: 2 Weeks \n", "Day of Week: Sunday\n", "Next Start: 05/05/2024 02:00\n",
                           "Schedule Name: HOURLY\n", "Action: Command\n", "Duration:       1 Minute\n",
                           "Period: 3 Hours \n", "Day of Week: Weekday\n"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;

  ASSERT_TRUE(start({})) << srv->error();
  s = session();
  testing::internal::CaptureStdout();
  rc = QuerySchedules(s);
  shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  EXPECT_NE(shown.find("The server has no schedules for this node."), std::string::npos) << shown;
}

// ---------------------------------------------------------------------------
// Pruning

std::string dated(int daysAgo, const std::string& text) {
  nfDate d{};
  dateLocal(&d);
  time_t now = time(nullptr) - static_cast<time_t>(daysAgo) * 86400;
  struct tm tm;
  localtime_r(&now, &tm);
  int year = tm.tm_year + 1900;
  d.year[0] = static_cast<unsigned char>(year >> 8);
  d.year[1] = static_cast<unsigned char>(year & 0xFF);
  d.mon = static_cast<unsigned char>(tm.tm_mon + 1);
  d.day = static_cast<unsigned char>(tm.tm_mday);
  char date[DATE_TEXT_SIZE] = "", clockText[DATE_TEXT_SIZE] = "";
  dateFmt(&d, date, clockText);
  std::string s = date;
  s.resize(10, ' ');
  return s + " 12:00:00 " + text + "\n";
}

class PruneTest : public SchedObjTest {
 protected:
  void SetUp() override {
    SchedObjTest::SetUp();
    options()->schedLogRetDays = 5;
    content = "undated before\n" + dated(5, "five days ago") + dated(4, "four days ago") + "undated after\n" +
              dated(0, "today");
    kept = dated(4, "four days ago") + "undated after\n" + dated(0, "today");
  }
  void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  std::string logPath() const { return options_()->schedLogName; }
  const clientOptions* options_() const { return opt->optP; }
  std::string content, kept;
};

TEST_F(PruneTest, ExactlyTheRetentionIsPruned) {
  write(logPath(), content);
  options()->schedLogDisposition = 'S';
  EXPECT_EQ(PruneScheduleLog(), 0);
  EXPECT_EQ(slurp(logPath()), kept);
  EXPECT_EQ(slurp(dir + "/zqvsched.pru"), "undated before\n" + dated(5, "five days ago"));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("zqvprune"), std::string::npos) << e.path();
}

TEST_F(PruneTest, NoPruningLeavesTheLogAlone) {
  write(logPath(), content);
  options()->schedLogRetDays = 10000;
  EXPECT_EQ(PruneScheduleLog(), 0);
  EXPECT_EQ(slurp(logPath()), content);
}

// A log that is a link is pruned where it lies; the link stays a link.
TEST_F(PruneTest, ALinkedLogIsPrunedWhereItLies) {
  fs::create_directory(dir + "/elsewhere");
  std::string target = dir + "/elsewhere/real.log";
  write(target, content);
  fs::create_symlink(target, logPath());
  EXPECT_EQ(PruneScheduleLog(), 0);
  EXPECT_TRUE(fs::is_symlink(logPath()));
  EXPECT_EQ(slurp(target), kept);
  for (const auto& d : {dir, dir + "/elsewhere"})
    for (const auto& e : fs::directory_iterator(d))
      EXPECT_EQ(e.path().filename().string().find("zqvprune"), std::string::npos) << e.path();
}

// When the kept lines cannot all be written, the log stays as it was.
TEST_F(PruneTest, AFailedWriteLeavesTheLog) {
  std::string big;
  for (int i = 0; i < 2000; ++i) big += dated(0, "line " + std::to_string(i));
  write(logPath(), big);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int rc = PruneScheduleLog();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(slurp(logPath()), big);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("zqvprune"), std::string::npos) << e.path();
}

// ---------------------------------------------------------------------------
// External timer

TEST_F(SchedObjTest, TheExternalTimerFileTakesTheSleep) {
  std::string path = dir + "/timer";
  std::string victim = dir + "/victim";
  std::ofstream(victim) << "keep\n";
  fs::create_symlink(victim, path);
  ASSERT_TRUE(start(event("45")));
  sched = new_SchedObj(session(), dispatch, &dispatched, nullptr, nullptr);
  sched->InitScheduler(sched);
  sched->UseExternalTimer(sched, path.c_str());
  sched->Scheduler(sched);
  EXPECT_TRUE(clock.slept.empty());
  EXPECT_TRUE(dispatched.lines.empty());
  EXPECT_EQ(slurp(victim), "keep\n") << "the link was replaced, not followed";
  EXPECT_FALSE(fs::is_symlink(path));
  std::string t = slurp(path);
  EXPECT_EQ(t.rfind("45 EXECUTE\nNightly\nIncremental\n/srv\n-subdir=yes\n", 0), 0u) << t;
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::none);

  // Started again with the file marked, the pending event runs at once.
  std::ofstream(path) << "execute\n";
  delete_SchedObj(sched);
  sched = new_SchedObj(sessions.back(), dispatch, &dispatched, nullptr, nullptr);
  sched->InitScheduler(sched);
  sched->UseExternalTimer(sched, path.c_str());
  sched->Scheduler(sched);
  EXPECT_EQ(dispatched.lines.size(), 1u);
  EXPECT_TRUE(clock.slept.empty());
}

}  // namespace
