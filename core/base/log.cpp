// Error log and schedule log: one line per open, append and close, so that
// several processes of the client can share the same files.
#include "log.h"

#include "fdutil.h"
#include "heap.h"
#include "nls.h"
#include "date.h"
#include "optseam.h"
#include "switchprocess.h"
#include "trace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static const char trSrcFile[] = "log.cpp";

namespace {

constexpr unsigned kNoPruning = 10000;
constexpr unsigned kMsgSchedSuppressed = 11025;
constexpr size_t kPruneLine = 511;

NlsInstanceData* inst() {
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  return g ? g->instData : nullptr;
}

using fdutil::ErrnoGuard;
using fdutil::Fd;

bool writeAll(int fd, const std::string& s) { return fdutil::writeAll(fd, s) == 0; }

std::string stamp() {
  char date[32] = {}, time[32] = {};
  nfDate today;
  dateLocal(&today);
  dateFmt(&today, date, time);
  return std::string(date) + " " + time + " ";
}

// Whole days from the date that the first ten characters of a log line give
// (in the current date format) to today, 0 for a later date; -1 when the
// line does not begin with a date.
int daysBefore(const char* text) {
  char head[11] = {};
  std::strncpy(head, text, 10);
  if (std::strlen(head) < 10 || head[0] == '+') return -1;
  nfDate when{}, today{};
  if (dateParse(head, &when) != DATE_PARSE_OK) return -1;
  dateLocal(&today);
  return dateSub(&today, &when);
}

// Where a log should be, only a regular file is written: the open never
// follows a link (no window between a check and the open) and what was
// opened is checked for what it is.
enum OpenResult { kOpened, kIsLink, kFailed };

OpenResult openRegular(const char* name, int flags, int* fdOut) {
  int fd = open(name, flags | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    int e = errno;
    struct stat st;
    if (e == ELOOP && lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) return kIsLink;
    errno = e;
    return kFailed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return kFailed;
  }
  *fdOut = fd;
  return kOpened;
}

const char* lastComponent(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

[[noreturn]] void endProgram() {
  zqCoreCleanUp();
  std::exit(1);
}

void appendStamped(int fd, const std::string& text) {
  std::string line = stamp() + text;
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  writeAll(fd, line);
}

// A link where a log should be is removed, a regular file takes its place
// with the explanation, and the program stops.
[[noreturn]] void replaceLink(const char* name, bool errorLog) {
  const char* kind = errorLog ? "error log" : "schedule log";
  auto report = [&](const std::string& t) {
    if (errorLog) std::fputs(t.c_str(), stderr);
    else nlShowText(NLS_SEV_E, t.c_str());
  };
  char target[1024];
  ssize_t n = readlink(name, target, sizeof target - 1);
  if (n < 0) {
    char t[2200];
    std::snprintf(t, sizeof t, "Error reading symbolic link to %s '%s'\n", kind, name);
    report(t);
    endProgram();
  }
  target[n] = '\0';
  std::string text = std::string("Error writing to ") + kind + " '" + name +
                     "' - file is a symbolic link to '" + target + "'\n";
  if (unlink(name) != 0) {
    report(text);
    report(std::string("Error deleting symbolic link '") + name + "'\n");
    endProgram();
  }
  std::string again = std::string("Recreating symlink ") + name + " as regular file\n";
  int fd = -1;
  bool opened = openRegular(name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, &fd) == kOpened;
  if (errorLog) {
    report(text);
    if (opened) appendStamped(fd, text);
    report(again);
    if (opened) appendStamped(fd, again);
  } else {
    if (opened) appendStamped(fd, text);
    LogMsg(text.c_str());
    report(again);
    if (opened) appendStamped(fd, again);
    LogMsg(again.c_str());
  }
  if (fd >= 0) close(fd);
  endProgram();
}

// Opens a log for appending: the name, else its last component in the
// current directory. *tried is the name tried last.
int openLog(const char* name, bool errorLog, const char** tried) {
  const char* names[2] = {name, lastComponent(name)};
  int count = names[1] != name ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    *tried = names[i];
    int fd = -1;
    OpenResult r = openRegular(names[i], O_RDWR | O_APPEND | O_CREAT, &fd);
    if (r == kIsLink) replaceLink(names[i], errorLog);
    if (r == kOpened) return fd;
  }
  return -1;
}

bool sameFile(int fd, const char* name) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes a lock on the open log and makes sure it is still the file that
// the name leads to (a pruner may have renamed a new one over it).
bool lockCurrent(int fd, const char* name, short type) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  while (fcntl(fd, F_SETLKW, &fl) != 0)
    if (errno != EINTR) return false;
  return sameFile(fd, name);
}

}  // namespace

int LogMsg(const char* text) {
  NlsInstanceData* d = inst();
  if (!d || !optSeamPresent()) return 0;
  if (!d->loggingEnabled) return 0;
  if (!d->errorLogName) return RC_LOG_NO_NAME;
  const ErrnoGuard keepErrno;
  std::string name = d->errorLogName;  // pruning may log, which must not pull it away

  auto openLocked = [&](const char** tried) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      int fd = openLog(name.c_str(), true, tried);
      if (fd < 0) return -1;
      if (lockCurrent(fd, *tried, F_RDLCK)) return fd;
      close(fd);
    }
    return -1;
  };

  const char* tried = name.c_str();
  Fd fd(openLocked(&tried));
  if (fd.fd < 0) {
    if (!d->errorLogOpenFailReported) {
      d->errorLogOpenFailReported = 1;
      int e = errno;
      char msg[1400];
      std::snprintf(msg, sizeof msg, "\nQRV0110E LogMsg: Unable to open error log file '%s' for output.\n",
                    tried);
      nlShowText(NLS_SEV_E, msg);
      if (optSeamClientType() != 5) {
        errno = e;
        std::perror("LogMsg");
      }
      if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "%s", msg);
    }
    return RC_LOG_OPEN;
  }

  if (!d->errorLogPruned) {
    if (optSeamErrorLogRetention() == kNoPruning) {
      if (Trace[TR_GENERAL])
        trPrintf(trSrcFile, __LINE__, "Error log not pruned: errorlogret set to no pruning\n");
      d->errorLogPruned = 1;
    } else {
      fd.reset();
      if (ErrorLogPrune() != 0) return RC_LOG_OPEN;
      fd.reset(openLocked(&tried));
      if (fd.fd < 0) {
        if (Trace[TR_GENERAL])
          trPrintf(trSrcFile, __LINE__, "Couldn't open <%s> for logging after pruning.\n", tried);
        return RC_LOG_OPEN;
      }
    }
  }

  // One write per line, so that lines of processes sharing the log never tear.
  std::string line = stamp() + text;
  if (!*text || line.back() != '\n') line.push_back('\n');
  ssize_t w;
  do {
    w = write(fd.fd, line.data(), line.size());
  } while (w < 0 && errno == EINTR);
  if (w < 0) return RC_LOG_WRITE;
  return static_cast<int>(w);
}

namespace {

// Opens the log and holds it exclusively for the whole prune, so that two
// pruners or a writer never work on a copy that is about to be replaced.
// logName is the name it was found under.
bool openForPrune(const std::string& name, bool tryLastComponent, Fd& log, std::string& logName) {
  for (int attempt = 0; attempt < 5 && log.fd < 0; ++attempt) {
    const char* names[2] = {name.c_str(), lastComponent(name.c_str())};
    for (int i = 0; i < (tryLastComponent ? 2 : 1); ++i) {
      const char* n = names[i];
      int fd = -1;
      if (openRegular(n, O_RDWR, &fd) == kOpened) {
        log.reset(fd);
        logName = n;
        break;
      }
    }
    if (log.fd < 0) break;
    if (!lockCurrent(log.fd, logName.c_str(), F_WRLCK)) log.reset();
  }
  return log.fd >= 0;
}

// Reads the whole log through the locked descriptor itself: closing any
// other descriptor of the log would drop this process's lock on it.
bool readWhole(int fd, std::string& content) {
  for (char buf[8192];;) {
    ssize_t r = read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    content.append(buf, static_cast<size_t>(r));
  }
}

struct PruneSplit {
  std::string kept, pruned;
  unsigned long lines = 0, prunedLines = 0;
};

// Lines dated within the retention are kept, and the undated lines after
// the first of them; a line longer than the pruner reads at once is decided
// by its first piece.
PruneSplit splitByAge(const std::string& content, unsigned retention) {
  PruneSplit out;
  bool keeping = false;    // a recent entry was seen: undated lines are kept from then on
  bool keepPiece = false;  // the decision for the line the next piece belongs to
  bool lineStart = true;
  for (size_t pos = 0; pos < content.size();) {
    size_t nl = content.find('\n', pos);
    size_t len = std::min(nl == std::string::npos ? content.size() - pos : nl - pos + 1, kPruneLine);
    std::string piece = content.substr(pos, len);
    pos += len;
    if (lineStart) {
      ++out.lines;
      int days = daysBefore(piece.c_str());
      if (days >= 0 && static_cast<unsigned>(days) < retention) {
        keeping = true;
        keepPiece = true;
      } else {
        keepPiece = days < 0 && keeping;
      }
      if (!keepPiece) ++out.prunedLines;
    }
    (keepPiece ? out.kept : out.pruned) += piece;
    lineStart = piece.back() == '\n';
    SwitchProcess(0);
  }
  return out;
}

// The files beside the log that a prune writes: the save file of the pruned
// lines (only when they are saved) and the temporary file of the kept ones.
struct PruneFiles {
  std::string saveName, tempName;
  Fd save, temp;
};

// Opens them; false, traced, when one cannot be had. The temporary file is
// made beside the log, so that it can be renamed over it.
bool openPruneFiles(const std::string& logName, const char* saveName, bool tr, PruneFiles& f) {
  size_t slash = logName.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : logName.substr(0, slash + 1);
  f.tempName = dir + "zqvprune.log.XXXXXX";
  if (saveName) {
    f.saveName = saveName;
    int fd = -1;
    if (openRegular(f.saveName.c_str(), O_WRONLY | O_APPEND | O_CREAT, &fd) != kOpened) {
      if (tr) trPrintf(trSrcFile, __LINE__, "Couldn't open save file <%s> to save pruned log entries.\n", saveName);
      return false;
    }
    f.save.reset(fd);
  }
  std::string tempBuf = f.tempName;
  f.temp.reset(mkostemp(tempBuf.data(), O_CLOEXEC));
  if (f.temp.fd < 0) {
    if (tr) trPrintf(trSrcFile, __LINE__, "Couldn't open temp file <%s> for pruning.\n", f.tempName.c_str());
    return false;
  }
  f.tempName = tempBuf;
  return true;
}

// A save file that holds nothing is removed. One that holds a few bytes
// keeps them: in save mode no pruned line is lost, however short.
void dropEmptySave(int saveFd, const std::string& saveName, bool tr) {
  struct stat ss;
  if (fstat(saveFd, &ss) != 0 || ss.st_size > 0) return;
  int rc = unlink(saveName.c_str());
  if (!tr) return;
  if (rc != 0) trPrintf(trSrcFile, __LINE__, "Couldn't remove empty pruned log. rc = %d\n", rc);
  else trPrintf(trSrcFile, __LINE__, "Empty prune log deleted from directory\n");
}

}  // namespace

int logPruneFile(const char* name, int tryLastComponent, unsigned retention, const char* saveName,
                 logPruneCounts_t* counts) {
  if (counts) *counts = logPruneCounts_t{};
  const bool tr = Trace[TR_GENERAL];
  Fd log;
  std::string logName;
  if (!name || !openForPrune(name, tryLastComponent != 0, log, logName)) {
    if (tr) trPrintf(trSrcFile, __LINE__, "Couldn't open <%s> for pruning.\n", name ? name : "");
    return LOG_PRUNE_NO_LOG;
  }
  PruneFiles files;
  if (!openPruneFiles(logName, saveName, tr, files)) return LOG_PRUNE_FAILED;
  if (tr) {
    trPrintf(trSrcFile, __LINE__, "Log file <%s> opened for pruning.\n", logName.c_str());
    trPrintf(trSrcFile, __LINE__, "Temporary file <%s> opened for pruning.\n", files.tempName.c_str());
  }

  std::string content;
  const bool readOk = readWhole(log.fd, content);
  const PruneSplit split = splitByAge(content, retention);

  struct stat st;
  bool ok = readOk && writeAll(files.temp.fd, split.kept) && fstat(log.fd, &st) == 0 &&
            fchmod(files.temp.fd, st.st_mode & 0644) == 0 && fsync(files.temp.fd) == 0;
  if (ok && saveName) ok = writeAll(files.save.fd, split.pruned);
  files.temp.reset();
  if (saveName) {
    dropEmptySave(files.save.fd, files.saveName, tr);
    files.save.reset();
  }
  // The kept lines replace the log in one step: a failure leaves the old log whole.
  if (!ok || rename(files.tempName.c_str(), logName.c_str()) != 0) {
    int rc = errno;
    unlink(files.tempName.c_str());
    if (tr) trPrintf(trSrcFile, __LINE__, "Couldn't rename temp log to %s.  rc = %d\n", logName.c_str(), rc);
    return LOG_PRUNE_FAILED;
  }
  if (counts) *counts = logPruneCounts_t{split.lines, split.prunedLines};
  return LOG_PRUNE_OK;
}

int ErrorLogPrune(void) {
  NlsInstanceData* d = inst();
  if (!d || !d->errorLogName) return -1;
  const unsigned retention = optSeamErrorLogRetention();
  const bool save = optSeamErrorLogDisposition() == 'S';
  d->errorLogPruned = 1;
  const bool tr = Trace[TR_GENERAL];
  if (tr) {
    trPrintf(trSrcFile, __LINE__, "Error Log Pruner started.\n");
    trPrintf(trSrcFile, __LINE__, "Error Log Retention Days = %u.\n", retention);
  }
  std::string name = d->errorLogName;
  // The save file lies beside the log as it is found.
  std::string saveName;
  if (save) {
    std::string found = access(name.c_str(), F_OK) == 0 ? name : std::string(lastComponent(name.c_str()));
    size_t slash = found.rfind('/');
    saveName = (slash == std::string::npos ? std::string() : found.substr(0, slash + 1)) + "zqverlog.pru";
  }
  logPruneCounts_t counts;
  int rc = logPruneFile(name.c_str(), 1, retention, save ? saveName.c_str() : nullptr, &counts);
  if (rc == LOG_PRUNE_NO_LOG) return -1;
  if (rc == LOG_PRUNE_OK && tr) {
    trPrintf(trSrcFile, __LINE__, "Error Log Pruner: %lu lines processed. %lu lines pruned.\n", counts.lines,
             counts.pruned);
    trPrintf(trSrcFile, __LINE__, "Error Log Pruner finished.\n");
  }
  return 0;
}

int LogSchedMsg(const char* text) {
  NlsInstanceData* d = inst();
  if (!d || !d->loggingEnabled || d->lastMsgNumber == kMsgSchedSuppressed) return 0;
  const ErrnoGuard keepErrno;
  const char* name = optSeamSchedLogName();
  if (!name || !*name) name = "zqvsched.log";
  const char* tried = name;
  Fd fd(openLog(name, false, &tried));
  if (fd.fd < 0) {
    char msg[1400];
    std::snprintf(msg, sizeof msg, "QRV0118E LogSchedMsg: Unable to open schedule log file '%s' for output.\n",
                  tried);
    nlShowText(NLS_SEV_E, msg);
    if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "%s", msg);
    return 1;
  }
  std::string line;
  if (d->schedLineEnded) line = stamp();
  line += text;
  d->schedLineEnded = !line.empty() && line.back() == '\n';
  writeAll(fd.fd, line);
  return 0;
}
