// The stored password file: its key, reading, writing and removal, and the
// notice sent through MAILPROG when a new password was generated.
#include "pswdfile.h"

#include "fdutil.h"
#include "nls.h"
#include "trace.h"

#include <crypt.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static const char trSrcFile[] = "pswdfile.cpp";

namespace {

// The running product of the host name is kept below this prime.
constexpr uint64_t HOST_KEY_MODULUS = 99999989;
// The header line, its newline included, fits the reader's skip.
constexpr int HEADER_MAX = 255;
// Larger files are not password files.
constexpr size_t FILE_MAX = 64 * 1024;

// Each record is one block enciphered alone, under the session layer's DES
// (reached through its hooks: this layer sits below it).
struct CryptGuard {
  void* obj = psHookNewCipher();
  ~CryptGuard() { psHookDeleteCipher(obj); }
  void block(int encipher, const unsigned char* key, unsigned char* data) const {
    psHookCipherData(obj, encipher, key, data, 8);
  }
};

constexpr char kPrevSuffix[] = ".prev";

// A rename is on the disk only once its directory is.
bool syncDirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  fdutil::Fd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.fd >= 0 && fsync(fd.fd) == 0;
}

bool writeAll(int fd, const void* data, size_t n) { return fdutil::writeAll(fd, data, n) == 0; }

// The file's directory, made with its missing parents when it is not there.
bool makeDirs(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT) return false;
  // Private to the owner, where a restore makes 0777 less the mask: the
  // directory holds the stored passwords and, in their names, the servers
  // this machine signs on to.
  auto makePrivate = [](const char* d) { return (mkdir(d, 0700) == 0 || errno == EEXIST) ? 0 : -1; };
  return fdutil::makeDirs(dir, makePrivate) == 0;
}

// Numbered messages of this file go to the error log (and the trace).
void logMessage(int line, unsigned msgNum, ...) {
  char text[2048] = "";
  va_list ap;
  va_start(ap, msgNum);
  nlvsnprintf(text, sizeof text, msgNum, ap);
  va_end(ap);
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
  trLogPrintf(trSrcFile, line, TR_TRUSTED, "%s\n", text);
}

std::string headerLine() {
  char text[HEADER_MAX + 1] = "";
  nlsnprintf(text, HEADER_MAX, 11342);
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s + '\n';
}

}  // namespace

extern "C" int psSetUpDesKey(unsigned char* key, const char* hostName) {
  char host[HOST_NAME_MAX + 1] = "";
  if (!hostName) {
    if (gethostname(host, sizeof host) != 0) return -1;
    host[HOST_NAME_MAX] = '\0';
    hostName = host;
  }
  uint64_t product = 1;
  for (const char* c = hostName; *c; c++) product = product * static_cast<unsigned char>(*c) % HOST_KEY_MODULUS;
  // Zero-padded digits: all of them belong to the salt alphabet (a blank
  // would make crypt refuse the salt).
  char text[9];
  std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(product));
  crypt_data data{};
  const char* r = crypt_r(text, text, &data);
  int rc = -1;
  if (r && r[0] != '*' && std::strlen(r) == 13 && std::strncmp(r, text, 2) == 0) {
    std::memcpy(key, r + 2, 8);
    rc = 0;
  } else {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "psSetUpDesKey: crypt gave no usable result\n");
  }
  explicit_bzero(&data, sizeof data);
  return rc;
}

extern "C" int psReadPswdFileFI(const psPswdFileInfo_t* fi, char* password) {
  password[0] = '\0';
  if (Trace[TR_TRUSTED])
    trPrintf(trSrcFile, __LINE__, "Reading password from file %s, eff uid = %d.\n", fi->path,
             static_cast<int>(geteuid()));
  int fd = open(fi->path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Password file %s is a symbolic link: not read.\n", fi->path);
      return RC_ACCESS_DENIED;
    }
    if (Trace[TR_TRUSTED]) trPrintf(trSrcFile, __LINE__, "File not found.\n");
    return RC_PSWD_FILE_MISSING;
  }
  // Only a regular file of the expected owner holds our password: anything
  // else may have been planted to feed us a password.
  uid_t owner = fi->setFileUID ? static_cast<uid_t>(fi->savedFileuid) : geteuid();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != owner) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "Password file %s has the wrong owner or kind: not read.\n",
                fi->path);
    close(fd);
    return RC_ACCESS_DENIED;
  }
  std::vector<unsigned char> buf;
  // The file's bytes are as secret as the password; an empty file has no
  // buffer to wipe.
  struct Wipe {
    std::vector<unsigned char>& b;
    ~Wipe() {
      if (!b.empty()) explicit_bzero(b.data(), b.size());
    }
  } wipe{buf};
  unsigned char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buf.insert(buf.end(), chunk, chunk + n);
    if (buf.size() > FILE_MAX) break;
  }
  explicit_bzero(chunk, sizeof chunk);
  close(fd);

  CryptGuard c;
  if (!c.obj) return RC_NO_MEMORY;
  size_t pos = 0;
  while (pos < buf.size() && pos < static_cast<size_t>(HEADER_MAX))
    if (buf[pos++] == '\n') break;
  int len = 0;
  unsigned char block[8];
  while (pos + 9 <= buf.size()) {
    unsigned char d = buf[pos];
    if (d < '1' || d > '8') break;
    int n = d - '0';
    if (len + n > PS_PASSWORD_MAX) break;
    std::memcpy(block, &buf[pos + 1], 8);
    c.block(0, fi->key, block);
    std::memcpy(password + len, block, n);
    len += n;
    pos += 9;
  }
  password[len] = '\0';
  explicit_bzero(block, sizeof block);
  return 0;
}

extern "C" int psWritePswdFileFI(const psPswdFileInfo_t* fi, const char* password) {
  std::string path = fi->path;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    std::string dir = path.substr(0, slash);
    if (!makeDirs(dir)) {
      logMessage(__LINE__, 1834, dir.c_str());
      return -1;
    }
  }
  CryptGuard c;
  if (!c.obj) {
    logMessage(__LINE__, 1075);
    return -1;
  }
  // Written beside the file and renamed over it: the file is never seen
  // half written, and a link planted under its name is replaced, not followed.
  std::string tmp = path + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) {
    logMessage(__LINE__, 1834, path.c_str());
    return -1;
  }
  bool ok = fchmod(fd, 0600) == 0;
  if (ok && fi->setFileUID) {
    // User and group in one call: once the user is given away the group can
    // no longer be changed.
    struct stat st;
    ok = fstat(fd, &st) == 0;
    if (ok && (st.st_uid != fi->savedFileuid || st.st_gid != fi->savedFilegid) &&
        fchown(fd, fi->savedFileuid, fi->savedFilegid) != 0)
      ok = st.st_uid == fi->savedFileuid;  // the group of a 0600 file grants nothing
  }
  std::string header = headerLine();
  ok = ok && writeAll(fd, header.data(), header.size());
  size_t len = std::strlen(password);
  unsigned char rec[9];
  for (size_t off = 0; ok; off += 8) {
    size_t n = len - off < 8 ? len - off : 8;
    if (n == 0 && off > 0) break;  // a multiple of 8 ends with its last full record
    if (n == 0) break;             // an empty password has no record
    rec[0] = static_cast<unsigned char>('0' + n);
    std::memset(rec + 1, 0, 8);
    std::memcpy(rec + 1, password + off, n);
    c.block(1, fi->key, rec + 1);
    ok = writeAll(fd, rec, sizeof rec);
    if (n < 8) break;
  }
  explicit_bzero(rec, sizeof rec);
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(tmp.c_str());
    logMessage(__LINE__, 1834, path.c_str());
    return -1;
  }
  // The new file is in place; only its survival of a power loss is in doubt.
  if (!syncDirOf(path))
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "The directory of %s could not be synchronised.\n", path.c_str());
  return 0;
}

namespace {

std::vector<std::string> splitWords(const char* cmd) {
  std::vector<std::string> words;
  std::string w;
  for (const char* p = cmd;; p++) {
    if (*p == '\0' || *p == ' ' || *p == '\t') {
      if (!w.empty()) words.push_back(w);
      w.clear();
      if (*p == '\0') break;
    } else {
      w += *p;
    }
  }
  return words;
}

// Gives up every privilege for good: supplementary groups, then the group,
// then the user, each checked.
bool dropPrivilegeFully() {
  uid_t r, e, s;
  gid_t rg = getgid();
  if (getresuid(&r, &e, &s) != 0) return false;
  if (e == 0 || s == 0) {
    if (e != 0 && seteuid(0) != 0) return false;
    if (setgroups(1, &rg) != 0) return false;
  }
  if (setresgid(rg, rg, rg) != 0 || setresuid(r, r, r) != 0) return false;
  gid_t g1, g2, g3;
  return getresuid(&r, &e, &s) == 0 && e == r && s == r && getresgid(&g1, &g2, &g3) == 0 && g1 == rg &&
         g2 == rg && g3 == rg;
}

[[noreturn]] void runMailer(const std::string& command, const std::string& text) {
  if (!dropPrivilegeFully()) {
    logMessage(__LINE__, 1832, command.c_str());
    _exit(0);
  }
  std::vector<std::string> words = splitWords(command.c_str());
  int in[2], report[2];
  if (words.empty() || pipe2(in, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
    logMessage(__LINE__, 1832, command.c_str());
    _exit(0);
  }
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    execvp(argv[0], argv.data());
    int e = errno;
    (void)!write(report[1], &e, sizeof e);
    _exit(127);
  }
  close(in[0]);
  close(report[1]);
  if (pid < 0) {
    logMessage(__LINE__, 1832, command.c_str());
    _exit(0);
  }
  int execErr = 0;
  bool execFailed = read(report[0], &execErr, sizeof execErr) == static_cast<ssize_t>(sizeof execErr);
  close(report[0]);
  signal(SIGPIPE, SIG_IGN);
  if (!execFailed) writeAll(in[1], text.data(), text.size());
  close(in[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (execFailed)
    logMessage(__LINE__, 1832, command.c_str());
  else if (status != 0)
    logMessage(__LINE__, 1836, command.c_str(), status);
  _exit(0);
}

}  // namespace

extern "C" int psMailPswdFI(const psPswdFileInfo_t* fi) {
  if (!fi->mailProg || !*fi->mailProg) return 0;
  const char* name = std::strrchr(fi->path, '/');
  name = name ? name + 1 : fi->path;
  // The notice says that a new password was made, never what it is: the
  // mail travels and rests in the clear.
  char text[1024] = "";
  nlsnprintf(text, sizeof text, 11332, name);
  std::string body = text;
  while (!body.empty() && body.back() == '\n') body.pop_back();
  body += '\n';
  std::string command = fi->mailProg;
  if (Trace[TR_TRUSTED]) trPrintf(trSrcFile, __LINE__, "Mailing new password.\n");
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    logMessage(__LINE__, 1832, command.c_str());
    return -1;
  }
  if (child == 0) {
    // A second fork leaves the worker to init, so the caller has nothing
    // to reap later and returns at once.
    pid_t worker = fork();
    if (worker == 0) runMailer(command, body);
    _exit(worker < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- session forms

namespace {

bool sessionInfo(Sess_o* session, psPswdFileInfo_t* fi) {
  return psHookGetPswdFileInfo(session, fi) == 0 && fi->path;
}

// The same information for the file that keeps the previous password.
struct PrevInfo {
  psPswdFileInfo_t fi{};
  std::string main, path;
  bool ok = false;
  explicit PrevInfo(Sess_o* session) {
    if (!sessionInfo(session, &fi)) return;
    main = fi.path;
    path = main + kPrevSuffix;
    fi.path = path.c_str();
    ok = true;
  }
};

int readInto(Sess_o* session, const psPswdFileInfo_t& fi) {
  char* field = psHookGetPasswordAddr(session);
  if (!field) return RC_PSWD_FILE_MISSING;
  char pw[PS_PASSWORD_MAX + 1];
  int rc = psReadPswdFileFI(&fi, pw);
  if (rc == 0) std::memcpy(field, pw, std::strlen(pw) + 1);
  explicit_bzero(pw, sizeof pw);
  return rc;
}

}  // namespace

extern "C" int psReadPswdFile(Sess_o* session) {
  psPswdFileInfo_t fi{};
  if (!sessionInfo(session, &fi)) return RC_PSWD_FILE_MISSING;
  return readInto(session, fi);
}

extern "C" int psWritePswdFile(Sess_o* session) {
  psPswdFileInfo_t fi{};
  char* field = nullptr;
  if (!sessionInfo(session, &fi) || !(field = psHookGetPasswordAddr(session))) return -1;
  return psWritePswdFileFI(&fi, field);
}

extern "C" void psDeletePasswordFile(Sess_o* session) {
  psPswdFileInfo_t fi{};
  if (sessionInfo(session, &fi)) unlink(fi.path);
}

extern "C" void psMailPswd(Sess_o* session) {
  psPswdFileInfo_t fi{};
  if (sessionInfo(session, &fi)) psMailPswdFI(&fi);
}

extern "C" int psWritePrevPswdFile(Sess_o* session, const char* password) {
  PrevInfo prev(session);
  if (!prev.ok || !password) return -1;
  return psWritePswdFileFI(&prev.fi, password);
}

extern "C" int psReadPrevPswdFile(Sess_o* session) {
  PrevInfo prev(session);
  if (!prev.ok) return RC_PSWD_FILE_MISSING;
  return readInto(session, prev.fi);
}

extern "C" int psRestorePrevPswdFile(Sess_o* session) {
  PrevInfo prev(session);
  if (!prev.ok || rename(prev.path.c_str(), prev.main.c_str()) != 0) {
    if (prev.ok) logMessage(__LINE__, 1834, prev.main.c_str());
    return -1;
  }
  if (!syncDirOf(prev.main))
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "The directory of %s could not be synchronised.\n",
                prev.main.c_str());
  return 0;
}

extern "C" void psDeletePrevPswdFile(Sess_o* session) {
  PrevInfo prev(session);
  if (prev.ok) unlink(prev.path.c_str());
}
