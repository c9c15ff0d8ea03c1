// File spaces, access rules, the password change and the event log of the
// library against the stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apifs.h"
#include "apirc.h"
#include "logon.h"
#include "apifixture.h"
#include "zqvapi.h"

namespace {

using apitest::contains;

// The block holds the caller's name and type pointers, so both buffers must outlive the call that
// takes it. The copy is capped at the size of fsInfo while fsInfoLen keeps the full length, so a
// test can present an over-long length without writing past the array.
ApiRegisterFSBlock regBlock(char* name, char* type, const std::string& info = "") {
  ApiRegisterFSBlock b{};
  b.version = 1;
  b.fsName = name;
  b.fsType = type;
  // Both pairs are high part first: capacity {1, 200} is read back in the register test as hi 1
  // and lo 200, so a dropped high part would show.
  b.occupancy = {0, 100};
  b.capacity = {1, 200};
  b.fsInfoLen = static_cast<uint16_t>(info.size());
  std::memcpy(b.fsInfo, info.data(), std::min(info.size(), sizeof b.fsInfo));
  return b;
}

// Fixture for a signed-on session. open() fills h and a, which reg() and list() depend on, so it
// has to run first; a test that expects another sign-on result calls start() and init() itself.
class Spaces : public apitest::ApiStandInTest {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore wrap
  // it in ASSERT_NO_FATAL_FAILURE, or they would go on with a null anchor.
  void open(const std::vector<std::string>& extra = {}, const char* options = nullptr) {
    ASSERT_NO_FATAL_FAILURE(start(extra));
    ASSERT_EQ(init(h, "secret99", options), 0) << errorLog();
    ASSERT_EQ(anFindAnchor(h, &a), 0);
  }

  int16_t reg(const char* name, const char* type = "MYTYPE", const std::string& info = "app info") {
    // The block takes writable char pointers, so the literals are copied into strings that live
    // until the registration returns.
    std::string n = name, t = type;
    ApiRegisterFSBlock b = regBlock(n.data(), t.data(), info);
    return zqvRegisterFS(h, &b);
  }

  // The file spaces the query lists, in records of that version.
  std::vector<ApiFSQueryResponse> list(const char* pattern, uint16_t version, int* end = nullptr,
                                       uint32_t bufferLen = sizeof(ApiFSQueryResponse)) {
    std::vector<ApiFSQueryResponse> out;
    std::string p = pattern;
    ApiFileSpaceQuery q{1, p.data()};
    int rc = beginQueryFS(a, &q);
    // Any nonzero code ends the loop, end of data and failure alike, and a failed beginQueryFS
    // skips it. A caller that must tell these apart passes end.
    while (rc == 0) {
      ApiFSQueryResponse r{};
      // The version goes into the record before the call, since it selects the layout to be filled
      // in and thereby the size checked below.
      r.version = version;
      DataBlk d{1, bufferLen, 0, reinterpret_cast<char*>(&r)};
      uint32_t size = 0;
      rc = getNextFS(a, &d, &size);
      if (rc == 0) {
        EXPECT_EQ(size, version == 1 ? uint32_t{ZQV_FSRESP_V1_SIZE} : uint32_t{ZQV_FSRESP_V2_SIZE});
        out.push_back(r);
      }
    }
    if (end) *end = rc;
    return out;
  }

  size_t count(const char* dir, const char* name) const { return zqtest::count(srv->log(), dir, name); }

  uint32_t h = 0;
  ApiAnchor* a = nullptr;
};

TEST_F(Spaces, RegisterQueryUpdateAndDelete) {
  ASSERT_NO_FATAL_FAILURE(open());
  // The info has exactly the longest length allowed at registration; the /toolong case below has
  // one character more and is refused.
  ASSERT_EQ(reg("/apps", "MYTYPE", std::string(ZQV_FSINFO_REG_MAX, 'i')), 0) << verbs();
  // A second registration is refused at home.
  size_t adds = count("in", "FSAdd"), queries = count("in", "FSQry");
  EXPECT_EQ(reg("/apps"), API_RC_FS_REGISTERED);
  EXPECT_EQ(count("in", "FSAdd"), adds);
  EXPECT_EQ(count("in", "FSQry"), queries + 1) << "the table is reloaded, nothing is added";
  EXPECT_EQ(reg("/toolong", "T", std::string(ZQV_FSINFO_REG_MAX + 1, 'i')), ZQV_RC_FSINFO_TOOLONG);
  EXPECT_EQ(reg(""), ZQV_RC_NULL_FSNAME);
  EXPECT_EQ(reg("apps"), ZQV_RC_INVALID_FSNAME);
  EXPECT_EQ(reg("/t", std::string(ZQV_FSTYPE_MAX + 1, 't').c_str()), ZQV_RC_INVALID_PARAMETER);

  auto v1 = list("/apps", 1);
  ASSERT_EQ(v1.size(), 1u);
  EXPECT_STREQ(v1[0].fsName, "/apps");
  EXPECT_STREQ(v1[0].fsType, "MYTYPE");
  EXPECT_EQ(v1[0].fsInfoLen, ZQV_FSINFO_REG_MAX);
  EXPECT_EQ(v1[0].fsInfo[0], 'i');
  EXPECT_TRUE(v1[0].occupancy.lo == 100 && v1[0].capacity.hi == 1 && v1[0].capacity.lo == 200) << verbs();
  auto v2 = list("/apps", 2);
  ASSERT_EQ(v2.size(), 1u);
  // The same file space read as a version 1 record gives the bare type, while version 2 shows it
  // with the API: prefix.
  EXPECT_STREQ(v2[0].fsType, "API:MYTYPE");
  EXPECT_EQ(v2[0].backStartDate.year, 0) << "never backed up";

  // The type keeps its prefix on update, so that the query gives back
  // exactly what was set.
  std::string type = "NEWTYPE";
  ApiUpdateFSBlock u{};
  u.version = 1;
  u.fsType = type.data();
  u.fsInfoLen = ZQV_FSINFO_UPD_MAX;
  std::memset(u.fsInfo, 'u', sizeof u.fsInfo);
  u.occupancy = {0, 7};
  char apps[] = "/apps";
  // Capacity is zero in the block but its flag is not given. The later check for 200 would fail if
  // the update wrote fields that were not selected.
  ASSERT_EQ(zqvUpdateFS(h, apps, &u, ZQV_FSUPD_TYPE | ZQV_FSUPD_INFO | ZQV_FSUPD_OCCUPANCY), 0) << verbs();
  v1 = list("/apps", 1);
  ASSERT_EQ(v1.size(), 1u);
  EXPECT_STREQ(v1[0].fsType, "NEWTYPE");
  EXPECT_EQ(v1[0].fsInfoLen, ZQV_FSINFO_UPD_MAX);
  EXPECT_EQ(v1[0].occupancy.lo, 7u);
  EXPECT_EQ(v1[0].capacity.lo, 200u) << "not selected, not changed";

  // Each row should be refused for one reason of its own: a name change alone, a name change
  // beside a valid flag, an unknown flag, info one over the limit, and an unregistered file space.
  struct Bad {
    uint32_t action;
    uint16_t infoLen;
    const char* name;
    int rc;
  } bad[] = {
      {ZQV_FSUPD_NAME, 0, "/apps", ZQV_RC_INVALID_ACTION},
      {ZQV_FSUPD_NAME | ZQV_FSUPD_TYPE, 0, "/apps", ZQV_RC_INVALID_ACTION},
      {0x80, 0, "/apps", ZQV_RC_INVALID_ACTION},
      {ZQV_FSUPD_INFO, ZQV_FSINFO_UPD_MAX + 1, "/apps", ZQV_RC_FSINFO_TOOLONG},
      {ZQV_FSUPD_TYPE, 0, "/nowhere", ZQV_RC_FS_NOT_REGISTERED},
  };
  for (const Bad& b : bad) {
    // Only the length varies between rows; the type and info bytes stay from the successful
    // update, so the type row for /nowhere fails on its name and not on a missing type.
    u.fsInfoLen = b.infoLen;
    std::string n = b.name;
    EXPECT_EQ(zqvUpdateFS(h, n.data(), &u, b.action), b.rc) << b.action;
  }

  ApiFSQueryResponse small{};
  small.version = 1;
  std::string p = "/apps";
  ApiFileSpaceQuery q{1, p.data()};
  ASSERT_EQ(beginQueryFS(a, &q), 0);
  // One byte short of a version 1 record. The refusal must not use up the record: the retry with
  // the exact size still gets it, and only the call after that reports the end.
  DataBlk d{1, ZQV_FSRESP_V1_SIZE - 1, 0, reinterpret_cast<char*>(&small)};
  uint32_t size = 0;
  EXPECT_EQ(getNextFS(a, &d, &size), ZQV_RC_BUFF_TOO_SMALL);
  d.bufferLen = ZQV_FSRESP_V1_SIZE;
  EXPECT_EQ(getNextFS(a, &d, &size), 0);
  EXPECT_EQ(getNextFS(a, &d, &size), ZQV_RC_END_OF_DATA);

  char none[] = "/nowhere";
  EXPECT_EQ(zqvDeleteFS(h, none, ZQV_REPOS_ALL), ZQV_RC_FSNAME_NOTFOUND);
  // The file space still exists here, so the refusal can only come from the repository argument,
  // and the valid delete that follows still finds something to remove.
  EXPECT_EQ(zqvDeleteFS(h, apps, 2), ZQV_RC_INVALID_REPOS);
  ASSERT_EQ(zqvDeleteFS(h, apps, ZQV_REPOS_ALL), 0) << verbs();
  int end = 0;
  EXPECT_TRUE(list("/apps", 1, &end).empty());
  EXPECT_EQ(end, 2) << "the server's reason: nothing matched";
}

// Another node's file-space table must not steer changes of one's own.
TEST_F(Spaces, FromNodeAllowsQueriesOnly) {
  ASSERT_NO_FATAL_FAILURE(open({"--node", "NODE2=OTHER"}, "-FROMNODE=NODE2"));
  // Taken after sign-on, so that the comparison further down covers just the refused calls.
  size_t adds = count("in", "FSAdd");
  EXPECT_EQ(reg("/mine"), ZQV_RC_NEED_ROOT);
  char fs[] = "/mine";
  ApiUpdateFSBlock u{};
  u.version = 1;
  EXPECT_EQ(zqvUpdateFS(h, fs, &u, ZQV_FSUPD_OCCUPANCY), ZQV_RC_NEED_ROOT);
  EXPECT_EQ(zqvDeleteFS(h, fs, ZQV_REPOS_ALL), ZQV_RC_NEED_ROOT);
  ApiObjectName n{};
  std::strcpy(n.fs, "*");
  char node[] = "NODE3", owner[] = "";
  EXPECT_EQ(zqvSetAccess(h, ZQV_ACCESS_BACKUP, &n, node, owner), ZQV_RC_NEED_ROOT);
  EXPECT_EQ(count("in", "FSAdd"), adds);
  int end = 0;
  EXPECT_TRUE(list("*", 1, &end).empty());
  EXPECT_EQ(end, 2);
  // An empty list alone would not show whose file spaces were asked for, so the log is searched
  // for a query that names NODE2.
  bool askedOther = false;
  for (const auto& l : srv->log())
    if (l.is("in", "FSQry") && l.get("node") == "NODE2") askedOther = true;
  EXPECT_TRUE(askedOther) << verbs();
}

TEST_F(Spaces, AccessRules) {
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(reg("/apps"), 0);
  ApiAccessRule* rules = nullptr;
  // Starts at 99 so that the zero checked below must have been written by the call.
  uint16_t n = 99;
  ASSERT_EQ(zqvQueryAccess(h, &rules, &n), 0);
  EXPECT_EQ(n, 0u);

  ApiObjectName any{};
  std::strcpy(any.fs, "*");
  char node2[] = "NODE2", root[] = "root", empty[] = "", user[] = "alice";
  ASSERT_EQ(zqvSetAccess(h, ZQV_ACCESS_BACKUP, &any, node2, root), 0) << verbs();
  ApiObjectName path{};
  std::strcpy(path.fs, "/apps");
  std::strcpy(path.hl, "/docs");
  std::strcpy(path.ll, "/*");
  // Counted after the first rule was accepted, so an unchanged count later means that none of the
  // refused calls sent a definition.
  size_t defs = count("in", "AuthDef");
  // /apps is registered but this test stores no objects in it, so the path matches nothing. Backup
  // and archive report this with different codes.
  EXPECT_EQ(zqvSetAccess(h, ZQV_ACCESS_BACKUP, &path, node2, user), ZQV_RC_BACKUP_RULE_NO_MATCH);
  EXPECT_EQ(zqvSetAccess(h, ZQV_ACCESS_ARCHIVE, &path, node2, user), ZQV_RC_ARCHIVE_RULE_NO_MATCH);
  // Differs from path in the file space alone, which separates an unknown file space from one
  // without matching objects.
  ApiObjectName unknown = path;
  std::strcpy(unknown.fs, "/unknown");
  EXPECT_EQ(zqvSetAccess(h, ZQV_ACCESS_BACKUP, &unknown, node2, user), ZQV_RC_FILE_SPACE_NOT_FOUND);
  EXPECT_EQ(zqvSetAccess(h, ZQV_ACCESS_BACKUP, &any, empty, user), ZQV_RC_INVALID_SETACCESS);
  EXPECT_EQ(zqvSetAccess(h, 7, &any, node2, user), ZQV_RC_INVALID_ACTYPE);
  EXPECT_EQ(zqvSetAccess(h, ZQV_ACCESS_BACKUP, &any, node2, nullptr), ZQV_RC_INVALID_PARM);
  EXPECT_EQ(count("in", "AuthDef"), defs) << "nothing refused reaches the server";

  // Even numbers make backup rules and odd ones archive rules. With the rule for NODE2 that gives
  // 12, and node N0 lands at index 1, so rules[2] is N1 with archive access and rules[11] is N10.
  for (int i = 0; i < 11; ++i) {
    std::string node = "N" + std::to_string(i);
    ASSERT_EQ(zqvSetAccess(h, i % 2 ? ZQV_ACCESS_ARCHIVE : ZQV_ACCESS_BACKUP, &any, node.data(), user), 0);
  }
  ASSERT_EQ(zqvQueryAccess(h, &rules, &n), 0) << verbs();
  ASSERT_EQ(n, 12u);
  EXPECT_STREQ(rules[0].node, "NODE2");
  EXPECT_STREQ(rules[0].owner, "root") << "a rule without an owner";
  // The rule was set with "*" as the file space and comes back with that field empty and the "*"
  // in hl.
  EXPECT_STREQ(rules[0].objName.fs, "");
  EXPECT_STREQ(rules[0].objName.hl, "*");
  EXPECT_STREQ(rules[0].objName.ll, "");
  EXPECT_EQ(rules[0].accessType, uint32_t{ZQV_ACCESS_BACKUP});
  EXPECT_STREQ(rules[11].node, "N10");
  EXPECT_STREQ(rules[2].owner, "alice");
  EXPECT_EQ(rules[2].accessType, uint32_t{ZQV_ACCESS_ARCHIVE});

  // Deletion goes by the rule's own number, not its index. Afterwards the list closes up: 11 rules
  // remain and N0 moves to the front.
  ASSERT_EQ(zqvDeleteAccess(h, static_cast<int>(rules[0].ruleNumber)), 0);
  EXPECT_NE(zqvDeleteAccess(h, 9999), 0) << "the server's refusal";
  ASSERT_EQ(zqvQueryAccess(h, &rules, &n), 0);
  EXPECT_EQ(n, 11u);
  EXPECT_STREQ(rules[0].node, "N0");
}

TEST_F(Spaces, PasswordChangeHoldsForTheNextSignOn) {
  // The connection after the change is dropped: the reconnection must
  // sign on with the new password.
  ASSERT_NO_FATAL_FAILURE(open({"--drop-on", "EventLog:1", "--events", "14990"}));
  char oldPw[] = "secret99", newPw[] = "newpass1", empty[] = "";
  std::string tooLong(ZQV_PASSWORD_MAX + 1, 'p');
  // Both passwords are empty here, so this also fixes the order of the checks: the old one is
  // asked for first.
  EXPECT_EQ(zqvChangePW(h, empty, empty), ZQV_RC_OLDPW_REQD);
  EXPECT_EQ(zqvChangePW(h, oldPw, empty), ZQV_RC_NEWPW_REQD);
  EXPECT_EQ(zqvChangePW(h, oldPw, tooLong.data()), ZQV_RC_PASSWD_TOOLONG);
  // The three refusals above must be decided before any change request is sent.
  EXPECT_EQ(count("in", "VerUpd"), 0u);
  ASSERT_EQ(zqvChangePW(h, oldPw, newPw), 0) << verbs();
  // The login callback answers a new sign-on from the handle's copy.
  ASSERT_NE(a->info->password, nullptr);
  EXPECT_STREQ(a->info->password, "newpass1");
  char text[] = "after the change";
  ApiLogBlock log{text, ZQV_LOG_SERVER};
  zqvLogEvent(h, &log);  // the stand-in drops the connection on it
  ApiLogBlock again{text, ZQV_LOG_SERVER};
  // This can succeed only over a new connection, which makes it the proof that the reconnection
  // signed on.
  EXPECT_EQ(zqvLogEvent(h, &again), 0) << verbs();
  auto on = signOn();
  ASSERT_TRUE(on);
  EXPECT_EQ(on->get("why"), "") << verbs();
  // Every sign-on answer is examined, because a first attempt refused with the old password and
  // then repeated with the new one would otherwise go unnoticed.
  bool refused = false;
  for (const auto& l : srv->log())
    if (l.is("out", "SignOnResp") && !l.get("why").empty()) refused = true;
  EXPECT_FALSE(refused) << verbs();
  EXPECT_EQ(zqvTerminate(h), 0);
  // And a fresh handle signs on with it.
  ASSERT_EQ(init(h, "newpass1"), 0);
}

TEST_F(Spaces, PasswordChangeCompletesAnExpiredSignOn) {
  ASSERT_NO_FATAL_FAILURE(start({"--expired", "NODE1"}));
  // open() cannot be used because it demands a result of 0. The handle must stay usable despite
  // this code, since the password change is made on it.
  ASSERT_EQ(init(h), RC_SIGNON_EXPIRED);
  char oldPw[] = "secret99", newPw[] = "fresh123";
  ASSERT_EQ(zqvChangePW(h, oldPw, newPw), 0) << verbs();
  ApiInfoBlock info{};
  info.version = 1;
  // Session data with a policy set shows that the change also finished the sign-on, with no second
  // init.
  ASSERT_EQ(zqvQuerySessInfo(h, &info), 0);
  EXPECT_STREQ(info.policySetName, "ACTIVE");
}

TEST_F(Spaces, EventLogAndTrace) {
  ASSERT_NO_FATAL_FAILURE(open({"--events", "14990"}));
  std::string tooLong(ZQV_LOGEVENT_MAX + 1, 'm');
  ApiLogBlock log{tooLong.data(), ZQV_LOG_BOTH};
  EXPECT_EQ(zqvLogEvent(h, &log), ZQV_RC_STRING_TOO_LONG);
  // No text is contained in another, so a substring search in either log identifies exactly one
  // case.
  struct Case {
    uint32_t flags;
    const char* text;
    bool server, local;
  } cases[] = {
      {ZQV_LOG_SERVER, "to the server only", true, false},
      {ZQV_LOG_LOCAL, "to the local log only", false, true},
      {ZQV_LOG_BOTH, "to both logs", true, true},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    ApiLogBlock b{text.data(), c.flags};
    ASSERT_EQ(zqvLogEvent(h, &b), 0) << c.text;
  }
  // Two of the three cases carry the server flag, so two events are awaited before the log is
  // read. The over-long message was refused and adds none.
  ASSERT_TRUE(srv->waitFor([](const auto& l) { return zqtest::count(l, "in", "EventLog") >= 2; }));
  std::string sent;
  for (const auto& l : srv->log())
    if (l.is("in", "EventLog")) sent += l.get("text") + "\n";
  std::string local = errorLog();
  for (const Case& c : cases) {
    EXPECT_EQ(contains(sent, c.text), c.server) << c.text << "\n" << sent;
    EXPECT_EQ(contains(local, c.text), c.local) << c.text;
  }
  char empty[] = "";
  EXPECT_EQ(zqvTrace(h, empty), 0);
  EXPECT_EQ(zqvTrace(h, nullptr), 0);
  EXPECT_EQ(zqvTrace(h + 1, empty), ZQV_RC_HANDLE_NOT_FOUND);
}

}  // namespace

namespace {

// A program of C alone through the shared library.
TEST_F(Spaces, TheCProgramManagesItsNodesRecords) {
  ASSERT_NO_FATAL_FAILURE(start({"--events", "14990"}));
  // Standard error is merged into the captured output so that a failing run shows the program's
  // own messages.
  std::string cmd = std::string(ZQ_API_CSPACES) + " " + dir.string() + " NODE1 secret99 changed7 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char line[512];
  while (fgets(line, sizeof line, p)) out += line;
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_TRUE(contains(out, "registered /capi\n")) << out;
  EXPECT_TRUE(contains(out, " OTHERNODE root * 1\n")) << out;
  EXPECT_TRUE(contains(out, "done\n")) << out;
  std::string events;
  for (const auto& l : srv->log())
    if (l.is("in", "EventLog")) events += l.get("text");
  EXPECT_TRUE(contains(events, "a message of the C program")) << verbs();
  // Exact counts, so a repeated or left-out request fails the test even when the program's output
  // looks right.
  EXPECT_EQ(count("in", "FSAdd"), 1u);
  EXPECT_EQ(count("in", "FSDel"), 1u);
  EXPECT_EQ(count("in", "AuthDel"), 1u);
}

}  // namespace
