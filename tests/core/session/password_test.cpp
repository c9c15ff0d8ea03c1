// The password object: generated passwords, the hashed file name, the
// getter with the stored password file, and the clean-up's pending actions.
#include "password.h"
#include "tca.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>

#include "pswdfile.h"
#include "sessfixture.h"
#include "sesspeer.h"
#include "strutil.h"

using namespace sesstest;

namespace {

constexpr char kSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-+&";

class PasswordTest : public SessTest {
 protected:
  // A session with PASSWORDACCESS generate, its file in the test's
  // directory; server names the file unless empty.
  Sess_o* generating(const char* server = "") {
    options()->passwordAccess = 1;
    std::snprintf(options()->zq_pw, sizeof options()->zq_pw, "%s/", dir.c_str());
    std::snprintf(options()->serverName, sizeof options()->serverName, "%s", server);
    return make();
  }
  std::string path(Sess_o* s) { return pswdFGetPswdFileName(s, nullptr); }
  void TearDown() override {
    *psGetExtP() = psExtP_t{};
    SessTest::TearDown();
  }
};

TEST(PasswordGenerator, EightCharactersOfTheSetEachDrawnEvenly) {
  std::map<char, int> seen;
  constexpr int kDraws = 2000;
  for (int i = 0; i < kDraws; ++i) {
    char pw[PSWD_GENERATED_LEN + 2];
    std::memset(pw, 'x', sizeof pw);
    pswdFGeneratePswd(pw);
    ASSERT_EQ(std::strlen(pw), 8u);
    for (int k = 0; k < 8; ++k) {
      ASSERT_NE(std::strchr(kSet, pw[k]), nullptr) << pw;
      seen[pw[k]]++;
    }
  }
  // 16,000 characters: about 390 of each (deviation 20). Were the bytes of
  // 246 and above folded in, the first ten of the set would get about 437
  // and the others 375.
  ASSERT_EQ(seen.size(), 41u);
  double first = 0, rest = 0;
  for (const auto& [c, n] : seen) {
    EXPECT_GT(n, 290) << c;
    EXPECT_LT(n, 490) << c;
    (std::strchr(kSet, c) - kSet < 10 ? first : rest) += n;
  }
  EXPECT_LT(std::abs(first / 10 - rest / 31), 30) << first / 10 << " against " << rest / 31;
}

TEST_F(PasswordTest, TheServersHashedNameCompletesABareDirectoryOnce) {
  Sess_o* s = generating();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(path(s), dir + "/");
  ASSERT_EQ(s->sessSetString(s, sfServerName, "PEER"), 0);
  ASSERT_EQ(pswdFAddserverName(s), 0);
  char hashed[9];
  ASSERT_EQ(utGenerateHashedName("PEER", hashed, sizeof hashed), 0);
  EXPECT_EQ(path(s), dir + "/" + hashed + ".PWD");
  ASSERT_EQ(s->sessSetString(s, sfServerName, "OTHER"), 0);
  ASSERT_EQ(pswdFAddserverName(s), 0);
  EXPECT_EQ(path(s), dir + "/" + hashed + ".PWD");

  Sess_o* named = generating("ALPHA");
  ASSERT_EQ(pswdFAddserverName(named), 0);
  EXPECT_EQ(path(named), dir + "/ALPHA");
}

TEST_F(PasswordTest, TheSessionFormsOfThePasswordFileRoutinesWork) {
  Sess_o* s = generating("ALPHA");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getPassword, pswdFGetPassword);
  EXPECT_FALSE(s->sessGetBool(s, sfUseTca));
  EXPECT_EQ(pswdFIgetneedTA(s->sessGetpswdFIp(s)), 0);
  ASSERT_EQ(s->sessSetPassword(s, "stored1"), 0);
  ASSERT_EQ(psWritePswdFile(s), 0);
  struct stat st;
  ASSERT_EQ(stat((dir + "/ALPHA").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  s->sessClearPassword(s);
  ASSERT_EQ(psReadPswdFile(s), 0);
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "STORED1");
  psDeletePasswordFile(s);
  EXPECT_FALSE(std::filesystem::exists(dir + "/ALPHA"));
}

TEST_F(PasswordTest, APasswordFromTheFileIsForgottenAfterUse) {
  Sess_o* s = generating("ALPHA");
  ASSERT_EQ(s->sessSetPassword(s, "stored1"), 0);
  ASSERT_EQ(psWritePswdFile(s), 0);
  s->sessClearPassword(s);
  ASSERT_EQ(s->getPassword(s), 0);
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "STORED1");
  EXPECT_TRUE(s->sessGetBool(s, sfPasswordFromFile));
  EXPECT_EQ(LoginScript::get().calls.size(), 0u);
  EXPECT_EQ(pswdFCleanUp(s), 0);
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "");
  EXPECT_FALSE(s->sessGetBool(s, sfPasswordFromFile));
}

TEST_F(PasswordTest, AMissingFileIsAskedForOnlyWhenTheProcessMayUseIt) {
  Sess_o* s = generating("ALPHA");
  auto& script = LoginScript::get();
  script.answer = answerPassword("TYPED22");
  EXPECT_EQ(s->getPassword(s), RC_PSWD_FILE_MISSING);  // not authorised: no prompt
  EXPECT_EQ(script.calls.size(), 0u);

  psSetpswdA();
  ASSERT_EQ(s->getPassword(s), 0);
  EXPECT_EQ(script.count(LOGIN_TYPE_PASSWORD_PROMPT), 1);
  EXPECT_FALSE(s->sessGetBool(s, sfPasswordFromFile));
  EXPECT_FALSE(std::filesystem::exists(dir + "/ALPHA"));
  // The typed password is due to be stored, and stays in memory.
  EXPECT_EQ(pswdFCleanUp(s), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/ALPHA"));
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "TYPED22");
  char back[65];
  psPswdFileInfo_t fi{};
  ASSERT_EQ(psHookGetPswdFileInfo(s, &fi), 0);
  ASSERT_EQ(psReadPswdFileFI(&fi, back), 0);
  EXPECT_STREQ(back, "TYPED22");
}

TEST_F(PasswordTest, AWriteThatFailsIsReportedAndAMailWithoutProgramDropped) {
  std::ofstream(dir + "/file").put('x');  // where the directory would have to be
  Sess_o* s = generating("file/ALPHA");
  pswdFI* fi = s->sessGetpswdFIp(s);
  ASSERT_EQ(s->sessSetPassword(s, "x1"), 0);
  pswdFIsetWritePswd(fi);
  pswdFIsetMailPswd(fi);
  EXPECT_EQ(fi->mailProg, 0);
  EXPECT_EQ(pswdFCleanUp(s), -1);
  EXPECT_EQ(fi->writePending, 0);
  EXPECT_EQ(fi->mailPending, 0);
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "X1");
  pswdFIsetMailPswd(fi);
  pswdFIresetMailPswd(fi);
  EXPECT_EQ(fi->mailPending, 0);
  // No object: nothing to do.
  pswdFIsetWritePswd(nullptr);
  EXPECT_EQ(pswdFIgetneedTA(nullptr), 0);
}

// A user without rights to the file needs the trusted agent: the session
// is made with the agent's slots and control block.
TEST_F(PasswordTest, ASessionThatNeedsTheAgentGetsTheAgentsSlots) {
  psGetExtP()->savedruid = 4321;  // not root, not set-user-id
  options()->passwordAccess = 1;
  options()->tcpPortNum = 1;
  Sess_o* s = new_SessionObject(options());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sessGetBool(s, sfUseTca), 1);
  EXPECT_EQ(s->sessInit, TcaSessInit);
  EXPECT_EQ(s->newTcaObj, NewTcaObj);
  EXPECT_NE(tcaGetObj(s), nullptr);
  delete_SessionObject(s);
  psGetExtP()->savedruid = 0;
}

// A sign-on with the stored password: read for the exchange, then gone.
TEST_F(PasswordTest, ASignOnUsesTheStoredPasswordAndForgetsIt) {
  ServerCfg cfg;
  ScriptPeer peer([&](PeerConn& c) {
    if (serveSignOn(c, cfg)) serveRest(c, cfg);
  });
  Sess_o* s = generating("ALPHA");
  options()->tcpPortNum = peer.port();
  ASSERT_EQ(s->sessSetPassword(s, "secret99"), 0);
  ASSERT_EQ(psWritePswdFile(s), 0);
  s->sessClearPassword(s);
  ASSERT_EQ(scFillStartUpFromOptions(s), 0);
  ASSERT_EQ(s->sessInit(s), 0);
  ASSERT_EQ(OpenSess(s), 0);
  EXPECT_EQ(s->sessGetUint8(s, sfAuthenticated), 1);
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "");
  EXPECT_FALSE(s->sessGetBool(s, sfPasswordFromFile));
  EXPECT_EQ(LoginScript::get().calls.size(), 0u);
}

}  // namespace
