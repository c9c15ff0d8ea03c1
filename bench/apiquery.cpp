// Query records per second through the interface library, beside a bare
// reader of the same stream in the same run.
//
// The storage-server stand-in holds 10^5 backup versions under /bench/d
// (stored once through the library, owner "bench"). Ours: zqvBeginQuery
// for every version of /bench/d/*, zqvGetNextQObj into version-2 result
// records until the end, zqvEndQuery. The reference: the same query verb
// sent on a session of its own (BeginTxn and BackQry through the session
// layer), then the answers read off the session's socket by plain recv()
// calls into one large buffer, framing only, up to the EndTxn. So the stand-in does the same
// work for both; what differs is what the library does with each answer.
// The sides alternate round by round; the ratio is the median of the
// per-round ratios (our time over the bare reader's: 1.0 is as fast).
// The stand-in sets the pace of both, so the CPU time of this process per
// record is shown beside: that is the library's own cost.
//
// Twice: as the super-user for any owner, and for the owner "bench"
// (a session owner), where the library also books each listed object's
// owner for the delete check.
//
// The outside reference for that processor time: SQLite listing as many
// rows of the same fields (names, owner, class, dates, sizes, object
// information) from a table in memory into the same result records, a
// prepared SELECT stepped to its end.
//
//   bench_apiquery [rounds] [objects]   (defaults 5 and 100000)
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anchor.h"
#include "apilibrary.h"
#include "apisetup.h"
#include "backupverbs.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "filespaceverbs.h"
#include "objectname.h"
#include "optobject.h"
#include "rawsock.h"
#include "sesscheck.h"
#include "session.h"
#include "sidebyside.h"
#include "standin.h"
#include "tcpip.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "zqvapi.h"

namespace {

using Clock = std::chrono::steady_clock;

using Library = bench::ApiLibrary;

[[noreturn]] void fail(const std::string& what) { bench::apiFail(what); }

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

ApiObjectName name(const char* ll) {
  ApiObjectName n{};
  std::strcpy(n.fs, "/bench");
  std::strcpy(n.hl, "/d");
  std::snprintf(n.ll, sizeof n.ll, "%s", ll);
  n.objType = ZQV_OBJ_FILE;
  return n;
}

Sess_o* sessionOf(uint32_t h) { return Library::sessionOf(h); }

// count versions of a few bytes each, as many to a transaction as the
// server takes.
void store(Library& lib, int port, int count) {
  uint32_t h = lib.open(port, false, "bench");
  const int perTxn = sessionOf(h)->sessGetUint16(sessionOf(h), sfMaxObjPerTxn);
  char bytes[] = "hello", info[] = "bench object information";
  for (int i = 0; i < count;) {
    if (zqvBeginTxn(h) != 0) fail("zqvBeginTxn");
    for (int k = 0; k < perTxn && i < count; ++k, ++i) {
      char ll[32];
      std::snprintf(ll, sizeof ll, "/file%06d", i);
      ApiObjectName n = name(ll);
      ApiBindResult r{};
      r.version = 1;
      if (zqvBindMC(h, &n, ZQV_SEND_BACKUP, &r) != 0) fail("zqvBindMC");
      ApiObjectAttributes attr{};
      attr.version = 1;
      attr.sizeEst.lo = 5;
      attr.objInfo = info;
      attr.objInfoLen = sizeof info;
      DataBlk d{1, 5, 0, bytes};
      if (zqvSendObj(h, ZQV_SEND_BACKUP, nullptr, &n, &attr, &d) != 0 || zqvEndSendObj(h) != 0) fail("send");
    }
    uint16_t reason = 0;
    if (zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason) != 0) fail("commit");
  }
  zqvTerminate(h);
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run {
  double wall;  // seconds per record
  double cpu;   // CPU seconds of this process per record
};

// Seconds per record through zqvBeginQuery/zqvGetNextQObj/zqvEndQuery.
Run libQuery(Library& lib, int port, const char* owner, int want) {
  uint32_t h = lib.open(port, false, owner);
  if (CheckSession(sessionOf(h), 1) != 0) fail("CheckSession");
  ApiObjectName n = name("/*");
  ApiBackupQuery q{};
  q.version = 1;
  q.objName = &n;
  q.objState = ZQV_STATE_ANY;
  ApiBackupQueryResponse r{};
  DataBlk d{1, sizeof r, 0, reinterpret_cast<char*>(&r)};
  int got = 0;
  auto t0 = Clock::now();
  double c0 = cpuSeconds();
  if (zqvBeginQuery(h, ZQV_QRY_BACKUP, &q) != 0) fail("zqvBeginQuery");
  int16_t rc;
  for (;;) {
    r.version = 2;
    if ((rc = zqvGetNextQObj(h, &d)) != ZQV_RC_MORE_DATA_PENDING) break;
    ++got;
  }
  if (zqvEndQuery(h) != 0) fail("zqvEndQuery");
  Run run{seconds(t0) / want, (cpuSeconds() - c0) / want};
  if (rc != ZQV_RC_END_OF_DATA || got != want) fail("library query: rc " + std::to_string(rc) + ", " +
                                                    std::to_string(got) + " records");
  zqvTerminate(h);
  return run;
}

// Seconds per record of the same query verb with its answers read off the
// socket, framing only.
Run rawQuery(Library& lib, int port, const char* owner, int want) {
  uint32_t h = lib.open(port, false, owner);
  Sess_o* s = sessionOf(h);
  if (CheckSession(s, 1) != 0) fail("CheckSession");
  ApiAnchor* a = Library::anchorOf(h);
  corrSTable_t* t = a->info->fsTable;
  fileSpec_t* f = fmNewFileSpec("/bench", "/d", "/*");
  f->fsID = t->ctGetfsID(t, t->ctFindItem(t, 0, "/bench"));
  const clientOptions* o = optGetOptionP(a->info->options);
  nfDate none{};
  std::vector<unsigned char> verb(VERB_LARGE_BUFFER_SIZE);
  int got = 0;
  auto t0 = Clock::now();
  double c0 = cpuSeconds();
  if (cuBeginTxn(s) != 0 ||
      cuBackQry(s, o->machineName, f, ZQV_OBJ_FILE, 0, 0, owner ? owner : "", ZQV_STATE_ANY, 1, &none) != 0)
    fail("BackQry");
  int fd = Library::socketOf(s);
  // Whatever the socket has, framed in place; a verb cut at the end of a
  // read moves to the front for the next.
  size_t have = 0;
  for (bool end = false; !end;) {
    ssize_t n = ::recv(fd, verb.data() + have, verb.size() - have, 0);
    if (n <= 0) fail("raw receive");
    have += static_cast<size_t>(n);
    size_t at = 0;
    while (!end && have - at >= 4) {
      uint32_t total = GetTwo(verb.data() + at);
      if (total < 4) fail("raw framing");
      if (have - at < total) break;
      end = verb[at + 2] == VB_EndTxn;
      got += end ? 0 : 1;
      at += total;
    }
    std::memmove(verb.data(), verb.data() + at, have - at);
    have -= at;
  }
  Run run{seconds(t0) / want, (cpuSeconds() - c0) / want};
  if (got != want) fail("raw query: " + std::to_string(got) + " answers");
  fmDeleteFileSpec(f);
  zqvTerminate(h);
  return run;
}

// The same records from SQLite: a table of `want` rows in memory, listed
// into result records; processor seconds per record, the median of rounds.
double sqliteCpuPerRecord(int want, int rounds) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) fail("sqlite");
  sqlite3_exec(db,
               "CREATE TABLE v(fs TEXT, hl TEXT, ll TEXT, owner TEXT, mc TEXT, cg INTEGER, id INTEGER, "
               "state INTEGER, ins INTEGER, exp INTEGER, size INTEGER, info BLOB, ord BLOB)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO v VALUES('/bench','/d',?1,'bench','DEFAULT',1,?2,1,?3,0,5,?4,?5)", -1, &ins,
                     nullptr);
  const char info[] = "bench object information";
  const unsigned char order[20] = {1, 2, 3};
  for (int i = 0; i < want; i++) {
    char ll[32];
    std::snprintf(ll, sizeof ll, "/file%06d", i);
    sqlite3_bind_text(ins, 1, ll, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 2, 1000 + i);
    sqlite3_bind_int64(ins, 3, 1700000000 + i);
    sqlite3_bind_blob(ins, 4, info, sizeof info, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 5, order, sizeof order, SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) fail("sqlite insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  std::vector<double> cpu;
  for (int r = 0; r < rounds; r++) {
    double c0 = cpuSeconds();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT fs, hl, ll, owner, mc, cg, id, state, ins, exp, size, info, ord FROM v", -1, &q,
                       nullptr);
    int got = 0;
    ApiBackupQueryResponse out{};
    auto text = [&](int col, char* to, size_t size) {
      const unsigned char* t = sqlite3_column_text(q, col);
      std::snprintf(to, size, "%s", t ? reinterpret_cast<const char*>(t) : "");
    };
    while (sqlite3_step(q) == SQLITE_ROW) {
      text(0, out.objName.fs, sizeof out.objName.fs);
      text(1, out.objName.hl, sizeof out.objName.hl);
      text(2, out.objName.ll, sizeof out.objName.ll);
      text(3, out.owner, sizeof out.owner);
      text(4, out.mcName, sizeof out.mcName);
      out.copyGroup = static_cast<uint32_t>(sqlite3_column_int(q, 5));
      uint64_t id = static_cast<uint64_t>(sqlite3_column_int64(q, 6));
      out.objId.hi = static_cast<uint32_t>(id >> 32);
      out.objId.lo = static_cast<uint32_t>(id);
      out.objState = static_cast<uint8_t>(sqlite3_column_int(q, 7));
      out.insDate.year = static_cast<uint16_t>(sqlite3_column_int64(q, 8) % 100);
      out.expDate.year = static_cast<uint16_t>(sqlite3_column_int64(q, 9) % 100);
      out.sizeEst.lo = static_cast<uint32_t>(sqlite3_column_int64(q, 10));
      int infoLen = std::min(sqlite3_column_bytes(q, 11), static_cast<int>(sizeof out.objInfo));
      std::memcpy(out.objInfo, sqlite3_column_blob(q, 11), static_cast<size_t>(infoLen));
      out.objInfoLen = static_cast<uint16_t>(infoLen);
      int ordLen = std::min(sqlite3_column_bytes(q, 12), static_cast<int>(sizeof out.restoreOrder160));
      std::memcpy(&out.restoreOrder160, sqlite3_column_blob(q, 12), static_cast<size_t>(ordLen));
      ++got;
    }
    sqlite3_finalize(q);
    cpu.push_back((cpuSeconds() - c0) / want);
    if (got != want) fail("sqlite listing");
  }
  sqlite3_close(db);
  return bench::median(cpu);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int objects = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  char templ[] = "/tmp/bench_apiqueryXXXXXX";
  if (!mkdtemp(templ)) fail("temporary directory");
  Library lib(templ);
  const std::string policy = lib.policy();
  int port = 0;
  auto srv = zqtest::startOnOptionsPort(
      port, {"--node", "NODE1=SECRET99", "--policy", policy, "--max-objects", "4000", "--verb-log", "/dev/null"});
  if (!srv) fail("no stand-in");
  auto t0 = Clock::now();
  store(lib, port, objects);
  std::printf("%d backup versions stored through libApiZQ in %.1f s\n", objects, seconds(t0));
  std::printf("backup query of %d versions over loopback, median of %d alternating rounds:\n", objects, rounds);
  double libCpu = 0;
  for (const char* owner : {static_cast<const char*>(nullptr), "bench"}) {
    std::vector<double> cpuOurs, cpuRef;
    auto pair = bench::sideBySide(
        rounds,
        [&] {
          Run r = libQuery(lib, port, owner, objects);
          cpuOurs.push_back(r.cpu);
          return r.wall * 1e9;
        },
        [&] {
          Run r = rawQuery(lib, port, owner, objects);
          cpuRef.push_back(r.cpu);
          return r.wall * 1e9;
        });
    std::printf("  %-14s library %6.0f records/s; bare verb reader %6.0f answers/s; time ratio %.2f; "
                "CPU per record %.2f us beside %.2f us\n",
                owner ? "owner \"bench\"" : "any owner", 1e9 / pair.ours, 1e9 / pair.ref, pair.ratio,
                bench::median(cpuOurs) * 1e6, bench::median(cpuRef) * 1e6);
    if (!owner) libCpu = bench::median(cpuOurs);
  }
  double sq = sqliteCpuPerRecord(objects, rounds);
  std::printf("  SQLite listing %d rows of the same fields from memory: CPU per record %.2f us; "
              "library/SQLite %.2f\n",
              objects, sq * 1e6, libCpu / sq);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("  peak RSS of this process %ld MB\n", u.ru_maxrss / 1024);
  std::error_code ec;
  std::filesystem::remove_all(templ, ec);
  return 0;
}
