// The transaction list against the storage-server stand-in: a session
// signed on to it with the node's policy set fetched, real files in a
// temporary file space, a list over that session whose callback records
// every report, and what the stand-in logged and stored.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "attrib.h"
#include "backupobj.h"
#include "confirm.h"
#include "objectname.h"
#include "policybind.h"
#include "policyobject.h"
#include "sessfixture.h"
#include "signon.h"
#include "standin.h"
#include "../../server/storequery.h"
#include "txnlist.h"

namespace txntest {

using Bytes = std::vector<unsigned char>;

// Classes by serialization and destination; STANDARD is shared static.
inline const char* kPolicy =
    "set node=NODE1 default=STANDARD\n"
    "  class name=STANDARD number=1\n"
    "    backup number=11 serialization=shrstatic destination=BACKUPPOOL\n"
    "    archive number=12 serialization=shrstatic destination=ARCHIVEPOOL\n"
    "  class name=OTHER number=2\n"
    "    backup number=21 destination=OTHERPOOL\n"
    "    archive number=22 destination=OTHERARCHIVE\n"
    "  class name=STATIC number=3\n"
    "    backup number=31 serialization=static\n"
    "  class name=SHRDYNAMIC number=4\n"
    "    backup number=41 serialization=shrdynamic\n"
    "  class name=DYNAMIC number=5\n"
    "    backup number=51 serialization=dynamic\n"
    "  class name=ARCHONLY number=6\n"
    "    archive number=62\n";

// One report of the callback: its code, the object's name (the low-level
// name without its delimiter) and state, or the record's own value.
struct Event {
  int code = 0;
  std::string name;
  int state = 0;
  int bigEstimate = 0;
};

struct Recorder {
  std::vector<Event> events;
  // The answer to a report (140 when not given).
  std::function<int(int code, TxnBlock* block)> answer;
  // Called with each transfer-statistics record.
  std::function<int(const TimerBlock&)> onStats;
  std::vector<TimerBlock> stats;

  static int callback(int code, TxnBlock* record, void* self) {
    auto* r = static_cast<Recorder*>(self);
    Event e;
    e.code = code;
    if (code == BACK_CB_STATS) {
      const TimerBlock& t = *baRecordAs<TimerBlock>(record);
      r->stats.push_back(t);
      e.state = t.code;
      r->events.push_back(e);
      return r->onStats ? r->onStats(t) : RC_CONTINUE;
    }
    if (code == BACK_CB_FLUSH_FAILED) {
      e.state = baRecordAs<TxnErrorRecord>(record)->rc;
    } else if (code >= BACK_CB_REOPEN_START && code <= BACK_CB_REOPEN_GAVE_UP) {
      e.name = baRecordAs<TxnReopenRecord>(record)->text;
    } else {
      e.name = record->fileSpec ? std::string(record->fileSpec->ll).substr(1) : "";
      e.state = record->state;
      e.bigEstimate = record->bigEstimate;
    }
    r->events.push_back(e);
    return r->answer ? r->answer(code, record) : RC_CONTINUE;
  }
  // The names reported with code, in order.
  std::vector<std::string> named(int code) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.code == code) out.push_back(e.name);
    return out;
  }
  // name -> state of the objects reported failed.
  std::map<std::string, int> failed() const {
    std::map<std::string, int> out;
    for (const auto& e : events)
      if (e.code == BACK_CB_FAILED) out[e.name] = e.state;
    return out;
  }
  int count(int code) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.code == code; }));
  }
};

inline Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<unsigned char>(gen());
  return b;
}

// Text that compresses well: a few words over and over.
inline Bytes textBytes(size_t n) {
  static const std::string words = "the quick brown fox jumps over the lazy dog and backs up its files\n";
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<unsigned char>(words[i % words.size()]);
  return b;
}

// The object data stream of a file's bytes as the file layer writes it:
// the version byte, the data block's header (type 2, u64 length), the data.
inline Bytes stream(const Bytes& data) {
  Bytes s = {4, 2};
  uint64_t n = data.size();
  for (int i = 7; i >= 0; i--) s.push_back(static_cast<unsigned char>(n >> (8 * i)));
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

class TxnTest : public SessTest {
 protected:
  void SetUp() override {
    SessTest::SetUp();
    if (HasFatalFailure()) return;
    root = dir + "/fs";
    std::filesystem::create_directories(root);
    options()->commRestartDuration = 0;
  }
  void TearDown() override {
    tlDeleteTransaction(list);
    list = nullptr;
    for (fileSpec_t* f : specs) fmDeleteFileSpec(f);
    specs.clear();
    zqSetConfirmClock(nullptr);
    srv.reset();
    SessTest::TearDown();
  }

  // Ready for the next case of a table: no list, no reports, no test flags.
  void reset() {
    tlDeleteTransaction(list);
    list = nullptr;
    rec = Recorder{};
    for (auto& t : trTestVec) t = trTestEntry{};
  }

  // The stand-in with the policy set and more switches, and a session
  // signed on to it with that set fetched.
  Sess_o* start(const std::vector<std::string>& more = {}, const char* policyText = kPolicy) {
    policy = std::make_unique<zqtest::TempFile>(policyText);
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--policy", policy->path()};
    args.insert(args.end(), more.begin(), more.end());
    srv = std::make_unique<zqtest::StandIn>(args, zqtest::StandIn::Store::Directory);
    EXPECT_TRUE(srv->ok()) << srv->error();
    s = makeInit(srv->port());
    if (!s) return nullptr;
    s->sessSetPassword(s, "secret99");
    EXPECT_EQ(OpenSess(s), 0);
    PolicyObject* po = s->sessGetPolicy(s);
    EXPECT_EQ(po->psqSendQuery(po, s, s->sessGetString(s, sfQueryNode)), 0);
    return s;
  }

  // A list over the session, sized as the backup object sizes it.
  TxnList* makeList(uint32_t txnType = TL_TXN_INCREMENTAL, uint32_t byteLimit = 25u << 20, uint8_t msgMode = 4) {
    list = tlNewTransaction(s, Recorder::callback, 0, &rec);
    EXPECT_NE(list, nullptr);
    if (!list) return nullptr;
    EXPECT_NE(tlInitialzeEx(list, byteLimit, s->sessGetUint16(s, sfMaxObjPerTxn), msgMode), nullptr);
    tlSetTxnType(list, txnType);
    EXPECT_EQ(tlInit(list), 0);
    return list;
  }

  // A file under the file space, made of data; returns its path.
  std::string file(const std::string& rel, const Bytes& data) {
    std::string path = root + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
    return path;
  }
  // The file name record of rel ("a/b/f": path "/a/b", name "/f").
  fileSpec_t* spec(const std::string& rel) {
    std::string full = "/" + rel;
    size_t cut = full.rfind('/');
    fileSpec_t* f = fmNewFileSpec(root.c_str(), full.substr(0, cut).c_str(), full.substr(cut).c_str());
    fmSetfsID(f, 1);
    specs.push_back(f);
    return f;
  }
  // The object's attributes bound to a class of the fetched set (null:
  // the default class).
  Attrib bound(fileSpec_t* f, const char* className = nullptr, bool archive = false, int follow = 0) {
    Attrib a{};
    EXPECT_EQ(fioGetAttrib(f, &a, follow), 0) << fmGetFullName(f);
    PolicyObject* po = s->sessGetPolicy(s);
    pmMgmtClass* mc = po->psqGetMC(po, className, 0);
    EXPECT_NE(mc, nullptr) << (className ? className : "DEFAULT");
    if (!mc) return a;
    a.boundClass = mc;
    a.classNumber = mc->number;
    if (archive)
      a.cgNumber = mc->archiveCG ? mc->archiveCG->number : 0;
    else
      a.cgNumber = mc->backupCG ? mc->backupCG->number : 0;
    attrSetBindResult(&a, BIND_DEFAULT);
    return a;
  }
  // Queues a backup of rel (kind 1 file, 2 directory, 4 link).
  int backUp(const std::string& rel, const char* className = nullptr, int type = BA_OBJ_FILE) {
    fileSpec_t* f = spec(rel);
    Attrib a = bound(f, className);
    return tlBackObj(list, type, f, &a);
  }

  std::vector<zqtest::VerbLine> lines(const std::string& dir, const std::string& name) {
    std::vector<zqtest::VerbLine> out;
    for (const auto& l : srv->log())
      if (l.is(dir, name)) out.push_back(l);
    return out;
  }
  // The server's votes on the client's transactions, in order: "commit"
  // or "abort:R" (the ends of queries are not among them).
  std::vector<std::string> votes() {
    std::vector<std::string> out;
    bool ended = false;
    for (const auto& l : srv->log()) {
      if (l.is("in", "EndTxn")) ended = true;
      if (!l.is("out", "EndTxn") || !ended) continue;
      out.push_back(l.get("vote") == "1" ? "commit" : "abort:" + l.get("reason"));
      ended = false;
    }
    return out;
  }
  // The transaction (its number on the connection) of each insert of name.
  std::vector<int> insertTxns(const std::string& name, int conn = -1) {
    std::vector<int> out;
    for (const auto& l : srv->log())
      if ((l.is("in", "BackIns") || l.is("in", "ArchIns")) && l.get("ll") == name && (conn < 0 || l.conn == conn))
        out.push_back(static_cast<int>(l.num("txn")));
    return out;
  }
  // The data verbs that followed the insert of name: each one's payload
  // bytes, negative for an extended one.
  std::vector<long> dataVerbs(const std::string& name) {
    std::vector<long> out;
    bool in = false;
    for (const auto& l : srv->log()) {
      if (l.dir != "in") continue;
      if (l.name == "BackIns" || l.name == "ArchIns") in = l.get("ll") == name;
      else if (in && (l.name == "Data" || l.name == "ExtendedData"))
        out.push_back(l.has("ext") ? -static_cast<long>(l.num("data")) : static_cast<long>(l.num("data")));
      else if (l.name != "Confirm")
        in = false;
    }
    return out;
  }
  zqtest::Rows store(const std::string& sql) { return zqtest::query(srv->storeDir(), sql.c_str()); }
  // Names of the stored objects ("hl" and "ll" as the server keeps them: the
  // path with a trailing delimiter, the name without its leading one).
  std::vector<std::string> storedNames() {
    std::vector<std::string> out;
    for (auto& row : store("SELECT CAST(ll AS TEXT) FROM objects ORDER BY id")) out.push_back(row[0]);
    return out;
  }
  // The data stored for the active object of that name, its data verbs joined.
  Bytes storedData(const std::string& name) {
    Bytes out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((srv->storeDir() + "/standin.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      ADD_FAILURE() << "no store";
      return out;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT c.bytes FROM chunks c JOIN objects o ON o.id = c.object "
                       "WHERE CAST(o.ll AS TEXT) = ?1 AND o.state = 1 ORDER BY c.seq",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
      out.insert(out.end(), p, p + sqlite3_column_bytes(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  std::string root;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* s = nullptr;
  TxnList* list = nullptr;
  Recorder rec;
  std::vector<fileSpec_t*> specs;
};

}  // namespace txntest
