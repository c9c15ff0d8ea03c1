// Privilege, parent watch and the password file's checks.
#include "tcapriv.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fdutil.h"
#include "identity.h"
#include "msgrepo.h"
#include "nls.h"
#include "password.h"
#include "pswdfile.h"
#include "session.h"
#include "tca.h"
#include "trace.h"

static const char trSrcFile[] = "tcapriv.cpp";

namespace {

pid_t parentPid = 0;
// The error log's mode outside the privileged stretches.
int userLogging = 0;

int loggingMode() {
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  return g && g->instData ? g->instData->loggingEnabled : 0;
}

// The directories of an absolute path from the root down, and its links,
// belong to the super-user, and no one else may change their entries (a
// shared directory with the sticky bit keeps its entries to their owners).
bool onlyRootChanges(const std::string& path) {
  auto fits = [](const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return errno == ENOENT;  // a missing one is found missing later
    if (st.st_uid != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;  // its target is checked as resolved
    return S_ISDIR(st.st_mode) && (!(st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_mode & S_ISVTX));
  };
  for (size_t end = 0; end != std::string::npos; end = path.find('/', end + 1))
    if (!fits(end == 0 ? std::string("/") : path.substr(0, end))) return false;
  return path.back() == '/' || fits(path);
}

// Sets the effective user; a failure must not leave the process with
// rights it was not meant to have.
void becomeEffective(uid_t uid) {
  if (setresuid(static_cast<uid_t>(-1), uid, static_cast<uid_t>(-1)) != 0 || geteuid() != uid)
    _exit(RC_TCA_NOT_TRUSTED);
  if (parentPid > 0) tcaWatchParent(parentPid);
}

}  // namespace

extern "C" {

void tcaHarden(void) {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0);
  umask(077);
  clearenv();
}

int tcaWatchParent(pid_t parent) {
  parentPid = parent;
  prctl(PR_SET_PDEATHSIG, SIGALRM);
  // The parent may have ended before the request took effect.
  return getppid() == parent ? 0 : -1;
}

pid_t tcaParent(void) { return parentPid; }

int tcaCheckPasswordFile(const char* path) {
  std::string full = path ? path : "";
  size_t slash = full.rfind('/');
  if (slash == std::string::npos || slash + 1 >= full.size()) return RC_PSWD_FILE_MISSING;
  std::string dir = full.substr(0, slash + 1), name = full.substr(slash + 1);
  // Every name on the way, as written and as the links resolve, must be
  // the super-user's to change: else the file checked need not be the
  // file read or written a moment later.
  char resolved[PATH_MAX];
  if (dir[0] != '/' || !onlyRootChanges(dir)) return RC_ACCESS_DENIED;
  if (!realpath(dir.c_str(), resolved)) return errno == ENOENT ? RC_PSWD_FILE_MISSING : RC_ACCESS_DENIED;
  if (!onlyRootChanges(resolved)) return RC_ACCESS_DENIED;
  int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (d < 0) return errno == ENOENT ? RC_PSWD_FILE_MISSING : RC_ACCESS_DENIED;
  fdutil::Fd dirFd(d);
  struct stat st;
  if (fstat(d, &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH))) return RC_ACCESS_DENIED;
  int f = openat(d, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (f < 0) return errno == ENOENT ? RC_PSWD_FILE_MISSING : RC_ACCESS_DENIED;
  fdutil::Fd file(f);
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 077)) return RC_ACCESS_DENIED;
  return 0;
}

int tcaReadPassword(Sess_o* s) {
  TRACE(TR_TRUSTED, "Entry\n");
  if (s->sessGetPasswordAddr(s)[0]) return 0;
  const char* path = pswdFGetPswdFileName(s, nullptr);
  int rc;
  {
    tcaPrivileged up;
    rc = tcaCheckPasswordFile(path);
    if (rc == 0) rc = psReadPswdFile(s);
  }
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA: the password file %s cannot be used, rc = %d.\n",
                path ? path : "", rc);
    return rc;
  }
  s->sessSetBool(s, sfPasswordFromFile, 1);
  return 0;
}

}

tcaPrivileged::tcaPrivileged() : switched_(0), logging_(loggingMode()) {
  if (geteuid() == getuid()) userLogging = logging_;
  SetMsgLoggingMode(0);
  // 1 switched, 0 nested or not needed, -1 failed.
  switched_ = psExtPEnable();
}

tcaPrivileged::~tcaPrivileged() {
  if (switched_ >= 0) {
    int back = psExtPDisable();
    // Never go on with the super-user's rights held by mistake.
    if (switched_ == 1 && (back != 1 || geteuid() != getuid())) _exit(RC_TCA_NOT_TRUSTED);
    if (switched_ == 1 && parentPid > 0) tcaWatchParent(parentPid);
  }
  SetMsgLoggingMode(logging_);
}

tcaUserRights::tcaUserRights() : privileged_(geteuid()), logging_(loggingMode()) {
  if (privileged_ == getuid()) return;
  becomeEffective(getuid());
  SetMsgLoggingMode(userLogging);
}

tcaUserRights::~tcaUserRights() {
  if (privileged_ == getuid()) return;
  SetMsgLoggingMode(0);
  becomeEffective(privileged_);
  SetMsgLoggingMode(logging_);
}
