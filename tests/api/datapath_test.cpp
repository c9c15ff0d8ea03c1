// The library's data path against the stand-in: binding, transactions and
// their admission rule, objects sent plain and compressed and fetched
// back whole and in parts, and the stream parser's hard cases.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "apidata.h"
#include "apifixture.h"
#include "apisetup.h"
#include "confirm.h"
#include "datasend.h"
#include "filespaceverbs.h"
#include "zqvapi.h"

namespace {

using apitest::spit;
using Bytes = std::vector<char>;

Bytes pattern(size_t n, unsigned seed = 1) {
  Bytes b(n);
  // The i / 251 term keeps the data from repeating every 256 bytes: with seed 1, byte 0 is 1 but
  // byte 256 is 2, so a block put back in the wrong place shows up. The data still compresses
  // well.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
  return b;
}

// A fixed seed gives the same bytes on every run, and bytes with no pattern grow under
// compression, which some tests need.
Bytes noise(size_t n, unsigned seed = 7) {
  std::mt19937 g(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<char>(g());
  return b;
}

ApiObjectName objName(const char* fs, const char* hl, const char* ll, uint8_t type = ZQV_OBJ_FILE) {
  ApiObjectName n{};
  std::strcpy(n.fs, fs);
  std::strcpy(n.hl, hl);
  std::strcpy(n.ll, ll);
  n.objType = type;
  return n;
}

// The length is cut to what is left: 10 bytes from 7 on with n of 7 gives 3. from must not exceed
// the size, or the subtraction wraps. The block points into b, so b must outlive it and keep its
// size.
DataBlk block(Bytes& b, size_t from = 0, size_t n = SIZE_MAX) {
  DataBlk d{};
  d.version = 1;
  d.bufferLen = static_cast<uint32_t>(std::min(n, b.size() - from));
  d.bufferPtr = b.data() + from;
  return d;
}

// The version must be set, because zqvBindMC refuses a result record whose version is 0.
ApiBindResult bindResult() {
  ApiBindResult r{};
  r.version = 1;
  return r;
}

// Tests call open first. send needs an open transaction and leaves it open, so that several
// objects can share one commit.
class DataPath : public apitest::ApiStandInTest {
 protected:
  // The classes differ where the tests need it: ARCHONLY has no backup copy group, and OTHERPOOL
  // backs up to POOLB while the default class uses POOLA. The numbers 3 and 31 turn up again in
  // the log that the class override test reads.
  zqtest::TempFile classes{
      "set node=NODE1 domain=STANDARD name=ACTIVE default=STANDARD\n"
      "  class name=STANDARD number=1\n"
      "    backup number=11 destination=POOLA\n"
      "    archive number=12 destination=ARCHA\n"
      "  class name=ARCHONLY number=2\n"
      "    archive number=22 name=LONGTERM destination=ARCHA\n"
      "  class name=OTHERPOOL number=3\n"
      "    backup number=31 destination=POOLB\n"};

  // The stand-in, the system options file with the include statements,
  // a signed-on handle and the file space /api registered.
  void open(const std::vector<std::string>& extra = {}, const std::string& sysExtra = "",
            const char* options = nullptr) {
    // Extra arguments go behind the common ones, so a test can add server settings without
    // repeating the node and the policy.
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--policy", classes.path(), "--close-form", "rst"};
    args.insert(args.end(), extra.begin(), extra.end());
    srv = zqtest::startOnOptionsPort(port, args);
    ASSERT_TRUE(srv) << "no stand-in";
    spit(dir / "zqv.sys", "SERVERNAME STANDIN\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) +
                              "\n  NODENAME NODE1\n  EXCLUDE /api/skip/*\n  INCLUDE /api/arch/* ARCHONLY\n"
                              "  INCLUDE /api/other/* OTHERPOOL\n" + sysExtra);
    ASSERT_EQ(init(h, "secret99", options), 0) << errorLog();
    // The file space is added through the session below the handle rather than by zqvRegisterFS,
    // so the handle's own table is fetched afterwards.
    ApiAnchor* a = nullptr;
    ASSERT_EQ(anFindAnchor(h, &a), 0);
    ASSERT_EQ(cuFSAdd(a->info->session, "/api", "APIFS", nullptr, 0, '/', 0, 0, 0, 0, 0), 0) << verbs();
    ASSERT_EQ(GetMyFSTable(a->info), 0);
  }

  // One object in one zqvSendObj and blocks of at most step bytes.
  int16_t send(const ApiObjectName& n, Bytes data, size_t step, int sendType = ZQV_SEND_BACKUP,
               uint32_t compressed = 0, const char* owner = "") {
    ApiBindResult r = bindResult();
    // The bind must use the same name and send type as the send that follows. Its refusal is
    // returned as it is, so callers see bind and send errors through one result.
    int16_t rc = zqvBindMC(h, const_cast<ApiObjectName*>(&n), static_cast<uint32_t>(sendType), &r);
    if (rc != 0) return rc;
    ApiObjectAttributes attr{};
    attr.version = 1;
    attr.sizeEst.lo = static_cast<uint32_t>(data.size());
    attr.objCompressed = compressed;
    std::strcpy(attr.owner, owner);
    char info[] = "objinfo";
    attr.objInfo = info;
    attr.objInfoLen = sizeof info;
    char desc[] = "a description";
    ApiArchiveSendBlock ab{1, desc};
    DataBlk first = block(data, 0, step);
    // An empty object goes without a block. first.numBytes then stays 0, the loop below does not
    // run, and the object is ended at once.
    rc = zqvSendObj(h, sendType, &ab, const_cast<ApiObjectName*>(&n), &attr, data.empty() ? nullptr : &first);
    if (rc != 0) return rc;
    // Goes on from what zqvSendObj reported as taken. 100000 bytes in steps of 40000 make blocks
    // of 40000, 40000 and 20000.
    for (size_t at = first.numBytes; at < data.size();) {
      DataBlk d = block(data, at, step);
      if ((rc = zqvSendData(h, &d)) != 0) return rc;
      // A block must be taken whole. The -1 makes the caller's check fail, and it also keeps the
      // loop from spinning when nothing is taken.
      if (d.numBytes != d.bufferLen) return -1;
      at += d.numBytes;
    }
    return zqvEndSendObj(h);
  }

  // A transaction open and the name bound for backup.
  void beginAndBind(ApiObjectName& n) {
    // A fatal assertion returns from this helper only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_EQ(zqvBeginTxn(h), 0);
    ApiBindResult r = bindResult();
    ASSERT_EQ(zqvBindMC(h, &n, ZQV_SEND_BACKUP, &r), 0);
  }

  int16_t commit() {
    uint16_t reason = 0;
    return zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason);
  }

  // Fetches the objects back in buffers of cap bytes.
  std::vector<Bytes> get(std::vector<zqUint64_t> ids, uint32_t cap, int getType = ZQV_GET_BACKUP,
                         std::vector<ApiPartialObjData> ranges = {}) {
    ApiGetList list{};
    // Ranges change the version of the list. There is a single count for both arrays, so ranges
    // must hold one entry for each id.
    list.version = ranges.empty() ? 1 : ZQV_GETLIST_PARTIAL_VERSION;
    list.numObjId = static_cast<uint32_t>(ids.size());
    list.objId = ids.data();
    list.partialObjData = ranges.empty() ? nullptr : ranges.data();
    std::vector<Bytes> out;
    // A refused list gives an empty result and its code in getRc; there is nothing to end in that
    // case.
    getRc = zqvBeginGetData(h, 0, getType, &list);
    if (getRc != 0) return out;
    Bytes buf(cap);
    for (auto& id : ids) {
      Bytes obj;
      DataBlk d{};
      d.version = 1;
      d.bufferLen = cap;
      d.bufferPtr = buf.data();
      int16_t rc = zqvGetObj(h, &id, &d);
      // Both codes deliver bytes: END_OF_DATA comes with the last part of the object, so its
      // buffer is appended before the loop is left.
      while (rc == ZQV_RC_MORE_DATA_PENDING || rc == ZQV_RC_END_OF_DATA) {
        EXPECT_LE(d.numBytes, cap);
        if (rc == ZQV_RC_MORE_DATA_PENDING) {
          EXPECT_EQ(d.numBytes, cap) << "a buffer handed back before it was full";
        }
        obj.insert(obj.end(), buf.begin(), buf.begin() + d.numBytes);
        if (rc == ZQV_RC_END_OF_DATA) break;
        rc = zqvGetData(h, &d);
      }
      // A failed object does not stop the fetch. getRc keeps the code of the last failure, even
      // when later objects succeed, and whatever arrived is still added to the result.
      if (rc != ZQV_RC_END_OF_DATA) getRc = rc;
      // Refused when the stream ended before the object: no object is open.
      int16_t end = zqvEndGetObj(h);
      EXPECT_TRUE(end == 0 || end == ZQV_RC_BAD_CALL_SEQUENCE) << end;
      out.push_back(obj);
    }
    EXPECT_EQ(zqvEndGetData(h), 0);
    return out;
  }

  size_t count(const char* dir, const char* name) const { return zqtest::count(srv->log(), dir, name); }
  // Later matches overwrite earlier ones, so the final one is returned, or nothing when the verb
  // was never logged.
  std::optional<zqtest::VerbLine> last(const char* dir, const char* name) const {
    std::optional<zqtest::VerbLine> found;
    for (const auto& l : srv->log())
      if (l.is(dir, name)) found = l;
    return found;
  }

  uint32_t h = 0;
  // Valid after get: 0 when the list was accepted and each object reached its end. Tests check it
  // before they trust the bytes.
  int16_t getRc = 0;
};

TEST_F(DataPath, BindsByTheIncludeStatementsAndReportsBothCopyGroups) {
  ASSERT_NO_FATAL_FAILURE(open());
  // For a refused bind the last three columns are not compared. The exclude statement stops only
  // the backup of /skip; an archive of the same name binds to the default class.
  struct Case {
    const char* ll;
    const char* hl;
    uint8_t type;
    uint32_t sendType;
    int rc;
    const char* mc;
    uint32_t backupCG, archiveCG;
  } cases[] = {
      {"/f", "/skip", ZQV_OBJ_FILE, ZQV_SEND_BACKUP, ZQV_RC_TL_EXCLUDED, "", 0, 0},
      {"/f", "/skip", ZQV_OBJ_FILE, ZQV_SEND_ARCHIVE, 0, "DEFAULT", 1, 1},
      {"/f", "/arch", ZQV_OBJ_FILE, ZQV_SEND_BACKUP, ZQV_RC_TL_NOBCG, "", 0, 0},
      {"/f", "/arch", ZQV_OBJ_FILE, ZQV_SEND_ARCHIVE_MOUNTWAIT, 0, "ARCHONLY", 0, 1},
      // Not by the include statement: the directory class.
      {"/arch", "", ZQV_OBJ_DIRECTORY, ZQV_SEND_BACKUP, 0, "OTHERPOOL", 1, 0},
      {"/f", "/x", ZQV_OBJ_FILE, 4, ZQV_RC_INVALID_ACTYPE, "", 0, 0},
  };
  for (const auto& c : cases) {
    ApiObjectName n = objName("/api", c.hl, c.ll, c.type);
    ApiBindResult r = bindResult();
    EXPECT_EQ(zqvBindMC(h, &n, c.sendType, &r), c.rc) << c.hl << c.ll << " " << c.sendType;
    if (c.rc != 0) continue;
    EXPECT_STREQ(r.mcName, c.mc);
    EXPECT_EQ(r.backupCGExists, c.backupCG);
    EXPECT_EQ(r.archiveCGExists, c.archiveCG);
    // Only the archive copy group of ARCHONLY is given a name of its own in the policy file.
    if (c.archiveCG && std::string(c.mc) == "ARCHONLY") {
      EXPECT_STREQ(r.archiveCGName, "LONGTERM");
    }
    if (!c.backupCG) {
      EXPECT_STREQ(r.backupCGName, "");
    }
  }
  ApiObjectName n = objName("/api", "/x", "/f");
  // Left at version 0, unlike the records from bindResult, to show that the version is checked.
  ApiBindResult old{};
  EXPECT_EQ(zqvBindMC(h, &n, 0, &old), ZQV_RC_WRONG_VERSION_PARM);
  EXPECT_EQ(zqvBindMC(h, &n, 0, nullptr), ZQV_RC_INVALID_PARM);
}

// Sizes around the verb's room, sent in blocks of several sizes, plain
// and compressed, with standard and large verbs, back in buffers of 4
// bytes to 1 MB.
TEST_F(DataPath, ObjectsComeBackAsTheyWereSent) {
  // compressible chooses between pattern and noise. The last case sends noise with compression on,
  // where COMPRESSALWAYS=yes must let an object through although it grows.
  struct Case {
    const char* name;
    std::vector<std::string> server;
    std::string sys;
    const char* options;
    bool compressible;
  } cases[] = {
      {"plain", {"--compression", "no"}, "", nullptr, true},
      {"compressed", {"--compression", "yes"}, "", nullptr, true},
      {"large verbs", {"--compression", "no"}, "  LARGECOMMBUFFERS YES\n", nullptr, true},
      {"large compressed", {"--compression", "yes"}, "  LARGECOMMBUFFERS YES\n", nullptr, true},
      {"grows, COMPRESSALWAYS", {"--compression", "yes"}, "", "-COMPRESSALWAYS=yes", false},
  };
  // The first verb has room for 32764 bytes, 11 of which come ahead of the caller's data. So 32753
  // bytes just fill it and 32754 run over by one.
  const size_t sizes[] = {0, 1, 10, 32753, 32754, 100000, 1200000};
  const size_t steps[] = {7, 32764, 1 << 20};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(open(c.server, c.sys, c.options));
    std::vector<Bytes> sent;
    std::vector<zqUint64_t> ids;
    uint32_t next = 1;
    ASSERT_EQ(zqvBeginTxn(h), 0);
    for (size_t i = 0; i < std::size(sizes); ++i) {
      Bytes data = c.compressible ? pattern(sizes[i], static_cast<unsigned>(i)) : noise(sizes[i]);
      std::string ll = "/f" + std::to_string(i);
      ApiObjectName n = objName("/api", "/dir", ll.c_str());
      // The 7-byte step is kept for small objects, since 1200000 bytes would take over 170000
      // calls. Here 32753 bytes go in steps of 7, and 32754 in one of 32764 that holds them all.
      size_t step = sizes[i] > 200000 ? steps[1 + i % 2] : steps[i % 3];
      ASSERT_EQ(send(n, data, step), 0) << ll << "\n" << errorLog();
      sent.push_back(data);
      ids.push_back({0, next++});
    }
    ASSERT_EQ(commit(), 0) << verbs();
    // Buffers of 4 bytes split each larger object into many calls, while 1 MB holds everything but
    // the largest object, which still needs two.
    for (uint32_t cap : {4u, 1000u, 1u << 20}) {
      auto got = get(ids, cap);
      ASSERT_EQ(getRc, 0) << cap;
      ASSERT_EQ(got.size(), sent.size());
      for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(got[i] == sent[i]) << "object " << i << " buffer " << cap;
    }
    // The round trip would pass with standard verbs too, so the log has to prove that extended
    // ones were used.
    if (!c.sys.empty()) {
      size_t extended = 0;
      for (const auto& l : srv->log())
        if (l.dir == "in" && l.has("ext")) extended++;
      EXPECT_GT(extended, 0u) << "large verbs were not used";
    }
    // Matches both cases with the word in their name, but not the one whose data grows. About
    // 1365000 bytes were sent, so the limit lies below the size of the largest object alone.
    if (c.compressible && std::string(c.name).find("compressed") != std::string::npos) {
      // Compressed on the wire: far fewer data bytes than were sent.
      auto log = srv->log();
      uint64_t onWire = 0;
      for (const auto& l : log)
        if (l.dir == "in" && (l.name == "Data" || l.name == "ExtendedData")) onWire += l.num("data");
      EXPECT_LT(onWire, 1200000u);
    }
    ASSERT_EQ(zqvTerminate(h), 0);
    srv.reset();
  }
}

TEST_F(DataPath, TheFirstVerbCarriesTheLeadByteAndTheStreamHeader) {
  ASSERT_NO_FATAL_FAILURE(open({"--compression", "no"}));
  ApiObjectName n = objName("/api", "/d", "/f");
  ASSERT_NO_FATAL_FAILURE(beginAndBind(n));
  ApiObjectAttributes attr{};
  attr.version = 1;
  attr.sizeEst.lo = 70000;
  // A block of no bytes first: the header must still come with the data.
  Bytes none;
  DataBlk empty{1, 0, 0, nullptr};
  ASSERT_EQ(zqvSendObj(h, 0, nullptr, &n, &attr, &empty), 0);
  Bytes data = pattern(70000);
  DataBlk d = block(data);
  ASSERT_EQ(zqvSendData(h, &d), 0);
  EXPECT_EQ(d.numBytes, 70000u);
  ASSERT_EQ(zqvEndSendObj(h), 0);
  ASSERT_EQ(commit(), 0);
  std::vector<uint64_t> lengths;
  for (const auto& l : srv->log())
    if (l.dir == "in" && l.name == "Data") lengths.push_back(l.num("data"));
  // 11 bytes precede the data, so the first verb carries 32753 of the 70000, the second 32764 and
  // the last 4483. Together the verbs hold 70011 bytes. A separate verb for the empty block would
  // add an entry.
  EXPECT_EQ(lengths, (std::vector<uint64_t>{32764, 32764, 70000 - (32764 - 11) - 32764}));
  auto got = get({{0, 1}}, 4096);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == data);
}

TEST_F(DataPath, AConfirmInTheMiddleOfAnObject) {
  ASSERT_NO_FATAL_FAILURE(open({"--compression", "no"}));
  // Every look at the clock is a minute later: every poll finds the timer run out.
  static time_t now = 1000;
  // The lambda captures nothing, which is why now is static. The clock is shared by the whole
  // process, so the previous one is put back once the commit is through.
  zqConfirmClock_t before = zqSetConfirmClock([] { return now += 60; });
  ASSERT_EQ(zqvBeginTxn(h), 0);
  Bytes data = pattern(100000);
  ASSERT_EQ(send(objName("/api", "/d", "/f"), data, 40000), 0);
  ASSERT_EQ(commit(), 0);
  zqSetConfirmClock(before);
  auto log = srv->log();
  // 0 means not found, which works because the sign-on verbs come before any data in the log. Only
  // a Confirm after the first Data counts, and it must also lie before the last one.
  size_t firstData = 0, lastData = 0, confirm = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].dir != "in") continue;
    if (log[i].name == "Data") {
      if (!firstData) firstData = i;
      lastData = i;
    }
    if (log[i].name == "Confirm" && firstData && !confirm) confirm = i;
  }
  EXPECT_GT(confirm, firstData) << verbs();
  EXPECT_LT(confirm, lastData) << verbs();
  EXPECT_TRUE(get({{0, 1}}, 1 << 20).at(0) == data);
}

TEST_F(DataPath, TheAdmissionRuleAtItsEdges) {
  ASSERT_NO_FATAL_FAILURE(open({"--max-objects", "2"}));
  Bytes small = pattern(10);
  ASSERT_EQ(zqvBeginTxn(h), 0);
  // Fixes the destination of the transaction as POOLA. The next file is bound to OTHERPOOL with
  // POOLB and has to wait, yet the refusal leaves the transaction usable.
  EXPECT_EQ(send(objName("/api", "/d", "/a"), small, 10), 0);
  // A directory never compares destinations; a file with another one may not join.
  EXPECT_EQ(send(objName("/api", "/other", "/b"), small, 10), ZQV_RC_NEEDTO_ENDTXN);
  EXPECT_EQ(send(objName("/api", "/d", "/dir", ZQV_OBJ_DIRECTORY), {}, 10), 0);
  // The third object exceeds the server's maximum, a directory too.
  EXPECT_EQ(send(objName("/api", "/d", "/dir2", ZQV_OBJ_DIRECTORY), {}, 10), ZQV_RC_NEEDTO_ENDTXN);
  // A vote that is neither commit nor abort changes nothing.
  uint16_t reason = 0;
  EXPECT_EQ(zqvEndTxn(h, 3, &reason), ZQV_RC_INVALID_VOTE);
  EXPECT_EQ(commit(), 0);
  ASSERT_EQ(zqvBeginTxn(h), 0);
  // The file refused above is accepted now, as the first of a new transaction it sets the
  // destination itself.
  EXPECT_EQ(send(objName("/api", "/other", "/b"), small, 10), 0);
  EXPECT_EQ(commit(), 0);
  // These are /a, /dir and the later /b: the refused objects never reached the server.
  EXPECT_EQ(count("in", "BackIns"), 3u);
  ASSERT_EQ(zqvTerminate(h), 0);

  srv.reset();
  ASSERT_NO_FATAL_FAILURE(open({"--max-objects", "0"}));
  ASSERT_EQ(zqvBeginTxn(h), 0);
  // With a maximum of 0 even the first object is refused, and again before anything is sent.
  EXPECT_EQ(send(objName("/api", "/d", "/a"), small, 10), ZQV_RC_NEEDTO_ENDTXN);
  EXPECT_EQ(count("in", "BackIns"), 0u);
}

TEST_F(DataPath, SendChecksAndTheClassOverride) {
  ASSERT_NO_FATAL_FAILURE(open());
  ApiObjectName n = objName("/api", "/d", "/f");
  ASSERT_NO_FATAL_FAILURE(beginAndBind(n));
  ApiObjectAttributes attr{};
  attr.version = 2;
  char lower[] = "otherpool", unknown[] = "NOSUCH", longName[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", arch[] = "ARCHONLY";
  // All rows share the one bind of /f, so each refusal must leave the state as it was. Only the
  // last row starts an object, which is why it has to stay last.
  struct Case {
    ApiObjectName name;
    char* mc;
    uint16_t infoLen;
    int rc;
  } cases[] = {
      {objName("/api", "/d*", "/f"), nullptr, 0, ZQV_RC_WILDCHAR_NOTALLOWED},
      {objName("/api", "/d", "/f?"), nullptr, 0, ZQV_RC_WILDCHAR_NOTALLOWED},
      {objName("/api", "/d", "/f"), nullptr, 256, ZQV_RC_OBJINFO_TOOLONG},
      {objName("/api", "/d", "/g"), nullptr, 0, ZQV_RC_BIND_NOT_DONE},
      {objName("/api", "/d", "/f"), longName, 0, ZQV_RC_UNKNOWN_MGMT_CLASS},
      {objName("/api", "/d", "/f"), unknown, 0, ZQV_RC_UNKNOWN_MGMT_CLASS},
      {objName("/api", "/d", "/f"), arch, 0, ZQV_RC_TL_NOBCG},
      {objName("/api", "/d", "/f"), lower, 0, 0},
  };
  // Large enough to back the longest length in the table, 256, which must be refused as too long.
  char info[300] = {};
  for (auto& c : cases) {
    attr.mcNameP = c.mc;
    attr.objInfoLen = c.infoLen;
    attr.objInfo = info;
    EXPECT_EQ(zqvSendObj(h, 0, nullptr, &c.name, &attr, nullptr), c.rc) << c.name.hl << c.name.ll;
  }
  ASSERT_EQ(zqvEndSendObj(h), 0);
  ASSERT_EQ(commit(), 0);
  auto ins = zqtest::find(srv->log(), "in", "BackIns");
  ASSERT_TRUE(ins);
  // The bind gave the default class; 3 and 31 are OTHERPOOL's numbers, so the override won, and
  // its lower-case name was matched.
  EXPECT_EQ(ins->get("class"), "3");
  EXPECT_EQ(ins->get("copy-group"), "31");
}

// A failure part-way through an object leaves nothing committed: the
// commit turns into an abort and reports the failure.
TEST_F(DataPath, AnObjectThatFailsPartWayIsNeverCommitted) {
  ASSERT_NO_FATAL_FAILURE(open({"--compression", "yes"}, "", "-COMPRESSALWAYS=no"));
  ASSERT_EQ(zqvBeginTxn(h), 0);
  // A good object goes first, to show that the later failure takes it down as well.
  ASSERT_EQ(send(objName("/api", "/d", "/good"), pattern(5000), 5000), 0);
  // Random bytes grow under LZW.
  EXPECT_EQ(send(objName("/api", "/d", "/grows"), noise(200000), 100000), RC_COMPRESS_GREW);
  uint16_t reason = 0;
  int16_t rc = zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason);
  EXPECT_NE(rc, 0);
  auto end = last("in", "EndTxn");
  ASSERT_TRUE(end);
  // The caller voted commit, but vote 2 reached the server, the same value that terminating inside
  // a transaction produces.
  EXPECT_EQ(end->get("vote"), "2") << verbs();
  // Back in idle: a new transaction is accepted, and nothing of the first one is stored.
  ASSERT_EQ(zqvBeginTxn(h), 0);
  EXPECT_EQ(commit(), 0);
  auto got = get({{0, 1}, {0, 2}}, 100);
  EXPECT_EQ(getRc, 0);
  // Either no result or two empty objects will do. The empty check comes first, so got is not
  // indexed when it has no elements.
  EXPECT_TRUE(got.empty() || (got[0].empty() && got[1].empty()));
}

TEST_F(DataPath, TerminatingInsideATransactionAbortsIt) {
  ASSERT_NO_FATAL_FAILURE(open());
  ApiObjectName n = objName("/api", "/d", "/f");
  ASSERT_NO_FATAL_FAILURE(beginAndBind(n));
  ApiObjectAttributes attr{};
  attr.version = 1;
  attr.sizeEst.lo = 100;
  Bytes data = pattern(100);
  DataBlk d = block(data);
  // Neither the object nor the transaction is ended by the test, so zqvTerminate has to close both
  // by itself.
  ASSERT_EQ(zqvSendObj(h, 0, nullptr, &n, &attr, &d), 0);
  ASSERT_EQ(zqvTerminate(h), 0);
  auto end = last("in", "EndTxn");
  ASSERT_TRUE(end) << verbs();
  EXPECT_EQ(end->get("vote"), "2");
}

TEST_F(DataPath, PartsOfObjects) {
  ASSERT_NO_FATAL_FAILURE(open({"--compression", "client", "--func-bits", "3,5,6"}, "  COMPRESSION YES\n"));
  Bytes plain = noise(100000), packed = pattern(100000);
  ASSERT_EQ(zqvBeginTxn(h), 0);
  // The 1 declares the data compressed already, so the library stores it as it comes, even with
  // COMPRESSION YES. That keeps byte ranges of it meaningful, unlike those of the second object.
  ASSERT_EQ(send(objName("/api", "/d", "/plain"), plain, 1 << 20, ZQV_SEND_BACKUP, 1), 0);
  ASSERT_EQ(send(objName("/api", "/d", "/packed"), packed, 1 << 20), 0);
  ASSERT_EQ(commit(), 0);
  // Splits each 64-bit value into high and low words, high first: 0xFFFFFFF8 becomes {0,
  // 0xFFFFFFF8}.
  auto range = [](uint64_t off, uint64_t len) {
    return ApiPartialObjData{1, {static_cast<uint32_t>(off >> 32), static_cast<uint32_t>(off)},
                             {static_cast<uint32_t>(len >> 32), static_cast<uint32_t>(len)}};
  };
  for (uint32_t cap : {4u, 1u << 20}) {
    // Offset 0 with length 0 asks for the whole object. The same object is asked for twice, and
    // here only the result code matters.
    auto got = get({{0, 1}, {0, 1}}, cap, ZQV_GET_BACKUP, {range(0, 0), range(0, 0)});
    EXPECT_EQ(getRc, 0);
    // 33000 bytes are more than one standard verb holds, so the range has to arrive in several.
    got = get({{0, 1}}, cap, ZQV_GET_BACKUP, {range(40000, 33000)});
    ASSERT_EQ(getRc, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0] == Bytes(plain.begin() + 40000, plain.begin() + 73000)) << cap;
  }
  auto whole = get({{0, 2}}, 1000, ZQV_GET_BACKUP, {range(0, 0)});
  ASSERT_EQ(getRc, 0);
  EXPECT_TRUE(whole.at(0) == packed);
  // The library compressed the second object: its stored bytes are not the caller's.
  get({{0, 1}, {0, 2}}, 1000, ZQV_GET_BACKUP, {range(0, 10), range(5, 10)});
  EXPECT_EQ(getRc, ZQV_RC_PARTIAL_COMPRESSED);
  // An offset whose +11 carries into the high word.
  get({{0, 1}}, 1000, ZQV_GET_BACKUP, {range(0xFFFFFFF8u, 5)});
  EXPECT_EQ(getRc, 0);
  auto rtrv = srv->log();
  std::string last;
  for (const auto& l : rtrv)
    if (l.is("in", "ObjRtrvPartial")) last = l.get("ranges");
  EXPECT_EQ(last, std::to_string(0xFFFFFFF8ull + 11) + "+5");
}

TEST_F(DataPath, GetListChecks) {
  ASSERT_NO_FATAL_FAILURE(open());
  // One more than the 4080 ids a plain list may hold. With ranges the limit is 1300, hence the
  // 1301 below.
  std::vector<zqUint64_t> ids(4081, zqUint64_t{0, 1});
  ApiGetList list{1, 4081, ids.data(), nullptr};
  EXPECT_EQ(zqvBeginGetData(h, 0, 0, &list), ZQV_RC_NUMOBJ_EXCEED);
  std::vector<ApiPartialObjData> ranges(1301);
  ApiGetList partial{3, 1301, ids.data(), ranges.data()};
  EXPECT_EQ(zqvBeginGetData(h, 0, 0, &partial), ZQV_RC_NUMOBJ_EXCEED);
  partial.numObjId = 1300;
  // The stand-in announces no partial retrieve here; nothing is begun.
  EXPECT_EQ(zqvBeginGetData(h, 0, 0, &partial), ZQV_RC_NO_PARTIAL_SUPPORT);
  ApiGetList none{1, 0, ids.data(), nullptr};
  EXPECT_EQ(zqvBeginGetData(h, 0, 0, &none), ZQV_RC_OBJID_NOTFOUND);
  // All the refusals above happened in the library, without a retrieve being sent.
  EXPECT_EQ(count("in", "ObjRtrv") + count("in", "ObjRtrvPartial"), 0u);
  list.numObjId = 4080;
  ASSERT_EQ(zqvBeginGetData(h, 0, 0, &list), 0);
  zqUint64_t id{0, 1};
  DataBlk d{1, 0, 0, nullptr};
  // Nothing is stored in this test, so the first object ends at once, and a block with no room is
  // enough.
  EXPECT_EQ(zqvGetObj(h, &id, &d), ZQV_RC_END_OF_DATA);
  EXPECT_EQ(zqvEndGetData(h), 0);
}

// A process without privileges gets only its own owner's objects, as it
// may send only those.
TEST_F(DataPath, AnUnprivilegedProcessGetsOnlyItsOwnersObjects) {
  if (geteuid() != 0) GTEST_SKIP() << "changing to another user needs the super-user";
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(zqvBeginTxn(h), 0);
  ASSERT_EQ(send(objName("/api", "/d", "/bob"), pattern(100), 100, ZQV_SEND_BACKUP, 0, "bob"), 0);
  ASSERT_EQ(send(objName("/api", "/d", "/alice"), pattern(200), 200, ZQV_SEND_BACKUP, 0, "alice"), 0);
  ASSERT_EQ(commit(), 0);
  // Ended before the fork, so that the child does not inherit an open session and its connection.
  ASSERT_EQ(zqvTerminate(h), 0);
  // The library's files readable, and an error log the other user may write.
  std::filesystem::path logs = dir / "logs";
  std::filesystem::create_directory(logs);
  chmod(dir.c_str(), 0755);
  chmod(logs.c_str(), 0777);
  // The child inherits this setting and opens its log there after giving up its rights.
  setenv("ZQVI_LOG", logs.c_str(), 1);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uid_t nobody = 65534;
    // Groups first, then the group id, then the user id: once the user id is given up, the process
    // may no longer change the other two.
    if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0)
      _exit(10);
    uint32_t c = 0;
    if (init(c, "secret99", nullptr, nullptr, "alice") != 0) _exit(11);
    // Gives 0 only when the single call brings all 200 bytes of alice's object, the code of
    // zqvBeginGetData when that refuses, and otherwise a number around 1000 that cannot be
    // mistaken for either.
    auto one = [&](uint32_t id) {
      zqUint64_t ids[1] = {{0, id}};
      ApiGetList list{1, 1, ids, nullptr};
      int16_t rc = zqvBeginGetData(c, 0, ZQV_GET_BACKUP, &list);
      if (rc != 0) return static_cast<int>(rc);
      char buf[512];
      DataBlk d{1, sizeof buf, 0, buf};
      rc = zqvGetObj(c, &ids[0], &d);
      zqvEndGetObj(c);
      zqvEndGetData(c);
      return rc == ZQV_RC_END_OF_DATA && d.numBytes == 200 ? 0 : 1000 + rc;
    };
    // Id 2 is alice's object and id 1 is bob's, following the order of the sends.
    int mine = one(2), theirs = one(1);
    zqvTerminate(c);
    // _exit skips the test framework's cleanup, which belongs to the parent. The codes are spelled
    // out in the parent's message.
    _exit(mine != 0 ? 12 : theirs != ZQV_RC_OWNER_MISMATCH ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user change, 11 no sign-on, 12 own object refused, 13 another "
                                       "owner's object not refused\n" << verbs();
  // The other owner's object is turned down before any request for it goes out.
  EXPECT_EQ(count("in", "ObjRtrv"), 1u) << "only the own object is retrieved";
}

// The stream parser alone, over every way of cutting the stream into
// chunks and buffers.
class StreamParser : public ::testing::Test {
 protected:
  // The parser reaches its state from the anchor through info to g. Tests may reset g by
  // assignment, since its address stays the same.
  void SetUp() override {
    info.getData = &g;
    anchor.info = &info;
  }
  ApiGetDataInfo g{};
  ApiHandleInfo info{};
  ApiAnchor anchor{};
};

TEST_F(StreamParser, SplitHeadersAndFullBuffers) {
  std::vector<unsigned char> stream = {2, 2, 0, 0, 0, 0, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o',
                                       2, 0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'};
  const std::string want = "helloabc";
  // The stream is 27 bytes, so there are 28 cuts, through headers and text alike. The first and
  // the last leave one chunk empty.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    // 8 is exactly the length of the text, so the buffer fills just as the data ends; 64 never
    // fills.
    for (uint32_t cap : {1u, 3u, 8u, 64u}) {
      g = ApiGetDataInfo{};
      std::string got;
      char buf[64];
      DataBlk d{1, cap, 0, buf};
      std::vector<std::pair<const unsigned char*, uint32_t>> chunks = {
          {stream.data(), static_cast<uint32_t>(cut)},
          {stream.data() + cut, static_cast<uint32_t>(stream.size() - cut)}};
      for (auto [at, n] : chunks) {
        // The offset counts within one chunk, so it restarts with each, while the rest of g
        // carries a split header over to the next.
        g.pendingOffset = 0;
        for (;;) {
          // 0 means the chunk is used up. Otherwise the buffer is full, and the next call resumes
          // at pendingOffset in the same chunk.
          int rc = ApiWrite(&anchor, at + g.pendingOffset, n - g.pendingOffset, &d, 7, 0);
          if (rc == 0) break;
          ASSERT_EQ(rc, ZQV_RC_MORE_DATA_PENDING);
          got.append(buf, d.numBytes);
          // Marks the buffer as empty again. Between chunks it is left alone, so a half-filled
          // buffer goes on filling.
          d.numBytes = 0;
        }
      }
      // Picks up what the last chunk left in a buffer that did not fill.
      got.append(buf, d.numBytes);
      EXPECT_EQ(got, want) << "cut " << cut << " buffer " << cap;
    }
  }
  g = ApiGetDataInfo{};
  unsigned char bad[] = {3, 2};
  char buf[4];
  DataBlk d{1, 4, 0, buf};
  // A stream that begins with 3 instead of 2 is refused at once.
  EXPECT_EQ(ApiWrite(&anchor, bad, 2, &d, 7, 0), 150);
}

TEST(AttributeRecord, HeaderBytes) {
  unsigned char out[20];
  uint16_t len = 0;
  ApiAttribToNet(out, 7, 1, 0x01020304, &len);
  // Compared byte for byte, so any change of layout fails. The last argument shows the byte order:
  // 0x01020304 appears as 1, 2, 3, 4, high byte first.
  const unsigned char want[20] = {5, 5, 20, 0, 7, 12, 0xFF, 2, 0, 0, 0, 1, 1, 2, 3, 4, 0, 1, 0, 0};
  EXPECT_EQ(len, 20);
  EXPECT_EQ(std::memcmp(out, want, 20), 0);
}

// A program of C alone: the same round trip through the shared library,
// twice, so that the second run meets a store that holds the first one's
// versions (and ids) already.
TEST_F(DataPath, TheCProgramSendsAndGetsBack) {
  ASSERT_NO_FATAL_FAILURE(open({"--compression", "yes"}));
  // The test's own session and setup are closed first; the program signs on as the same node in
  // its own process.
  ASSERT_EQ(zqvTerminate(h), 0);
  zqvCleanUp(0);
  // Standard error joins the output, so the program's messages appear in the failure text.
  std::string cmd = std::string(ZQ_API_CDATA) + " " + dir.string() + " NODE1 secret99 2>&1";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char line[512];
    while (fgets(line, sizeof line, p)) out += line;
    int status = pclose(p);
    // pclose gives the wait status, which is 0 only for a normal exit with code 0. The word done
    // also shows that the program ran to its end.
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("done"), std::string::npos) << out;
  }
}

}  // namespace
