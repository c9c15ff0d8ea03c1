// Restore paths, deletion, access checks and attributes of restored objects.

#include "restpath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dirlist.h"
#include "fdutil.h"
#include "fioseams.h"
#include "trace.h"
#include "transerrno.h"

// Prepares the place for a restored object, checks whether an existing one may be written over,
// deletes objects, and puts owner, mode and times back. Most functions first turn the fileSpec_t
// into a name through fmGetFullName or fmGetFullPath and then work on that name with plain system
// calls. Failures mostly come back as codes from TransErrno, and the directory walk branches on
// those codes, so its behaviour depends on that table. The attribute setters instead trace a
// failure and return 0.
static const char trSrcFile[] = "restpath.cpp";

namespace {

int statCode(const char* path, int follow, struct stat* st) {
  int r = follow ? stat(path, st) : lstat(path, st);
  if (r == 0) return 0;
  return TransErrno(errno, follow ? "stat" : "lstat");
}

// A longer path is cut to FIO_MAX_PATH bytes, so with the terminator the caller's buffer needs
// FIO_MAX_PATH + 1. A null errorPath is allowed; fioMkRestorePath passes one.
void copyOut(char* errorPath, const std::string& path) {
  if (!errorPath) return;
  std::size_t n = path.size() > std::size_t{FIO_MAX_PATH} ? std::size_t{FIO_MAX_PATH} : path.size();
  std::memcpy(errorPath, path.data(), n);
  errorPath[n] = '\0';
}

}  // namespace

int fioMakeDirectory(const char* path) {
  TRACE(TR_FILEOPS, "fioMakeDirectory(%s): Entry.\n", path);
  if (mkdir(path, 0777) != 0) return TransErrno(errno, "fioMakeDirectory:mkdir");
  return 0;
}

// Works in two passes: upward from the full path to the first object that exists, noting each cut,
// then downward again with one mkdir per cut. With file space "/home" and path "/home/a/b/c",
// where only "/home" exists, the cuts are 9, 7 and 5, and the directories made are "/home/a",
// "/home/a/b" and "/home/a/b/c".
int fioMkDirPath(fileSpec_t* spec, char* errorPath) {
  const char* full = fmGetFullPath(spec);
  if (!full) return RC_NO_MEMORY;
  if (Trace[TR_FILEOPS]) trNlsPrintf(trSrcFile, __LINE__, 20522, full);
  if (spec->fnIsRoot) return 0;
  std::string path(full);
  if (path.size() > FIO_MAX_PATH) {
    copyOut(errorPath, path);
    return RC_PATH_TOO_LONG;
  }
  const char delim = spec->dirDelimiter ? spec->dirDelimiter : '/';
  // The walk stops at this length, so the file space itself is neither examined nor made. It is 5
  // for "/home", 2 for a drive such as "C:", and 0 when the file space is the delimiter alone.
  std::size_t prefix = 0;
  const char* fs = spec->fs ? spec->fs : "";
  if (!(fs[0] == delim && fs[1] == '\0')) {
    prefix = (spec->driveLetter && fs[0] && fs[1] == ':') ? 2 : std::strlen(fs);
  }
  // Without following, a symbolic link where the walk stops is judged as a link, not by its
  // target, and ends in RC_FIO_NOT_A_DIR.
  const int follow = fioOptFollowSymbolic() == 1;

  // Walk up to the first object that exists, remembering where we cut.
  std::vector<std::size_t> cuts;
  std::string cur = path;
  struct stat st;
  int rc = statCode(cur.c_str(), follow, &st);
  bool atPrefix = false;
  // RC_ACCESS_DENIED keeps the walk going because TransErrno gives it for ENOTDIR too. For
  // "/a/f/x" with a plain file "/a/f", the first status fails that way, and the next step up finds
  // the file and reports it as RC_FIO_NOT_A_DIR.
  while (rc == RC_NOT_FOUND || rc == RC_FIO_NO_DIR || rc == RC_ACCESS_DENIED) {
    std::size_t at = cur.rfind(delim);
    if (at == std::string::npos) return RC_FIO_NO_DELIMITER;
    cuts.push_back(at);
    cur.resize(at);
    if (at <= prefix) {
      atPrefix = true;
      break;
    }
    rc = statCode(cur.c_str(), follow, &st);
  }
  if (cuts.empty()) {
    if (rc != 0) return rc;
    if (S_ISDIR(st.st_mode)) return 0;
    copyOut(errorPath, cur);
    return RC_FIO_NOT_A_DIR;
  }
  if (atPrefix) {
    // Here rc still belongs to the object just below the prefix, since the loop left before asking
    // about the prefix. Only a missing object lets the building start; a denied one is returned.
    if (rc != RC_NOT_FOUND && rc != RC_FIO_NO_DIR) return rc;
  } else if (rc != 0) {
    return rc;
  } else if (!S_ISDIR(st.st_mode)) {
    copyOut(errorPath, cur);
    return RC_FIO_NOT_A_DIR;
  }
  // Rebuild downward, one directory per cut delimiter.
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    std::size_t end = (it + 1 == cuts.rend()) ? path.size() : *(it + 1);
    std::string dir = path.substr(0, end);
    if (dir.empty()) continue;
    int mrc = fioMakeDirectory(dir.c_str());
    // A directory that is already there is no failure: another process may have made it meanwhile,
    // or a trailing delimiter names the same directory twice, as "/a" and then "/a/".
    if (mrc == RC_FIO_EXISTS && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (mrc != 0) {
      if (Trace[TR_FILEOPS] || Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, 20523, mrc, dir.c_str());
      copyOut(errorPath, dir);
      return mrc == RC_ACCESS_DENIED ? RC_FIO_MKDIR_DENIED : mrc;
    }
  }
  return 0;
}

int fioBuildPath(const char* path) {
  if (!path || !*path) return -1;
  // A missing name with no '/' left has no parent to build from.
  return fdutil::makeDirs(path, [](const char* dir) { return std::strchr(dir, '/') ? fioMakeDirectory(dir) : -1; });
}

// Only RC_NOT_FOUND leads to building. An attrib that is null or not of directory kind gets just
// its parent path.
int fioMkRestorePath(fileSpec_t* spec, const Attrib* attrib) {
  int rc = fioCheckFileAccess(spec, F_OK);
  if (rc != RC_NOT_FOUND) return rc;
  bool isDir = attrib && (attrib->typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR;
  if (!isDir) return fioMkDirPath(spec, nullptr);
  const char* name = fmGetFullName(spec);
  if (!name) return RC_NO_MEMORY;
  if (std::strlen(name) > FIO_MAX_PATH) return RC_PATH_TOO_LONG;
  rc = fioBuildPath(name);
  // The -1 of fioBuildPath is no return code of this layer, so it is turned into one here.
  return rc == -1 ? RC_FIO_NO_DELIMITER : rc;
}

int fioCheckFileAccess(fileSpec_t* spec, int mode) {
  const char* name = fmGetFullName(spec);
  if (!name) return RC_NO_MEMORY;
  if (mode == W_OK) {
    struct stat st;
    if (stat(name, &st) != 0) return errno == EACCES ? RC_ACCESS_DENIED : RC_NOT_FOUND;
    // The mode bit is read instead of asking access(), which would grant the superuser writing
    // even on a 0444 file. The separate superuser code lets a caller tell that case apart.
    if (!(st.st_mode & S_IWUSR)) return geteuid() == 0 ? int{RC_FIO_ROOT_READONLY} : int{RC_ACCESS_DENIED};
    spec->sizeCheck = 1;
    // The size is stored as two 32-bit halves, high first: 5 GiB (0x140000000) gives 1 and
    // 0x40000000.
    spec->rememberedSize = pkSet64(static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) >> 32),
                                   static_cast<uint32_t>(st.st_size));
    return 0;
  }
  if (access(name, mode) != 0) return errno == EACCES ? RC_ACCESS_DENIED : RC_NOT_FOUND;
  return 0;
}

int fioDelete(fileSpec_t* spec) {
  Attrib a;
  int rc = fioGetAttrib(spec, &a, 0);
  if (rc != 0) return rc;
  const char* name = fmGetFullName(spec);
  if ((a.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR) {
    TRACE(TR_FILEOPS, "fioDelete: Tried to delete a directory '%s'.\n", name);
    return 0;
  }
  TRACE(TR_FILEOPS, "fioDelete: Deleting file '%s'\n", name);
  // unlink takes away the name itself, so for a symbolic link the target stays.
  if (unlink(name) != 0) return TransErrno(errno, "unlink");
  return 0;
}

namespace {

void traceAttribFailure(int e, const char* name) {
  if (Trace[TR_GENERAL] || Trace[TR_DIROPS]) trNlsPrintf(trSrcFile, __LINE__, 21909, e, name);
}

bool setTimes(const char* name, const Attrib* a) {
  struct timespec ts[2];
  // For this format the stored access time is not used: UTIME_NOW sets the current time and makes
  // the kernel ignore tv_sec. The modification time is taken from the attributes either way.
  if (a->flags & ATTR_FLAG_OLDFORMAT) {
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_NOW;
  } else {
    ts[0].tv_sec = static_cast<time_t>(a->dep.atime);
    ts[0].tv_nsec = 0;
  }
  ts[1].tv_sec = static_cast<time_t>(a->dep.mtime);
  ts[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, name, ts, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

// The order matters: changing the owner can clear set-id bits, so the mode must follow it. A
// failed owner or mode step returns at once, leaving the later steps undone.
int FIOChgAttrib(fileSpec_t* spec, const Attrib* a) {
  if (!a) return 0;
  const char* name = fmGetFullName(spec);
  if (!name) return 0;
  const bool link = S_ISLNK(a->dep.mode) || a->typeFlags == ATTR_TYPE_SYMLINK;
  // The owner goes on first; set-id bits stay only on a file that got its owner.
  bool ownerSet = false;
  uid_t euid = geteuid();
  if (euid == 0 || euid == a->dep.uid) {
    if (fchownat(AT_FDCWD, name, a->dep.uid, a->dep.gid, AT_SYMLINK_NOFOLLOW) != 0) {
      traceAttribFailure(errno, name);
      return 0;
    }
    ownerSet = true;
  }
  // chmod follows symbolic links and would change the target's mode, so links skip this step.
  if (!link) {
    mode_t mode = a->dep.mode & 07777;
    // A stored mode of 0104755 becomes 04755 under the mask, and 0755 when the owner was not set.
    if (!ownerSet) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
    if (chmod(name, mode) != 0) {
      traceAttribFailure(errno, name);
      return 0;
    }
  }
  if (!setTimes(name, a)) traceAttribFailure(errno, name);
  return 0;
}

int FIOChgUtime(fileSpec_t* spec, const Attrib* a) {
  if (!a || a->dep.mtime == 0) return 0;
  const char* name = fmGetFullName(spec);
  if (name && !setTimes(name, a)) traceAttribFailure(errno, name);
  return 0;
}

int fioResetAttrib(fileSpec_t* spec) {
  const char* name = fmGetFullName(spec);
  if (!name) return RC_NO_MEMORY;
  if (chmod(name, 0600) != 0) return TransErrno(errno, "fioResetAttrib:chmod");
  return 0;
}

int fioIsSymlinkToNowhere(fileSpec_t* spec) {
  const char* name = fmGetFullName(spec);
  if (!name) return 0;
  struct stat st;
  // stat follows the link and lstat does not, so the pair differs just when following fails. A
  // link that loops also gives 1.
  return stat(name, &st) != 0 && lstat(name, &st) == 0 ? 1 : 0;
}
