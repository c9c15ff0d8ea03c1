// Logon against the storage-server stand-in: the prompts and retries, the
// callbacks each path raises, refusals that end it, and the session it
// leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity.h"
#include "logon.h"
#include "pswdfile.h"
#include "standinsess.h"

using namespace sesstest;

namespace {

class LogonTest : public StandInSessTest {
 protected:
  void TearDown() override {
    *psGetExtP() = psExtP_t{};
    StandInSessTest::TearDown();
  }
  // A session in state 0 towards the stand-in, PASSWORD set to option.
  Sess_o* fresh(const char* option = "") {
    std::snprintf(options()->curVerifier, sizeof options()->curVerifier, "%s", option);
    return make(srv->port());
  }
  // The same with PASSWORDACCESS generate, its file ALPHA in the test's
  // directory holding stored (none when empty), for a process that may use it.
  Sess_o* generating(const char* stored) {
    psSetpswdA();
    options()->passwordAccess = 1;
    std::snprintf(options()->zq_pw, sizeof options()->zq_pw, "%s/", dir.c_str());
    std::snprintf(options()->serverName, sizeof options()->serverName, "ALPHA");
    Sess_o* s = fresh();
    if (s && *stored) {
      EXPECT_EQ(s->sessSetPassword(s, stored), 0);
      EXPECT_EQ(psWritePswdFile(s), 0);
      s->sessClearPassword(s);
    }
    return s;
  }
  // What the password file holds ("(none)" without one), and the one kept beside it.
  std::string stored(const std::string& suffix = "") {
    psPswdFileInfo_t fi{};
    fi.path = nullptr;
    std::string path = dir + "/ALPHA" + suffix;
    fi.path = path.c_str();
    EXPECT_EQ(psSetUpDesKey(fi.key, nullptr), 0);
    char pw[PS_PASSWORD_MAX + 1] = "";
    return psReadPswdFileFI(&fi, pw) == 0 ? pw : "(none)";
  }
  std::string previous() { return stored(".prev"); }
  size_t connections() { return zqtest::count(srv->log(), "ev", "accept"); }
  // A field of the first line dir/name of connection conn.
  std::string field(int conn, const std::string& dir, const std::string& name, const std::string& key) {
    auto l = line(dir, name, conn);
    return l ? l->get(key) : "(no line)";
  }
  LoginScript& script() { return LoginScript::get(); }
};

// Reason notices are 600 + reason in LoginScript::sequence().
constexpr unsigned kConnecting = 600 + LOGIN_REASON_CONNECTING, kRejected = 600 + LOGIN_REASON_REJECTED,
                   kChanged = 600 + LOGIN_REASON_CHANGED, kChangeFailed = 600 + LOGIN_REASON_CHANGE_FAILED;

// An answer to the expiry prompt (type 2) with a new password.
std::function<int(unsigned, loginStruct_t*)> answerNewPassword(std::string fresh, int rc = 0) {
  return [fresh, rc](unsigned type, loginStruct_t* r) {
    if (type == LOGIN_TYPE_PASSWORD_EXPIRED) fresh.copy(r->expired.newPassword, r->expired.capacity);
    return type == LOGIN_TYPE_PASSWORD_EXPIRED ? rc : 0;
  };
}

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
    // The administrator's session hands over a buffer of its own.
    std::snprintf(const_cast<char*>(r->registration.nodeName), 65, "%s", asked < 2 ? "nobody2" : "admin1");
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

TEST_F(LogonTest, AnExpiredPasswordIsChangedAtThePrompt) {
  const auto kExpired = with(kNode, {"--expired", "NODE1"});
  ASSERT_TRUE(start(kExpired)) << srv->error();
  psSetpswdA();
  script().answer = answerNewPassword("changed1");
  Sess_o* s = fresh("secret99");
  ASSERT_EQ(Logon(s), 0);
  EXPECT_EQ(script().sequence(), (std::vector<unsigned>{1, kConnecting, 2, kChanged, 7}));
  EXPECT_EQ(script().calls[2].texts[0], "node1");
  EXPECT_EQ(field(1, "out", "SignOnResp", "why"), "expired");
  EXPECT_EQ(field(2, "in", "SignOn", "type"), "3");
  EXPECT_EQ(field(2, "in", "VerUpd", "check"), "ok");
  EXPECT_EQ(field(2, "out", "EndTxn", "vote"), "1");
  EXPECT_EQ(field(3, "out", "AuthResult", "check"), "ok");  // the new password proved
  EXPECT_EQ(s->sessGetUint8(s, sfSessType), SESS_TYPE_BACKUP);
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "CHANGED1");

  // What ends the change: the program's answer, the server's refusal, a
  // process that may not change it.
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int answer;
    bool authorised;
    int rc;
  } cases[] = {
      {"the program gives up", {}, 173, true, 173},
      {"the server refuses the new password", {"--vote-txn", "1=abort:7", "--conn", "2"}, 0, true, 7},
      {"not allowed to change it", {}, 0, false, RC_AUTH_FAILED},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(start(with(kExpired, c.extra))) << srv->error();
    script().reset();
    script().answer = answerNewPassword("changed1", c.answer);
    if (c.authorised) psSetpswdA();
    else *psGetExtP() = psExtP_t{};
    testing::internal::CaptureStderr();
    Sess_o* e = fresh("secret99");
    EXPECT_EQ(Logon(e), c.rc) << c.name;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("QRV1831E") != std::string::npos, !c.authorised) << c.name << err;
    std::vector<unsigned> want = {1, kConnecting, 2, kChangeFailed};
    if (!c.authorised) want = {1, kConnecting, kChangeFailed};
    EXPECT_EQ(script().sequence(), want) << c.name;
    EXPECT_TRUE(e->sessIsInit(e)) << c.name;
    EXPECT_EQ(e->sessGetUint8(e, sfSessType), SESS_TYPE_BACKUP) << c.name;
  }
}

TEST_F(LogonTest, AnExpiredStoredPasswordIsReplacedByAGeneratedOne) {
  ASSERT_TRUE(start(with(kNode, {"--expired", "NODE1"}))) << srv->error();
  Sess_o* s = generating("secret99");
  ASSERT_EQ(Logon(s), 0);
  EXPECT_EQ(script().sequence(), (std::vector<unsigned>{1, kConnecting, kChanged, 7}));
  std::string now = stored();
  EXPECT_EQ(now.size(), 8u);
  EXPECT_NE(now, "SECRET99");
  EXPECT_EQ(previous(), "(none)");  // settled by the sign-on with the new one
  EXPECT_EQ(field(2, "in", "VerUpd", "check"), "ok");
  EXPECT_EQ(field(2, "in", "VerUpd", "new-len"), "8");
  EXPECT_EQ(field(3, "out", "AuthResult", "check"), "ok");
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "");  // from the file: gone after use
  ASSERT_EQ(s->sessClose(s), 0);

  // The next session signs on with the stored one and asks nothing.
  script().reset();
  Sess_o* next = generating("");
  ASSERT_EQ(Logon(next), 0);
  EXPECT_EQ(script().sequence(), (std::vector<unsigned>{1, kConnecting, 7}));
  EXPECT_EQ(stored(), now);
}

// A generated password is stored before the server hears of it, with the one
// it replaces beside it: whatever happens to the change, the next sign-on
// finds the password the server holds without asking anybody.
TEST_F(LogonTest, ThePasswordFileSurvivesWhatHappensToTheChange) {
  struct Case {
    const char* name;
    std::vector<std::string> faults;  // connection 2 is the update-verifier session
    int rc;                           // of the first logon; 1: any lost connection
    bool keptBeside;                  // the new one stored, the old one beside it
    bool taken;                       // the server took the new one
  } cases[] = {
      {"dropped before the update-verifier sign-on", {"--conn", "2", "--drop-on", "SignOn"}, 1, false, false},
      {"dropped at the change", {"--conn", "2", "--drop-on", "VerUpd"}, 1, true, false},
      {"dropped at the commit", {"--conn", "2", "--drop-on", "EndTxn"}, 1, true, false},
      {"the change refused", {"--conn", "2", "--vote-txn", "1=abort:9"}, 9, true, false},
      // As a lost answer leaves it: the server has the new one, the client
      // has not signed on with it.
      {"dropped at the sign-on after the change", {"--conn", "3", "--drop-on", "SignOn"}, 1, true, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(start(with(kNode, with({"--expired", "NODE1"}, c.faults)), StandIn::Store::Directory))
        << srv->error();
    script().reset();
    Sess_o* s = generating("secret99");
    int rc = Logon(s);
    if (c.rc == 1) {
      EXPECT_LT(rc, 0) << c.name;
    } else {
      EXPECT_EQ(rc, c.rc) << c.name;
    }
    EXPECT_EQ(script().sequence(), (std::vector<unsigned>{1, kConnecting, c.taken ? kChanged : kChangeFailed}))
        << c.name;
    std::string first = stored();
    if (c.keptBeside) {
      EXPECT_EQ(first.size(), 8u) << c.name;
      EXPECT_EQ(previous(), "SECRET99") << c.name;
    } else {
      EXPECT_EQ(first, "SECRET99") << c.name;
      EXPECT_EQ(previous(), "(none)") << c.name;
    }
    // The next logon, the faults gone: the password the server holds is
    // found, an expired one replaced, and nothing is asked.
    ASSERT_TRUE(srv->restart(std::vector<std::string>{})) << srv->error();
    script().reset();
    Sess_o* next = generating("");
    ASSERT_EQ(Logon(next), 0) << c.name;
    EXPECT_EQ(script().count(LOGIN_TYPE_PASSWORD_PROMPT), 0) << c.name;
    EXPECT_EQ(previous(), "(none)") << c.name;
    std::string settled = stored();
    EXPECT_EQ(settled.size(), 8u) << c.name;
    if (c.taken) {
      EXPECT_EQ(settled, first) << c.name;
    }
    EXPECT_EQ(zqtest::count(srv->log(), "ev", "accept"), c.taken ? 1u : c.keptBeside ? 4u : 3u) << c.name;
  }
}

// Only the server's refusal of the stored password removes the file; a
// password that never reached it says nothing against the file.
TEST_F(LogonTest, TheStoredPasswordGoesOnlyWhenTheServerRefusesIt) {
  // Refused at the update-verifier sign-on of an expired password.
  ASSERT_TRUE(start({"--node", "NODE1=OTHER99", "--expired", "NODE1"})) << srv->error();
  Sess_o* s = generating("secret99");
  script().answer = answerPasswords({"other99"});
  EXPECT_EQ(Logon(s), RC_AUTH_FAILED);
  EXPECT_EQ(stored(), "(none)");
  EXPECT_EQ(script().count(LOGIN_TYPE_PASSWORD_PROMPT), 0);
  // The next logon asks for it, and the expired password typed is replaced
  // by a generated one.
  Sess_o* again = generating("");
  ASSERT_EQ(Logon(again), 0);
  EXPECT_EQ(script().count(LOGIN_TYPE_PASSWORD_PROMPT), 1);
  EXPECT_EQ(stored().size(), 8u);
  EXPECT_EQ(previous(), "(none)");

  // Refused at an ordinary sign-on: removed, asked for, stored.
  ASSERT_TRUE(start({"--node", "NODE1=OTHER99"})) << srv->error();
  script().reset();
  script().answer = answerPasswords({"other99"});
  Sess_o* r = generating("secret99");
  ASSERT_EQ(Logon(r), 0);
  EXPECT_EQ(script().sequence(), (std::vector<unsigned>{1, kConnecting, 3, 7}));
  EXPECT_EQ(stored(), "OTHER99");

  // The connection lost during the sign-on: the file stays.
  ASSERT_TRUE(start({"--node", "NODE1=SECRET99", "--conn", "1", "--drop-on", "SignOnAuth"})) << srv->error();
  script().reset();
  Sess_o* lost = generating("secret99");
  EXPECT_LT(Logon(lost), 0);
  EXPECT_EQ(stored(), "SECRET99");
  EXPECT_EQ(script().count(LOGIN_TYPE_PASSWORD_PROMPT), 0);
}

// An answer to the registration prompt (type 5).
std::function<int(unsigned, loginStruct_t*)> answerRegistration(int rc = 0) {
  return [rc](unsigned type, loginStruct_t* r) {
    if (type != LOGIN_TYPE_REGISTRATION) return 0;
    std::snprintf(r->registration.password, r->registration.passwordCapacity + 1, "regpw1");
    std::snprintf(r->registration.contact, r->registration.contactCapacity + 1, "ops desk");
    return rc;
  };
}

TEST_F(LogonTest, AnUnknownNodeRegistersWhereTheServerAllowsIt) {
  ASSERT_TRUE(start({"--registration", "open"})) << srv->error();
  psSetpswdA();
  script().answer = answerRegistration();
  Sess_o* s = fresh("");
  ASSERT_EQ(Logon(s), 0);
  EXPECT_EQ(script().sequence(), (std::vector<unsigned>{1, kConnecting, 5, 7}));
  EXPECT_EQ(script().calls[2].texts, (std::vector<std::string>{"node1", "255"}));
  EXPECT_EQ(field(1, "out", "SignOnResp", "why"), "unknown");
  EXPECT_EQ(field(2, "in", "SignOn", "type"), "2");
  EXPECT_EQ(field(2, "in", "OpenReg", "contact"), "ops desk");
  EXPECT_EQ(field(2, "in", "OpenReg", "password-len"), "6");
  EXPECT_EQ(field(2, "out", "EndTxn", "vote"), "1");
  EXPECT_EQ(field(3, "out", "AuthResult", "check"), "ok");
  EXPECT_EQ(s->sessGetUint8(s, sfSessType), SESS_TYPE_BACKUP);

  // With the password file, the registered password is stored.
  ASSERT_TRUE(start({"--registration", "open"})) << srv->error();
  script().reset();
  script().answer = answerRegistration();
  Sess_o* g = generating("");
  ASSERT_EQ(Logon(g), 0);
  EXPECT_EQ(stored(), "REGPW1");

  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int answer;
    bool authorised;
    int rc;
    std::vector<unsigned> calls;
  } cases[] = {
      {"cancelled", {}, RC_ABORT_BY_USER, true, RC_ABORT_BY_USER, {1, kConnecting, 5}},
      {"the server refuses it", {"--conn", "2", "--vote-txn", "1=abort:10"}, 0, true, 10,
       {1, kConnecting, 5, 600 + LOGIN_REASON_REGISTRATION_FAILED}},
      {"not allowed to register", {}, 0, false, RC_SIGNON_NODE_UNKNOWN,
       {1, kConnecting, 600 + LOGIN_REASON_NO_REGISTRATION}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(start(with({"--registration", "open"}, c.extra))) << srv->error();
    script().reset();
    script().answer = answerRegistration(c.answer);
    *psGetExtP() = psExtP_t{};
    if (c.authorised) psSetpswdA();
    options()->passwordAccess = 0;
    Sess_o* r = fresh("");
    EXPECT_EQ(Logon(r), c.rc) << c.name;
    EXPECT_EQ(script().sequence(), c.calls) << c.name;
    EXPECT_FALSE(r->sessIsSignedOn(r)) << c.name;
    EXPECT_EQ(r->sessIsUninit(r), c.rc == RC_ABORT_BY_USER) << c.name;  // cancelled: terminated
    EXPECT_EQ(r->sessGetUint8(r, sfSessType), SESS_TYPE_BACKUP) << c.name;
  }
}

TEST_F(LogonTest, ThePasswordIsChangedOnRequest) {
  ASSERT_TRUE(start(kNode)) << srv->error();
  psSetpswdA();
  Sess_o* s = fresh();
  ASSERT_EQ(NewPassword(s, "secret99", "changed1"), 0);
  EXPECT_EQ(script().sequence(), (std::vector<unsigned>{4, kChanged, kConnecting, 7}));
  EXPECT_EQ(field(1, "in", "SignOn", "type"), "3");
  EXPECT_EQ(field(1, "in", "VerUpd", "check"), "ok");
  EXPECT_EQ(field(2, "in", "SignOn", "type"), "4");
  EXPECT_EQ(field(2, "out", "AuthResult", "check"), "ok");
  EXPECT_TRUE(s->sessIsSignedOn(s));

  // Both asked for, on a server without authentication: one more notice;
  // with the password file the new one is stored.
  ASSERT_TRUE(start(with(kNode, {"--auth", "off"}))) << srv->error();
  script().reset();
  script().answer = [](unsigned type, loginStruct_t* r) {
    if (type != LOGIN_TYPE_NEW_PASSWORD) return 0;
    EXPECT_STREQ(r->newPassword.password, "");
    EXPECT_STREQ(r->newPassword.newPassword, "");
    std::snprintf(r->newPassword.password, 65, "secret99");
    std::snprintf(r->newPassword.newPassword, 65, "changed2");
    return 0;
  };
  Sess_o* g = generating("secret99");
  ASSERT_EQ(NewPassword(g, nullptr, ""), 0);
  EXPECT_EQ(script().sequence(),
            (std::vector<unsigned>{4, kChanged, 600 + LOGIN_REASON_CHANGED_NO_AUTH, kConnecting, 7}));
  EXPECT_EQ(stored(), "CHANGED2");

  // A change that fails is reported as failed, also when the sign-on that
  // follows works with the old password.
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    const char* current;
    const char* fresh;
    int kind;  // client type
    int rc;
    std::vector<unsigned> calls;
  } cases[] = {
      {"wrong current password", {}, "wrong1", "changed1", ctCLBackup, RC_AUTH_FAILED,
       {4, kChangeFailed, kConnecting, 3, 7}},
      {"the server refuses the new one", {"--vote-txn", "1=abort:4"}, "secret99", "changed1", ctCLBackup, 4,
       {4, kChangeFailed, kConnecting, 3, 7}},
      {"the same for the interface library", {"--vote-txn", "1=abort:4"}, "secret99", "changed1", ctCLAPI,
       RC_AUTH_FAILED, {4, kChangeFailed, kConnecting, 3, 7}},
      {"a new password longer than 64", {}, "secret99", "", ctCLBackup, RC_VERB_TOO_LONG, {}},
  };
  const std::string tooLong(65, 'n');
  for (const Case& c : cases) {
    ASSERT_TRUE(start(with(kNode, c.extra))) << srv->error();
    script().reset();
    script().answer = answerPasswords({"secret99"});
    optSetClientType(opt, c.kind);
    options()->passwordAccess = 0;
    Sess_o* f = fresh();
    EXPECT_EQ(NewPassword(f, c.current, *c.fresh ? c.fresh : tooLong.c_str()), c.rc) << c.name;
    EXPECT_EQ(script().sequence(), c.calls) << c.name;
    EXPECT_EQ(f->sessIsSignedOn(f), !c.calls.empty()) << c.name;  // signed on with the old one
    EXPECT_EQ(f->sessGetUint8(f, sfSessType), SESS_TYPE_BACKUP) << c.name;
  }

  // A process that may not use the password file and has no virtual node
  // name may not change it.
  *psGetExtP() = psExtP_t{};
  script().reset();
  Sess_o* n = fresh();
  EXPECT_EQ(NewPassword(n, "secret99", "changed1"), RC_AUTH_FAILED);
  EXPECT_EQ(script().sequence(), (std::vector<unsigned>{600 + LOGIN_REASON_MAY_NOT_CHANGE}));
}

}  // namespace
