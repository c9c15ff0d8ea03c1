// The command-line program's own cost on an unchanged incremental: zqvc
// INCREMENTAL of a directory of N unchanged files, quiet and verbose, its
// output to a file, beside the engine driven directly on the same operand
// in the same run:
//
//   engine  a child process that signs on, fetches the policy set,
//           registers the file space and runs baIncremental with the
//           backup request zqvc makes for "DIR/" with -subdir=yes, and no
//           progress callback
//   quiet   zqvc incremental DIR/ -subdir=yes -quiet     >file
//   verbose zqvc incremental DIR/ -subdir=yes -verbose   >file
//
// and beside find(1) walking the same tree and reading each file's status
// (find DIR -printf '%s %T@ %m\n' >/dev/null), the outside reference for
// what looking at every file costs.
//
// The tree is N empty files, 1000 to a directory, stored once by a first
// zqvc run before the rounds. The kinds take turns within each round; the
// medians of the wall times and of the per-round ratios to the engine and
// to find are printed.
//
// Then new files: zqvc INCREMENTAL of N files of 1 KB into an empty store
// (a stand-in of its own each round), beside `tar cf - DIR | nc` into a
// sink on this machine; what is set side by side is processor time:
// zqvc's own (the stand-in's apart) against tar's and nc's.
//
//   bench_zqvcincr [files [rounds [unchanged|new]]]   (default 100000, 3,
//   both; the stand-in lives 15 minutes, about five rounds of 100000)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backupobj.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "heap.h"
#include "incremental.h"
#include "login.h"
#include "msgrepo.h"
#include "objectname.h"
#include "operands.h"
#include "optobject.h"
#include "policyobject.h"
#include "session.h"
#include "sidebyside.h"
#include "signon.h"
#include "rawsock.h"
#include "standin.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kPerDir = 1000;
constexpr const char* kNode = "ALPHA";
constexpr const char* kPassword = "BENCHPW1";
constexpr const char* kNodeAndPassword = "ALPHA=BENCHPW1";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_zqvcincr: %s\n", what.c_str());
  std::exit(1);
}

const char* kPolicy =
    "set node=ALPHA default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n";

void makeTree(const fs::path& root, int files, int size = 0) {
  fs::create_directories(root);
  std::string data(static_cast<size_t>(size), 'x');
  for (int i = 0; i < files; ++i) {
    char dir[32], name[32];
    std::snprintf(dir, sizeof dir, "d%04d", i / kPerDir);
    std::snprintf(name, sizeof name, "f%06d", i);
    fs::path d = root / dir;
    if (i % kPerDir == 0) fs::create_directory(d);
    int fd = open((d / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot make the tree");
    for (int k = 0; k < size; ++k) data[static_cast<size_t>(k)] = static_cast<char>('a' + (i + k) % 26);
    if (size > 0 && write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) fail("cannot write");
    close(fd);
  }
}

// The engine without the program: sign-on, policy set, file-space
// registration and the incremental, as zqvc does them for the operand.
int engineIncremental(int port, const std::string& operand) {
  if (zqCoreInit() != 0) return 1;
  nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr);
  optionObjectP = new_optionObject(ctCLBackup, nullptr);
  if (!optionObjectP) return 2;
  clientOptions* o = optionObjectP->optP;
  std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
  std::snprintf(o->machineName, sizeof o->machineName, "%s", kNode);
  o->commMethod = 1;
  o->passwordAccess = 0;
  o->commRestartDuration = 0;
  o->tcpPortNum = port;
  Sess_o* s = new_SessionObject(o);
  if (!s || scFillStartUpFromOptions(s) != 0 || s->sessInit(s) != 0) return 3;
  s->sessSetPassword(s, kPassword);
  if (OpenSess(s) != 0) return 4;
  s->sessSetString(s, sfOwner, "");
  PolicyObject* po = s->sessGetPolicy(s);
  if (po->psqSendQuery(po, s, s->sessGetString(s, sfQueryNode)) != 0) return 5;
  fileSpec_t* f = parseBackOperand(operand.c_str());
  corrSTable_t* t = new_CorrSTable(s, kNode);
  uint32_t id = 0;
  if (!f || !t || t->ctCheckAddFileSpace(t, f->fs, 0, &id, f) != 0) return 6;
  fmSetfsID(f, id);
  BAObj* obj = baNewBackupObj(s, nullptr, nullptr, nullptr);
  BackupSpec b = baInitDefaultSpec(f, BACK_TYPE_INCREMENTAL);
  b.wildcards = b.baseDir = b.subdirs = 1;
  b.sparseTree = 0;
  b.listMode = LIST_MODE_PER_DIR;
  int rc = baIncremental(obj, &b);
  baDeleteBackupObj(obj);
  delete_CorrSTable(t);
  fmDeleteFileSpec(f);
  return rc;
}

struct Run {
  double wall = 0, cpu = 0;
};

Run waitFor(pid_t pid, Clock::time_point t0, const char* what) {
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) fail("wait");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(std::string(what) + " ended with status " + std::to_string(WEXITSTATUS(status)));
  Run r;
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  return r;
}

Run engine(int port, const std::string& operand) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) std::_Exit(engineIncremental(port, operand));
  return waitFor(pid, t0, "the engine");
}

// zqvc with its options in dir, its output in dir/out.
Run zqvc(const fs::path& dir, const std::string& operand, const char* verbosity) {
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
    setenv("LANG", "C", 1);
    std::string pw = std::string("-password=") + kPassword;
    execl(ZQVC_PATH, ZQVC_PATH, "incremental", operand.c_str(), "-subdir=yes", verbosity, pw.c_str(),
          static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return waitFor(pid, t0, "zqvc");
}

Run find(const fs::path& root) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(out, 1);
    execlp("find", "find", root.c_str(), "-printf", "%s %T@ %m\n", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return waitFor(pid, t0, "find");
}

// The options of a run against the stand-in's port, in dir.
void writeOptions(const fs::path& dir, int port) {
  std::ofstream(dir / "zqv.sys") << "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " << port
                                 << "\n  NODENAME " << kNode << "\n";
  std::ofstream(dir / "zqv.opt") << "SERVERNAME standin\n";
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// tar of the tree through nc to a sink of ours: the processor seconds of
// tar and nc.
double tarThroughNc(const fs::path& root) {
  int port = 0;
  pid_t sink = bench::rawSink(&port);
  if (sink < 0) fail("sink");
  std::string cmd = "tar cf - -C '" + root.string() + "' . | nc -N 127.0.0.1 " + std::to_string(port);
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("tar | nc");
  waitpid(sink, nullptr, 0);
  return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

void runNewFiles(int files, int rounds) {
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  fs::path work = base + "/zqbench-zqvcnew-" + std::to_string(getpid());
  fs::path root = work / "tree";
  makeTree(root, files, 1024);
  const std::string operand = root.string() + "/";
  zqtest::TempFile policy(kPolicy);
  fs::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", work / "zqcameng.txt");
  const char* const kinds[] = {"-quiet", "-verbose"};
  std::vector<double> wall[2], cpu[2], ratio[2], ref;
  for (int i = 0; i < rounds; ++i) {
    double t = 0;
    if (i % 2) t = tarThroughNc(root);
    for (int k = 0; k < 2; ++k) {
      int port = 0;
      auto standIn = zqtest::startOnOptionsPort(port, {"--node", kNodeAndPassword, "--policy", policy.path(),
                                                       "--max-objects", "4096", "--verb-log", "/dev/null"});
      if (!standIn) fail("the stand-in did not start");
      writeOptions(work, standIn->port());
      Run z = zqvc(work, operand, kinds[k]);
      wall[k].push_back(z.wall);
      cpu[k].push_back(z.cpu);
    }
    if (i % 2 == 0) t = tarThroughNc(root);
    ref.push_back(t);
    for (int k = 0; k < 2; ++k) ratio[k].push_back(cpu[k].back() / t);
  }
  using bench::median;
  std::printf("%d new files of 1 KB: zqvc incremental into an empty store, median of %d rounds\n", files, rounds);
  for (int k = 0; k < 2; ++k)
    std::printf("  zqvc %-9s %7.2f s, its processor time %.1f us a file, ratio to tar and nc %.2f\n", kinds[k],
                median(wall[k]), median(cpu[k]) * 1e6 / files, median(ratio[k]));
  std::printf("  tar | nc       processor time %.1f us a file\n", median(ref) * 1e6 / files);
  std::error_code ec;
  fs::remove_all(work, ec);
}

void runBench(int files, int rounds) {
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  fs::path work = base + "/zqbench-zqvc-" + std::to_string(getpid());
  fs::path root = work / "tree";
  makeTree(root, files);
  const std::string operand = root.string() + "/";
  zqtest::TempFile policy(kPolicy);
  // On a port the TCPPORT option takes.
  int port = 0;
  auto standIn = zqtest::startOnOptionsPort(port, {"--node", kNodeAndPassword, "--policy",
                                                   policy.path(), "--max-objects", "4096", "--verb-log", "/dev/null"});
  if (!standIn) fail("the stand-in did not start");
  zqtest::StandIn& srv = *standIn;
  fs::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", work / "zqcameng.txt");
  writeOptions(work, srv.port());
  Run first = zqvc(work, operand, "-quiet");
  std::printf("%d files: stored by a first zqvc run in %.1f s\n", files, first.wall);
  std::vector<double> eng, quiet, verbose, rq, rv, cq, cv, fnd, fq, fcq;
  for (int i = 0; i < rounds; ++i) {
    // Who goes first changes from round to round.
    Run e, q, v, f;
    if (i % 2 == 0) {
      e = engine(srv.port(), operand);
      q = zqvc(work, operand, "-quiet");
      v = zqvc(work, operand, "-verbose");
      f = find(root);
    } else {
      f = find(root);
      v = zqvc(work, operand, "-verbose");
      q = zqvc(work, operand, "-quiet");
      e = engine(srv.port(), operand);
    }
    fnd.push_back(f.wall);
    fq.push_back(q.wall / f.wall);
    fcq.push_back(q.cpu / f.cpu);
    eng.push_back(e.wall);
    quiet.push_back(q.wall);
    verbose.push_back(v.wall);
    rq.push_back(q.wall / e.wall);
    rv.push_back(v.wall / e.wall);
    cq.push_back(q.cpu / e.cpu);
    cv.push_back(v.cpu / e.cpu);
  }
  using bench::median;
  std::printf("  engine alone   %7.2f s\n", median(eng));
  std::printf("  zqvc -quiet    %7.2f s   %.2f of the engine's time (processor %.2f)\n", median(quiet), median(rq),
              median(cq));
  std::printf("  zqvc -verbose  %7.2f s   %.2f of the engine's time (processor %.2f)\n", median(verbose),
              median(rv), median(cv));
  std::printf("  find           %7.2f s   zqvc -quiet takes %.2f of find's time (processor %.2f)\n", median(fnd),
              median(fq), median(fcq));
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string only = argc > 3 ? argv[3] : "";
  if (only != "new") runBench(files, rounds);
  if (only != "unchanged") runNewFiles(files, rounds);
  return 0;
}
