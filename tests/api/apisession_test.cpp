// Set-up, initialisation and termination against the stand-in: the
// session information, the order of the process-wide calls, the calls
// refused before and at sign-on, the option reports, and what the error
// log and the trace may show.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "apifixture.h"
#include "clientoptions.h"
#include "logon.h"

using apitest::ApiStandInTest;
using apitest::contains;
using apitest::kVersion;
using apitest::slurp;
using apitest::spit;

namespace {

class Session : public ApiStandInTest {
 protected:
  void SetUp() override {
    ApiStandInTest::SetUp();
    start();
  }
};

TEST_F(Session, InitReportsTheSessionAndTerminateSignsOff) {
  uint32_t h = 0;
  ASSERT_EQ(init(h, "secret99", nullptr, nullptr, nullptr, kVersion, "APPTEST"), 0);
  EXPECT_EQ(h, 1u);

  ApiInfoBlock info;
  // Filled with 0x5A rather than zeros, so that the empty owner and reserved2 below prove that the
  // call wrote them.
  std::memset(&info, 0x5A, sizeof info);
  info.version = 2;
  ASSERT_EQ(zqvQuerySessInfo(h, &info), 0);
  EXPECT_STREQ(info.serverHost, "127.0.0.1");
  EXPECT_EQ(info.serverPort, port);
  EXPECT_STREQ(info.nodeType, "APPTEST");
  EXPECT_EQ(info.fsdelim, '/');
  EXPECT_EQ(info.hldelim, '/');
  EXPECT_STREQ(info.id, "NODE1");
  EXPECT_STREQ(info.owner, "");
  EXPECT_STREQ(info.reserved2, "");
  EXPECT_STREQ(info.domainName, "STANDARD");
  EXPECT_STREQ(info.policySetName, "ACTIVE");
  EXPECT_STREQ(info.dfltMCName, "STANDARD");
  EXPECT_EQ(info.gpBackRetn, 30);
  EXPECT_EQ(info.gpArchRetn, 365);
  EXPECT_GT(info.serverDate.year, 2000);
  EXPECT_STREQ(info.serverName, "STANDIN");

  // Version 1 leaves the server name's bytes as they were.
  std::memset(&info, 0x5A, sizeof info);
  info.version = 1;
  ASSERT_EQ(zqvQuerySessInfo(h, &info), 0);
  const auto* tail = reinterpret_cast<const unsigned char*>(&info) + offsetof(ApiInfoBlock, serverName);
  EXPECT_TRUE(std::all_of(tail, tail + sizeof info.serverName, [](unsigned char b) { return b == 0x5A; }));

  auto on = signOn();
  ASSERT_TRUE(on);
  EXPECT_EQ(on->get("platform"), "APPTEST");
  EXPECT_EQ(on->get("type"), "4");
  // The node's file spaces were loaded.
  auto fsQuery = zqtest::find(srv->log(), "in", "FSQry");
  ASSERT_TRUE(fsQuery) << verbs();
  EXPECT_EQ(fsQuery->get("node"), "NODE1");

  EXPECT_EQ(zqvTerminate(h), 0);
  EXPECT_EQ(optionObjectP, nullptr) << "the implicit set-up goes with its handle";
  EXPECT_EQ(zqvQuerySessInfo(h, &info), ZQV_RC_HANDLE_NOT_FOUND);
  // The sign-off is waited for, so the check does not depend on its being logged by the time
  // zqvTerminate returns.
  EXPECT_TRUE(srv->waitFor([](const auto& log) { return zqtest::count(log, "in", "SignOff") == 1; }));
}

TEST_F(Session, OneHandleAtATimeAndTheImplicitSetUpComesAndGoesWithIt) {
  // second starts at 7, so finding 0 after the refused call shows that zqvInit clears the caller's
  // handle on failure.
  uint32_t h = 0, second = 7;
  ASSERT_EQ(init(h), 0);
  EXPECT_EQ(init(second), ZQV_RC_BAD_CALL_SEQUENCE);
  EXPECT_EQ(second, 0u);
  ApiInfoBlock info{};
  info.version = 1;
  EXPECT_EQ(zqvQuerySessInfo(h, &info), 0) << "the first handle keeps working";
  // While a handle is open, set-up, clean-up and the option report without a handle are all out of
  // sequence, and none of these refusals may harm the open handle.
  EXPECT_EQ(zqvSetUp(0, nullptr), ZQV_RC_BAD_CALL_SEQUENCE);
  ApiOptionReport report;
  EXPECT_EQ(zqvQueryCliOptions(&report), ZQV_RC_BAD_CALL_SEQUENCE);
  EXPECT_EQ(zqvCleanUp(0), ZQV_RC_BAD_CALL_SEQUENCE);
  // With handle 1 open, 2 is unknown and refused; once 1 is gone, terminating it again returns 0.
  EXPECT_EQ(zqvTerminate(h + 1), ZQV_RC_HANDLE_NOT_FOUND);
  EXPECT_EQ(zqvTerminate(h), 0);
  EXPECT_EQ(zqvTerminate(h), 0) << "no handle at all";
  EXPECT_EQ(zqvCleanUp(0), 0);
}

TEST_F(Session, AnExplicitSetUpOutlivesItsHandles) {
  ASSERT_EQ(zqvSetUp(0, nullptr), 0);
  EXPECT_EQ(zqvSetUp(0, nullptr), ZQV_RC_BAD_CALL_SEQUENCE);
  // The second round shows that zqvTerminate frees the handle for reuse: zqvInit gives 1 again, on
  // the same explicit set-up.
  for (int round = 0; round < 2; ++round) {
    uint32_t h = 0;
    ASSERT_EQ(init(h), 0);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(zqvCleanUp(0), ZQV_RC_BAD_CALL_SEQUENCE);
    EXPECT_EQ(zqvTerminate(h), 0);
    EXPECT_NE(optionObjectP, nullptr);
  }
  EXPECT_EQ(zqvCleanUp(0), 0);
  EXPECT_EQ(optionObjectP, nullptr);
}

TEST_F(Session, RefusedCallsFreeTheHandle) {
  const std::string longText(65, 'p');
  // signsOn tells whether the call got as far as the server. Two cases end in RC_AUTH_FAILED: the
  // wrong password reaches SignOnAuth, the missing one is refused before it.
  struct Case {
    const char *password, *options, *node, *owner;
    int rc;
    bool signsOn;
  } cases[] = {
      {longText.c_str(), nullptr, nullptr, nullptr, ZQV_RC_PASSWD_TOOLONG, false},
      {"secret99", "-PASSWORDACCESS=generate", nullptr, "bob", ZQV_RC_GENERATE_WITH_OWNER, false},
      {"secret99", "-PASSWORDACCESS=generate", "OTHER", nullptr, ZQV_RC_GENERATE_WITH_NODE, false},
      {"secret99", nullptr, longText.c_str(), nullptr, OPT_RC_INVALID, false},
      {"secret99", nullptr, nullptr, longText.c_str(), OPT_RC_INVALID, false},
      {"wrong", nullptr, nullptr, nullptr, RC_AUTH_FAILED, true},
      {nullptr, nullptr, nullptr, nullptr, RC_AUTH_FAILED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    // The log runs on through all cases, so only lines after this mark count. Without it, the
    // SignOnAuth of the wrong password would be found again in the case with no password.
    size_t before = srv->log().size();
    uint32_t h = 9;
    EXPECT_EQ(init(h, c.password, c.options, c.node, c.owner), c.rc);
    EXPECT_EQ(h, 0u);
    // No set-up was made beforehand, so a refused zqvInit has to undo its implicit one; the next
    // case then starts from nothing.
    EXPECT_EQ(globalAnchor, nullptr);
    EXPECT_EQ(optionObjectP, nullptr);
    auto log = srv->log();
    bool signedOn = std::any_of(log.begin() + static_cast<long>(before), log.end(),
                                [](const auto& l) { return l.is("in", "SignOnAuth"); });
    EXPECT_EQ(signedOn, c.signsOn);
  }
}

TEST_F(Session, ANodeRefusedWhileThePasswordIsGeneratedIsNotTaken) {
  // The explicit set-up keeps the option object alive after the refusal, so a node stored too
  // early would show in the report. An implicit one would be gone, and the check would prove
  // nothing.
  ASSERT_EQ(zqvSetUp(0, nullptr), 0);
  uint32_t h = 0;
  EXPECT_EQ(init(h, nullptr, "-PASSWORDACCESS=generate", "OTHER"), ZQV_RC_GENERATE_WITH_NODE);
  ApiOptionReport report;
  ASSERT_EQ(zqvQueryCliOptions(&report), 0);
  EXPECT_STREQ(report.nodeName, "NODE1");
  EXPECT_EQ(optGetOptionP(optionObjectP)->virtualMachine, 0);
}

TEST_F(Session, ANodeGivenIsTheNodeSignedOn) {
  start({"--node", "NODE2=PASS2"});
  // One explicit set-up spans both sign-ons, so the second cannot return to NODE1 merely because
  // the option object went away with the first handle.
  ASSERT_EQ(zqvSetUp(0, nullptr), 0);
  uint32_t h = 0;
  // The node is given in lower case and must come back, and be signed on, in capitals.
  ASSERT_EQ(init(h, "pass2", nullptr, "node2"), 0) << verbs();
  ApiInfoBlock info{};
  info.version = 1;
  ASSERT_EQ(zqvQuerySessInfo(h, &info), 0);
  EXPECT_STREQ(info.id, "NODE2");
  EXPECT_STREQ(info.policySetName, "SECOND");
  auto on = signOn();
  ASSERT_TRUE(on);
  EXPECT_EQ(on->get("node"), "NODE2");
  EXPECT_EQ(zqvTerminate(h), 0);
  // Each zqvInit reads the options again: the next one without a node is
  // the options' node.
  ASSERT_EQ(init(h), 0) << verbs();
  EXPECT_EQ(signOn()->get("node"), "NODE1");
  EXPECT_EQ(zqvTerminate(h), 0);
  EXPECT_EQ(zqvCleanUp(0), 0);
}

TEST_F(Session, AnOwnerAndACallerOfVersionTwo) {
  uint32_t h = 0;
  ASSERT_EQ(init(h, "secret99", nullptr, nullptr, "alice", ApiVersion{2, 1, 0}), 0) << verbs();
  ApiInfoBlock info{};
  info.version = 1;
  ASSERT_EQ(zqvQuerySessInfo(h, &info), 0);
  EXPECT_STREQ(info.owner, "alice");
  auto on = signOn();
  ASSERT_TRUE(on);
  EXPECT_EQ(on->get("owner"), "alice");
  // Bit 9 of the client's map is not announced to a caller of version 2.
  std::string bits = "," + on->get("bits") + ",";
  // The commas added at both ends make the search match whole entries: a list 1,19 becomes ,1,19,
  // and does not contain ,9, although a plain search for 9 would hit.
  EXPECT_FALSE(contains(bits, ",9,")) << bits;
  EXPECT_EQ(zqvTerminate(h), 0);

  // The counterpart of the check above: with the helper's default version bit 9 is announced, so
  // its absence came from the caller's version.
  ASSERT_EQ(init(h), 0);
  on = signOn();
  ASSERT_TRUE(on);
  bits = "," + on->get("bits") + ",";
  EXPECT_TRUE(contains(bits, ",9,")) << bits;
}

TEST_F(Session, FromNodeTurnsTheFileSpaceTableToThatNode) {
  uint32_t h = 0;
  // The name is given in lower case and must be sent in capitals. Without this option the query
  // names the signed-on node, as the first test shows.
  ASSERT_EQ(init(h, "secret99", "-FROMNODE=nodeb"), 0) << verbs();
  auto fsQuery = zqtest::find(srv->log(), "in", "FSQry");
  ASSERT_TRUE(fsQuery) << verbs();
  EXPECT_EQ(fsQuery->get("node"), "NODEB");
  EXPECT_EQ(zqvTerminate(h), 0);
}

TEST_F(Session, OptionReportsBeforeAndDuringASession) {
  ApiOptionReport report;
  std::memset(&report, 0x5A, sizeof report);
  ASSERT_EQ(zqvQueryCliOptions(&report), 0);
  EXPECT_EQ(optionObjectP, nullptr) << "prepared for the call alone";
  EXPECT_EQ(report.dir, dir.string());
  EXPECT_STREQ(report.serverName, "STANDIN");
  EXPECT_EQ(report.commMethod, 1);
  EXPECT_STREQ(report.serverAddress, "127.0.0.1");
  EXPECT_STREQ(report.nodeName, "NODE1");
  EXPECT_EQ(report.passwordGenerated, 0u);
  EXPECT_EQ(zqvQueryCliOptions(nullptr), ZQV_RC_INVALID_PARM);

  uint32_t h = 0;
  ASSERT_EQ(init(h, "secret99", "-COMPRESSALWAYS=no"), 0);
  ApiOptionReport during;
  ASSERT_EQ(zqvQuerySessOptions(h, &during), 0);
  EXPECT_STREQ(during.nodeName, "NODE1");
  EXPECT_EQ(during.compressAlways, 0u);
  EXPECT_EQ(zqvQuerySessOptions(h, nullptr), ZQV_RC_INVALID_PARM);
  EXPECT_EQ(globalAnchor->info->state, API_ST_IDLE);

  // Inside a transaction the option report is out of order; the session
  // information is not subject to the order and changes nothing.
  for (uint16_t state : {API_ST_TXN, API_ST_QUERY}) {
    // The state is written straight into the anchor, so the order check is tested without opening
    // a transaction or query on the server. It has to be put back to idle afterwards, because the
    // handle is still open.
    globalAnchor->info->state = state;
    EXPECT_EQ(zqvQuerySessOptions(h, &during), ZQV_RC_BAD_CALL_SEQUENCE);
    ApiInfoBlock info{};
    info.version = 1;
    EXPECT_EQ(zqvQuerySessInfo(h, &info), 0);
    EXPECT_EQ(globalAnchor->info->state, state);
  }
  globalAnchor->info->state = API_ST_IDLE;
}

TEST_F(Session, TheConfigurationFileComesBetweenTheUserFileAndTheString) {
  spit(dir / "user.opt", "COMPRESSALWAYS yes\n");
  setenv("ZQVI_CONFIG", (dir / "user.opt").c_str(), 1);
  spit(dir / "app.opt", "COMPRESSALWAYS no\n");
  spit(dir / "bad.opt", "COMPRESSALWAYS no\nBOGUS 1\n");
  const std::string app = (dir / "app.opt").string(), bad = (dir / "bad.opt").string(),
                    missing = (dir / "none.opt").string();
  struct Case {
    const char *configFile, *options;
    int rc;
    uint32_t compressAlways;
    std::string logged;  // what the error log gains
  } cases[] = {
      {nullptr, nullptr, 0, 1, ""},
      {"", nullptr, 0, 1, ""},
      {app.c_str(), nullptr, 0, 0, ""},
      {app.c_str(), "-COMPRESSALWAYS=yes", 0, 1, ""},
      {bad.c_str(), nullptr, OPT_RC_INVALID, 0, "in " + bad + ", line 2"},
      {missing.c_str(), nullptr, OPT_RC_FILE_NOT_FOUND, 0, missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configFile ? c.configFile : "none");
    const size_t before = errorLog().size();
    uint32_t h = 0;
    ApiVersion v = kVersion;
    ASSERT_EQ(zqvInit(&h, &v, nullptr, nullptr, "secret99", nullptr, c.configFile, c.options), c.rc) << errorLog();
    const std::string gained = errorLog().substr(before);
    // A refused zqvInit leaves h at 0, so there is no session to query or terminate, and the
    // case's compressAlways is not looked at.
    if (c.rc != 0) {
      EXPECT_EQ(h, 0u);
      EXPECT_TRUE(contains(gained, c.logged)) << gained;
      continue;
    }
    EXPECT_EQ(gained, "");
    ApiOptionReport report;
    ASSERT_EQ(zqvQuerySessOptions(h, &report), 0);
    EXPECT_EQ(report.compressAlways, c.compressAlways);
    EXPECT_EQ(report.config, (dir / "user.opt").string()) << "the user file is read first";
    EXPECT_EQ(zqvTerminate(h), 0);
  }
}

TEST_F(Session, ExpiredPasswordKeepsTheHandle) {
  start({"--expired", "NODE1"});
  uint32_t h = 0;
  // Unlike the refusals above, this non-zero code comes with a usable handle, which the caller
  // still has to terminate.
  ASSERT_EQ(init(h), RC_SIGNON_EXPIRED);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(globalAnchor->info->state, API_ST_IDLE);
  ApiOptionReport report;
  EXPECT_EQ(zqvQuerySessOptions(h, &report), 0);
  ApiInfoBlock info{};
  info.version = 1;
  EXPECT_EQ(zqvQuerySessInfo(h, &info), ZQV_RC_NO_POLICY_BLK) << "no policy set before the password is changed";
  EXPECT_EQ(zqvTerminate(h), 0);
}

}  // namespace
