/*
 * Drives the trace facility from flag parsing to the text in its destination. Each test gets a
 * fresh trace object and message repository from the Tracing fixture, usually enables flags, opens
 * a destination with trBegin, writes, and reads the file back. The flags live in the global Trace
 * array and the destination in the global trace object, so a test that opens several destinations
 * must close one and reset some fields before the next. The wrapping tests rely on a fixed header
 * that stores the offset of the end marker.
 */
#include "nls_fixture.h"

#include <bitset>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testnls;
namespace fs = std::filesystem;

namespace {

static const char trSrcFile[] = "trace_test";

class Tracing : public NlsTest {
 protected:
  fs::path startDir;
  std::string file;
  void SetUp() override {
    NlsTest::SetUp();
    startDir = fs::current_path();
    repoPath = std::string(ZQ_BINARY_DIR) + "/zqcameng.txt";
    ASSERT_EQ(nlinit(repoPath.c_str(), 50, errLog.c_str()), 0);
    ASSERT_EQ(new_TraceObject(), 0);
    file = (dir / "trace.out").string();
  }
  // The trace is closed before its object is deleted. The working directory is restored before the
  // base class cleans up, because DestinationNames moves into dir.
  void TearDown() override {
    trClose();
    delete_TraceObject();
    fs::current_path(startDir);
    NlsTest::TearDown();
  }
  std::bitset<TR_NUM_FLAGS> flags() {
    std::bitset<TR_NUM_FLAGS> b;
    for (int i = 0; i < TR_NUM_FLAGS; ++i) b[i] = Trace[i] != 0;
    return b;
  }
  // Only the text itself, so that file offsets can be predicted.
  void plainLines() {
    Trace[TR_TIMESTAMP] = 0;
    Trace[TR_PREFIX] = 0;
  }
  // The header is 35 bytes: 12 of title, 12 for the offset, 10 for the maximum and a newline. The
  // offset is padded with blanks on the right, where stoul stops.
  unsigned long headerOffset(const std::string& content) {
    return std::stoul(content.substr(12, 12));
  }
};

std::bitset<TR_NUM_FLAGS> allBut(std::initializer_list<int> off) {
  std::bitset<TR_NUM_FLAGS> b;
  b.set();
  for (int i : off) b[i] = false;
  return b;
}

TEST_F(Tracing, FlagListsAndAggregates) {
  const std::initializer_list<int> service = {TR_NLS, TR_COMMDETAIL, TR_COMMFULL, TR_DIRDETAIL, TR_MEMORY,
                                              TR_MEMDETAIL, TR_INSTR, TR_INSTR_CLIENT, TR_INSTR_VERBOSE,
                                              TR_INSTR_CLIENT_DETAIL};
  auto develop = allBut(service);
  develop[TR_TIMESTAMP] = false;
  std::bitset<TR_NUM_FLAGS> base;
  base[TR_PREFIX] = base[TR_TIMESTAMP] = true;
  auto with = [&](std::initializer_list<int> on) {
    auto b = base;
    for (int i : on) b[i] = true;
    return b;
  };
  // Words take effect from left to right, so a leading minus removes what earlier words set. "ALL
  // -ALL" still leaves the prefix and time stamp, and "DEVELOP" is the service set with the time
  // stamp turned off.
  struct Case { const char* list; std::bitset<TR_NUM_FLAGS> want; } cases[] = {
      {"service", allBut(service)},
      {"DEVELOP", develop},
      {"ALL", allBut({TR_INSTR, TR_INSTR_CLIENT, TR_INSTR_VERBOSE, TR_INSTR_CLIENT_DETAIL})},
      {"ALL -ALL", base},
      {"allproc -allsess", with({TR_INCR, TR_TXN, TR_POLICY, TR_DIROPS, TR_FILEOPS, TR_FIOATTRIBS})},
      {"perform", with({TR_CONFIG, TR_STATS, TR_INSTR_CLIENT_DETAIL})},
      {"general -service", base},
  };
  for (const Case& c : cases) {
    std::memset(Trace, 0, sizeof Trace);
    Trace[TR_PREFIX] = Trace[TR_TIMESTAMP] = 1;
    EXPECT_EQ(trEnable(c.list), 0) << c.list;
    EXPECT_EQ(flags(), c.want) << c.list;
  }
  std::memset(Trace, 0, sizeof Trace);
  EXPECT_EQ(trIsCommTracingEnabled(), 0);
  EXPECT_EQ(trEnable("allcomm"), 0);
  EXPECT_EQ(trIsCommTracingEnabled(), 1);
  // The unknown word ends the scan: GENERAL before it stays on, and NLS after it is never reached.
  EXPECT_EQ(trEnable("GENERAL bogus NLS"), -1);
  EXPECT_TRUE(Trace[TR_GENERAL]);
  EXPECT_FALSE(Trace[TR_NLS]);
  EXPECT_NE(errors().find("QRV1823E Trace flag 'bogus'"), std::string::npos);
}

TEST_F(Tracing, FirstEnableTurnsOnStampAndPrefix) {
  EXPECT_EQ(trEnable("general"), 0);
  EXPECT_TRUE(Trace[TR_PREFIX] && Trace[TR_TIMESTAMP]);
  // Once tracing is on, a later trEnable must not turn the prefix back on against the caller's
  // wish.
  Trace[TR_PREFIX] = 0;
  trEnable("nls");
  EXPECT_FALSE(Trace[TR_PREFIX]);
  EXPECT_EQ(trGetTraceState(), 1);
}

TEST_F(Tracing, TestFlags) {
  EXPECT_EQ(trProcTestFlags("endtxn:5 nodata"), 0);
  EXPECT_EQ(trTestVec[TT_ENDTXN].set, 1);
  EXPECT_EQ(trTestVec[TT_ENDTXN].value, 5u);
  EXPECT_EQ(trTestVec[TT_NODATA].set, 1);
  EXPECT_EQ(trTestVec[TT_RANDOM].set, 0);
  EXPECT_EQ(trProcTestFlags("ALL:3"), 0);
  EXPECT_EQ(trTestVec[36].value, 3u);
  EXPECT_EQ(trProcTestFlags("nosuchflag"), -1);
}

TEST_F(Tracing, WrappingFileKeepsItsHeaderAndMarker) {
  trMaxLen(12000);
  ASSERT_EQ(trBegin(file.c_str()), 0);
  plainLines();
  std::string c = readFile(file);
  ASSERT_GE(c.size(), 35u);
  EXPECT_EQ(c.substr(0, 12), "TAVO trace  ");
  EXPECT_EQ(c.substr(24, 11), "12000     \n");
  EXPECT_EQ(c.substr(headerOffset(c)), "\nend of data\n\n");

  // Lines until one does not fit: the rest is blanked, writing restarts at 36.
  unsigned long before = headerOffset(c);
  std::string line;
  bool wrapped = false;
  for (int i = 0; i < 200 && !wrapped; ++i) {
    // Each line has 1 + 4 + 94 + 1 = 100 characters, so 200 of them exceed the 12000 bytes and a
    // wrap is certain. The number in each line tells the new text from the old. After the wrap the
    // offset must be 36 + 100 = 136.
    line = std::string(1, 'L').append(std::to_string(1000 + i)).append(94, 'x').append(1, '\n');
    trPrintf(trSrcFile, __LINE__, "%s", line.c_str());
    c = readFile(file);
    ASSERT_LE(c.size(), 12000u);
    unsigned long off = headerOffset(c);
    EXPECT_EQ(c.substr(off, 14), "\nend of data\n\n");
    if (off < before) {
      wrapped = true;
      EXPECT_EQ(off, 36 + line.size());
      EXPECT_EQ(c.substr(36, line.size()), line);
      EXPECT_EQ(c.size(), 12000u);
      // Everything from the old end marker to the maximum was blanked.
      EXPECT_EQ(c.substr(before), std::string(12000 - before, ' '));
    }
    before = off;
  }
  EXPECT_TRUE(wrapped);
  trClose();
  c = readFile(file);
  EXPECT_EQ(c.substr(headerOffset(c), 21), "end of data - close\n\n");
}

TEST_F(Tracing, ReopeningAWrappingFile) {
  auto header = [](unsigned long off, unsigned long max) {
    char h[64];
    snprintf(h, sizeof h, "TAVO trace  %-12lu%-10lu\n", off, max);
    return std::string(h);
  };
  struct Case { unsigned long storedMax; size_t size; bool kept; } cases[] = {
      {20000, 100, true},      // continues at the stored offset
      {9000, 100, false},      // a stored maximum below 10240 starts again
      {30000, 100, false},     // as does one above the new maximum
      {20000, 25000, false},   // and a file already past it
  };
  for (const Case& c : cases) {
    std::string content = header(60, c.storedMax) + std::string(25, '#') + "\nend of data\n\n";
    // Header, 25 marks and end marker take 35 + 25 + 14 = 74 bytes, which blanks extend to the
    // size of the case. The stored offset 60 is where the marks end and the marker begins.
    content.resize(std::max(content.size(), c.size), ' ');
    writeFile(file, content);
    // The trace object outlives the rounds of this loop, so the fixed maximum of the previous
    // round is released before a new one is set.
    getGlobalTraceObject()->maxFixed = 0;
    trMaxLen(20000);
    ASSERT_EQ(trBegin(file.c_str()), 0);
    plainLines();
    trPrintf(trSrcFile, __LINE__, "next\n");
    trClose();
    std::string got = readFile(file);
    EXPECT_EQ(got.substr(24, 10), "20000     ");
    if (c.kept) {
      EXPECT_EQ(got.substr(35, 25), std::string(25, '#'));
      // A second title further on would mean that the file had been started again inside the old
      // text.
      EXPECT_EQ(got.find("TAVO trace", 1), std::string::npos);
    } else {
      EXPECT_EQ(got.find('#'), std::string::npos) << c.storedMax;
    }
  }
}

TEST_F(Tracing, ForeignFileIsNeverWrappedOver) {
  writeFile(file, "somebody's data\n");
  trMaxLen(20000);
  // The refusal is not in the return value, which is 0: it shows in the error message and in
  // stderr as the destination.
  EXPECT_EQ(trBegin(file.c_str()), 0);
  EXPECT_EQ(readFile(file), "somebody's data\n");
  EXPECT_NE(errors().find("QRV1826E"), std::string::npos);
  EXPECT_EQ(trGet(), stderr);
  EXPECT_FALSE(Trace[TR_GENERAL]);

  // Without wrapping a file is appended to, and created private.
  std::string plain = (dir / "plain.out").string();
  getGlobalTraceObject()->maxFixed = 0;
  getGlobalTraceObject()->wrap = 0;
  trEnable("general");
  ASSERT_EQ(trBegin(plain.c_str()), 0);
  trPrintf(trSrcFile, __LINE__, "appended\n");
  trClose();
  EXPECT_NE(readFile(plain).find("appended"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(plain.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(Tracing, MaxLenAfterBeginWrapsOnlyOurOwnFile) {
  trEnable("general");
  ASSERT_EQ(trBegin(file.c_str()), 0);
  trPrintf(trSrcFile, __LINE__, "before wrapping\n");
  // The switch to wrapping starts the file again with a header, so text written before it is lost.
  // This is allowed because trBegin created the file itself; the existing file below keeps its
  // text and the trace moves to stderr.
  trMaxLen(20000);
  trPrintf(trSrcFile, __LINE__, "after\n");
  std::string c = readFile(file);
  EXPECT_EQ(c.substr(0, 10), "TAVO trace");
  EXPECT_EQ(c.substr(headerOffset(c), 14), "\nend of data\n\n");
  EXPECT_EQ(c.find("before wrapping"), std::string::npos);

  // A file that was there before is appended to, but never wrapped over.
  trClose();
  getGlobalTraceObject()->maxFixed = 0;
  std::string other = (dir / "existing.log").string();
  writeFile(other, "existing\n");
  trEnable("general");
  ASSERT_EQ(trBegin(other.c_str()), 0);
  trMaxLen(20000);
  EXPECT_EQ(readFile(other).substr(0, 9), "existing\n");
  EXPECT_EQ(trGet(), stderr);
}

TEST_F(Tracing, DestinationNames) {
  fs::current_path(dir);
  int opened = -1;
  static int* seen = &opened;
  trInstallConsoleCallback([](int op, const char* text, void* data) {
    if (op == 0) *seen = 1;
    if (op == 1) static_cast<std::string*>(data)->append(text);
    return 0;
  }, nullptr);
  std::string console;
  // The callback casts data to a string when op 1 brings text, so consoleData must point to one
  // before anything is traced.
  getGlobalTraceObject()->consoleData = &console;
  trEnable("general");
  ASSERT_EQ(trBegin("console"), 0);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(getGlobalTraceObject()->consoleMode, 1);
  trPrintf(trSrcFile, __LINE__, "to the console\n");
  EXPECT_NE(console.find("to the console"), std::string::npos);
  trClose();
  EXPECT_EQ(getGlobalTraceObject()->consoleMode, 0);
  getGlobalTraceObject()->console = nullptr;

  ASSERT_EQ(trBegin("stdout"), 0);  // lower case names a file
  EXPECT_TRUE(fs::exists(dir / "stdout"));
  trClose();
  ASSERT_EQ(trBegin("STDOUT"), 0);
  EXPECT_EQ(trGet(), stdout);
  // The quotes are stripped, the blank inside them belongs to the name, and the text after the
  // closing quote is ignored.
  ASSERT_EQ(trBegin("'quoted name' rest"), 0);
  EXPECT_TRUE(fs::exists(dir / "quoted name"));
  EXPECT_STREQ(getGlobalTraceObject()->fileName, "quoted name");
}

TEST_F(Tracing, NameLengthLimit) {
  // 1023 characters through directories of legal names.
  std::string name = dir.string();
  // The loop leaves at least 822 characters, so after the slash at most 200 are missing and the
  // last name stays as short as the directories. That way only the total length is tested.
  while (name.size() + 201 < 1023) {
    name += "/" + std::string(200, 'd');
    fs::create_directory(name);
  }
  name.append(1, '/');
  name.append(1023 - name.size(), 'f');
  ASSERT_EQ(name.size(), 1023u);
  ASSERT_EQ(trBegin(name.c_str()), 0);
  EXPECT_EQ(std::string(getGlobalTraceObject()->fileName), name);
  trClose();
  EXPECT_EQ(trBegin((name + "g").c_str()), -1);
  EXPECT_NE(errors().find("QRV1824E"), std::string::npos);
}

TEST_F(Tracing, LineLayoutWithStampPidAndPrefix) {
  trEnable("general pid");
  ASSERT_EQ(trBegin(file.c_str()), 0);
  trPrintf("trace_test", 42, "the text\n");
  std::string c = readFile(file);
  char pid[16];
  snprintf(pid, sizeof pid, "%06u", static_cast<unsigned>(getpid()));
  std::regex line(std::string(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{4} \[)") + pid +
                  R"(\] : trace_test\(  42\): the text)");
  std::smatch m;
  // The search starts before the final newline and so finds the one ahead of the last line. If
  // there is none, npos + 1 is 0 and the whole text is taken.
  std::string last = c.substr(c.rfind("\n", c.size() - 2) + 1);
  EXPECT_TRUE(std::regex_search(last, m, line)) << last;
}

TEST_F(Tracing, StandardErrorMeansStandardError) {
  std::string errFile = (dir / "stderr.txt").string();
  std::string outFile = (dir / "stdout.txt").string();
  // Text still buffered from earlier output must leave before descriptors 1 and 2 are redirected,
  // or it would land in the test files.
  fflush(stderr);
  fflush(stdout);
  int savedErr = dup(2), savedOut = dup(1);
  int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(e, 2);
  dup2(o, 1);
  trEnable("general");
  trBegin("");
  plainLines();
  trPrintf(trSrcFile, __LINE__, "to standard error\n");
  // The traced text has to be flushed while the files are still in place. The checks come after
  // the restore, so that their failure messages reach the real output.
  fflush(stderr);
  fflush(stdout);
  dup2(savedErr, 2);
  dup2(savedOut, 1);
  close(e);
  close(o);
  EXPECT_NE(readFile(errFile).find("to standard error"), std::string::npos);
  EXPECT_EQ(readFile(outFile).find("to standard error"), std::string::npos);
}

TEST_F(Tracing, LinkAsTraceFileIsRemovedAndTheProgramStops) {
  std::string target = (dir / "target").string();
  writeFile(target, "keep me\n");
  fs::create_symlink(target, file);
  // trBegin ends the process when the name is a link, so it runs in a child. Exit status 7 would
  // mean that it had returned, and _exit keeps the child from running the parent's exit handlers.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    trBegin(file.c_str());
    _exit(7);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  // symlink_status looks at the link itself, so this proves that the link is gone, while the next
  // check proves that its target was left alone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
  EXPECT_EQ(readFile(target), "keep me\n");
  std::string log = readFile(errLog);
  EXPECT_NE(log.find("Error writing to trace file '" + file + "' - file is a symbolic link to '" + target), std::string::npos);
  EXPECT_NE(log.find("Deleting symlink " + file), std::string::npos);
}

TEST_F(Tracing, LogPrintfWritesTheErrorLogAndTracesByClass) {
  trEnable("general");
  ASSERT_EQ(trBegin(file.c_str()), 0);
  EXPECT_GT(trLogPrintf("trace_test", 7, TR_GENERAL, "logged %d\n", 5), 0);
  // TR_TXN is off, so the line goes to the error log alone, and the result is still above 0.
  EXPECT_GT(trLogPrintf("trace_test", 8, TR_TXN | 0x8000, "not traced\n"), 0);
  EXPECT_NE(readFile(errLog).find("trace_test(   7): logged 5\n"), std::string::npos);
  EXPECT_NE(readFile(errLog).find("not traced"), std::string::npos);
  EXPECT_NE(readFile(file).find("logged 5"), std::string::npos);
  EXPECT_EQ(readFile(file).find("not traced"), std::string::npos);

  // Repository messages above 9999 are logged; the result is the negated log result.
  int r = trNlsLogPrintf("trace_test", 9, TR_GENERAL, 11288, "somewhere");
  EXPECT_LT(r, 0);
  EXPECT_NE(readFile(errLog).find("Trace output goes to the file 'somewhere'"), std::string::npos);
  // User messages are traced only.
  EXPECT_GT(trNlsLogPrintf("trace_test", 10, TR_GENERAL, 1823, "XYZ"), 0);
  EXPECT_EQ(readFile(errLog).find("XYZ"), std::string::npos);
  EXPECT_NE(readFile(file).find("QRV1823E Trace flag 'XYZ'"), std::string::npos);

  // Stopping the trace does not stop the error log: the line is still written there, but the
  // result is now 0.
  trStopTracing();
  EXPECT_EQ(trLogPrintf("trace_test", 11, TR_GENERAL, "stopped\n"), 0);
  EXPECT_NE(readFile(errLog).find("stopped"), std::string::npos);
}

TEST_F(Tracing, BufferDumpAndQuery) {
  trEnable("general nls");
  ASSERT_EQ(trBegin(file.c_str()), 0);
  plainLines();
  unsigned char b[40];
  for (int i = 0; i < 40; ++i) b[i] = static_cast<unsigned char>(i);
  // Mode 3 puts a blank after every fourth byte and a newline after 32, so 40 bytes give a full
  // line, ending in a blank, and a second line of 8 bytes.
  trPrintStr(b, 40, 3);
  std::string c = readFile(file);
  EXPECT_NE(c.find("00010203 04050607 08090A0B 0C0D0E0F 10111213 14151617 18191A1B 1C1D1E1F \n20212223 24252627"),
            std::string::npos);
  trPrintStr("ab\x01", 3, 1);
  EXPECT_NE(readFile(file).find("ab."), std::string::npos);
  trQuery();
  c = readFile(file);
  EXPECT_NE(c.find("\n  GENERAL, NLS\n\n"), std::string::npos);
  EXPECT_NE(c.find("Trace output goes to the file '" + file + "'"), std::string::npos);
}

TEST_F(Tracing, Instrumentation) {
  trEnable("general instr_client instr_verbose");
  ASSERT_EQ(trBegin(file.c_str()), 0);
  for (int s = 0; s <= 5; ++s) trPrintInstr(s);
  // 9 lies outside the states run above and is answered with a message in the trace.
  trPrintInstr(9);
  std::string c = readFile(file);
  EXPECT_NE(c.find("Sample                   Current   Difference  Updated Section  Updated Time\n"), std::string::npos);
  EXPECT_NE(c.find("Before Network Send : "), std::string::npos);
  EXPECT_NE(c.find("Final Instrumentation statistics"), std::string::npos);
  EXPECT_NE(c.find("Network Recv  "), std::string::npos);
  EXPECT_NE(c.find("wrong state: 9 for trace INSTR_CLIENT\n"), std::string::npos);
  Trace[TR_INSTR_CLIENT_DETAIL] = 1;
  for (int s = 0; s <= 19; ++s) trPrintInstrDetail(s);
  EXPECT_NE(readFile(file).find("Final Detailed Instrumentation statistics"), std::string::npos);
  Trace[TR_INSTR] = 1;
  trPrintf(trSrcFile, __LINE__, "timed\n");
  EXPECT_NE(readFile(file).find("Time:     0.000 sec  Diff:       0.0 msec,"), std::string::npos);
}

}  // namespace
