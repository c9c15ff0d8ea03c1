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
// "<name>.ready" file beside each says it is complete); 10^6 empty files
// take a while the first time. Remove the folder to have them made again.
//
// Run:  build-bench/bench/bench_dirlist [repetitions [growth|flat|tree]]
// (default 5 repetitions, every part).
// Each repetition times find and the listing back to back, in alternating
// order; the figures are medians.
#include <fcntl.h>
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

void makeEmptyFiles(const std::string& dir, long n) {
  char name[32];
  for (long i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "/file-%07ld", i);
    int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(dir.c_str());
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

struct Listing {
  long entries = 0;
  long heldBytes = 0;  // what the lists' pools and the spec's pool hold when the listing returns
};

long poolBytes(int pool) {
  mpPoolInfo info{};
  if (mpGetPoolInfo(pool, &info) != 0) return 0;
  return static_cast<long>(info.blockCount) * (info.blockDataSize + 16);
}

// Lists dir as incremental backup does (both lists, sorted); with descend,
// also every directory below it, the parents' lists kept meanwhile.
Listing listOurs(const std::string& dir, bool descend) {
  Listing out;
  fileSpec_t* spec = fmNewFileSpec("/", dir.c_str(), "");
  int dirPool = mpCreate(16);
  int objPool = mpCreate(16);
  DirEntNode* dirs = nullptr;
  DirEntNode* objs = nullptr;
  int rc = fioGetDirEntries2(nullptr, dirPool, objPool, spec, &dirs, &objs, FIO_OP_INCREMENTAL, 1, 1, 1, 0);
  if (rc != 0) {
    std::fprintf(stderr, "listing %s: %d\n", dir.c_str(), rc);
    std::exit(1);
  }
  out.heldBytes = poolBytes(dirPool) + poolBytes(objPool) + poolBytes(spec->pool);
  for (DirEntNode* e = objs; e; e = e->next) ++out.entries;
  for (DirEntNode* e = dirs; e; e = e->next) {
    ++out.entries;
    if (descend) out.entries += listOurs(dir + "/" + e->name, true).entries;
  }
  mpDestroy(dirPool);
  mpDestroy(objPool);
  fmDeleteFileSpec(spec);
  return out;
}

struct Side {
  double find;
  double ours;
  Listing listing;
};

// Times find and the listing side by side, alternating which goes first.
Side sideBySide(const std::string& dir, bool descend, int reps) {
  timeFind(dir);  // warm both alike
  Side s{0, 0, listOurs(dir, descend)};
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

// Cost per entry of ours alone: small directories are listed many times in
// one timing so that the clock's grain does not count.
double oursPerEntry(const std::string& dir, long n, int reps) {
  long rounds = std::max(1L, 200000 / n);
  listOurs(dir, false);
  std::vector<double> v;
  for (int r = 0; r < reps; ++r) {
    double t0 = now();
    for (long i = 0; i < rounds; ++i) listOurs(dir, false);
    v.push_back((now() - t0) / static_cast<double>(rounds * n));
  }
  return median(v);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string only = argc > 2 ? argv[2] : "";
  auto wanted = [&only](const char* part) { return only.empty() || only == part; };
  if (zqCoreInit() != 0) return 1;

  if (wanted("growth")) {
  std::printf("Listing one directory of n empty files (both lists, sorted), %d repetitions, medians\n", reps);
  std::printf("%10s %14s %14s\n", "entries", "ns per entry", "bytes/entry");
  const long sizes[] = {1000, 10000, 100000, 1000000};
  double lo = 1e9, hi = 0;
  for (long n : sizes) {
    std::string dir = flatDir(n);
    double per = oursPerEntry(dir, n, reps);
    Listing l = listOurs(dir, false);
    if (l.entries != n) {
      std::fprintf(stderr, "%s: listed %ld of %ld\n", dir.c_str(), l.entries, n);
      return 1;
    }
    lo = std::min(lo, per);
    hi = std::max(hi, per);
    std::printf("%10ld %14.0f %14.1f\n", n, per * 1e9, static_cast<double>(l.heldBytes) / n);
  }
  std::printf("largest / smallest cost per entry: %.2f\n\n", hi / lo);
  }

  std::printf("Beside find <dir> -printf '%%s %%T@ %%m\\n' > /dev/null, %d repetitions, medians\n", reps);
  std::printf("%-28s %10s %10s %10s %8s\n", "", "entries", "find s", "ours s", "ours/find");
  struct Case {
    const char* what;
    const char* part;
    std::string dir;
    bool descend;
  } cases[] = {{"flat, 10^6 entries", "flat", flatDir(1000000), false},
               {"tree, 1,110 directories", "tree", treeDir(), true}};
  for (const Case& c : cases) {
    if (!wanted(c.part)) continue;
    Side s = sideBySide(c.dir, c.descend, reps);
    std::printf("%-28s %10ld %10.3f %10.3f %8.2f\n", c.what, s.listing.entries, s.find, s.ours, s.ours / s.find);
  }
  zqCoreCleanUp();
  return 0;
}
