// Whole-file replacement through a temporary file and rename.

#include "filereplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "fdutil.h"

namespace {

// The name to write: the file a symbolic link names, so the link survives;
// the path itself for anything else (a dangling link is replaced).
std::string targetOf(const char* path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (realpath(path, real)) return real;
  }
  return path;
}

// Gives the new file the old one's mode and owners. Owners that cannot be
// given count only when the user differs: a group the caller may not set
// grants less than the old one, never more.
bool takeOver(int fd, const struct stat& old) {
  if (fchmod(fd, old.st_mode & 0777) != 0) return false;
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return true;
  return now.st_uid == old.st_uid;
}

// Writes text to a new file in temp (a mkostemp pattern beside the target,
// replaced by the name made); setUp gives the open file its mode and
// owners. 0, or the errno of the step that failed, the file then removed.
template <typename SetUp>
int writeTemp(std::string& temp, std::string_view text, SetUp setUp) {
  fdutil::Fd fd(mkostemp(temp.data(), O_CLOEXEC));  // O_CREAT | O_EXCL, mode 0600
  if (fd.fd < 0) return errno;
  int rc = setUp(fd.fd) ? 0 : (errno ? errno : EPERM);
  if (rc == 0) rc = fdutil::writeAll(fd.fd, text.data(), text.size());
  if (rc == 0 && fsync(fd.fd) != 0) rc = errno;
  if (close(fd.release()) != 0 && rc == 0) rc = errno;
  if (rc != 0) unlink(temp.c_str());
  return rc;
}

}  // namespace

int cgPendingReplace::prepare(const char* path, std::string_view text, mode_t newMode) {
  discard();
  if (!path || !*path) return EINVAL;
  std::string to = targetOf(path);
  struct stat old;
  const bool existed = stat(to.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) return EISDIR;
  std::string name = to + ".XXXXXX";
  int rc = writeTemp(name, text, [&](int fd) {
    return existed ? takeOver(fd, old) : fchmod(fd, newMode & 0777) == 0;
  });
  if (rc != 0) return rc;
  temp = std::move(name);
  target = std::move(to);
  return 0;
}

int cgPendingReplace::commit() {
  if (temp.empty()) return EINVAL;
  int rc = rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (rc == 0) temp.clear();
  else discard();
  return rc;
}

void cgPendingReplace::discard() {
  if (!temp.empty()) unlink(temp.c_str());
  temp.clear();
}

int cgReplaceFile(const char* path, std::string_view text, mode_t newMode) {
  cgPendingReplace pending;
  int rc = pending.prepare(path, text, newMode);
  return rc != 0 ? rc : pending.commit();
}

int cgReplaceFilePrivate(const char* path, std::string_view text) {
  if (!path || !*path) return EINVAL;
  struct stat old;
  if (lstat(path, &old) == 0) {
    if (S_ISDIR(old.st_mode)) return EISDIR;
    // A device, socket or pipe is not a file the user saves into.
    if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return EINVAL;
  }
  // mkostemp's file is already 0600 and the caller's.
  std::string temp = std::string(path) + ".XXXXXX";
  int rc = writeTemp(temp, text, [](int) { return true; });
  if (rc == 0 && rename(temp.c_str(), path) != 0) {
    rc = errno;
    unlink(temp.c_str());
  }
  return rc;
}
