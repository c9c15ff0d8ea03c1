// Return-code messages: the code in front of a message of a repository the
// test makes, the cut at the documented size, a missing repository, and
// the project's repository holding a text for every code of the table.
#include <cstring>
#include <string>
#include <vector>

#include "apifixture.h"
#include "apircmsg.h"
#include "nls.h"
#include "nls_fixture.h"

using apitest::ApiDirTest;
using testnls::one;

namespace {

// Turns return codes into message texts through zqvRCMsg, reading a repository from the test's own
// directory. Some tests write a small one whose texts are known, one leaves it out, and others
// copy in the project's. The call is made both with and without a preceding zqvSetUp, because it
// must work alone and must also leave a prepared process as it found it.
class RcMsg : public ApiDirTest {
 protected:
  void makeRepository(const std::map<unsigned, std::vector<testnls::Segment>>& msgs) {
    testnls::writeFile(dir / "zqcameng.txt", testnls::buildRepository(msgs));
  }
};

TEST_F(RcMsg, TheCodeStandsInFrontOfTheMessageItSelects) {
  std::string longText(2000, 'x');
  std::vector<testnls::Segment> segments;
  // The 2000 characters are stored as four segments of 500, so the text has to be joined again
  // before it can be cut.
  for (size_t at = 0; at < longText.size(); at += 500) segments.push_back({NLS_SEV_E, "", longText.substr(at, 500)});
  // The keys are message numbers, not return codes. Code 2041 leads to 238, 0 to 302 and -452 to
  // 1475, while a code without a message of its own falls back to 322.
  makeRepository({
      {238, one(NLS_SEV_E, "Call out of order.")},
      {302, one(NLS_SEV_I, "All is well.")},
      {322, one(NLS_SEV_E, "No text for this code.")},
      {268, one(NLS_SEV_E, "Refused.")},
      {1475, one(NLS_SEV_E, "Link down.")},
      {224, segments},
  });
  // The code is padded so that the message starts at the tenth character: "(RC0)" takes four
  // blanks and "(RC2041)" one. With no message found, the blanks are left off as well.
  struct Case {
    int16_t rc;
    std::string text;
  } cases[] = {
      {ZQV_RC_BAD_CALL_SEQUENCE, "(RC2041) Call out of order."},
      {0, "(RC0)    All is well."},
      {-452, "(RC-452) Link down."},
      {25, "(RC25)   Refused."},
      {9999, "(RC9999) No text for this code."},
      {2021, "(RC2021) No text for this code."},
      {ZQV_RC_WRONG_VERSION_PARM, "(RC2065)"},  // its message is not in this repository
  };
  for (const Case& c : cases) {
    char msg[ZQV_RC_MSG_SIZE];
    EXPECT_EQ(zqvRCMsg(0, c.rc, msg), 0) << c.rc;
    EXPECT_EQ(std::string(msg), c.text) << c.rc;
    EXPECT_EQ(optionObjectP, nullptr) << "prepared for the call alone";
  }

  // A message longer than the buffer's documented size is cut to it.
  std::vector<char> buffer(ZQV_RC_MSG_SIZE + 64, '#');
  EXPECT_EQ(zqvRCMsg(0, 2017, buffer.data()), 0);
  EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(ZQV_RC_MSG_SIZE - 1));
  EXPECT_EQ(std::string(buffer.data(), 9), "(RC2017) ");
  EXPECT_EQ(std::string(buffer.begin() + ZQV_RC_MSG_SIZE, buffer.end()), std::string(64, '#'));
}

TEST_F(RcMsg, AMissingRepositoryIsReportedInTheBuffer) {
  char msg[ZQV_RC_MSG_SIZE];
  // The failure is returned and also written into the buffer together with the code asked for.
  EXPECT_EQ(zqvRCMsg(0, ZQV_RC_BAD_CALL_SEQUENCE, msg), 610);
  EXPECT_STREQ(msg, "rc = 2041, zqvRCMsg error rc = 610 Unable to open message text file");
  // A null buffer is reported ahead of the missing repository, which would otherwise give 610 here
  // too.
  EXPECT_EQ(zqvRCMsg(0, 0, nullptr), ZQV_RC_NULL_MESSAGE_BUFFER);
}

TEST_F(RcMsg, NothingIsLeftForTheSetUpThatFollows) {
  repository();
  apitest::spit(dir / "zqv.sys", "SERVERNAME S\n  TCPSERVERADDRESS 127.0.0.1\n");
  char msg[ZQV_RC_MSG_SIZE];
  ASSERT_EQ(zqvRCMsg(0, ZQV_RC_NO_MEMORY, msg), 0);
  // This succeeds only if the call before it left no prepared state in the way.
  EXPECT_EQ(zqvSetUp(0, nullptr), 0);
  // Prepared by zqvSetUp, the call leaves the process as it was.
  ASSERT_EQ(zqvRCMsg(0, ZQV_RC_NO_MEMORY, msg), 0);
  EXPECT_NE(optionObjectP, nullptr);
  EXPECT_EQ(zqvCleanUp(0), 0);
}

TEST_F(RcMsg, TheProjectRepositoryHasATextForEveryCode) {
  repository();
  apitest::spit(dir / "zqv.sys", "SERVERNAME S\n  TCPSERVERADDRESS 127.0.0.1\n");
  ASSERT_EQ(zqvSetUp(0, nullptr), 0);
  int codes[400];
  int n = apiRcTableCodes(codes, 400);
  // The count is exact, so a change in the number of codes in the table has to be made here too.
  ASSERT_EQ(n, 270);
  char unknown[ZQV_RC_MSG_SIZE];
  ASSERT_EQ(zqvRCMsg(0, 9999, unknown), 0);
  // Skips the eight characters of "(RC9999)", as substr(8) does for each code below, so that only
  // the texts are compared.
  const std::string unknownText = unknown + 8;
  for (int i = 0; i < n; ++i) {
    char msg[ZQV_RC_MSG_SIZE];
    ASSERT_EQ(zqvRCMsg(0, static_cast<int16_t>(codes[i]), msg), 0);
    std::string text = msg;
    std::string form = "(RC" + std::to_string(codes[i]) + ")";
    EXPECT_EQ(text.substr(0, form.size()), form);
    EXPECT_GT(text.size(), 10u) << codes[i];
    // Codes that the table sends to the fallback message, such as 2021, share its text and are
    // left out of the comparison.
    if (apiMsgForRc(codes[i]) != apiMsgForRc(9999)) {
      EXPECT_NE(text.substr(8), unknownText) << codes[i];
    }
  }
  EXPECT_EQ(zqvCleanUp(0), 0);
}

}  // namespace
