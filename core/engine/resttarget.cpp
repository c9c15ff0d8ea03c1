// Confined restore targets: name checks, the walk from a trusted root,
// and the private file renamed over its target.
#include "resttarget.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "lowio.h"
#include "objectname.h"
#include "restpath.h"
#include "trace.h"
#include "transerrno.h"

static const char trSrcFile[] = "resttarget.cpp";

namespace {

bool badComponent(std::string_view c) { return c.empty() || c == "." || c == ".."; }

// Every component of path (split at delimiter) is a plain name: none
// empty, "." or "..".
bool plainComponents(std::string_view path, char delimiter) {
  for (size_t at = 0;;) {
    size_t next = path.find(delimiter, at);
    if (badComponent(path.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at)))
      return false;
    if (next == std::string_view::npos) return true;
    at = next + 1;
  }
}

bool isWildcard(char c) { return c == '*' || c == '?' || c == '\x18' || c == '\x19'; }

int walkError(int e, const char* what) {
  // A link or a file where a directory was expected.
  if (e == ELOOP || e == ENOTDIR) return RC_FIO_NOT_A_DIR;
  return TransErrno(e, what);
}

}  // namespace

const char* rtCheckServerName(char delimiter, const char* hl, const char* ll) {
  if (!hl || !ll) return "missing";
  std::string_view h(hl), l(ll);
  if (!h.empty()) {
    if (h[0] != delimiter) return "path without its leading delimiter";
    if (!plainComponents(h.substr(1), delimiter)) return "empty, \".\" or \"..\" component in the path";
  }
  if (l.empty() || l[0] != delimiter) return "name without its leading delimiter";
  std::string_view c = l.substr(1);
  if (c.empty()) return h.empty() ? nullptr : "empty name";
  if (c.find(delimiter) != std::string_view::npos) return "delimiter inside the name";
  if (c == "." || c == "..") return "\".\" or \"..\" as the name";
  return nullptr;
}

bool rtUnderQuery(const fileSpec_t* query, const char* hl, const char* ll) {
  std::string asked = std::string(query->hl) + query->ll;
  char d = query->dirDelimiter ? query->dirDelimiter : '/';
  size_t wild = 0;
  while (wild < asked.size() && !isWildcard(asked[wild])) ++wild;
  std::string prefix = asked;
  if (wild < asked.size()) {
    size_t cut = asked.rfind(d, wild);
    prefix = cut == std::string::npos ? std::string() : asked.substr(0, cut);
  }
  std::string got = std::string(hl) + ll;
  if (prefix.empty() || prefix == std::string(1, d)) return !got.empty() && got[0] == d;
  if (got.compare(0, prefix.size(), prefix) != 0) return false;
  return got.size() == prefix.size() || got[prefix.size()] == d;
}

std::string rtJoin(const char* fs, const char* hl, const char* ll) {
  std::string out = fs ? fs : "";
  std::string rest = std::string(hl ? hl : "") + (ll ? ll : "");
  if (!out.empty() && out.back() == '/' && !rest.empty() && rest[0] == '/') out.pop_back();
  out += rest;
  return out;
}

rtDir::~rtDir() { reset(); }

void rtDir::reset(int newFd) {
  if (fd >= 0) close(fd);
  fd = newFd;
}

int rtDir::release() {
  int out = fd;
  fd = -1;
  return out;
}

int rtSplit(const std::string& root, const std::string& target, std::string* rel, std::string* last) {
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  std::string rest;
  if (r == "/") {
    if (target.empty() || target[0] != '/') return RC_BAD_ARG;
    rest = target.substr(1);
  } else {
    if (target.compare(0, r.size(), r) != 0 || target.size() <= r.size() + 1 || target[r.size()] != '/')
      return RC_BAD_ARG;
    rest = target.substr(r.size() + 1);
  }
  if (!plainComponents(rest, '/')) return RC_BAD_ARG;
  size_t cut = rest.rfind('/');
  *rel = cut == std::string::npos ? std::string() : rest.substr(0, cut);
  *last = cut == std::string::npos ? rest : rest.substr(cut + 1);
  return 0;
}

namespace {

// The directory reached last while a scope lives: its root, its path below
// the root and a descriptor of its own.
struct HeldWalk {
  int scopes = 0;
  std::string root, rel;
  int fd = -1;
  void forget() {
    if (fd >= 0) close(fd);
    fd = -1;
    root.clear();
    rel.clear();
  }
};
thread_local HeldWalk held;

// How much of rel the held directory stands for: rel itself (rel.size()),
// a leading part of it up to a delimiter, or none (npos).
size_t heldPart(const std::string& root, const std::string& rel) {
  if (held.fd < 0 || held.root != root) return std::string::npos;
  if (held.rel.empty()) return 0;
  if (rel.compare(0, held.rel.size(), held.rel) != 0) return std::string::npos;
  if (rel.size() == held.rel.size()) return rel.size();
  return rel[held.rel.size()] == '/' ? held.rel.size() + 1 : std::string::npos;
}

// Holds a copy of fd as the directory rel below root.
void hold(const std::string& root, const std::string& rel, int fd) {
  if (held.scopes == 0) return;
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  held.forget();
  if (copy < 0) return;
  held.fd = copy;
  held.root = root;
  held.rel = rel;
}

// The walk itself: from the held directory when it lies on the way, else
// from the root.
int walk(const std::string& root, const std::string& rel, bool make, rtDir* dir) {
  if (root.size() > FIO_MAX_PATH || rel.size() > FIO_MAX_PATH) return RC_PATH_TOO_LONG;
  if (!rel.empty() && !plainComponents(rel, '/')) return RC_BAD_ARG;
  size_t at = heldPart(root, rel);
  if (at != std::string::npos) {
    int fd = fcntl(held.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return TransErrno(errno, "fcntl");
    dir->reset(fd);
    if (at == rel.size()) return 0;
  } else {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
      int rc = fioBuildPath(root.c_str());
      if (rc != 0 && rc != -1) return rc;
      fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return walkError(errno, "open");
    dir->reset(fd);
    at = 0;
  }
  while (at < rel.size()) {
    size_t next = rel.find('/', at);
    std::string c = rel.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next == std::string::npos ? rel.size() : next + 1;
    int child = openat(dir->fd, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0 && errno == ENOENT && make) {
      if (mkdirat(dir->fd, c.c_str(), 0777) != 0 && errno != EEXIST) return TransErrno(errno, "mkdirat");
      child = openat(dir->fd, c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (child < 0) {
      int e = errno;
      TRACE(TR_GENERAL, "rtWalk: '%s' below '%s' cannot be entered: %s\n", c.c_str(), root.c_str(), std::strerror(e));
      return walkError(e, "openat");
    }
    dir->reset(child);
  }
  return 0;
}

}  // namespace

int rtWalk(const std::string& root, const std::string& rel, bool make, rtDir* dir) {
  const bool reached = heldPart(root, rel) == rel.size();
  int rc = walk(root, rel, make, dir);
  if (rc != 0) {
    dir->reset();
    held.forget();
    return rc;
  }
  if (!reached) hold(root, rel, dir->fd);
  return 0;
}

int rtStatBelow(const std::string& root, const std::string& rel, const std::string& last, struct stat* st) {
  if (heldPart(root, rel) == rel.size())
    return fstatat(held.fd, last.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : int{RC_NOT_FOUND};
  rtDir dir;
  int rc = rtWalk(root, rel, false, &dir);
  if (rc != 0) return rc;
  return fstatat(dir.fd, last.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : int{RC_NOT_FOUND};
}

rtWalkScope::rtWalkScope() { ++held.scopes; }

rtWalkScope::~rtWalkScope() {
  if (--held.scopes == 0) held.forget();
}

void rtForgetWalks() { held.forget(); }

namespace {

constexpr char kTempPrefix[] = ".zqvrest.";

// The name dirFd holds as name is still the file open on fd.
bool sameEntry(int dirFd, const char* name, int fd) {
  struct stat byName, byFd;
  return fstatat(dirFd, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &byFd) == 0 &&
         byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// Removes name from dirFd when it is what a killed restore left: a
// regular file of ours (the restoring user's, no other name) that no live
// process holds locked. Anything else is left alone. True when removed.
bool tidyLeftover(int dirFd, const char* name) {
  struct stat st;
  // Looked at before it is opened, so that no device or FIFO is opened.
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      st.st_nlink != 1)
    return false;
  int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened;
  if (fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 && sameEntry(dirFd, name, fd)) {
    removed = unlinkat(dirFd, name, 0) == 0;
    if (removed) TRACE(TR_GENERAL, "rtCreateTemp: removed %s, left by a restore that ended early\n", name);
  }
  close(fd);
  return removed;
}

}  // namespace

std::string rtTempName(const std::string& last) {
  // FNV-1a: short, and the same for the same name in every run.
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : last) h = (h ^ c) * 0x100000001b3ULL;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%016llx", kTempPrefix, static_cast<unsigned long long>(h));
  return buf;
}

int rtCreateTemp(int dirFd, const std::string& last, std::string* name, std::string* path, int* lockFd) {
  static std::atomic<unsigned> serial{0};
  const std::string own = rtTempName(last);
  bool tidied = false;
  for (int tries = 0; tries < 100; ++tries) {
    // The target's own name first; while a live restore holds it, one of this process.
    std::string candidate = own;
    if (tries > 0) {
      char suffix[48];
      std::snprintf(suffix, sizeof suffix, ".%ld.%u", static_cast<long>(getpid()), serial++);
      candidate += suffix;
    }
    int fd = openat(dirFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      if (tries == 0 && !tidied && tidyLeftover(dirFd, candidate.c_str())) {
        tidied = true;
        --tries;  // the target's own name again
      }
      continue;
    }
    if (fd < 0) return TransErrno(errno, "openat");
    // Another restore may have taken the new file for a leftover before
    // the lock: then it is gone, and another name is taken.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !sameEntry(dirFd, candidate.c_str(), fd)) {
      close(fd);
      continue;
    }
    *name = candidate;
    *path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + candidate;
    *lockFd = fd;
    return 0;
  }
  return RC_FIO_EXISTS;
}

int rtCommit(int dirFd, const std::string& temp, const std::string& last, bool replace) {
  int r = replace ? renameat(dirFd, temp.c_str(), dirFd, last.c_str())
                  : renameat2(dirFd, temp.c_str(), dirFd, last.c_str(), RENAME_NOREPLACE);
  if (r == 0) return 0;
  int e = errno;
  unlinkat(dirFd, temp.c_str(), 0);
  return TransErrno(e, "renameat");
}

void rtApplyTimes(int fd, const Attrib* a) {
  if (!a || a->dep.mtime == 0) return;
  struct timespec ts[2];
  ts[0].tv_sec = static_cast<time_t>(a->dep.atime);
  ts[0].tv_nsec = (a->flags & ATTR_FLAG_OLDFORMAT) ? UTIME_NOW : 0;
  ts[1].tv_sec = static_cast<time_t>(a->dep.mtime);
  ts[1].tv_nsec = 0;
  if (futimens(fd, ts) != 0) TRACE(TR_GENERAL, "rtApplyTimes: futimens: %s\n", std::strerror(errno));
}

void rtApplyAttrib(int fd, const Attrib* a) {
  uid_t euid = geteuid();
  mode_t mode = a->dep.mode & 07777;
  bool ownerSet = (euid == 0 || euid == a->dep.uid) && fchown(fd, a->dep.uid, a->dep.gid) == 0;
  if (!ownerSet) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
  if (fchmod(fd, mode) != 0) TRACE(TR_GENERAL, "rtApplyAttrib: fchmod: %s\n", std::strerror(errno));
  rtApplyTimes(fd, a);
}
