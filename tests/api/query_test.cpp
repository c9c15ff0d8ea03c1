// Queries, and deleting objects, against the stand-in: the kinds of query
// over a store the test makes, the stream left clean after a failed read,
// and deletions made final by the transaction's vote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "apifixture.h"
#include "apisetup.h"
#include "filespaceverbs.h"
#include "session.h"
#include "zqvapi.h"
#ifdef ZQ_API_AGENT
#include "reachable.h"
#include "tcatest.h"
#endif

namespace {

using apitest::spit;

constexpr int16_t kNoMatch = 2;  // the server's abort reason for an empty list

// The parts are copied without a length check, so they must fit their fields, as the short
// literals used here do. The rest of the record is zero.
ApiObjectName objName(const char* fs, const char* hl, const char* ll, uint8_t type = ZQV_OBJ_FILE) {
  ApiObjectName n{};
  std::strcpy(n.fs, fs);
  std::strcpy(n.hl, hl);
  std::strcpy(n.ll, ll);
  n.objType = type;
  return n;
}

// The fixture holds what the tests share: the policy file, the handle, and helpers that store and
// list objects. Helpers that use ASSERT return only from themselves, so callers wrap them in
// ASSERT_NO_FATAL_FAILURE to stop the test as well.
class Queries : public apitest::ApiStandInTest {
 protected:
  // STANDARD has a backup and an archive copy group, BACKONLY a backup group alone.
  // ClassesFromThePolicySet expects these class names and destinations back, so a change here must
  // be made there too.
  zqtest::TempFile classes{
      "set node=NODE1 domain=STANDARD name=ACTIVE default=STANDARD\n"
      "  class name=STANDARD number=1\n"
      "    backup number=11 destination=POOLA\n"
      "    archive number=12 destination=ARCHA\n"
      "  class name=BACKONLY number=2\n"
      "    backup number=21 destination=POOLB\n"};
  uint32_t h = 0;

  // Starts the server and writes the options file with the same port, but does not sign in. Extra
  // arguments, such as the clock settings, follow the fixed ones.
  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--policy", classes.path()};
    args.insert(args.end(), extra.begin(), extra.end());
    srv = zqtest::startOnOptionsPort(port, args);
    ASSERT_TRUE(srv) << "no stand-in";
    spit(dir / "zqv.sys", "SERVERNAME STANDIN\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) +
                              "\n  NODENAME NODE1\n");
  }

  void open(std::vector<std::string> extra = {}) {
    ASSERT_NO_FATAL_FAILURE(start(std::move(extra)));
    // The password is given in lower case although the server was started with SECRET99; the
    // sign-in is expected to succeed all the same.
    ASSERT_EQ(init(h, "secret99", nullptr), 0) << errorLog();
    ApiAnchor* a = nullptr;
    ASSERT_EQ(anFindAnchor(h, &a), 0);
    ASSERT_EQ(cuFSAdd(a->info->session, "/api", "APIFS", nullptr, 0, '/', 0, 0, 0, 0, 0), 0) << verbs();
    // The file space was added through the session, beneath the API calls, so the handle's table
    // is fetched afterwards to take it in.
    ASSERT_EQ(GetMyFSTable(a->info), 0);
  }

  // One object of a few bytes in its own transaction.
  int16_t store(const ApiObjectName& n, int sendType, const char* descr = "a description", const char* owner = "") {
    // The calls must come in this order: begin, bind, send, end the send, vote. The first non-zero
    // code is returned at once with the transaction still open, so callers assert on the result
    // instead of carrying on.
    int16_t rc = zqvBeginTxn(h);
    if (rc != 0) return rc;
    ApiBindResult r{};
    r.version = 1;
    // Binding fills r with the management class result before the object is sent. The casts are
    // there because the API takes non-const pointers.
    if ((rc = zqvBindMC(h, const_cast<ApiObjectName*>(&n), static_cast<uint32_t>(sendType), &r)) != 0) return rc;
    ApiObjectAttributes attr{};
    attr.version = 1;
    // This matches the five bytes of hello sent below. The query tests read the estimate back, and
    // the update test expects it to be carried over.
    attr.sizeEst.lo = 5;
    std::strcpy(attr.owner, owner);
    char info[] = "objinfo";
    attr.objInfo = info;
    // sizeof counts the terminator, so objinfo is stored as 8 bytes. That is why the queries
    // expect a length of 8 and can compare the returned info as a string.
    attr.objInfoLen = sizeof info;
    // The archive block is passed for backups as well; the caller that gives a null description
    // stores a backup.
    ApiArchiveSendBlock ab{1, const_cast<char*>(descr)};
    char bytes[] = "hello";
    DataBlk d{1, 5, 0, bytes};
    if ((rc = zqvSendObj(h, sendType, &ab, const_cast<ApiObjectName*>(&n), &attr, &d)) != 0) return rc;
    if ((rc = zqvEndSendObj(h)) != 0) return rc;
    uint16_t reason = 0;
    return zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason);
  }

  // Collects records for as long as the call reports more data pending. The first other code comes
  // without a record and goes back through last, so the caller can tell a normal end from a
  // failure. The size must belong to the layout that version selects, because it is both the
  // buffer length offered and the byte count expected.
  template <typename Rec>
  std::vector<Rec> readAll(uint16_t version, uint32_t size, int16_t* last) {
    std::vector<Rec> out;
    for (;;) {
      // A fresh zeroed record for each read keeps one answer's fields from showing through in the
      // next. Its version is input: it tells the library which layout to fill.
      Rec r{};
      r.version = version;
      DataBlk d{1, size, 0, reinterpret_cast<char*>(&r)};
      *last = zqvGetNextQObj(h, &d);
      if (*last != ZQV_RC_MORE_DATA_PENDING) break;
      EXPECT_EQ(d.numBytes, size);
      out.push_back(r);
    }
    return out;
  }

  // Runs a whole backup query and returns its records. Both name parts may hold wildcards, rv
  // selects the response layout, and a non-null pit asks for the versions active at that moment.
  std::vector<ApiBackupQueryResponse> backups(const char* hl, const char* ll, uint8_t state, uint16_t rv = 2,
                                              const char* fs = "/api", const zqDate_t* pit = nullptr) {
    ApiObjectName n = objName(fs, hl, ll, ZQV_OBJ_ANY);
    ApiBackupQuery q{};
    // The point-in-time date goes with version 2 of the query block; without one the block stays
    // at version 1.
    q.version = pit ? 2 : 1;
    q.objName = &n;
    q.objState = state;
    if (pit) q.pitDate = *pit;
    std::vector<ApiBackupQueryResponse> out;
    EXPECT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP, &q), 0) << errorLog();
    int16_t last = 0;
    out = readAll<ApiBackupQueryResponse>(rv, rv == 2 ? ZQV_BACKRESP_V2_SIZE : ZQV_BACKRESP_V1_SIZE, &last);
    // No match at all: the server ends the transaction with its reason.
    EXPECT_EQ(last, out.empty() ? kNoMatch : ZQV_RC_END_OF_DATA);
    EXPECT_EQ(zqvEndQuery(h), 0);
    return out;
  }

  std::vector<ApiArchiveQueryResponse> archives(const char* ll, ApiArchiveQuery* keep = nullptr,
                                                const char* fs = "/api") {
    ApiObjectName n = objName(fs, "/*", ll, ZQV_OBJ_ANY);
    ApiArchiveQuery q{};
    q.version = 1;
    q.objName = &n;
    // The year 0xFFFF leaves both upper bounds open, so no insertion or expiry date is too late to
    // match.
    q.insDateUpper.year = 0xFFFF;
    q.expDateUpper.year = 0xFFFF;
    char all[] = "*";
    q.descr = all;
    EXPECT_EQ(zqvBeginQuery(h, ZQV_QRY_ARCHIVE, &q), 0) << errorLog();
    int16_t last = 0;
    auto out = readAll<ApiArchiveQueryResponse>(1, ZQV_ARCHRESP_V1_SIZE, &last);
    EXPECT_EQ(last, out.empty() ? kNoMatch : ZQV_RC_END_OF_DATA);
    EXPECT_EQ(zqvEndQuery(h), 0);
    if (keep) *keep = q;
    return out;
  }
};

TEST_F(Queries, BackupVersionsByStateAndPattern) {
  ASSERT_NO_FATAL_FAILURE(open());
  ApiObjectName a = objName("/api", "/dir", "/a"), b = objName("/api", "/dir", "/b"),
                c = objName("/api", "/other", "/c");
  for (auto* n : {&a, &b, &a, &c}) ASSERT_EQ(store(*n, ZQV_SEND_BACKUP), 0) << errorLog();
  struct Case {
    const char* hl;
    const char* ll;
    uint8_t state;
    size_t count;
  } cases[] = {
      {"/dir", "/*", ZQV_STATE_ACTIVE, 2},  {"/dir", "/*", ZQV_STATE_INACTIVE, 1},
      {"/dir", "/*", ZQV_STATE_ANY, 3},     {"/*", "/?", ZQV_STATE_ACTIVE, 3},
      {"/dir", "/a", ZQV_STATE_ANY, 2},     {"/dir", "/zz*", ZQV_STATE_ANY, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hl) + c.ll + " state " + std::to_string(c.state));
    auto got = backups(c.hl, c.ll, c.state);
    EXPECT_EQ(got.size(), c.count);
    for (const auto& r : got) {
      EXPECT_STREQ(r.objName.fs, "/api");
      EXPECT_EQ(r.objName.objType, ZQV_OBJ_FILE);
      EXPECT_NE(r.mcName[0], '\0');
      // A later delete has to name this copy group, so a zero here would make the record useless
      // for that.
      EXPECT_NE(r.copyGroup, 0u);
      EXPECT_EQ(r.objInfoLen, 8u);
      EXPECT_STREQ(r.objInfo, "objinfo");
      EXPECT_EQ(r.sizeEst.lo, 5u);
      // A query for any state may return active and inactive versions side by side, so there is no
      // single state to compare with.
      if (c.state != ZQV_STATE_ANY) {
        EXPECT_EQ(r.objState, c.state);
      }
    }
  }
  // A version-2 record keeps the caller's restoreOrder field.
  auto v2 = backups("/dir", "/b", ZQV_STATE_ACTIVE);
  ASSERT_EQ(v2.size(), 1u);
  // Zero is what readAll put into the record before the call.
  EXPECT_EQ(v2[0].restoreOrder.hi, 0u);
  EXPECT_EQ(v2[0].restoreOrder.lo, 0u);
  // Version 1 is read with its own, separate size, and the name must still come out right.
  auto v1 = backups("/dir", "/b", ZQV_STATE_ACTIVE, 1);
  ASSERT_EQ(v1.size(), 1u);
  EXPECT_STREQ(v1[0].objName.ll, "/b");
}

// Versions as they stood at a point in time, by the stand-in's clock that
// moves an hour with every commit: a name stored twice and another once.
TEST_F(Queries, PointInTimeShowsTheVersionsActiveThen) {
  // With a step of 3600 seconds the three stores get different insertion times, which the dates
  // below rely on.
  ASSERT_NO_FATAL_FAILURE(open({"--clock", "2020-03-01T10:00:00", "--clock-step", "3600"}));
  ApiObjectName a = objName("/api", "/pit", "/a"), b = objName("/api", "/pit", "/b");
  for (auto* n : {&a, &a, &b}) ASSERT_EQ(store(*n, ZQV_SEND_BACKUP), 0) << errorLog();
  auto all = backups("/pit", "/*", ZQV_STATE_ANY);
  ASSERT_EQ(all.size(), 3u);
  // Finds a version's insertion date by its low-level name and state. A missing version fails the
  // test and yields a zero date, which would act as no date at all.
  auto inserted = [&](const char* ll, uint8_t state) {
    for (const auto& r : all)
      if (std::strcmp(r.objName.ll, ll) == 0 && r.objState == state) return r.insDate;
    ADD_FAILURE() << ll << " state " << int(state);
    return zqDate_t{};
  };
  const zqDate_t first = inserted("/a", ZQV_STATE_INACTIVE), second = inserted("/a", ZQV_STATE_ACTIVE),
                 third = inserted("/b", ZQV_STATE_ACTIVE);
  zqDate_t before = first, none{}, nextYear{};
  // Just the hour is lowered, with no borrow from the day, so the first insertion must not fall in
  // hour 0.
  before.hour -= 1;
  nextYear.year = 9999;
  nextYear.mon = nextYear.day = 1;
  // A version counts from its own insertion up to, but not including, the moment it is replaced.
  // At the second date the first /a has just been replaced, so the new one alone is returned. The
  // state shown is today's: at the first date the answer is /a 2, because that version is inactive
  // now.
  struct Case {
    const char* name;
    const zqDate_t* pit;
    std::vector<std::string> want;  // low-level name and state
  } cases[] = {
      {"before the first", &before, {}},
      {"the first stored", &first, {"/a 2"}},
      {"the first replaced", &second, {"/a 1"}},
      {"both names", &third, {"/a 1", "/b 1"}},
      {"year 0: none", &none, {"/a 1", "/a 2", "/b 1"}},
      {"a later year: none", &nextYear, {"/a 1", "/a 2", "/b 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const auto& r : backups("/pit", "/*", ZQV_STATE_ANY, 2, "/api", c.pit))
      got.push_back(std::string(r.objName.ll) + " " + std::to_string(r.objState));
    // Sorting keeps the comparison from depending on the order of the answers.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
  // Only a date that counts went to the server.
  const auto log = srv->log();
  // The four are the dates before, first, second and third. Year 0 and year 9999 are left out of
  // the request, and the query that filled all had no date.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& l) { return l.is("in", "BackQry") && l.has("pit"); }),
            4);
}

// Archiving the same name twice keeps both copies, unlike a backup, where the new version replaces
// the active one. A delete therefore picks its copy by object id.
TEST_F(Queries, ArchiveCopiesThatShareANameAndTheirDeletion) {
  ASSERT_NO_FATAL_FAILURE(open());
  ApiObjectName n = objName("/api", "/arch", "/x");
  ASSERT_EQ(store(n, ZQV_SEND_ARCHIVE, "first"), 0) << errorLog();
  ASSERT_EQ(store(n, ZQV_SEND_ARCHIVE, "second"), 0) << errorLog();
  ApiArchiveQuery after{};
  auto got = archives("/x", &after);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].objId.lo, got[1].objId.lo);
  std::vector<std::string> descr = {got[0].descr, got[1].descr};
  std::sort(descr.begin(), descr.end());
  EXPECT_EQ(descr, (std::vector<std::string>{"first", "second"}));
  // The open bounds went back in the form that was sent.
  const unsigned char* upper = reinterpret_cast<const unsigned char*>(&after.insDateUpper);
  EXPECT_EQ(upper[0], 0xFF);

  // Outside a transaction the delete is refused before anything is sent.
  ApiDeleteInfo del{};
  del.archInfo.version = 1;
  del.archInfo.objId = got[0].objId;
  EXPECT_EQ(zqvDeleteObj(h, ZQV_DEL_ARCHIVE, del), ZQV_RC_BAD_CALL_SEQUENCE);
  // The two refused deletes that follow must not spoil the transaction: the valid one after them
  // still succeeds and is committed.
  ASSERT_EQ(zqvBeginTxn(h), 0);
  EXPECT_EQ(zqvDeleteObj(h, 7, del), ZQV_RC_INVALID_PARAMETER);
  del.archInfo.version = 2;
  EXPECT_EQ(zqvDeleteObj(h, ZQV_DEL_ARCHIVE, del), ZQV_RC_WRONG_VERSION_PARM);
  del.archInfo.version = 1;
  EXPECT_EQ(zqvDeleteObj(h, ZQV_DEL_ARCHIVE, del), 0) << errorLog();
  uint16_t reason = 0;
  ASSERT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason), 0);
  auto left = archives("/x");
  ASSERT_EQ(left.size(), 1u);
  // The survivor is checked by id, since both copies had the same name.
  EXPECT_EQ(left[0].objId.lo, got[1].objId.lo);
}

// Tries a backup delete with one fault at a time, then a valid one under each vote. The delete
// returns 0 both times, so its own return code does not show whether the object is gone.
TEST_F(Queries, BackupDeleteNeedsACopyGroupAndTheVote) {
  ASSERT_NO_FATAL_FAILURE(open());
  ApiObjectName n = objName("/api", "/dir", "/gone");
  ASSERT_EQ(store(n, ZQV_SEND_BACKUP), 0) << errorLog();
  auto before = backups("/dir", "/gone", ZQV_STATE_ACTIVE);
  ASSERT_EQ(before.size(), 1u);
  ApiDeleteInfo del{};
  del.backInfo.version = 1;
  del.backInfo.objName = &n;
  del.backInfo.copyGroup = 0;
  ASSERT_EQ(zqvBeginTxn(h), 0);
  EXPECT_EQ(zqvDeleteObj(h, ZQV_DEL_BACKUP, del), ZQV_RC_OBJ_NOBCG);
  ApiObjectName elsewhere = objName("/nofs", "/dir", "/gone");
  del.backInfo.objName = &elsewhere;
  // The copy group is valid from here on, so the unregistered file space is the one thing left to
  // refuse.
  del.backInfo.copyGroup = before[0].copyGroup;
  EXPECT_EQ(zqvDeleteObj(h, ZQV_DEL_BACKUP, del), ZQV_RC_FS_NOT_REGISTERED);
  del.backInfo.objName = &n;
  EXPECT_EQ(zqvDeleteObj(h, ZQV_DEL_BACKUP, del), 0);
  uint16_t reason = 0;
  // An abort vote undoes it.
  ASSERT_EQ(zqvEndTxn(h, ZQV_VOTE_ABORT, &reason), ZQV_RC_SERVER_ABORTED_TXN);
  // The version is still active after the abort, so the same delete can be sent again.
  EXPECT_EQ(backups("/dir", "/gone", ZQV_STATE_ACTIVE).size(), 1u);
  ASSERT_EQ(zqvBeginTxn(h), 0);
  EXPECT_EQ(zqvDeleteObj(h, ZQV_DEL_BACKUP, del), 0);
  ASSERT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason), 0);
  EXPECT_EQ(backups("/dir", "/gone", ZQV_STATE_ACTIVE).size(), 0u);
}

// Ends a query in three ways with records still unread: after a buffer one byte too short, after a
// wrong block version, and after one good record of three. Each time a full query must then return
// all three objects.
TEST_F(Queries, AFailedReadOrAnEarlyEndLeavesTheSessionClean) {
  ASSERT_NO_FATAL_FAILURE(open());
  for (const char* ll : {"/1", "/2", "/3"}) {
    ApiObjectName n = objName("/api", "/dir", ll);
    ASSERT_EQ(store(n, ZQV_SEND_BACKUP), 0) << errorLog();
  }
  ApiObjectName n = objName("/api", "/dir", "/*", ZQV_OBJ_ANY);
  ApiBackupQuery q{};
  q.version = 1;
  q.objName = &n;
  q.objState = ZQV_STATE_ANY;
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP, &q), 0);
    ApiBackupQueryResponse r{};
    r.version = 2;
    DataBlk d{1, ZQV_BACKRESP_V2_SIZE, 0, reinterpret_cast<char*>(&r)};
    if (mode == 0) {
      // One byte less than the layout needs is refused, and no bytes are reported as written.
      d.bufferLen = ZQV_BACKRESP_V2_SIZE - 1;
      EXPECT_EQ(zqvGetNextQObj(h, &d), ZQV_RC_BUFF_TOO_SMALL);
      EXPECT_EQ(d.numBytes, 0u);
    } else if (mode == 1) {
      d.version = 2;
      EXPECT_EQ(zqvGetNextQObj(h, &d), ZQV_RC_WRONG_VERSION_PARM);
    } else {
      EXPECT_EQ(zqvGetNextQObj(h, &d), ZQV_RC_MORE_DATA_PENDING);
    }
    // Ending must succeed even though the preceding read failed or stopped early.
    EXPECT_EQ(zqvEndQuery(h), 0);
    // The next exchange meets no stale answer.
    EXPECT_EQ(backups("/dir", "/*", ZQV_STATE_ANY).size(), 3u);
  }
  // A file-space query through the same calls.
  char pat[] = "/a*";
  // The pattern /a* matches /api, the one file space the test registers.
  ApiFileSpaceQuery fq{1, pat};
  ASSERT_EQ(zqvBeginQuery(h, ZQV_QRY_FILESPACE, &fq), 0);
  int16_t last = 0;
  auto spaces = readAll<ApiFSQueryResponse>(2, ZQV_FSRESP_V2_SIZE, &last);
  EXPECT_EQ(last, ZQV_RC_END_OF_DATA);
  ASSERT_EQ(spaces.size(), 1u);
  EXPECT_STREQ(spaces[0].fsName, "/api");
  EXPECT_EQ(zqvEndQuery(h), 0);
}

// Breaks one field at a time and repairs it before the next check, so each code can be traced to
// its own cause.
TEST_F(Queries, BeginChecks) {
  ASSERT_NO_FATAL_FAILURE(open());
  ApiObjectName n = objName("/api", "/dir", "/*", ZQV_OBJ_ANY);
  ApiBackupQuery q{};
  q.version = 1;
  q.objName = &n;
  q.objState = 3;
  EXPECT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP, &q), ZQV_RC_BAD_OBJECT_STATE);
  q.objState = ZQV_STATE_ANY;
  q.version = 3;
  EXPECT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP, &q), ZQV_RC_WRONG_VERSION_PARM);
  q.version = 1;
  EXPECT_EQ(zqvBeginQuery(h, 9, &q), ZQV_RC_BAD_QUERY_TYPE);
  n.objType = 3;
  EXPECT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP, &q), ZQV_RC_INVALID_OBJECT_TYPE);
  // Assigning the whole name also repairs the object type broken just above.
  n = objName("/elsewhere", "/dir", "/*", ZQV_OBJ_ANY);
  EXPECT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP, &q), ZQV_RC_FILE_SPACE_NOT_FOUND);
  // Still idle: a valid query opens.
  n = objName("/api", "/dir", "/*", ZQV_OBJ_ANY);
  ASSERT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP, &q), 0);
  // The refused second begin leaves the first query open, which is why ending it below still
  // returns 0.
  EXPECT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP, &q), ZQV_RC_BAD_CALL_SEQUENCE);
  EXPECT_EQ(zqvGetNextQObj(h, nullptr), ZQV_RC_NULL_DATABLKPTR);
  EXPECT_EQ(zqvEndQuery(h), 0);
  ApiActiveBackupQuery aq{1, &n};
  ApiAnchor* a = nullptr;
  ASSERT_EQ(anFindAnchor(h, &a), 0);
  Sess_o* s = a->info->session;
  const char* owner = s->sessGetString(s, sfOwner);
  // The result depends on who runs the test. A session with an owner name is refused this kind of
  // query; one without an owner may run it and gets the single active backup stored here.
  if (owner && owner[0]) {
    EXPECT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP_ACTIVE, &aq), ZQV_RC_NEED_ROOT);
  } else {
    ApiObjectName f = objName("/api", "/dir", "/f");
    ASSERT_EQ(store(f, ZQV_SEND_BACKUP), 0);
    ASSERT_EQ(zqvBeginQuery(h, ZQV_QRY_BACKUP_ACTIVE, &aq), 0);
    int16_t last = 0;
    auto got = readAll<ApiActiveBackupQueryResponse>(1, ZQV_ABACKRESP_SIZE, &last);
    EXPECT_EQ(last, ZQV_RC_END_OF_DATA);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(got[0].objName.fs, "/api");
    EXPECT_STREQ(got[0].objName.ll, "/f");
    EXPECT_EQ(zqvEndQuery(h), 0);
  }
}

// Class names match without regard to case and come back in upper case. When both classes are
// listed they arrive sorted by name, not in the order of the policy file.
TEST_F(Queries, ClassesFromThePolicySet) {
  ASSERT_NO_FATAL_FAILURE(open());
  struct Case {
    const char* name;  // a literal: the query must not write into it
    uint32_t detail;
    std::vector<std::string> want;
    int16_t last;
  } cases[] = {
      {"", 0, {"BACKONLY", "STANDARD"}, ZQV_RC_END_OF_DATA},
      {"standard", 1, {"STANDARD"}, ZQV_RC_END_OF_DATA},
      {"backonly", 0, {"BACKONLY"}, ZQV_RC_END_OF_DATA},
      {"NOSUCH", 0, {}, ZQV_RC_UNKNOWN_MGMT_CLASS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiMgmtClassQuery q{1, const_cast<char*>(c.name), c.detail};
    // Beginning succeeds even for NOSUCH; the unknown class is reported by the first read.
    ASSERT_EQ(zqvBeginQuery(h, ZQV_QRY_MGMTCLASS, &q), 0);
    std::vector<std::string> got;
    int16_t last = 0;
    for (;;) {
      // The detailed record serves for the brief form too: the size offered decides how much may
      // be filled, and the class name is read from the same field in both.
      ApiMgmtClassDetailResponse r{};
      r.version = 1;
      const uint32_t size = c.detail ? ZQV_MCDETAIL_SIZE : ZQV_MCRESP_SIZE;
      DataBlk d{1, size, 0, reinterpret_cast<char*>(&r)};
      if ((last = zqvGetNextQObj(h, &d)) != ZQV_RC_MORE_DATA_PENDING) break;
      EXPECT_EQ(d.numBytes, size);
      got.push_back(r.mcName);
      // STANDARD is the one class asked for in detail, so its two destinations can be fixed here.
      if (c.detail) {
        EXPECT_STREQ(r.backDet.destName, "POOLA");
        EXPECT_STREQ(r.archDet.destName, "ARCHA");
      }
    }
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(zqvEndQuery(h), 0);
  }
  // A record too small for the brief form.
  ApiMgmtClassQuery q{1, nullptr, 0};
  ASSERT_EQ(zqvBeginQuery(h, ZQV_QRY_MGMTCLASS, &q), 0);
  ApiMgmtClassResponse r{};
  r.version = 1;
  DataBlk d{1, ZQV_MCRESP_SIZE - 1, 0, reinterpret_cast<char*>(&r)};
  EXPECT_EQ(zqvGetNextQObj(h, &d), ZQV_RC_BUFF_TOO_SMALL);
  EXPECT_EQ(zqvEndQuery(h), 0);
}

// Changes the object info of a backup and the description of an archive copy, and reads both back
// through queries. Updates refused beforehand must leave the objects usable.
TEST_F(Queries, UpdatesChangeTheStoredObject) {
  ASSERT_NO_FATAL_FAILURE(open());
  ApiObjectName b = objName("/api", "/dir", "/u"), x = objName("/api", "/arch", "/u");
  ASSERT_EQ(store(b, ZQV_SEND_BACKUP), 0) << errorLog();
  ASSERT_EQ(store(x, ZQV_SEND_ARCHIVE, "old"), 0) << errorLog();
  ApiObjectAttributes attr{};
  attr.version = 1;
  char info[] = "newinfo!";
  attr.objInfo = info;
  // The terminator is counted, so newinfo! is stored as 9 bytes and can be compared as a string.
  attr.objInfoLen = sizeof info;
  ApiAnchor* a = nullptr;
  ASSERT_EQ(anFindAnchor(h, &a), 0);
  const char* own = a->info->session->sessGetString(a->info->session, sfOwner);
  // A description cannot be updated on a backup, 8 is not an action an archive accepts, and 9 is
  // not a send type.
  struct Case {
    int sendType;
    uint32_t act;
    int16_t rc;
  } refused[] = {
      {ZQV_SEND_BACKUP, ZQV_UPD_DESCR, ZQV_RC_INVALID_ACTION},
      {ZQV_SEND_ARCHIVE, 8, ZQV_RC_INVALID_ACTION},
      {9, ZQV_UPD_INFO, ZQV_RC_INVALID_SENDTYPE},
  };
  for (const auto& c : refused) EXPECT_EQ(zqvUpdateObj(h, c.sendType, nullptr, &b, &attr, c.act), c.rc);
  // The ownership check can be tried only when the session has an owner name to differ from.
  if (own && own[0]) {
    // Without privileges an object cannot be given to another owner.
    ApiObjectAttributes other = attr;
    std::strcpy(other.owner, "someoneelse");
    EXPECT_EQ(zqvUpdateObj(h, ZQV_SEND_BACKUP, nullptr, &b, &other, ZQV_UPD_OWNER), ZQV_RC_OWNER_MISMATCH);
  }
  ASSERT_EQ(zqvUpdateObj(h, ZQV_SEND_BACKUP, nullptr, &b, &attr, ZQV_UPD_INFO), 0) << errorLog();
  // The size estimate was zero going in, so the call writes into the caller's attributes as well
  // as reading them.
  EXPECT_EQ(attr.sizeEst.lo, 5u) << "the stored size estimate taken over";
  auto got = backups("/dir", "/u", ZQV_STATE_ACTIVE);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(got[0].objInfo, "newinfo!");
  char descr[] = "new";
  ASSERT_EQ(zqvUpdateObj(h, ZQV_SEND_ARCHIVE, descr, &x, &attr, ZQV_UPD_DESCR), 0) << errorLog();
  auto arch = archives("/u");
  ASSERT_EQ(arch.size(), 1u);
  EXPECT_STREQ(arch[0].descr, "new");
  // Inside a transaction its query is refused.
  ASSERT_EQ(zqvBeginTxn(h), 0);
  // The refusal does not end the transaction, so the commit below still returns 0.
  EXPECT_EQ(zqvUpdateObj(h, ZQV_SEND_BACKUP, nullptr, &b, &attr, ZQV_UPD_INFO), ZQV_RC_BAD_CALL_SEQUENCE);
  uint16_t reason = 0;
  EXPECT_EQ(zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason), 0);
}

// A program of C alone through the shared library.
TEST_F(Queries, TheCProgramQueriesAndDeletes) {
  // The server is started without signing in, because the program is given the node and password
  // and opens its own session.
  ASSERT_NO_FATAL_FAILURE(start());
  // Error output is folded into the pipe, so the failure messages below show it too.
  std::string cmd = std::string(ZQ_API_CQUERY) + " " + dir.string() + " NODE1 secret99 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char line[512];
  while (fgets(line, sizeof line, p)) out += line;
  // pclose waits for the program and returns its wait status; 0 means it exited normally with code
  // 0.
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_TRUE(apitest::contains(out, "backup /cq/d/a state 2\n")) << out;
  EXPECT_TRUE(apitest::contains(out, "archive /cq/d/x 'two'\n")) << out;
  EXPECT_TRUE(apitest::contains(out, "done\n")) << out;
}

#ifdef ZQ_API_AGENT
// The C program run by a user without privileges beside the objects of
// another owner: it may list them, but whatever would change them is
// refused before anything goes to the server, while its own objects are
// updated and deleted; the other owner's are as they were.
TEST_F(Queries, AProcessWithoutPrivilegesChangesOnlyItsOwnObjects) {
  tcatest::User user;
  ASSERT_TRUE(tcatest::ensureUser("zqapiowner", &user));
  ASSERT_NO_FATAL_FAILURE(open());
  ApiAnchor* a = nullptr;
  ASSERT_EQ(anFindAnchor(h, &a), 0);
  // The program works in a second file space, /cq, which this session must know as well in order
  // to store into it.
  ASSERT_EQ(cuFSAdd(a->info->session, "/cq", "CQ", nullptr, 0, '/', 0, 0, 0, 0, 0), 0) << verbs();
  ASSERT_EQ(GetMyFSTable(a->info), 0);
  const char* other = "zqother";
  // These three objects are stored under the name zqother, and at the end they must still be there
  // unchanged.
  ASSERT_EQ(store(objName("/cq", "/d", "/theirs"), ZQV_SEND_BACKUP, nullptr, other), 0) << errorLog();
  ASSERT_EQ(store(objName("/cq", "/d", "/x"), ZQV_SEND_ARCHIVE, "theirs", other), 0) << errorLog();
  ASSERT_EQ(store(objName("/cq", "/d", "/y"), ZQV_SEND_ARCHIVE, "theirs", other), 0) << errorLog();
  // The directory goes to the unprivileged user, who runs the program there and has its error file
  // in it.
  ASSERT_EQ(chown(dir.c_str(), user.uid, user.gid), 0);
  // The program and the library run from copies in the user's directory,
  // which the user reaches wherever the build lies.
  const std::string program = zqtest::copyInto(ZQ_API_COWNERS, dir.string());
  ASSERT_FALSE(program.empty());
  ASSERT_FALSE(zqtest::copyInto(ZQ_API_LIBRARY, dir.string()).empty());

  // LD_LIBRARY_PATH makes the loader look for the copied library in the user's directory.
  tcatest::Proc p(program, {dir.string(), "NODE1", "secret99", other}, user, {"LD_LIBRARY_PATH=" + dir.string()},
                  dir.string(), dir.string() + "/cowners.err");
  auto r = p.report();
  const int status = p.wait();
  const std::string seen = p.output() + p.err();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen << verbs();
  ASSERT_TRUE(r.count("done")) << seen;
  // The program reports its return codes as text, so the expected codes are turned into strings as
  // well.
  const std::string refused = std::to_string(ZQV_RC_OWNER_MISMATCH), ok = "0";
  const std::pair<const char*, std::string> want[] = {
      {"store-as-other", refused},         {"update-their-backup", refused},
      {"update-their-archive", refused},   {"update-shared-archive", ok},
      {"give-away-my-backup", refused},    {"update-my-backup", ok},
      {"delete-their-archive", refused},   {"delete-their-backup", refused},
      {"delete-unlisted-archive", refused}, {"delete-unlisted-backup", refused},
      {"delete-my-archive", ok},           {"delete-my-backup", ok},
      {"commit", ok},
  };
  for (const auto& [step, rc] : want) EXPECT_EQ(r[step], rc) << step << "\n" << seen;
  EXPECT_TRUE(apitest::contains(p.output(), "backup /d/theirs owner=zqother\n")) << "listed all the same";

  // Only the program's own objects went to the server to be changed.
  const auto log = srv->log();
  // One verb of each kind matches the four allowed changes: an update and a delete for both
  // archive and backup. A refused step that still reached the server would raise one of these
  // counts.
  EXPECT_EQ(zqtest::count(log, "in", "ArchDel"), 1u) << verbs();
  EXPECT_EQ(zqtest::count(log, "in", "BackDel"), 1u);
  EXPECT_EQ(zqtest::count(log, "in", "ArchUpd"), 1u);
  EXPECT_EQ(zqtest::count(log, "in", "BackUpd"), 1u);
  auto theirs = backups("/d", "/*", ZQV_STATE_ACTIVE, 2, "/cq");
  // The program's own backup was deleted and committed, so the other owner's is the one active
  // version left.
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_STREQ(theirs[0].objName.ll, "/theirs");
  EXPECT_STREQ(theirs[0].owner, other);
  EXPECT_EQ(theirs[0].objState, ZQV_STATE_ACTIVE);
  EXPECT_STREQ(theirs[0].objInfo, "objinfo");
  for (const char* ll : {"/x", "/y"}) {
    auto copies = archives(ll, nullptr, "/cq");
    // One copy remains under each name, with the owner and info it was stored with.
    ASSERT_EQ(copies.size(), 1u) << ll;
    EXPECT_STREQ(copies[0].owner, other);
    EXPECT_STREQ(copies[0].objInfo, "objinfo");
  }
}
#endif

}  // namespace
