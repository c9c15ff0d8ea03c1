// An unchanged incremental backup of a warm tree, beside find(1) reading
// the same attributes of the same tree in the same run:
//
//   ours  a whole-file-space incremental (the server's active versions
//         read into the directory tree at once, every directory listed and
//         merged) against the storage-server stand-in over loopback, of a
//         tree that the stand-in holds unchanged: it sends nothing
//   find  find DIR -printf '%s %T@ %i %m %U %G\n' >/dev/null
//
// The tree is N empty files, 1000 to a directory, stored once by a first
// incremental before the rounds. Each incremental runs in a child process
// of its own, so that its peak resident size (wait4) is its own; a child
// that only signs on and fetches the policy set gives the base that is
// taken off. The stand-in's processor time (from /proc) is measured around
// each run apart from the client's, and a third child that only reads the
// server's answers (no tree, no listing) shows what the queries cost.
// Medians of the rounds are printed; the rate ratio is the median of the
// per-round ratios (our files per second over find's), and the processor
// ratio the median of the per-round ratios of the client's processor time
// to find's.
//
//   bench_incremental [files [rounds]]     (default 100000 and 1000000, 3)
//   bench_incremental --run N DIR PORT     one incremental, for perf record
#include "incremental.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backupobj.h"
#include "backupverbs.h"
#include "clientoptions.h"
#include "heap.h"
#include "login.h"
#include "msgrepo.h"
#include "objectname.h"
#include "optobject.h"
#include "policyobject.h"
#include "queryresp.h"
#include "session.h"
#include "sidebyside.h"
#include "signon.h"
#include "standin.h"
#include "txnverbs.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPerDir = 1000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_incremental: %s\n", what.c_str());
  std::exit(1);
}

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

const char* kPolicy =
    "set node=NODE1 default=STANDARD\n"
    "  class name=STANDARD number=1\n"
    "    backup number=11 serialization=dynamic\n";

void makeTree(const std::string& root, int files) {
  std::filesystem::create_directories(root);
  for (int i = 0; i < files; ++i) {
    char dir[32], name[32];
    std::snprintf(dir, sizeof dir, "/d%04d", i / kPerDir);
    std::snprintf(name, sizeof name, "/f%06d", i);
    std::string d = root + dir;
    if (i % kPerDir == 0) mkdir(d.c_str(), 0755);
    int fd = open((d + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot make " + d + name);
    close(fd);
  }
}

// The client's core, option object and one signed-on session with the
// node's policy set.
class Client {
 public:
  explicit Client(int port) {
    if (zqCoreInit() != 0) fail("core start");
    nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr);
    opt_ = new_optionObject(ctCLBackup, nullptr);
    if (!opt_) fail("option object");
    optionObjectP = opt_;
    clientOptions* o = opt_->optP;
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "node1");
    o->commMethod = 1;
    o->passwordAccess = 0;
    o->commRestartDuration = 0;
    o->tcpPortNum = port;
    s_ = new_SessionObject(o);
    if (!s_ || scFillStartUpFromOptions(s_) != 0 || s_->sessInit(s_) != 0) fail("session");
    s_->sessSetPassword(s_, "secret99");
    if (OpenSess(s_) != 0) fail("sign-on");
    s_->sessSetString(s_, sfOwner, "");  // as root signs on with the stored password
    PolicyObject* po = s_->sessGetPolicy(s_);
    if (po->psqSendQuery(po, s_, s_->sessGetString(s_, sfQueryNode)) != 0) fail("policy set");
  }
  Sess_o* session() { return s_; }

  int incremental(const std::string& root) {
    BAObj* obj = baNewBackupObj(s_, nullptr, nullptr, nullptr);
    if (!obj) fail("backup object");
    fileSpec_t* f = fmNewFileSpec(root.c_str(), "", "");
    fmSetfsID(f, 1);
    BackupSpec b = baInitDefaultSpec(f, BACK_TYPE_INCREMENTAL);
    b.subdirs = b.wholeFs = b.rootDir = b.baseDir = b.wildcards = 1;
    b.listMode = LIST_MODE_ALL;
    b.sparseTree = 0;
    int rc = baIncremental(obj, &b);
    baDeleteBackupObj(obj);
    fmDeleteFileSpec(f);
    return rc;
  }
  // Only the answers to the two whole-file-space queries, read and dropped.
  long readVersions() {
    long n = 0;
    std::vector<char> hl(65536), ll(65536);
    for (uint8_t type : {2, 1}) {
      if (cuBeginTxn(s_) != 0 || cuBackActiveQry(s_, 1, type) != 0) fail("query");
      Attrib a{};
      int rc;
      while ((rc = cuGetBackQryResp(s_, nullptr, hl.data(), hl.size(), ll.data(), ll.size(), &a, nullptr)) == 0) ++n;
      if (rc != RC_FINISHED) fail("query end " + std::to_string(rc));
    }
    return n;
  }

 private:
  optionObject* opt_ = nullptr;
  Sess_o* s_ = nullptr;
};

// The processor seconds a process has used so far.
double cpuOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  size_t at = line.rfind(')');
  if (at == std::string::npos) return 0;
  std::vector<std::string> f;
  std::string tok;
  for (size_t i = at + 2; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      f.push_back(tok);
      tok.clear();
    } else {
      tok += line[i];
    }
  }
  // utime and stime are fields 14 and 15; f[0] is field 3.
  if (f.size() < 13) return 0;
  return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Run {
  double wall = 0;     // seconds
  double cpu = 0;      // the child's processor seconds
  double standIn = 0;  // the stand-in's processor seconds meanwhile
  long maxRssKB = 0;
  int status = 0;
};

// What kind: 0 sign on only, 1 incremental, 2 the answers only.
Run child(int kind, int port, const std::string& root, pid_t standIn) {
  double before = cpuOf(standIn);
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    Client c(port);
    int rc = 0;
    if (kind == 1) rc = c.incremental(root);
    if (kind == 2) c.readVersions();
    std::_Exit(rc == 0 ? 0 : 10 + (rc % 200));
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) fail("wait");
  Run r;
  r.wall = seconds(t0);
  r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  r.standIn = cpuOf(standIn) - before;
  r.maxRssKB = ru.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (r.status != 0) fail("child " + std::to_string(kind) + " ended with " + std::to_string(r.status));
  return r;
}

double findCpu = 0;  // of the last find

double find(const std::string& root) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 1);
    execl("/usr/bin/find", "find", root.c_str(), "-printf", "%s %T@ %i %m %U %G\n", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("find");
  findCpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  return seconds(t0);
}

void runBench(int files, int rounds) {
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::string root = base + "/zqbench-incr-" + std::to_string(getpid()) + "-" + std::to_string(files);
  auto t0 = Clock::now();
  makeTree(root, files);
  const int objects = files + files / kPerDir + 1;  // files, directories, the root
  zqtest::TempFile policy(kPolicy);
  zqtest::StandIn srv(
      {"--node", "NODE1=SECRET99", "--policy", policy.path(), "--max-objects", "4096", "--verb-log", "/dev/null"},
      zqtest::StandIn::Store::Directory);
  if (!srv.ok()) fail(srv.error());
  Run first = child(1, srv.port(), root, srv.pid());
  std::printf("%d files: tree made and stored in %.1f s (the first incremental %.1f s)\n", files, seconds(t0),
              first.wall);
  find(root);  // warm
  Run base0 = child(0, srv.port(), root, srv.pid());
  std::vector<double> ourRate, findRate, ratio, cpu, standIn, rss, answers, cpuRatio, findCpus;
  for (int i = 0; i < rounds; ++i) {
    Run r;
    double f;
    if (i % 2 == 0) {
      r = child(1, srv.port(), root, srv.pid());
      f = find(root);
    } else {
      f = find(root);
      r = child(1, srv.port(), root, srv.pid());
    }
    cpuRatio.push_back(r.cpu / findCpu);
    findCpus.push_back(findCpu);
    Run q = child(2, srv.port(), root, srv.pid());
    ourRate.push_back(objects / r.wall);
    findRate.push_back(objects / f);
    ratio.push_back(f / r.wall);
    cpu.push_back(r.cpu);
    standIn.push_back(r.standIn);
    rss.push_back(static_cast<double>(r.maxRssKB - base0.maxRssKB) * 1024.0 / objects);
    answers.push_back(q.wall);
  }
  using bench::median;
  const double wall = objects / median(ourRate);
  std::printf("  incremental  %10.0f objects/s   find %10.0f objects/s   ratio %.2f (aim >= 0.5)\n", median(ourRate),
              median(findRate), median(ratio));
  std::printf("  wall %.2f s: client processor %.2f s, stand-in processor %.2f s; the answers alone %.2f s\n", wall,
              median(cpu), median(standIn), median(answers));
  std::printf("  client alone %10.0f objects/s (its processor time), %.2f of find's rate\n", objects / median(cpu),
              objects / median(cpu) / median(findRate));
  std::printf("  processor time an object: client %.2f us, find %.2f us; ratio client/find %.2f (aim <= 2)\n",
              median(cpu) * 1e6 / objects, median(findCpus) * 1e6 / objects, median(cpuRatio));
  std::printf("  peak resident size %.0f bytes per object above the signed-on base of %ld KB (aim <= 200)\n",
              median(rss), base0.maxRssKB);
  std::filesystem::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--run") == 0) {
    Client c(std::atoi(argv[4]));
    auto t0 = Clock::now();
    int rc = c.incremental(argv[3]);
    std::printf("rc %d in %.2f s\n", rc, seconds(t0));
    return rc;
  }
  std::vector<int> sizes = {100000, 1000000};
  if (argc > 1) sizes = {std::atoi(argv[1])};
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  for (int n : sizes) runBench(n, rounds);
  return 0;
}
