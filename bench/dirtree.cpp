// The directory tree of an incremental backup: what one entry costs in
// memory and time when the tree holds the server's view of a whole file
// space (10^4 to 10^6 entries: directories of 20 files each, names as the
// server sends them, in the server's sorted order).
//
// Columns: the bytes the tree's pool took from the heap per entry,
// the growth of the process's peak resident set per entry (each count is
// built in a child process of its own, so that the peak is the tree's),
// the time to insert one entry, and the time to read one back the way the
// merge of the incremental does (position at each directory, take its
// files in order).
//
// Beside it, the same entries in a std::map from the whole path to the
// attribute block (libstdc++'s ordered tree): inserted in the same order,
// read back by a lower_bound at each directory and a walk over its files.
// Its bytes per entry are what malloc holds for it (mallinfo2).
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "attribcode.h"
#include "dirtree.h"
#include "heap.h"
#include "pool.h"

namespace {

constexpr int kFilesPerDir = 20;

struct Result {
  double poolBytes = 0, rssBytes = 0, insertNs = 0, readNs = 0;
  long entries = 0;
};

long peakRssKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// What the server answers for a plain file.
Attrib entryAttrib(long i) {
  Attrib a{};
  a.platform = ATTR_PLATFORM_CODE;
  a.fsKind = 1;
  a.layout = 1;
  a.size = pkMake64(static_cast<uint32_t>(1000 + i * 37 % 500000));
  a.typeFlags = ATTR_KIND_FILE | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
  a.classNumber = 2;
  a.cgNumber = 3;
  a.serverDate = nfDate{{0x07, 0xE8}, 3, 14, 9, 0, 0};
  a.flags = 2;
  a.dep.version = 2;
  a.dep.inode = 1000000 + static_cast<uint64_t>(i);
  a.dep.mode = 0100644;
  a.dep.uid = a.dep.gid = 1000;
  a.dep.mtime = a.dep.ctime = 1700000000 + i;
  a.dep.atime = 1710000000;
  a.dep.sizeKB = pkMake64(static_cast<uint32_t>((1000 + i * 37 % 500000) / 1024));
  return a;
}

using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point t, long n) {
  return std::chrono::duration<double, std::nano>(Clock::now() - t).count() / static_cast<double>(n);
}

// The directories and file names of a tree of about `entries` entries,
// and the attributes of its directories.
struct Shape {
  long dirs;
  std::vector<std::string> paths, files;
  Attrib dirA;
  explicit Shape(long entries) : dirs(entries / (kFilesPerDir + 1)), dirA(entryAttrib(0)) {
    paths.reserve(static_cast<size_t>(dirs));
    char buf[128];
    for (long d = 0; d < dirs; ++d) {
      std::snprintf(buf, sizeof buf, "/home/user%02ld/project%03ld/src%04ld", d / 10000, d / 100 % 100, d);
      paths.emplace_back(buf);
    }
    for (int f = 0; f < kFilesPerDir; ++f) {
      std::snprintf(buf, sizeof buf, "/module_%02d.c", f);
      files.emplace_back(buf);
    }
    dirA.typeFlags = ATTR_KIND_DIR | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
  }
};

Result build(long entries) {
  Result r;
  const Shape shape(entries);
  const long dirs = shape.dirs;
  const std::vector<std::string>& paths = shape.paths;
  const std::vector<std::string>& files = shape.files;
  const Attrib& dirA = shape.dirA;

  zqCoreInit();
  const long before = peakRssKb();
  DirTree* tree = dtCreate(7, "/home");
  auto t0 = Clock::now();
  long n = 0;
  // Directories come first, then the files, as the loads send them.
  for (const std::string& p : paths) {
    dtInsDir(tree, p.c_str(), &dirA, nullptr);
    ++n;
  }
  for (long d = 0; d < dirs; ++d)
    for (int f = 0; f < kFilesPerDir; ++f, ++n) {
      Attrib a = entryAttrib(n);
      dtInsFile(tree, paths[static_cast<size_t>(d)].c_str(), files[static_cast<size_t>(f)].c_str(), &a);
    }
  r.insertNs = nsSince(t0, n);
  r.entries = n + dtCountSubDirs(tree) - dirs;  // the components above the directories count too

  mpPoolInfo info{};
  mpGetPoolInfo(tree->treePool, &info);
  r.poolBytes = static_cast<double>(info.blockCount) * info.incSize;
  r.rssBytes = static_cast<double>(peakRssKb() - before) * 1024.0;

  t0 = Clock::now();
  Attrib a;
  long read = 0;
  for (const std::string& p : paths) {
    dtStrtExam(tree, p.c_str());
    while (dtGetNext(tree, DT_KIND_FILE, &a)) ++read;
  }
  r.readNs = nsSince(t0, read);
  dtDestroy(tree);
  zqCoreCleanUp();
  r.poolBytes /= static_cast<double>(r.entries);
  r.rssBytes /= static_cast<double>(r.entries);
  return r;
}

// The same entries in a std::map keyed by the whole path.
Result buildMap(long entries) {
  Result r;
  const Shape shape(entries);
  const long dirs = shape.dirs;
  const std::vector<std::string>& paths = shape.paths;
  const std::vector<std::string>& files = shape.files;
  const Attrib& dirA = shape.dirA;
  const long before = peakRssKb();
  const size_t heapBefore = mallinfo2().uordblks;
  auto* tree = new std::map<std::string, Attrib>;
  auto t0 = Clock::now();
  long n = 0;
  for (const std::string& p : paths) {
    tree->emplace(p, dirA);
    ++n;
  }
  for (long d = 0; d < dirs; ++d)
    for (int f = 0; f < kFilesPerDir; ++f, ++n) tree->emplace(paths[static_cast<size_t>(d)] + files[static_cast<size_t>(f)], entryAttrib(n));
  r.insertNs = nsSince(t0, n);
  r.entries = n;
  r.poolBytes = static_cast<double>(mallinfo2().uordblks - heapBefore);
  r.rssBytes = static_cast<double>(peakRssKb() - before) * 1024.0;
  t0 = Clock::now();
  long read = 0;
  for (const std::string& p : paths) {
    std::string prefix = p + "/";
    for (auto it = tree->lower_bound(prefix); it != tree->end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
      if (it->second.typeFlags & ATTR_KIND_FILE) ++read;
  }
  r.readNs = nsSince(t0, read);
  delete tree;
  r.poolBytes /= static_cast<double>(r.entries);
  r.rssBytes /= static_cast<double>(r.entries);
  return r;
}

// Runs build(entries), or the map's, in a child, so that its peak is its own.
Result inChild(long entries, bool map = false) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    Result r = map ? buildMap(entries) : build(entries);
    ssize_t w = write(fd[1], &r, sizeof r);
    _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(fd[1]);
  Result r;
  ssize_t got = read(fd[0], &r, sizeof r);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got == static_cast<ssize_t>(sizeof r) ? r : Result{};
}

}  // namespace

int main() {
  std::printf("directory tree of an incremental: %d files a directory\n", kFilesPerDir);
  std::printf("%10s %12s %12s %11s %11s\n", "entries", "pool B/entry", "RSS B/entry", "insert ns", "read ns");
  std::vector<Result> ours;
  for (long n : {10000L, 100000L, 1000000L}) {
    Result r = inChild(n);
    ours.push_back(r);
    std::printf("%10ld %12.1f %12.1f %11.1f %11.1f\n", r.entries, r.poolBytes, r.rssBytes, r.insertNs, r.readNs);
  }
  std::printf("std::map from the whole path to the attribute block, and our tree's ratio to it:\n");
  std::printf("%10s %12s %12s %11s %11s\n", "entries", "heap B/entry", "RSS B/entry", "insert ns", "read ns");
  size_t k = 0;
  for (long n : {10000L, 100000L, 1000000L}) {
    Result m = inChild(n, true);
    const Result& o = ours[k++];
    std::printf("%10ld %12.1f %12.1f %11.1f %11.1f\n", m.entries, m.poolBytes, m.rssBytes, m.insertNs, m.readNs);
    std::printf("%10s %12.2f %12.2f %11.2f %11.2f\n", "ratio", o.poolBytes / m.poolBytes, o.rssBytes / m.rssBytes,
                o.insertNs / m.insertNs, o.readNs / m.readNs);
  }
  Attrib a = entryAttrib(12345);
  std::printf("attribute block %zu bytes, its compact form %zu bytes (at most %zu)\n", sizeof(Attrib),
              acEncodedSize(&a), acMaxSize);
  return 0;
}
