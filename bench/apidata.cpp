// The interface library's data path beside a raw socket copy of the same
// bytes in the same run:
//
// 1. Sending 1 GiB through zqvSendObj/zqvSendData (1 MB caller blocks,
//    uncompressed) to the storage-server stand-in over loopback, in one
//    transaction that the stand-in votes down (so that its store stays out
//    of the figures); beside plain send() calls of data verbs of the same
//    size: into the same kind of transaction on a session's own socket
//    (the insert and the vote through the session), so that the stand-in
//    does the same work for both; and to a connection of its own outside
//    any transaction, ended by a Ping whose answer says the stand-in has
//    read every one.
// 2. Getting 1 GiB back (four committed objects of 256 MiB) through
//    zqvGetObj/zqvGetData into a 1 MB caller buffer; beside the same
//    request sent through the session and its stream read by plain recv()
//    calls on its socket, copied into a 1 MB buffer; and beside a plain
//    receive of the same bytes from a thread of this process.
//
// Both in 32 KB (Data) and 1 MB (ExtendedData) verbs. The sides alternate
// round by round; the ratio is the median of the per-round ratios (raw
// time over ours: 1.0 is as fast as the raw copy). Peak RSS at the end.
//
//   bench_apidata [rounds]   (default 3)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "anchor.h"
#include "apilibrary.h"
#include "apisetup.h"
#include "backupverbs.h"
#include "corrstable.h"
#include "filespaceverbs.h"
#include "objectname.h"
#include "restoreverbs.h"
#include "sesscheck.h"
#include "session.h"
#include "tcpip.h"
#include "txnverbs.h"
#include "rawsock.h"
#include "sidebyside.h"
#include "standin.h"
#include "verbframe.h"
#include "zqvapi.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

constexpr uint64_t kTotal = 1ull << 30;
constexpr uint32_t kBlock = 1u << 20;
constexpr int kGetObjects = 4;

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Way {
  const char* name;
  bool large;
  uint32_t payload() const { return large ? 1048564 : 32764; }
  uint32_t header() const { return large ? VERB_EXT_HDR_LEN : VERB_HDR_LEN; }
};

// 1 GiB of the block as data verbs of the way's size, by plain send() calls.
bool sendVerbs(int fd, const Way& w, const Bytes& block) {
  Bytes verb(w.header() + w.payload());
  for (uint64_t left = kTotal; left > 0;) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, w.payload()));
    std::memcpy(verb.data() + w.header(), block.data(), n);
    cuPutDataHeader(verb.data(), n + w.header(), w.large);
    if (!bench::rawSend(fd, verb.data(), n + w.header())) return false;
    left -= n;
  }
  return true;
}

using Library = bench::ApiLibrary;

[[noreturn]] void fail(const std::string& what) { bench::apiFail(what); }

int16_t sendObject(uint32_t h, const char* ll, uint64_t size, Bytes& block) {
  ApiObjectName n{};
  std::strcpy(n.fs, "/bench");
  std::strcpy(n.hl, "/d");
  std::strcpy(n.ll, ll);
  n.objType = ZQV_OBJ_FILE;
  ApiBindResult r{};
  r.version = 1;
  if (zqvBindMC(h, &n, ZQV_SEND_BACKUP, &r) != 0) fail("zqvBindMC");
  ApiObjectAttributes attr{};
  attr.version = 1;
  attr.sizeEst = {static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size)};
  attr.objCompressed = 1;
  DataBlk d{1, kBlock, 0, reinterpret_cast<char*>(block.data())};
  int16_t rc = zqvSendObj(h, ZQV_SEND_BACKUP, nullptr, &n, &attr, &d);
  for (uint64_t at = d.numBytes; rc == 0 && at < size; at += d.numBytes) rc = zqvSendData(h, &d);
  return rc ? rc : zqvEndSendObj(h);
}

double libSend(Library& lib, int port, const Way& w, Bytes& block) {
  uint32_t h = lib.open(port, w.large);
  auto t0 = Clock::now();
  if (zqvBeginTxn(h) != 0) fail("zqvBeginTxn");
  if (int16_t rc = sendObject(h, "/big", kTotal, block)) fail("send " + std::to_string(rc));
  uint16_t reason = 0;
  zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason);  // voted down by the stand-in
  double s = seconds(t0);
  zqvTerminate(h);
  return s;
}

double rawSend(int port, const Way& w, const Bytes& block) {
  int fd = bench::rawConnect(port);
  if (fd < 0) fail("raw connect");
  auto t0 = Clock::now();
  if (!sendVerbs(fd, w, block)) fail("raw send");
  unsigned char ping[4] = {0, 4, VB_Ping, VERB_MAGIC}, answer[4];
  if (!bench::rawSend(fd, ping, 4) || !bench::rawRecv(fd, answer, 4)) fail("no Ping answer");
  double s = seconds(t0);
  ::close(fd);
  return s;
}

Sess_o* sessionOf(uint32_t h) { return Library::sessionOf(h); }
int socketOf(Sess_o* s) { return Library::socketOf(s); }

double rawSendInTxn(Library& lib, int port, const Way& w, const Bytes& block) {
  uint32_t h = lib.open(port, w.large);
  Sess_o* s = sessionOf(h);
  ApiAnchor* a = nullptr;
  anFindAnchor(h, &a);
  corrSTable_t* t = a->info->fsTable;
  fileSpec_t* f = fmNewFileSpec("/bench", "/d", "/big");
  f->fsID = t->ctGetfsID(t, t->ctFindItem(t, 0, "/bench"));
  unsigned char rec[20] = {};
  // The policy refresh that zqvBeginTxn makes, so that the data goes in
  // the connection's sixth transaction on both sides: the one voted down.
  if (CheckSession(s, 1) != 0) fail("CheckSession");
  auto t0 = Clock::now();
  if (cuBeginTxn(s) != 0 || cuBackIns(s, f, 1, 1, 11, "", rec, sizeof rec, 0, 0, 1) != 0) fail("insert");
  if (!sendVerbs(socketOf(s), w, block)) fail("raw send");
  uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
  cuEndTxn(s, &vote, &reason);
  double secs = seconds(t0);
  fmDeleteFileSpec(f);
  zqvTerminate(h);
  return secs;
}

double rawGetInTxn(Library& lib, int port, const Way& w) {
  uint32_t h = lib.open(port, w.large);
  Sess_o* s = sessionOf(h);
  std::vector<zqUint64_t> ids;
  for (int i = 0; i < kGetObjects; ++i) ids.push_back({0, static_cast<uint32_t>(i + 1)});
  Bytes verb(VERB_LARGE_BUFFER_SIZE), buf(kBlock);
  auto t0 = Clock::now();
  if (cuBeginTxn(s) != 0 || cuObjRtrv(s, ids.data(), kGetObjects, CU_COPY_BACKUP, 1) != 0) fail("ObjRtrv");
  int fd = socketOf(s);
  uint64_t got = 0, filled = 0;
  for (;;) {
    if (!bench::rawRecv(fd, verb.data(), 4)) fail("raw receive");
    uint32_t header = verb[2] == VERB_EXT_CODE_BYTE ? VERB_EXT_HDR_LEN : VERB_HDR_LEN;
    if (header > 4 && !bench::rawRecv(fd, verb.data() + 4, 8)) fail("raw receive");
    uint32_t code = header > 4 ? GetFour(verb.data() + 4) : verb[2];
    uint32_t total = header > 4 ? GetFour(verb.data() + 8) : GetTwo(verb.data());
    if (!bench::rawRecv(fd, verb.data() + header, total - header)) fail("raw receive");
    if (code == VB_EndTxn) break;
    if (code != VB_Data && code != VB_ExtendedData) continue;
    uint32_t n = total - header;
    for (uint32_t at = 0; at < n;) {
      uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n - at, kBlock - filled));
      std::memcpy(buf.data() + filled, verb.data() + header + at, k);
      filled = (filled + k) % kBlock;
      at += k;
    }
    got += n;
  }
  double secs = seconds(t0);
  if (got < kTotal) fail("raw stream short");
  zqvTerminate(h);
  return secs;
}

double libGet(Library& lib, int port, const Way& w, Bytes& buf) {
  uint32_t h = lib.open(port, w.large);
  std::vector<zqUint64_t> ids;
  for (int i = 0; i < kGetObjects; ++i) ids.push_back({0, static_cast<uint32_t>(i + 1)});
  ApiGetList list{1, kGetObjects, ids.data(), nullptr};
  auto t0 = Clock::now();
  if (zqvBeginGetData(h, 0, ZQV_GET_BACKUP, &list) != 0) fail("zqvBeginGetData");
  uint64_t got = 0;
  for (auto& id : ids) {
    DataBlk d{1, kBlock, 0, reinterpret_cast<char*>(buf.data())};
    int16_t rc = zqvGetObj(h, &id, &d);
    for (;;) {
      got += d.numBytes;
      if (rc != ZQV_RC_MORE_DATA_PENDING) break;
      rc = zqvGetData(h, &d);
    }
    if (rc != ZQV_RC_END_OF_DATA) fail("get " + std::to_string(rc));
    zqvEndGetObj(h);
  }
  zqvEndGetData(h);
  double s = seconds(t0);
  if (got != kTotal) fail("got " + std::to_string(got));
  zqvTerminate(h);
  return s;
}

double rawGet(const Way& w, const Bytes& block) {
  int port = 0;
  int ls = bench::rawListen(1, &port);
  if (ls < 0) fail("listen");
  std::thread sender([&] {
    int fd = accept(ls, nullptr, nullptr);
    sendVerbs(fd, w, block);
    ::close(fd);
  });
  int fd = bench::rawConnect(port);
  Bytes verb(w.header() + w.payload()), buf(kBlock);
  auto t0 = Clock::now();
  uint64_t got = 0, filled = 0;
  while (got < kTotal) {
    if (!bench::rawRecv(fd, verb.data(), w.header())) fail("raw receive");
    uint32_t total = w.large ? GetFour(verb.data() + 8) : GetTwo(verb.data());
    uint32_t n = total - w.header();
    if (!bench::rawRecv(fd, verb.data() + w.header(), n)) fail("raw receive");
    // Into the caller's buffer, as the library hands data over.
    for (uint32_t at = 0; at < n;) {
      uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n - at, kBlock - filled));
      std::memcpy(buf.data() + filled, verb.data() + w.header() + at, k);
      filled = (filled + k) % kBlock;
      at += k;
    }
    got += n;
  }
  double s = seconds(t0);
  ::close(fd);
  sender.join();
  ::close(ls);
  return s;
}

void report(const char* what, const Way& w, const std::vector<double>& ours, const std::vector<double>& inTxn,
            const std::vector<double>& raw) {
  std::vector<double> r1, r2;
  for (size_t i = 0; i < ours.size(); ++i) r1.push_back(inTxn[i] / ours[i]), r2.push_back(raw[i] / ours[i]);
  const double mb = static_cast<double>(kTotal) / (1 << 20);
  std::printf("  %-4s %-18s library %5.0f MB/s; raw copy in the transaction %5.0f MB/s, ratio %.2f; "
              "outside one %5.0f MB/s, ratio %.2f\n",
              what, w.name, mb / bench::median(ours), mb / bench::median(inTxn), bench::median(r1),
              mb / bench::median(raw), bench::median(r2));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  char templ[] = "/tmp/bench_apidataXXXXXX";
  if (!mkdtemp(templ)) fail("temporary directory");
  Library lib(templ);
  const std::string policy = lib.policy();
  Bytes block(kBlock);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 31 + i / 4093);
  const Way ways[] = {{"32 KB Data verbs", false}, {"1 MB ExtendedData", true}};
  std::printf("1 GiB through libApiZQ to the stand-in over loopback, median of %d alternating rounds\n", rounds);
  for (const auto& w : ways) {
    // The TCPPORT option takes ports below 32768 only.
    int port = 0;
    auto srv = zqtest::startOnOptionsPort(port, {"--node", "NODE1=SECRET99", "--policy", policy, "--vote-txn", "6=abort:2",
                                                 "--verb-log", "/dev/null"});
    if (!srv) fail("no stand-in");
    std::vector<double> ours, inTxn, raw;
    for (int r = 0; r < rounds; ++r) {
      double a, b, c;
      if (r % 2) {
        b = rawSendInTxn(lib, port, w, block);
        c = rawSend(port, w, block);
        a = libSend(lib, port, w, block);
      } else {
        a = libSend(lib, port, w, block);
        b = rawSendInTxn(lib, port, w, block);
        c = rawSend(port, w, block);
      }
      ours.push_back(a);
      inTxn.push_back(b);
      raw.push_back(c);
    }
    report("send", w, ours, inTxn, raw);
  }
  for (const auto& w : ways) {
    int port = 0;
    auto srv = zqtest::startOnOptionsPort(port, {"--node", "NODE1=SECRET99", "--policy", policy, "--verb-log", "/dev/null"});
    if (!srv) fail("no stand-in");
    {
      uint32_t h = lib.open(port, w.large);
      if (zqvBeginTxn(h) != 0) fail("zqvBeginTxn");
      for (int i = 0; i < kGetObjects; ++i) {
        std::string ll = "/part" + std::to_string(i);
        if (sendObject(h, ll.c_str(), kTotal / kGetObjects, block) != 0) fail("store");
      }
      uint16_t reason = 0;
      if (zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason) != 0) fail("commit");
      zqvTerminate(h);
    }
    std::vector<double> ours, inTxn, raw;
    Bytes buf(kBlock);
    for (int r = 0; r < rounds; ++r) {
      double a, b, c;
      if (r % 2) {
        b = rawGetInTxn(lib, port, w);
        c = rawGet(w, block);
        a = libGet(lib, port, w, buf);
      } else {
        a = libGet(lib, port, w, buf);
        b = rawGetInTxn(lib, port, w);
        c = rawGet(w, block);
      }
      ours.push_back(a);
      inTxn.push_back(b);
      raw.push_back(c);
    }
    report("get", w, ours, inTxn, raw);
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("  peak RSS of this process %ld MB\n", u.ru_maxrss / 1024);
  std::error_code ec;
  std::filesystem::remove_all(templ, ec);
  return 0;
}
