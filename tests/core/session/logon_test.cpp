// Logon against the storage-server stand-in: the prompts and retries, the
// callbacks each path raises, refusals that end it, and the session it
// leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logon.h"
#include "standinsess.h"

using namespace sesstest;

namespace {

class LogonTest : public StandInSessTest {
 protected:
  // A session in state 0 towards the stand-in, PASSWORD set to option.
  Sess_o* fresh(const char* option = "") {
    std::snprintf(options()->curVerifier, sizeof options()->curVerifier, "%s", option);
    return make(srv->port());
  }
  size_t connections() { return zqtest::count(srv->log(), "ev", "accept"); }
  LoginScript& script() { return LoginScript::get(); }
};

// Reason notices are 600 + reason in LoginScript::sequence().
constexpr unsigned kConnecting = 600 + LOGIN_REASON_CONNECTING, kRejected = 600 + LOGIN_REASON_REJECTED;

TEST_F(LogonTest, ARejectedPasswordIsAskedForAtMostThreeTimes) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;  // the prompt's answers in turn
    const char* option;              // PASSWORD
    bool noRetry;                    // field 52
    int rc;
    std::vector<unsigned> calls;
    size_t connections;
  } cases[] = {
      {"right at the third try", {"wrong1", "wrong2", "secret99"}, "", false, 0,
       {1, kConnecting, 3, kRejected, 3, kRejected, 3, 7}, 3},
      {"wrong three times", {"wrong1"}, "", false, RC_AUTH_FAILED,
       {1, kConnecting, 3, kRejected, 3, kRejected, 3, kRejected}, 3},
      {"no retry for the administrator", {"wrong1", "secret99"}, "", true, RC_AUTH_FAILED,
       {1, kConnecting, 3, kRejected}, 1},
      {"the option's password", {}, "secret99", false, 0, {1, kConnecting, 7}, 1},
      {"a wrong option's password, then asked", {"secret99"}, "wrong1", false, 0,
       {1, kConnecting, kRejected, 3, 7}, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(start(kNode)) << srv->error();
    script().reset();
    script().answer = answerPasswords(c.typed);
    Sess_o* s = fresh(c.option);
    s->sessSetBool(s, sfNoPasswordRetry, c.noRetry);
    EXPECT_EQ(Logon(s), c.rc) << c.name;
    EXPECT_EQ(script().sequence(), c.calls) << c.name;
    EXPECT_EQ(connections(), c.connections) << c.name;
    EXPECT_EQ(s->sessIsSignedOn(s), c.rc == 0) << c.name;
    EXPECT_EQ(s->sessIsInit(s), c.rc != 0) << c.name;
  }
  // The record of type 1 carries the node name and that a password may be asked.
  EXPECT_EQ(script().calls[0].texts, (std::vector<std::string>{"node1", "1"}));
  EXPECT_EQ(script().calls.back().texts[0], "ZQSTANDIN");
}

TEST_F(LogonTest, RefusalsThatEndTheLogon) {
  // Cancelled at the start: no connection is made.
  ASSERT_TRUE(start(kNode)) << srv->error();
  script().answer = [](unsigned type, loginStruct_t*) { return type == LOGIN_TYPE_LOGIN ? RC_ABORT_BY_USER : 0; };
  Sess_o* s = fresh("secret99");
  EXPECT_EQ(Logon(s), RC_ABORT_BY_USER);
  EXPECT_EQ(connections(), 0u);
  EXPECT_TRUE(s->sessIsUninit(s));

  // A node the server does not know, registration closed: no registration asked.
  for (const char* registration : {"closed", "open"}) {
    ASSERT_TRUE(start({"--registration", registration})) << srv->error();
    script().reset();
    options()->passwordAccess = 0;
    Sess_o* n = fresh("secret99");
    // The interface library never registers, open or not.
    if (std::string(registration) == "open") optSetClientType(opt, ctCLAPI);
    EXPECT_EQ(Logon(n), RC_SIGNON_NODE_UNKNOWN) << registration;
    EXPECT_EQ(script().count(LOGIN_TYPE_REGISTRATION), 0) << registration;
    EXPECT_TRUE(n->sessIsInit(n));
  }
}

TEST_F(LogonTest, AnUnknownAdministratorIsAskedForAnotherName) {
  ASSERT_TRUE(start({"--admin", "ADMIN1=ADMPW9"})) << srv->error();
  int asked = 0;
  script().answer = [&](unsigned type, loginStruct_t* r) {
    if (type != LOGIN_TYPE_REGISTRATION) return 0;
    ++asked;
    EXPECT_EQ(r->registration.contact, nullptr);
    std::snprintf(r->registration.nodeName, 65, "%s", asked < 2 ? "nobody2" : "admin1");
    std::snprintf(r->registration.password, 65, "admpw9");
    return 1;  // try again
  };
  std::snprintf(options()->machineName, sizeof options()->machineName, "nobody1");
  Sess_o* s = fresh();
  s->sessSetUint8(s, sfClientKind, SESS_CLIENT_ADMIN);
  s->sessSetUint8(s, sfSessType, SESS_TYPE_ADMIN);
  ASSERT_EQ(Logon(s), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_STREQ(s->sessGetString(s, sfNodeName), "admin1");
  EXPECT_EQ(connections(), 3u);

  // An answer of 0 gives up at once; three refusals in all at most.
  for (int answer : {0, 1}) {
    ASSERT_TRUE(start({"--admin", "ADMIN1=ADMPW9"})) << srv->error();
    script().reset();
    script().answer = [answer](unsigned type, loginStruct_t*) { return type == LOGIN_TYPE_REGISTRATION ? answer : 0; };
    Sess_o* a = fresh("admpw9");
    a->sessSetUint8(a, sfClientKind, SESS_CLIENT_ADMIN);
    a->sessSetUint8(a, sfSessType, SESS_TYPE_ADMIN);
    EXPECT_EQ(Logon(a), RC_SIGNON_NODE_UNKNOWN) << answer;
    EXPECT_EQ(script().count(LOGIN_TYPE_REGISTRATION), answer ? 3 : 1) << answer;
  }
}

}  // namespace
