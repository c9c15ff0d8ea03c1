// A client core signed on to the storage-server stand-in for the
// benchmarks: core, messages and option object set up once, sessions
// opened and closed on a port, a transaction list over one, and files
// queued as backups bound to one class; and the large file they send.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "attrib.h"
#include "backupobj.h"
#include "clientoptions.h"
#include "heap.h"
#include "msgrepo.h"
#include "objectname.h"
#include "optobject.h"
#include "policyobject.h"
#include "session.h"
#include "signon.h"
#include "txnlist.h"

namespace bench {

constexpr uint64_t kLarge = 1ull << 30;

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// Runs cmd through /bin/sh and waits for it by its pid: its exit status,
// or -1 when it did not exit.
inline int runShell(const std::string& cmd) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Text like a log's: compresses about as well as the usual file does.
inline void writeLargeFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot write " + path);
  std::mt19937 engine(42);
  auto gen = [&engine] { return static_cast<unsigned>(engine()); };
  static const char* words[] = {"backup", "restore", "node", "session", "commit", "volume", "mount", "file",
                                "space", "policy", "client", "server", "archive", "ok", "error", "retry"};
  std::string chunk;
  uint64_t written = 0;
  while (written < kLarge) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      char line[160];
      int n = std::snprintf(line, sizeof line, "2024-03-%02u %02u:%02u:%02u.%03u host%u app[%u]: %s %s %s id=%u\n",
                            gen() % 28 + 1, gen() % 24, gen() % 60, gen() % 60, gen() % 1000, gen() % 8,
                            gen() % 40000, words[gen() % 16], words[gen() % 16], words[gen() % 16], gen() % 100000);
      chunk.append(line, static_cast<size_t>(n));
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), kLarge - written));
    if (write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) fail("short write");
    written += n;
  }
  close(fd);
}

// The class every object is bound to: a backup copy group to a pool.
inline pmBackupCopyGroup copyGroup{};
inline pmMgmtClass mgmtClass{};

class Client {
 public:
  Client() {
    if (zqCoreInit() != 0) fail("core start");
    nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr);
    opt_ = new_optionObject(ctCLBackup, nullptr);
    if (!opt_) fail("option object");
    optionObjectP = opt_;
    clientOptions* o = opt_->optP;
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "node1");
    o->commMethod = 1;
    o->passwordAccess = 0;
    copyGroup.number = 11;
    copyGroup.serialization = 4;
    copyGroup.destination = const_cast<char*>("BACKUPPOOL");
    mgmtClass.number = 1;
    mgmtClass.backupCG = &copyGroup;
    mgmtClass.name = const_cast<char*>("STANDARD");
  }
  ~Client() {
    delete_optionObject(opt_);
    optionObjectP = nullptr;
    nlterm();
    zqCoreCleanUp();
  }
  clientOptions* options() { return opt_->optP; }

  Sess_o* open(int port) {
    options()->tcpPortNum = port;
    Sess_o* s = new_SessionObject(options());
    if (!s || scFillStartUpFromOptions(s) != 0 || s->sessInit(s) != 0) fail("session");
    s->sessSetPassword(s, "secret99");
    if (OpenSess(s) != 0) fail("sign-on");
    return s;
  }
  static void close(Sess_o* s) {
    s->sessClose(s);
    s->sessTerminate(s);
    delete_SessionObject(s);
  }
  static TxnList* list(Sess_o* s, int compress) {
    TxnList* l = tlNewTransaction(s, nullptr, 0, nullptr);
    if (!l || !tlInitialzeEx(l, 2097152u * 1024u, s->sessGetUint16(s, sfMaxObjPerTxn), 0) || tlInit(l) != 0)
      fail("list");
    tlSetTxnType(l, TL_TXN_INCREMENTAL);
    tlSetCompressStates(l, compress, 0);
    return l;
  }
  // Queues one file of the file space root.
  static void queue(TxnList* l, const std::string& root, const char* name) {
    std::string ll = std::string("/") + name;
    fileSpec_t* f = fmNewFileSpec(root.c_str(), "", ll.c_str());
    fmSetfsID(f, 1);
    Attrib a{};
    if (fioGetAttrib(f, &a, 0) != 0) fail("attributes of " + ll);
    a.boundClass = &mgmtClass;
    a.classNumber = 1;
    a.cgNumber = 11;
    attrSetBindResult(&a, BIND_DEFAULT);
    if (tlBackObj(l, BA_OBJ_FILE, f, &a) != 0) fail("queue " + ll);
    fmDeleteFileSpec(f);
  }

 private:
  optionObject* opt_ = nullptr;
};

}  // namespace bench
