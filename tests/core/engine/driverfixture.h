// The backup drivers against the stand-in: a signed-on session with a
// backup object whose callback records every report, real trees in a
// temporary file space, snapshots of them, and the changes the stand-in
// received.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dirlist.h"
#include "incremental.h"
#include "txnfixture.h"

namespace drivertest {

using namespace txntest;
namespace fs = std::filesystem;

// The process as root without the right to read what its modes forbid,
// while it lives.
class NoDacOverride {
 public:
  NoDacOverride() {
    syscall(SYS_capget, &hdr_, saved_);
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ok_ = syscall(SYS_capset, &hdr_, lowered) == 0;
  }
  ~NoDacOverride() { syscall(SYS_capset, &hdr_, saved_); }
  bool ok() const { return ok_; }

 private:
  __user_cap_header_struct hdr_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool ok_ = false;
};

// What a snapshot keeps of an object.
struct Seen {
  bool dir = false, link = false, socket = false;
  off_t size = 0;
  int64_t mtime = 0;
  ino_t ino = 0;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};
using Snapshot = std::map<std::string, Seen>;  // "/a/b" -> its status; "/" the root

// One server change the client asked for: "backup", "expire", "update" or
// "rebind", and the object's name in the file space.
using Decision = std::pair<std::string, std::string>;

class DriverTest : public TxnTest {
 protected:
  void TearDown() override {
    baDeleteBackupObj(obj);
    obj = nullptr;
    TxnTest::TearDown();
  }
  // The session signs on as root does when it may use the password file:
  // without an owner, so that every user's files are its own.
  BAObj* begin(const std::vector<std::string>& more = {}, const char* policyText = kPolicy, const char* owner = "") {
    if (!start(more, policyText)) return nullptr;
    if (owner) s->sessSetString(s, sfOwner, owner);
    obj = baNewBackupObj(s, Recorder::callback, &rec, nullptr);
    EXPECT_NE(obj, nullptr);
    return obj;
  }
  // A new session, signed on as begin() does, and a new backup object, on
  // the stand-in as it runs now (after a restart, say).
  BAObj* signOnAgain() {
    baDeleteBackupObj(obj);
    obj = nullptr;
    s = makeInit(srv->port());
    if (!s) return nullptr;
    s->sessSetPassword(s, "secret99");
    EXPECT_EQ(OpenSess(s), 0);
    s->sessSetString(s, sfOwner, "");
    PolicyObject* po = s->sessGetPolicy(s);
    EXPECT_EQ(po->psqSendQuery(po, s, s->sessGetString(s, sfQueryNode)), 0);
    obj = baNewBackupObj(s, Recorder::callback, &rec, nullptr);
    return obj;
  }
  // The operand of a whole file space, as the command-line client sets it.
  BackupSpec wholeFs(uint8_t listMode) {
    fileSpec_t* f = fmNewFileSpec(root.c_str(), "", "");
    fmSetfsID(f, 1);
    specs.push_back(f);
    BackupSpec b = baInitDefaultSpec(f, BACK_TYPE_INCREMENTAL);
    b.subdirs = b.wholeFs = b.rootDir = b.baseDir = b.wildcards = 1;
    b.listMode = listMode;
    b.sparseTree = 0;
    return b;
  }
  // An operand: the directory path and the last component.
  fileSpec_t* operand(const char* hl, const char* ll) {
    fileSpec_t* f = fmNewFileSpec(root.c_str(), hl, ll);
    fmSetfsID(f, 1);
    specs.push_back(f);
    return f;
  }
  int incremental(BackupSpec b) {
    rec = Recorder{};
    return baIncremental(obj, &b);
  }

  // What the stand-in keeps of a file's data: the leading byte, then the
  // object data stream.
  static Bytes sent(const std::string& text) {
    Bytes out = {0};
    Bytes st = stream(Bytes(text.begin(), text.end()));
    out.insert(out.end(), st.begin(), st.end());
    return out;
  }
  void write(const std::string& rel, const std::string& text) { file(rel, Bytes(text.begin(), text.end())); }
  std::string at(const std::string& rel) const { return root + "/" + rel; }

  Snapshot snapshot() const {
    Snapshot out;
    auto add = [&](const std::string& name, const std::string& path) {
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) return;
      out[name] = Seen{S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), S_ISSOCK(st.st_mode),
                       st.st_size,          st.st_mtim.tv_sec,   st.st_ino,
                       st.st_mode,          st.st_uid,           st.st_gid};
    };
    add("/", root);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
      add(it->path().string().substr(root.size()), it->path().string());
    return out;
  }

  // The reference: what must change on the server between two snapshots.
  // Directories count their mode, owner and group; the other objects
  // their size and modification time (links: their size) for a new
  // backup, and then their owner, group, inode and mode for an update.
  // Sockets are never backed up.
  static std::set<Decision> expected(const Snapshot& before, const Snapshot& after,
                                     const std::set<std::string>& leftOut = {}) {
    std::set<Decision> out;
    for (const auto& [name, a] : after) {
      if (leftOut.count(name) || a.socket) continue;
      auto it = before.find(name);
      if (it == before.end()) {
        out.insert({"backup", name});
        continue;
      }
      const Seen& b = it->second;
      bool ownerEtc = a.uid != b.uid || a.gid != b.gid || a.mode != b.mode;
      if (a.dir) {
        if (ownerEtc) out.insert({"backup", name});
      } else if (a.size != b.size || a.mtime != b.mtime) {
        out.insert({"backup", name});
      } else if (ownerEtc || a.ino != b.ino) {
        out.insert({"update", name});
      }
    }
    for (const auto& [name, b] : before)
      if (!after.count(name) && !b.socket) out.insert({"expire", name});
    return out;
  }

  // The changes the stand-in received since the log's line from, in order.
  std::vector<Decision> decisions(size_t from) {
    static const std::map<std::string, std::string> kinds = {
        {"BackIns", "backup"}, {"BackDel", "expire"}, {"BackUpd", "update"}, {"BackRebind", "rebind"}};
    std::vector<Decision> out;
    auto log = srv->log();
    for (size_t i = from; i < log.size(); i++) {
      if (log[i].dir != "in") continue;
      auto k = kinds.find(log[i].name);
      if (k == kinds.end()) continue;
      std::string name = log[i].get("hl") + log[i].get("ll");
      if (name.size() > 1 && name.back() == '/') name.pop_back();
      out.push_back({k->second, name});
    }
    return out;
  }
  static std::set<Decision> asSet(const std::vector<Decision>& v) { return {v.begin(), v.end()}; }
  size_t mark() { return srv->log().size(); }
  // The names of the verbs received since from, other than the queries'
  // and the transactions' own.
  std::vector<std::string> changeVerbs(size_t from) {
    static const std::set<std::string> quiet = {"BeginTxn", "EndTxn", "BackQry", "BackActiveQry", "Ping"};
    std::vector<std::string> out;
    auto log = srv->log();
    for (size_t i = from; i < log.size(); i++)
      if (log[i].dir == "in" && !quiet.count(log[i].name)) out.push_back(log[i].name);
    return out;
  }

  // A small tree of every kind the incremental backs up.
  void tree() {
    write("a/one.txt", "one");
    write("a/two.txt", std::string(5000, 'x'));
    write("a/b/three.txt", "three");
    write("a/b/c/four.txt", "four");
    write("d/five.txt", "five");
    write("d/e/six.txt", "six");
    write("top.txt", "top");
    write("empty", "");
    fs::create_directories(at("hollow"));
    fs::create_symlink("a/one.txt", at("link"));
    // A socket: no kind of object the backup sends.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", at("hollow/sock").c_str());
    EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << addr.sun_path;
    close(sock);
  }

  BAObj* obj = nullptr;
};

}  // namespace drivertest
