// What a query-driven restore costs, beside plain copies of the same
// bytes over loopback in the same run:
//
// 1. One 1 GiB file, backed up once to the stand-in (its store on disk),
//    then restored: the list built from the server's answer, the object
//    requested and its stream written to a new file in a destination
//    directory. Beside a raw socket copy of the file (a child reads it and
//    sends it, this process receives and writes it) and `tar cf - | nc`
//    into `nc -l | tar xf -`.
// 2. 100,000 files of 1 KB (or as many as asked) the same way, in batches
//    of the server's 256 objects; beside the same two references for the
//    tree.
// 3. The kernel's part alone: the system calls that the restore makes for
//    each of those files (the target's status, a private file made beside
//    it and locked, written, given its attributes and renamed onto the
//    target), made directly, beside the calls tar xf - makes (the file made
//    under its name, written, given its attributes). What the private file
//    and its rename cost is the floor under part 2's ratio.
//
// Each round restores into an empty directory, removed again untimed. The
// sides alternate within each round; medians are printed, and the ratio is
// the median of the per-round ratios (reference time over ours: 1.0 is as
// fast as the reference). Processor time is set side by side as well: this
// process's while it restores (the client's own, the stand-in's apart)
// against the receiving side's of the reference, nc -l and tar xf -.
//
//   bench_restore [rounds [large|small|floor [files]]]   (default 3 rounds,
//   every part, 100000 files)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "benchclient.h"
#include "login.h"
#include "rawsock.h"
#include "restlist.h"
#include "restrun.h"
#include "sidebyside.h"
#include "standin.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }

namespace {

using Clock = std::chrono::steady_clock;
using bench::Client;
using bench::fail;
using bench::runShell;
namespace fs = std::filesystem;

int kSmallFiles = 100000;
constexpr int kSmallSize = 1024;

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double cpuSelf(double* system = nullptr) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  if (system) *system = seconds(u.ru_stime);
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Of the last restore and the last nc | tar xf -: processor time, and the
// kernel's part of it.
double oursCpu = 0, tarCpu = 0, oursSys = 0, tarSys = 0;

// Backs up every file of the directory fsRoot (its file space) in one list.
void backUp(Client& c, int port, const std::string& fsRoot) {
  Sess_o* s = c.open(port);
  TxnList* l = Client::list(s, 0);
  for (auto& e : fs::directory_iterator(fsRoot)) Client::queue(l, fsRoot, e.path().filename().c_str());
  if (tlEnd(l) != 0) fail("backup of " + fsRoot);
  tlDeleteTransaction(l);
  Client::close(s);
}

// Restores name (a pattern) of the file space fsRoot into dest.
double restore(Client& c, int port, const std::string& fsRoot, const char* name, const std::string& dest) {
  fs::create_directories(dest);
  Sess_o* s = c.open(port);
  auto t0 = Clock::now();
  double sys0 = 0, cpu0 = cpuSelf(&sys0);
  RestoreObj_t* obj = new_RestoreObj(s, REST_TYPE_BACKUP, nullptr, nullptr);
  fileSpec_t* src = fmNewFileSpec(fsRoot.c_str(), "", name);
  fmSetfsID(src, 1);
  fileSpec_t* dst = fmNewFileSpec("/", dest.c_str(), "/");
  RestSpec spec{};
  if (!obj || rmInitDefaultSpec(obj, &spec, src, dst, REST_FUNC_RESTORE) != 0) fail("restore object");
  spec.wildcards = std::string(name).find('*') != std::string::npos;
  spec.preservePath = PRESERVE_SUBTREE;
  spec.replace = REPLACE_YES;
  spec.owner[0] = 0;
  rcSetOverWrite(&spec);
  if (rmInitFinalSpec(obj, &spec) != 0 || rpBuildRestList(obj, &spec) != 0) fail("restore list");
  if (rpDoIt(obj, &spec) != 0) fail("restore");
  double secs = seconds(t0);
  double sys1 = 0;
  oursCpu = cpuSelf(&sys1) - cpu0;
  oursSys = sys1 - sys0;
  rmDestroyRestSpec(&spec);
  delete_RestoreObj(obj);
  fmDeleteFileSpec(src);
  fmDeleteFileSpec(dst);
  Client::close(s);
  return secs;
}

// A child sends the file; this process receives it into to.
double rawCopy(const std::string& from, const std::string& to) {
  int port = 0;
  int ls = bench::rawListen(1, &port);
  if (ls < 0) fail("listen");
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = bench::rawConnect(port);
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    static char buf[1 << 16];
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0)
      if (!bench::rawSend(fd, reinterpret_cast<unsigned char*>(buf), static_cast<size_t>(n))) _exit(1);
    _exit(0);
  }
  int fd = accept(ls, nullptr, nullptr);
  close(ls);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  static char buf[1 << 16];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    if (write(out, buf, static_cast<size_t>(n)) != n) fail("raw copy write");
  close(fd);
  close(out);
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) fail("raw copy sender");
  return seconds(t0);
}

// tar cf - of what (in dir) into nc, from nc -l | tar xf - into dest.
double ncTar(const std::string& dir, const std::string& what, const std::string& dest) {
  fs::create_directories(dest);
  int port = 0;
  int probe = bench::rawListen(1, &port);  // a free port for nc
  close(probe);
  auto t0 = Clock::now();
  pid_t receiver = fork();
  if (receiver == 0) {
    std::string cmd = "nc -d -l 127.0.0.1 " + std::to_string(port) + " | tar xf - -C '" + dest + "'";
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The sender tries again until the listener is there.
  std::string send = "for i in $(seq 200); do tar cf - -C '" + dir + "' " + what + " | nc -N 127.0.0.1 " +
                     std::to_string(port) + " 2>/dev/null && exit 0; sleep 0.01; done; exit 1";
  if (runShell(send) != 0) fail("tar | nc");
  int st = 0;
  rusage ru{};
  wait4(receiver, &st, 0, &ru);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) fail("nc | tar xf -");
  tarCpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
  tarSys = seconds(ru.ru_stime);
  return seconds(t0);
}

struct Figures {
  std::vector<double> ours, raw, tar, rawRatio, tarRatio, cpu, refCpu, cpuRatio, sys, refSys;
  void add(double a, double r, double t) {
    ours.push_back(a);
    raw.push_back(r);
    tar.push_back(t);
    rawRatio.push_back(r / a);
    tarRatio.push_back(t / a);
    cpu.push_back(oursCpu);
    refCpu.push_back(tarCpu);
    cpuRatio.push_back(oursCpu / tarCpu);
    sys.push_back(oursSys);
    refSys.push_back(tarSys);
  }
};

void report(const char* what, const Figures& f, double units, const char* unit) {
  using bench::median;
  std::printf("  %s: restore %8.0f %s/s; raw socket copy %8.0f %s/s, ratio %.2f; nc | tar xf - %8.0f %s/s, ratio %.2f\n",
              what, units / median(f.ours), unit, units / median(f.raw), unit, median(f.rawRatio),
              units / median(f.tar), unit, median(f.tarRatio));
  std::printf("  %s: processor time the client's own %.3f s, nc -l | tar xf - %.3f s; ratio ours/theirs %.2f\n", what,
              median(f.cpu), median(f.refCpu), median(f.cpuRatio));
}

// Rounds of ours beside the two references, which copy rawFrom and tar
// what of tarDir; ours restores into out and checks what it made.
Figures inRounds(int rounds, const std::string& root, const std::string& rawFrom, const std::string& tarDir,
                 const std::string& what, const std::function<double(const std::string&)>& ours) {
  const std::string out = root + "/out";
  Figures f;
  for (int r = 0; r < rounds; ++r) {
    double a = 0, b = 0, t = 0;
    auto refs = [&] {
      b = rawCopy(rawFrom, root + "/raw");
      fs::remove(root + "/raw");
      t = ncTar(tarDir, what, out);
      fs::remove_all(out);
    };
    if (r % 2) refs();
    a = ours(out);
    fs::remove_all(out);
    if (r % 2 == 0) refs();
    f.add(a, b, t);
  }
  return f;
}

void largeFile(Client& c, zqtest::StandIn& srv, const std::string& root, int rounds) {
  const std::string src = root + "/large";
  fs::create_directories(src);
  bench::writeLargeFile(src + "/large");
  backUp(c, srv.port(), src);
  std::printf("One 1 GiB file restored from the stand-in over loopback, median of %d alternating rounds\n", rounds);
  Figures f = inRounds(rounds, root, src + "/large", src, "large", [&](const std::string& d) {
    double secs = restore(c, srv.port(), src, "/large", d);
    if (fs::file_size(d + "/large") != bench::kLarge) fail("the restored file has another size");
    return secs;
  });
  report("1 GiB", f, static_cast<double>(bench::kLarge) / (1 << 20), "MB");
  fs::remove_all(src);
}

void smallFiles(Client& c, zqtest::StandIn& srv, const std::string& root, int rounds) {
  const std::string src = root + "/small";
  fs::create_directories(src);
  std::vector<unsigned char> data(kSmallSize);
  for (int i = 0; i < kSmallFiles; i++) {
    for (int k = 0; k < kSmallSize; k++) data[k] = static_cast<unsigned char>(i * 7 + k);
    std::string p = src + "/f" + std::to_string(i);
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data.data(), data.size()) != kSmallSize) fail("cannot write " + p);
    close(fd);
  }
  backUp(c, srv.port(), src);
  // The raw copy sends the tree's bytes as one tar stream, made beforehand.
  if (runShell("tar cf '" + root + "/small.tar' -C '" + src + "' .") != 0) fail("tar");
  std::printf("%d files of %d bytes restored, median of %d alternating rounds\n", kSmallFiles, kSmallSize, rounds);
  Figures f = inRounds(rounds, root, root + "/small.tar", src, ".", [&](const std::string& d) {
    double secs = restore(c, srv.port(), src, "/f*", d);
    if (std::distance(fs::directory_iterator(d), fs::directory_iterator()) != kSmallFiles) fail("files missing");
    return secs;
  });
  report("1 KB files", f, kSmallFiles, "files");
  std::printf("  a file: the client's own %.1f us (%.1f in the kernel), nc -l | tar xf - %.1f us (%.1f in the kernel)\n",
              bench::median(f.cpu) * 1e6 / kSmallFiles, bench::median(f.sys) * 1e6 / kSmallFiles,
              bench::median(f.refCpu) * 1e6 / kSmallFiles, bench::median(f.refSys) * 1e6 / kSmallFiles);
}

// Processor time per file of making count files of kSmallSize bytes in
// the new directory dir, the restore's way (private file and rename) or
// tar's (the file made under its name).
double makeFiles(const std::string& dir, int count, bool privateFile) {
  fs::create_directories(dir);
  int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) fail("cannot open " + dir);
  std::vector<unsigned char> data(kSmallSize, 7);
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  double cpu0 = cpuSelf();
  for (int i = 0; i < count; i++) {
    char name[32], temp[32];
    std::snprintf(name, sizeof name, "f%d", i);
    std::snprintf(temp, sizeof temp, ".zqvrest.%d", i);
    struct stat st{};
    int fd;
    if (privateFile) {
      fstatat(d, name, &st, AT_SYMLINK_NOFOLLOW);
      fd = openat(d, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) fail("private file in " + dir);
      fstatat(d, temp, &st, AT_SYMLINK_NOFOLLOW);
      fstat(fd, &st);
    } else {
      fd = openat(d, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) fail("file in " + dir);
    }
    if (write(fd, data.data(), data.size()) != kSmallSize) fail("write in " + dir);
    futimens(fd, nullptr);
    if (fchown(fd, uid, gid) != 0 || fchmod(fd, 0644) != 0) fail("attributes in " + dir);
    close(fd);
    if (privateFile && renameat(d, temp, d, name) != 0) fail("rename in " + dir);
  }
  double cpu = cpuSelf() - cpu0;
  close(d);
  fs::remove_all(dir);
  return cpu * 1e9 / count;
}

void kernelFloor(const std::string& root, int rounds) {
  const std::string dir = root + "/floor";
  bench::Pair p = bench::sideBySide(
      rounds, [&] { return makeFiles(dir, kSmallFiles, true); }, [&] { return makeFiles(dir, kSmallFiles, false); });
  std::printf("The same files made by their system calls alone, median of %d alternating rounds\n", rounds);
  std::printf("  a file: private file and rename %.1f us, under its name as tar does %.1f us; ratio %.2f\n",
              p.ours / 1e3, p.ref / 1e3, p.ratio);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string only = argc > 2 ? argv[2] : "";
  if (argc > 3) kSmallFiles = std::max(1, std::atoi(argv[3]));
  if (runShell("command -v nc >/dev/null 2>&1") != 0) fail("nc (netcat-openbsd) is needed for the reference");
  char templ[] = "/tmp/bench_restoreXXXXXX";
  if (!mkdtemp(templ)) fail("temporary directory");
  std::string root = templ;
  {
    Client c;
    c.options()->useExtendedDataVerb = 0;
    // 10^6 files take longer than the stand-in's usual lifetime.
    zqtest::StandIn srv({"--node", "NODE1=SECRET99", "--verb-log", "/dev/null", "--lifetime", "14400"},
                        zqtest::StandIn::Store::Directory);
    if (!srv.ok()) fail(srv.error());
    if (only.empty() || only == "large") largeFile(c, srv, root, rounds);
    if (only.empty() || only == "small") smallFiles(c, srv, root, rounds);
    if (only != "large") kernelFloor(root, rounds);
  }
  fs::remove_all(root);
  return 0;
}
