/*
 * Runs LogMsg and LogSchedMsg against real files in a test directory and checks what ends up on
 * disk. A test sets options through the optSeam calls, often writes an aged log by hand, logs
 * something, then reads the file back as lines. Pruning runs once per process, so the retention
 * and the old contents must be in place before the first LogMsg. Where the logger ends the
 * program, or several processes must compete, the calls run in forked children whose exit status
 * is checked.
 */
#include "nls_fixture.h"

#include <ctime>
#include <fcntl.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testnls;
namespace fs = std::filesystem;

namespace {

// The date k days ago in the default date format.
std::string dateAgo(int k) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The day may drop to zero or below; mktime carries it into the previous month. On 3 March of a
  // common year, 5 days ago gives day -2, which becomes 26 February. Noon and an undetermined DST
  // flag keep a clock change from shifting the date.
  tm.tm_mday -= k;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  std::mktime(&tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m/%d/%Y", &tm);
  return buf;
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The stamp takes 20 characters: a 10-character date, a space, an 8-character time and a space.
// Group 1 is the message text.
const std::regex kStamped(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d (.*))");

class Logs : public NlsTest {
 protected:
  fs::path startDir;
  void SetUp() override {
    NlsTest::SetUp();
    startDir = fs::current_path();
    ASSERT_EQ(open({{11025, one(0, "reconnecting: %s left\n")}, {1, one(0, "other")}}), 0);
  }
  void TearDown() override {
    // Some tests change into the test directory, so the old working directory is restored before
    // the base class tears down.
    fs::current_path(startDir);
    NlsTest::TearDown();
  }
  int waitChild(pid_t pid) {
    int st = 0;
    EXPECT_EQ(waitpid(pid, &st, 0), pid);
    // A child killed by a signal gives -1, which no exit status can equal, so a crash is not taken
    // for a normal end.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
};

TEST_F(Logs, LinesCarryDateAndTimeAndOneNewline) {
  // The result counts the 20-character stamp, the 5 letters and the newline that LogMsg adds.
  EXPECT_EQ(LogMsg("first"), static_cast<int>(20 + 6));
  LogMsg("second\n");
  LogMsg("");
  auto l = lines(readFile(errLog));
  ASSERT_EQ(l.size(), 3u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(l[0], m, kStamped)) << l[0];
  EXPECT_EQ(m[1], "first");
  ASSERT_TRUE(std::regex_match(l[1], m, kStamped));
  EXPECT_EQ(m[1], "second");
  EXPECT_EQ(l[0].substr(0, 10), dateAgo(0));
}

TEST_F(Logs, NothingWithoutOptionsOrName) {
  optSeamReaders noObject{};
  noObject.present = [] { return 0; };
  optSeamSetReaders(&noObject);
  EXPECT_EQ(LogMsg("x"), 0);
  // Going back to the default readers lets the next call get past the options check and fail on
  // the missing name instead.
  optSeamSetReaders(nullptr);
  NlsInstanceData* d = getNlsGlobalObjectHandle()->instData;
  zqvFree(d->errorLogName, "t", 1);
  d->errorLogName = nullptr;
  EXPECT_EQ(LogMsg("x"), RC_LOG_NO_NAME);
  EXPECT_FALSE(fs::exists(errLog));
}

TEST_F(Logs, PruneKeepsEntriesYoungerThanTheRetention) {
  // With a retention of 5, the entry aged exactly 5 days goes and the one aged 4 stays. Undated
  // lines before the first kept entry are pruned; later ones stay, even the continuation of the
  // pruned 10-day entry, which is why that line is missing from the save file.
  std::string old = "undated head\n" +
                    dateAgo(5) + " 10:00:00 exactly at the retention\n" +
                    dateAgo(4) + " 10:00:00 one day younger\n" +
                    "  its continuation\n" +
                    dateAgo(10) + " 10:00:00 an old one after it\n" +
                    "  continuation of the old one\n" +
                    dateAgo(0) + " 10:00:00 today\n";
  writeFile(errLog, old);
  optSeamSetErrorLogRetention(5, 'S');
  ASSERT_GT(LogMsg("new entry\n"), 0);
  auto l = lines(readFile(errLog));
  ASSERT_EQ(l.size(), 5u);
  EXPECT_NE(l[0].find("one day younger"), std::string::npos);
  EXPECT_EQ(l[1], "  its continuation");
  EXPECT_EQ(l[2], "  continuation of the old one");
  EXPECT_NE(l[3].find("today"), std::string::npos);
  EXPECT_NE(l[4].find("new entry"), std::string::npos);
  std::string saved = readFile(dir / "zqverlog.pru");
  EXPECT_EQ(saved, "undated head\n" + dateAgo(5) + " 10:00:00 exactly at the retention\n" + dateAgo(10) +
                       " 10:00:00 an old one after it\n");
  // Once per process.
  writeFile(errLog, readFile(errLog) + dateAgo(30) + " 10:00:00 ancient\n");
  LogMsg("again\n");
  EXPECT_NE(readFile(errLog).find("ancient"), std::string::npos);
  // No temporary file is left beside the log.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("zqvprune"), std::string::npos);
}

TEST_F(Logs, EmptySaveFileIsRemoved) {
  writeFile(errLog, dateAgo(1) + " 10:00:00 recent\n");
  optSeamSetErrorLogRetention(5, 'S');
  LogMsg("x\n");
  EXPECT_FALSE(fs::exists(dir / "zqverlog.pru"));
  EXPECT_EQ(lines(readFile(errLog)).size(), 2u);
}

// However short, a pruned line is saved.
TEST_F(Logs, AShortPrunedLineIsSaved) {
  writeFile(errLog, "x\n" + dateAgo(1) + " 10:00:00 recent\n");
  optSeamSetErrorLogRetention(5, 'S');
  LogMsg("y\n");
  EXPECT_EQ(readFile(dir / "zqverlog.pru"), "x\n");
  EXPECT_EQ(lines(readFile(errLog)).size(), 2u);
}

TEST_F(Logs, NoPruningAtTenThousandDays) {
  std::string traceFile = (dir / "trace.out").string();
  ASSERT_EQ(new_TraceObject(), 0);
  trEnable("GENERAL");
  trBegin(traceFile.c_str());
  writeFile(errLog, dateAgo(9000) + " 10:00:00 very old\n");
  LogMsg("a\n");
  LogMsg("b\n");
  trClose();
  delete_TraceObject();
  EXPECT_NE(readFile(errLog).find("very old"), std::string::npos);
  std::string t = readFile(traceFile);
  size_t first = t.find("Error log not pruned: errorlogret set to no pruning");
  ASSERT_NE(first, std::string::npos);
  // Searching on from just past the first hit shows that two LogMsg calls traced the notice once.
  EXPECT_EQ(t.find("Error log not pruned", first + 1), std::string::npos);
}

TEST_F(Logs, ConcurrentPrunersAndWritersLoseNoLine) {
  std::string old;
  for (int i = 0; i < 2000; ++i) old += dateAgo(40) + " 10:00:00 old line " + std::to_string(i) + "\n";
  writeFile(errLog, old);
  // Set before the fork so that every child inherits it; each child is a process of its own and so
  // may prune while the others write.
  optSeamSetErrorLogRetention(30, 'D');
  std::vector<pid_t> kids;
  for (int k = 0; k < 4; ++k) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 40; ++i) {
        // Each writer fills its lines with its own letter, so text from two writers mixed in one
        // line fails the pattern or the letter check.
        std::string line = "writer " + std::to_string(k) + " line " + std::to_string(i) + " " +
                           std::string(150, static_cast<char>('a' + k)) + "\n";
        if (LogMsg(line.c_str()) <= 0) _exit(2);
      }
      // _exit keeps the child from running the parent's exit handlers or going on with the test.
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) EXPECT_EQ(waitChild(pid), 0);
  auto l = lines(readFile(errLog));
  EXPECT_EQ(l.size(), 160u);
  std::regex line(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d writer (\d) line (\d+) ([a-d]{150}))");
  std::set<std::string> seen;
  for (const std::string& s : l) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(s, m, line)) << s;
    EXPECT_EQ(m[3].str(), std::string(150, static_cast<char>('a' + std::stoi(m[1]))));
    seen.insert(m[1].str() + "/" + m[2].str());
  }
  // The set holds writer/line pairs, so 4 writers times 40 lines must give 160 different ones; a
  // duplicate cannot hide a lost line.
  EXPECT_EQ(seen.size(), 160u);
}

TEST_F(Logs, UnreachableDirectoryFallsBackToTheWorkingDirectory) {
  fs::current_path(dir);
  // Only the file name survives the fallback: the directory "missing" does not exist, so
  // fallback.log appears in the working directory.
  nlResetErrorLogName((dir / "missing" / "fallback.log").c_str());
  EXPECT_GT(LogMsg("here\n"), 0);
  EXPECT_NE(readFile(dir / "fallback.log").find("here"), std::string::npos);
}

TEST_F(Logs, UnwritableLogIsReportedOnce) {
  fs::create_directory(dir / "sub");
  fs::current_path(dir);
  nlResetErrorLogName((dir / "sub").c_str());  // a directory, here and in the working directory
  EXPECT_EQ(LogMsg("x"), RC_LOG_OPEN);
  EXPECT_EQ(LogMsg("y"), RC_LOG_OPEN);
  ASSERT_EQ(shown(NLS_SEV_E).size(), 1u);
  EXPECT_NE(errors().find("QRV0110E LogMsg: Unable to open error log file 'sub' for output."), std::string::npos);
}

TEST_F(Logs, ErrorLogLinkIsReplacedAndTheProgramStops) {
  std::string target = (dir / "target").string();
  writeFile(target, "precious\n");
  fs::create_symlink(target, errLog);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    LogMsg("through the link\n");
    // Status 7 would mean that LogMsg returned; the parent expects 1, the logger's own exit.
    _exit(7);  // not reached
  }
  EXPECT_EQ(waitChild(pid), 1);
  EXPECT_EQ(readFile(target), "precious\n");
  ASSERT_FALSE(fs::is_symlink(errLog));
  auto l = lines(readFile(errLog));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NE(l[0].find("Error writing to error log '" + errLog + "' - file is a symbolic link to '" + target + "'"),
            std::string::npos);
  EXPECT_NE(l[1].find("Recreating symlink " + errLog + " as regular file"), std::string::npos);
}

TEST_F(Logs, ScheduleLogLinkIsReplacedAndTheProgramStops) {
  std::string sched = (dir / "sched.log").string();
  optSeamSetSchedLogName(sched.c_str());
  // A file of the test's own stands for a precious system file.
  std::string target = (dir / "precious").string();
  writeFile(target, "precious\n");
  fs::create_symlink(target, sched);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    LogSchedMsg("through the link\n");
    _exit(7);
  }
  EXPECT_EQ(waitChild(pid), 1);
  EXPECT_EQ(readFile(target), "precious\n");
  ASSERT_FALSE(fs::is_symlink(sched));
  EXPECT_EQ(lines(readFile(sched)).size(), 2u);
  // The link notice goes to the error log too, besides the two lines in the recreated schedule
  // log.
  EXPECT_NE(readFile(errLog).find("file is a symbolic link to '" + target + "'"), std::string::npos);
}

TEST_F(Logs, ScheduleLogJoinsPiecesIntoLines) {
  std::string sched = (dir / "sched.log").string();
  optSeamSetSchedLogName(sched.c_str());
  // A piece without a newline leaves its line open, so "a" and "b\n" share one stamp and read
  // "ab".
  EXPECT_EQ(LogSchedMsg("a"), 0);
  EXPECT_EQ(LogSchedMsg("b\n"), 0);
  EXPECT_EQ(LogSchedMsg("c\n"), 0);
  // What LogSchedMsg writes depends on an earlier GetMsg: once 11025 has been fetched, the text is
  // dropped although the call still returns 0.
  ASSERT_NE(GetMsg(11025), nullptr);  // the reconnection notice stays out of the schedule log
  EXPECT_EQ(LogSchedMsg("not this\n"), 0);
  ASSERT_NE(GetMsg(1), nullptr);
  auto l = lines(readFile(sched));
  ASSERT_EQ(l.size(), 2u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(l[0], m, kStamped));
  EXPECT_EQ(m[1], "ab");
  ASSERT_TRUE(std::regex_match(l[1], m, kStamped));
  EXPECT_EQ(m[1], "c");

  fs::create_directory(dir / "d");
  // From here the name "d" is a directory both by its full path and in the working directory, so
  // neither can be opened as a log.
  fs::current_path(dir);
  optSeamSetSchedLogName((dir / "d").c_str());
  EXPECT_EQ(LogSchedMsg("x\n"), 1);
  EXPECT_NE(errors().find("QRV0118E"), std::string::npos);
}

}  // namespace
