// The agent's installation: its directory, options and messages.
#include "tcainstall.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "clientoptions.h"
#include "fdutil.h"
#include "msgrepo.h"
#include "optfiles.h"
#include "optobject.h"
#include "strutil.h"
#include "trace.h"

// Confines the agent to files beside its own executable. tcaFindInstallation gives a directory
// ending in '/', and tcaLoadOptions and tcaOpenMessages append bare file names to it. Both pass a
// path through tcaCheckInstalledFile before they hand it to the option or message layer. The
// client's layout supplies only values that choose within this: the client type, SERVERNAME, a
// repository file name and the error log's name.
static const char trSrcFile[] = "tcainstall.cpp";

namespace {

constexpr char kSystemOptions[] = "zqv.sys";
constexpr char kRepository[] = "zqcameng.txt";
constexpr int kMessageCache = 5;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// Mode 0755 passes and 0775 fails on the group's write bit; the sticky bit makes no exception
// here.
bool rootsAlone(const struct stat& st) { return st.st_uid == 0 && !(st.st_mode & kWritableByOthers); }

// Stores the value whole or leaves the field as it was. The size counts the terminator, so a field
// of 8 bytes takes at most 7 characters.
bool store(char* field, size_t size, const std::string& value) {
  if (value.size() >= size) return false;
  std::memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

}  // namespace

extern "C" {

int tcaFindInstallation(std::string* dir) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink neither terminates its result nor reports a cut. A result that fills the buffer may
  // therefore be a shortened path, and is refused.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof path - 1)) return RC_TCA_NOT_TRUSTED;
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash) return RC_TCA_NOT_TRUSTED;
  // Keeps the slash and drops the program's name: "/opt/x/agent" becomes "/opt/x/".
  slash[1] = '\0';
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode) || !rootsAlone(st)) return RC_TCA_NOT_TRUSTED;
  *dir = path;
  return 0;
}

int tcaCheckInstalledFile(const std::string& path) {
  // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps a FIFO from holding up
  // the open. Type and owner are then read from the descriptor, so they describe the file that was
  // opened.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? static_cast<int>(TCA_EXIT_NO_NLS) : static_cast<int>(RC_TCA_NOT_TRUSTED);
  fdutil::Fd guard(fd);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !rootsAlone(st)) return RC_TCA_NOT_TRUSTED;
  return 0;
}

int tcaLoadOptions(const std::string& dir, const tcaLayout_t& layout, optionObject** out) {
  *out = nullptr;
  optionObject* obj = new_optionObject(layout.clientType, nullptr);
  if (!obj) return RC_NO_MEMORY;
  // The object is published before the steps that can still fail. After a later error the caller
  // holds it through out, and nothing here deletes it.
  optionObjectP = obj;
  *out = obj;
  clientOptions* b = obj->optP;
  std::string base = dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (!store(b->zq_dir, sizeof b->zq_dir, base)) return RC_PATH_TOO_LONG;
  // The node's own name unless the installation names the node.
  char host[sizeof b->machineName] = "";
  // The buffer starts zeroed and its last byte is not offered to gethostname, so even a cut name
  // stays terminated. If the call fails, machineName keeps its default.
  if (gethostname(host, sizeof host - 1) == 0) {
    StrUpper(host);
    store(b->machineName, sizeof b->machineName, host);
  }
  // Must be in place before processOptions runs, because SERVERNAME selects the stanza to be read.
  store(b->serverName, sizeof b->serverName, layout.serverName);

  std::string sys = dir + kSystemOptions;
  int rc = tcaCheckInstalledFile(sys);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA: the system options file %s may not be used.\n", sys.c_str());
    return RC_TCA_NOT_TRUSTED;
  }
  optError* error = new_optError();
  if (!error) return RC_NO_MEMORY;
  char path[optPathSize];
  store(path, sizeof path, sys);
  rc = obj->processOptions(obj, OPT_FILE_SYSTEM, path, SRC_FILE, error);
  if (rc != 0)
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA: %s line %d: option error %d.\n", sys.c_str(),
                static_cast<int>(error->lineNumber), rc);
  // Released only now because the message above still reads its lineNumber.
  delete_optError(error);
  if (rc != 0) return rc;
  // The agent exists to use the stored password.
  b->passwordAccess = 1;
  return 0;
}

int tcaOpenMessages(const std::string& dir, const tcaLayout_t& layout) {
  static std::string repository;  // nlinit keeps the caller's string
  repository.clear();
  // The client's choice is a name without directories, so the path stays inside dir. An empty
  // name, or a file that fails the check, falls through to the default without an error.
  if (layout.repository[0] && tcaCheckInstalledFile(dir + layout.repository) == 0)
    repository = dir + layout.repository;
  else if (tcaCheckInstalledFile(dir + kRepository) == 0)
    repository = dir + kRepository;
  if (repository.empty()) return TCA_EXIT_NO_NLS;
  int rc = nlinit(repository.c_str(), kMessageCache, layout.errorLogName[0] ? layout.errorLogName : nullptr);
  return rc == 0 ? 0 : TCA_EXIT_NO_NLS;
}

}
