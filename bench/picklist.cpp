// The pick list at 10^5 entries on a pseudo-terminal, beside sort(1) of
// the same 10^5 lines on a pseudo-terminal of its own, in turns within
// one run. For each: the time from the process's start to what it first
// shows (the pick list's first page with its prompt; sort's first line)
// and the process's peak resident memory (wait4). Both must take in every
// line and put them in order before they can show anything: the pick
// list's process builds the engine's restore list from the lines (the
// entries a query gives), and the pick list sorts it into restore order,
// lays out its entry array and draws one page; sort reads the file, sorts
// it and starts writing. The pick list's side also tells when its list
// was built, so that its own part shows apart. Medians are printed, and
// the ratios are the medians of the per-round ratios (ours over sort's).
//
//   bench_picklist [rounds]      (default 7)
//   bench_picklist --pick FILE   (the measured side, run by the above)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "attrib.h"
#include "heap.h"
#include "int64.h"
#include "msgrepo.h"
#include "nls.h"
#include "optseam.h"
#include "picklist.h"
#include "restlist.h"
#include "restoreobj.h"
#include "sidebyside.h"

namespace {

constexpr int kEntries = 100000;
constexpr unsigned short kRows = 24, kColumns = 80;
constexpr int kWaitMs = 60000;
const char kPrompt[] = "Answer: ";

using Clock = std::chrono::steady_clock;

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_picklist: %s\n", what.c_str());
  std::exit(1);
}

// The lines as the pick list shows its entries, in shuffled order.
std::vector<std::string> makeLines() {
  std::vector<std::string> lines;
  lines.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "02/01/2026 10:%02d:%02d %13d  %c   /data/projects/p%04d/file-%06d.txt", i / 60 % 60,
                  i % 60, (i * 7919) % 5000000, i % 3 ? 'A' : 'I', i % 1000, i);
    lines.push_back(buf);
  }
  std::shuffle(lines.begin(), lines.end(), std::mt19937(12345));
  return lines;
}

// ---------------------------------------------------------------- the measured side

// Reads the lines, builds the restore list from their names (the restore
// order is the line's place in the file), tells the parent through fd 3
// when the list stands, and runs the pick list on the terminal.
int pickSide(const char* file) {
  if (zqCoreInit() != 0) return 2;
  optSeamSetReaders(nullptr);
  if (nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, "/dev/null") != 0) return 3;
  RestoreObj_t* obj = new_RestoreObj(nullptr, REST_TYPE_BACKUP, nullptr, nullptr);
  if (!obj) return 4;
  RestSpec spec{};
  // Each line cut into its names in place: the lines stand for the answers
  // of a query, and their reading is not what is measured.
  std::ifstream in(file);
  std::string line;
  uint32_t order = 0;
  Attrib attrib{};
  attrib.typeFlags = ATTR_KIND_FILE;
  char ll[256];
  while (std::getline(in, line)) {
    char* full = std::strstr(line.data(), " /");
    if (!full) continue;
    const char state = full[-1];
    ++full;
    char* cut = std::strrchr(full, '/');
    size_t n = std::min(std::strlen(cut), sizeof ll - 1);
    std::memcpy(ll, cut, n);
    ll[n] = '\0';
    *cut = '\0';
    ServerAttrib sa{};
    sa.objState = state == 'A' ? 1 : 2;
    sa.restoreOrder.word[4] = ++order;
    sa.objId.lo = order;
    attrib.size = U64toI64(order);
    if (rpAdd(obj, &spec, 1, full, ll, 0, 0, 0, "/data", nullptr, nullptr, &attrib, &sa) != 0) return 5;
  }
  long long built = nowNs();
  if (write(3, &built, sizeof built) != static_cast<ssize_t>(sizeof built)) return 6;
  close(3);
  int rc = pkPickHandler(obj, &spec, "/data", 0);
  delete_RestoreObj(obj);
  nlterm();
  zqCoreCleanUp();
  return rc == 0 ? 0 : 7;
}

// ---------------------------------------------------------------- the driver

struct Run {
  double shownMs = 0;  // start to what it first shows
  double ownMs = 0;    // the pick list's part: list built to first page
  double peakMiB = 0;
};

// Reads the master side until text appears (true) or the time runs out.
bool readUntil(int master, std::string& seen, const std::string& text) {
  auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (seen.find(text) == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    pollfd p{master, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    char buf[65536];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Reads until the other side has closed the terminal.
void drain(int master) {
  char buf[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return;
    if (read(master, buf, sizeof buf) <= 0) return;
  }
}

// Starts argv on a new terminal of kRows by kColumns; the child's fd 3 is
// report when report >= 0.
pid_t startOnTerminal(const std::vector<std::string>& argv, int* master, int report) {
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kColumns;
  int slave = -1;
  if (openpty(master, &slave, nullptr, nullptr, &ws) != 0) fail("openpty");
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (report >= 0) dup2(report, 3);
    for (int fd = 4; fd < 64; ++fd) close(fd);
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C", 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(slave);
  return pid;
}

// Drains the terminal, reaps the child and closes the terminal; the
// child's peak resident memory in MiB.
double finish(pid_t pid, int master, const std::string& who) {
  drain(master);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) fail("wait4");
  close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(who + " ended badly");
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes to MiB
}

Run pickRound(const std::string& self, const std::string& file) {
  int report[2];
  if (pipe(report) != 0) fail("pipe");
  int master = -1;
  long long t0 = nowNs();
  pid_t pid = startOnTerminal({self, "--pick", file}, &master, report[1]);
  close(report[1]);
  std::string seen;
  if (!readUntil(master, seen, kPrompt)) fail("the pick list showed no page");
  long long shown = nowNs();
  long long built = 0;
  if (read(report[0], &built, sizeof built) != static_cast<ssize_t>(sizeof built)) fail("no list time");
  close(report[0]);
  if (write(master, "Q\r", 2) != 2) fail("write");
  Run r;
  r.peakMiB = finish(pid, master, "the pick list's side");
  r.shownMs = static_cast<double>(shown - t0) / 1e6;
  r.ownMs = static_cast<double>(shown - built) / 1e6;
  return r;
}

Run sortRound(const std::string& file) {
  int master = -1;
  long long t0 = nowNs();
  pid_t pid = startOnTerminal({"/usr/bin/sort", file}, &master, -1);
  std::string seen;
  if (!readUntil(master, seen, "\n")) fail("sort showed nothing");
  long long shown = nowNs();
  Run r;
  r.peakMiB = finish(pid, master, "sort");
  r.shownMs = static_cast<double>(shown - t0) / 1e6;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--pick") == 0) return pickSide(argv[2]);
  int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  if (rounds < 1) rounds = 1;
  char dir[] = "/tmp/zqpickXXXXXX";
  if (!mkdtemp(dir)) fail("mkdtemp");
  std::string file = std::string(dir) + "/lines";
  {
    std::ofstream out(file);
    for (const auto& l : makeLines()) out << l << '\n';
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) fail("readlink");
  self[n] = '\0';

  std::vector<double> ours, theirs, own, ratio, ourPeak, theirPeak, peakRatio;
  for (int i = 0; i < rounds; ++i) {
    Run a, b;
    if (i % 2 == 0) {
      a = pickRound(self, file);
      b = sortRound(file);
    } else {
      b = sortRound(file);
      a = pickRound(self, file);
    }
    ours.push_back(a.shownMs);
    own.push_back(a.ownMs);
    theirs.push_back(b.shownMs);
    ratio.push_back(a.shownMs / b.shownMs);
    ourPeak.push_back(a.peakMiB);
    theirPeak.push_back(b.peakMiB);
    peakRatio.push_back(a.peakMiB / b.peakMiB);
  }
  std::printf("%d entries, %d rounds\n", kEntries, rounds);
  std::printf("pick list: first page %.1f ms after start (its own part %.1f ms), peak RSS %.1f MiB\n",
              bench::median(ours), bench::median(own), bench::median(ourPeak));
  std::printf("sort:      first line %.1f ms after start, peak RSS %.1f MiB\n", bench::median(theirs),
              bench::median(theirPeak));
  std::printf("ratio pick list/sort: time %.2f, peak RSS %.2f\n", bench::median(ratio), bench::median(peakRatio));
  unlink(file.c_str());
  rmdir(dir);
  return 0;
}
