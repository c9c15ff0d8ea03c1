// What the transaction list costs on its main data path, beside plain
// copies of the same bytes in the same run:
//
// 1. One 1 GiB file through the list to the storage-server stand-in over
//    loopback (a signed-on session, one transaction: insert, data verbs,
//    the vote), uncompressed in 32,764-byte and in 64 KB extended verbs, and
//    LZW-compressed; beside two plain copies of the same file, read with
//    read() and sent by plain send() calls as data verbs of the same size:
//    into the same transaction on the session's own socket (between the
//    insert and the vote, which the session sends), so that the stand-in
//    does the same work for both; and to a connection of its own outside
//    any transaction, where the stand-in only reads and logs the verbs,
//    ended by a Ping whose answer says it has taken every one. The
//    stand-in votes abort on the transaction, so that its store (which
//    would keep the gigabyte) stays out of the figures; what it keeps of
//    an object until the vote is in them.
// 2. 100,000 files of 1 KB: listed, their attributes read and queued one by
//    one, in transactions of the server's 256 objects, each committed by the
//    stand-in; beside `tar cf - DIR | nc` into a sink on this machine. What
//    is set side by side there is processor time: this process's (the
//    client's own, the stand-in's apart) against tar's and nc's.
//
// The two sides alternate within each round; medians are printed, and the
// ratio is the median of the per-round ratios (plain time over ours: 1.0
// is as fast as the plain copy).
//
//   bench_txnlist [rounds [large|small [plain|extended|compressed]]]
//   (default 3 rounds, both parts, every way of sending the large file)
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "attrib.h"
#include "backupobj.h"
#include "clientoptions.h"
#include "heap.h"
#include "login.h"
#include "msgrepo.h"
#include "objectname.h"
#include "optobject.h"
#include "policyobject.h"
#include "rawsock.h"
#include "sidebyside.h"
#include "session.h"
#include "signon.h"
#include "standin.h"
#include "tcpip.h"
#include "txnverbs.h"
#include "backupverbs.h"
#include "txnlist.h"
#include "verbframe.h"
#include "benchclient.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

constexpr int kSmallFiles = 100000;
constexpr int kSmallSize = 1024;

using bench::fail;
using bench::kLarge;
using bench::writeLargeFile;
using Client = bench::Client;

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

using bench::median;

// ---------------------------------------------------------------------------
// 1. One large file

// The file read in payload-sized chunks and sent on fd as data verbs.
void sendFile(int fd, const std::string& path, bool large) {
  const uint32_t hdr = large ? VERB_EXT_HDR_LEN : VERB_HDR_LEN, payload = large ? 65536 : 32764;
  Bytes verb(hdr + payload);
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  for (;;) {
    ssize_t n = read(in, verb.data() + hdr, payload);
    if (n < 0) fail("read");
    if (n == 0) break;
    uint32_t total = static_cast<uint32_t>(n) + hdr;
    if (large) {
      SetTwo(verb.data(), 0);
      verb[2] = VERB_EXT_CODE_BYTE;
      SetFour(verb.data() + 4, VB_ExtendedData);
      SetFour(verb.data() + 8, total);
    } else {
      SetTwo(verb.data(), total);
      verb[2] = VB_Data;
    }
    verb[3] = VERB_MAGIC;
    if (!bench::rawSend(fd, verb.data(), total)) fail("raw send");
  }
  ::close(in);
}

// A connection of its own, then a Ping and its answer.
double plainCopy(int port, const std::string& path, bool large) {
  int fd = bench::rawConnect(port);
  if (fd < 0) fail("raw connect");
  auto t0 = Clock::now();
  sendFile(fd, path, large);
  unsigned char ping[4] = {0, 4, VB_Ping, VERB_MAGIC}, answer[4];
  if (!bench::rawSend(fd, ping, sizeof ping) || !bench::rawRecv(fd, answer, sizeof answer)) fail("no Ping answer");
  double s = seconds(t0);
  ::close(fd);
  return s;
}

// The insert and the vote through the session, the data by plain calls on
// its socket in between.
double plainInTxn(Client& c, int port, const std::string& root, bool large) {
  Sess_o* s = c.open(port);
  auto t0 = Clock::now();
  fileSpec_t* f = fmNewFileSpec(root.c_str(), "", "/large");
  fmSetfsID(f, 1);
  unsigned char rec[ATTR_WIRE_SIZE] = {};
  uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
  if (cuBeginTxnEnhanced(s, 0, static_cast<uint32_t>(kLarge)) != 0 ||
      cuBackIns(s, f, 1, 1, 11, "root", rec, sizeof rec, 0, static_cast<uint32_t>(kLarge) + 1024, 1) != 0 ||
      s->sessFlushVerb(s) != 0)
    fail("insert");
  sendFile(TcpStateOf(s->sessGetCommt(s))->sock, root + "/large", large);
  if (cuEndTxn(s, &vote, &reason) != 0) fail("vote");
  double secs = seconds(t0);
  fmDeleteFileSpec(f);
  Client::close(s);
  return secs;
}

double throughList(Client& c, int port, const std::string& root, bool compress) {
  Sess_o* s = c.open(port);
  auto t0 = Clock::now();
  TxnList* l = Client::list(s, compress);
  Client::queue(l, root, "large");
  // The stand-in votes abort 2: the only object of its group fails, and
  // the list ends.
  if (tlEnd(l) != 0) fail("the list did not end");
  double secs = seconds(t0);
  tlDeleteTransaction(l);
  Client::close(s);
  return secs;
}

void largeFile(Client& c, const std::string& root, int rounds, const std::string& onlyWay) {
  const std::string path = root + "/large";
  std::printf("One 1 GiB file to the stand-in over loopback, median of %d alternating rounds\n", rounds);
  struct Way {
    const char* name;
    bool large, compress;
    const char* key;
  } ways[] = {{"plain data verbs", false, false, "plain"},
              {"extended data verbs", true, false, "extended"},
              {"compressed", false, true, "compressed"}};
  for (const auto& w : ways) {
    if (!onlyWay.empty() && onlyWay != w.key) continue;
    c.options()->useExtendedDataVerb = w.large;
    zqtest::StandIn srv({"--node", "NODE1=SECRET99", "--vote", "abort:2", "--compression", "client", "--verb-log",
                         "/dev/null"},
                        zqtest::StandIn::Store::Memory);
    if (!srv.ok()) fail(srv.error());
    std::vector<double> ours, inTxn, outside, ratioIn, ratioOut;
    for (int r = 0; r < rounds; ++r) {
      double a = 0, b = 0, d = 0;
      if (r % 2) {
        b = plainInTxn(c, srv.port(), root, w.large);
        d = plainCopy(srv.port(), path, w.large);
      }
      a = throughList(c, srv.port(), root, w.compress);
      if (r % 2 == 0) {
        b = plainInTxn(c, srv.port(), root, w.large);
        d = plainCopy(srv.port(), path, w.large);
      }
      ours.push_back(a);
      inTxn.push_back(b);
      outside.push_back(d);
      ratioIn.push_back(b / a);
      ratioOut.push_back(d / a);
    }
    const double mb = static_cast<double>(kLarge) / (1 << 20);
    std::printf("  %-20s list %5.0f MB/s; plain copy in the transaction %5.0f MB/s, ratio %.2f; "
                "outside one %5.0f MB/s, ratio %.2f\n",
                w.name, mb / median(ours), mb / median(inTxn), median(ratioIn), mb / median(outside),
                median(ratioOut));
  }
}

// ---------------------------------------------------------------------------
// 2. Many small files

// Seconds of processor time this process has used.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double listCpu = 0;  // of the last manyThroughList

double manyThroughList(Client& c, int port, const std::string& dir) {
  Sess_o* s = c.open(port);
  double cpu0 = cpuSeconds();
  auto t0 = Clock::now();
  TxnList* l = Client::list(s, 0);
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') Client::queue(l, dir, e->d_name);
  closedir(d);
  if (tlEnd(l) != 0) fail("the list did not end");
  double secs = seconds(t0);
  listCpu = cpuSeconds() - cpu0;
  tlDeleteTransaction(l);
  Client::close(s);
  return secs;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Processor seconds of the children waited for so far.
double childrenCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double tarCpu = 0;  // tar's and nc's, of the last manyThroughTar

double manyThroughTar(const std::string& dir) {
  int port = 0;
  pid_t sink = bench::rawSink(&port);
  if (sink < 0) fail("sink");
  std::string cmd = "tar cf - -C " + dir + " . | nc -N 127.0.0.1 " + std::to_string(port);
  double cpu0 = childrenCpu();
  auto t0 = Clock::now();
  int status = bench::runShell(cmd);
  double shell = childrenCpu();
  rusage ru{};
  wait4(sink, nullptr, 0, &ru);
  double s = seconds(t0);
  tarCpu = shell - cpu0;
  if (status != 0) fail("tar | nc failed");
  return s;
}

void smallFiles(Client& c, const std::string& root, int rounds) {
  const std::string dir = root + "/small";
  std::filesystem::create_directories(dir);
  Bytes data(kSmallSize);
  for (int i = 0; i < kSmallFiles; i++) {
    for (int k = 0; k < kSmallSize; k++) data[k] = static_cast<unsigned char>(i * 7 + k);
    std::string p = dir + "/f" + std::to_string(i);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data.data(), data.size()) != kSmallSize) fail("cannot write " + p);
    ::close(fd);
  }
  bool haveNc = system("command -v nc >/dev/null 2>&1") == 0;
  std::printf("%d files of %d bytes, median of %d alternating rounds\n", kSmallFiles, kSmallSize, rounds);
  c.options()->useExtendedDataVerb = 0;
  std::vector<double> ours, plain, ratio, cpu, plainCpu, cpuRatio;
  for (int r = 0; r < rounds; ++r) {
    zqtest::StandIn srv({"--node", "NODE1=SECRET99", "--verb-log", "/dev/null"}, zqtest::StandIn::Store::Memory);
    if (!srv.ok()) fail(srv.error());
    double a = 0, b = 0;
    if (r % 2 && haveNc) b = manyThroughTar(dir);
    a = manyThroughList(c, srv.port(), dir);
    cpu.push_back(listCpu);
    if (r % 2 == 0 && haveNc) b = manyThroughTar(dir);
    ours.push_back(a);
    plain.push_back(b);
    ratio.push_back(b / a);
    plainCpu.push_back(tarCpu);
    cpuRatio.push_back(listCpu / tarCpu);
  }
  if (!haveNc) {
    std::printf("  list %7.0f files/s, its own processor time %.1f us a file (tar | nc skipped: no nc)\n",
                kSmallFiles / median(ours), median(cpu) * 1e6 / kSmallFiles);
    return;
  }
  std::printf("  list %7.0f files/s, tar | nc %7.0f files/s, ratio %.2f\n", kSmallFiles / median(ours),
              kSmallFiles / median(plain), median(ratio));
  std::printf("  processor time a file: the list's own %.1f us, tar's and nc's %.1f us; ratio ours/theirs %.2f\n",
              median(cpu) * 1e6 / kSmallFiles, median(plainCpu) * 1e6 / kSmallFiles, median(cpuRatio));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string only = argc > 2 ? argv[2] : "";
  std::string onlyWay = argc > 3 ? argv[3] : "";
  char templ[] = "/tmp/bench_txnlistXXXXXX";
  if (!mkdtemp(templ)) fail("temporary directory");
  std::string root = templ;
  {
    Client c;
    if (only != "small") {
      writeLargeFile(root + "/large");
      largeFile(c, root, rounds, onlyWay);
      std::filesystem::remove(root + "/large");
    }
    if (only != "large") smallFiles(c, root, rounds);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
