// Directory listing: cost and memory per entry as one directory grows from
// 10^3 to 10^6 entries, and the time of a listing beside GNU find on the
// same flat directory and on a tree of directories.
//
// find runs as  find <dir> -printf '%s %T@ %m\n' > /dev/null : size, time and
// mode make it stat every entry (without following links), as the listing
// does. The tree is walked by listing each directory and descending into
// the directories it returns, as incremental backup does.
//
// The trees are made once under /tmp/zq_bench_dirlist and reused (a
// "<name>.ready" file beside each says it is complete); the files are empty
// and their names 2 to 38 bytes long. 10^6 of them take a minute or two the
// first time. Remove the folder to have them made again.
//
// Run:  build-bench/bench/bench_dirlist [repetitions [growth|flat|tree]]
// (default 5 repetitions, every part).
// Each repetition times find and the listing back to back, in alternating
// order; the figures are medians.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dirlist.h"
#include "heap.h"
#include "objectname.h"
#include "pool.h"

extern char** environ;

namespace {

const std::string kRoot = "/tmp/zq_bench_dirlist";

bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

void makeDir(const std::string& p) {
  if (mkdir(p.c_str(), 0755) != 0 && !exists(p)) {
    std::perror(p.c_str());
    std::exit(1);
  }
}

// Names of 2 to 38 bytes, some sharing their beginnings, as real
// directories have them: entries of many sizes.
std::string nameOf(long i) {
  static const char* const stems[] = {"IMG_", "report-", "a", "notes", "build_output_", "x"};
  static const char* const endings[] = {".c", ".o", ".txt", ".jpg", ".tar.gz", ".backup-2024-01-01", ""};
  return stems[(i / 7) % 6] + std::to_string(i) + endings[i % 7];
}

void makeEmptyFiles(const std::string& dir, long n) {
  for (long i = 0; i < n; ++i) {
    std::string path = dir + "/" + nameOf(i);
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    close(fd);
  }
}

// Makes dir with make() unless a complete one is there already.
template <class Make>
std::string prepared(const std::string& name, Make make) {
  std::string dir = kRoot + "/" + name;
  std::string ready = dir + ".ready";
  if (exists(ready)) return dir;
  std::fflush(stdout);
  std::fprintf(stderr, "making %s ...\n", dir.c_str());
  std::system(("rm -rf '" + dir + "'").c_str());
  makeDir(kRoot);
  makeDir(dir);
  make(dir);
  int fd = open(ready.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  return dir;
}

std::string flatDir(long n) {
  return prepared("flat-" + std::to_string(n), [n](const std::string& d) { makeEmptyFiles(d, n); });
}

// Three levels of ten directories, 200 empty files in each directory:
// 1,110 directories and 222,200 files.
void makeTree(const std::string& dir, int depth) {
  makeEmptyFiles(dir, 200);
  if (depth == 0) return;
  for (int i = 0; i < 10; ++i) {
    std::string sub = dir + "/dir-" + std::to_string(i);
    makeDir(sub);
    makeTree(sub, depth - 1);
  }
}

std::string treeDir() {
  return prepared("tree", [](const std::string& d) { makeTree(d, 3); });
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double timeFind(const std::string& dir) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"find", dir.c_str(), "-printf", "%s %T@ %m\n", nullptr};
  double t0 = now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &fa, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::perror("find");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double t = now() - t0;
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "find failed on %s\n", dir.c_str());
    std::exit(1);
  }
  return t;
}

// One listing as incremental backup makes it (both lists, sorted), held
// in its file name record and pools until release().
struct Held {
  fileSpec_t* spec;
  int dirPool;
  int objPool;
  DirEntNode* dirs;
  DirEntNode* objs;
  void release() {
    mpDestroy(dirPool);
    mpDestroy(objPool);
    fmDeleteFileSpec(spec);
  }
};

Held listOne(const std::string& dir) {
  Held h{fmNewFileSpec("/", dir.c_str(), ""), mpCreate(16), mpCreate(16), nullptr, nullptr};
  int rc = fioGetDirEntries2(nullptr, h.dirPool, h.objPool, h.spec, &h.dirs, &h.objs, FIO_OP_INCREMENTAL, 1, 1, 1, 0);
  if (rc != 0) {
    std::fprintf(stderr, "listing %s: %d\n", dir.c_str(), rc);
    std::exit(1);
  }
  return h;
}

// Lists dir and, with descend, every directory below it, the parents' lists
// kept meanwhile. With count, the number of entries (walking the lists is
// not part of the listing's time).
long listOurs(const std::string& dir, bool descend, bool count = false) {
  Held h = listOne(dir);
  long n = 0;
  if (count)
    for (DirEntNode* e = h.objs; e; e = e->next) ++n;
  for (DirEntNode* e = h.dirs; e; e = e->next) {
    ++n;
    if (descend) n += listOurs(dir + "/" + e->name, true, count);
  }
  h.release();
  return n;
}

// Bytes held per entry while a listing is kept, by the C library's count.
// Small directories are kept many times at once so that the spare segments
// the heap keeps do not count.
double heldPerEntry(const std::string& dir, long n) {
  long copies = std::max(1L, 100000 / n);
  std::vector<Held> kept;
  auto before = mallinfo2().uordblks;
  for (long i = 0; i < copies; ++i) kept.push_back(listOne(dir));
  auto after = mallinfo2().uordblks;
  for (Held& h : kept) h.release();
  return static_cast<double>(after - before) / static_cast<double>(copies * n);
}

struct Side {
  double find;
  double ours;
  long entries;
};

// Times find and the listing side by side, alternating which goes first.
Side sideBySide(const std::string& dir, bool descend, int reps) {
  timeFind(dir);  // warm both alike
  Side s{0, 0, listOurs(dir, descend, true)};
  std::vector<double> f, o;
  for (int r = 0; r < reps; ++r) {
    auto ours = [&] {
      double t0 = now();
      listOurs(dir, descend);
      o.push_back(now() - t0);
    };
    if (r % 2) ours();
    f.push_back(timeFind(dir));
    if (!(r % 2)) ours();
  }
  s.find = median(f);
  s.ours = median(o);
  return s;
}

// Cost per entry of ours and of find, timed in turn. Small directories are
// listed many times in one timing so that the clock's grain does not count;
// find's start-up, timed on an empty directory, is taken off its figure.
struct PerEntry {
  double ours;
  double find;
};

PerEntry perEntry(const std::string& dir, long n, int reps) {
  static const double findStartUp = [reps] {
    std::string empty = prepared("empty", [](const std::string&) {});
    std::vector<double> v;
    for (int r = 0; r < 10 * reps; ++r) v.push_back(timeFind(empty));
    return median(v);
  }();
  long rounds = std::max(1L, 200000 / n);
  listOurs(dir, false);
  timeFind(dir);
  std::vector<double> o, f;
  for (int r = 0; r < reps; ++r) {
    double t0 = now();
    for (long i = 0; i < rounds; ++i) listOurs(dir, false);
    double t1 = now();
    for (long i = 0; i < rounds; ++i) timeFind(dir);
    double t2 = now();
    o.push_back((t1 - t0) / static_cast<double>(rounds * n));
    f.push_back((t2 - t1 - findStartUp * static_cast<double>(rounds)) / static_cast<double>(rounds * n));
  }
  return {median(o), median(f)};
}

// Cost and bytes held per entry as the directory grows.
void growthTable(int reps) {
  std::printf("Listing one directory of n empty files (both lists, sorted), %d repetitions, medians\n", reps);
  std::printf("%10s %12s %12s %10s %12s\n", "entries", "ours ns", "find ns", "ours/find", "bytes held");
  double lo = 1e9, hi = 0;
  for (long n : {1000L, 10000L, 100000L, 1000000L}) {
    std::string dir = flatDir(n);
    PerEntry per = perEntry(dir, n, reps);
    long listed = listOurs(dir, false, true);
    if (listed != n) {
      std::fprintf(stderr, "%s: listed %ld of %ld\n", dir.c_str(), listed, n);
      std::exit(1);
    }
    lo = std::min(lo, per.ours);
    hi = std::max(hi, per.ours);
    std::printf("%10ld %12.0f %12.0f %10.2f %12.1f\n", n, per.ours * 1e9, per.find * 1e9, per.ours / per.find,
                heldPerEntry(dir, n));
  }
  std::printf("(per entry; bytes held while the listing is kept: its pools, its name record, the heap's own)\n");
  std::printf("ours, largest / smallest cost per entry: %.2f\n\n", hi / lo);
}

void besideFind(int reps, bool flat, bool tree) {
  std::printf("Beside find <dir> -printf '%%s %%T@ %%m\\n' > /dev/null, %d repetitions, medians\n", reps);
  std::printf("%-28s %10s %10s %10s %10s\n", "", "entries", "find s", "ours s", "ours/find");
  auto row = [reps](const char* what, const std::string& dir, bool descend) {
    Side s = sideBySide(dir, descend, reps);
    std::printf("%-28s %10ld %10.3f %10.3f %10.2f\n", what, s.entries, s.find, s.ours, s.ours / s.find);
  };
  if (flat) row("flat, 10^6 entries", flatDir(1000000), false);
  if (tree) row("tree, 1,110 directories", treeDir(), true);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string only = argc > 2 ? argv[2] : "";
  auto wanted = [&only](const char* part) { return only.empty() || only == part; };
  if (zqCoreInit() != 0) return 1;
  if (wanted("growth")) growthTable(reps);
  if (wanted("flat") || wanted("tree")) besideFind(reps, wanted("flat"), wanted("tree"));
  zqCoreCleanUp();
  return 0;
}
