// The return-code map, against the program's own message repository.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "msgsig.h"
#include "nls.h"
#include "msgrepo.h"
#include "optseam.h"
#include "rcmap.h"

// The program's repository open, with an error log in a private directory
// (the core itself runs for the whole test program).
class ReturnCodeMap : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::string errLog;

  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zqrcmapXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    errLog = (dir / "zqverror.log").string();
    optSeamSetReaders(nullptr);
    ASSERT_EQ(nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, errLog.c_str()), 0);
  }
  void TearDown() override {
    nlterm();
    // With an error code passed in, remove_all reports a failure there and does not throw out of
    // TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string errorLog() const {
    // The log is opened anew for each call, so it shows what has been written so far. A file that
    // cannot be opened reads as empty.
    std::ifstream f(errLog);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(ReturnCodeMap, MapsCodesToMessages) {
  struct Case {
    int rc, msg;
  };
  const Case cases[] = {
      // ends of the runs, and each message that serves several codes
      {101, 5053}, {-58, 5053}, {-50, 5101}, {119, 5068}, {133, 5082}, {1, 5029}, {15, 5043},
      {16, 5117}, {-416, 1457}, {-415, 1458}, {-452, 1475}, {935, 5180}, {-150, 5080}, {131, 5080},
      {139, 5080}, {145, 5080}, {146, 5080}, {147, 5080}, {30, 5093}, {62, 5093}, {63, 5094},
      {114, DcgRCMap::kUnknownCodeMsg}, {102, 5054}, {104, 5055}, {140, 5086}, {144, 5090}, {-304, 1404},
      {-300, 1400}, {64, 5120}, {65, 5119}, {411, 1039}, {412, 1040},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DcgRCMap::cgMap(c.rc), c.msg) << c.rc;
    EXPECT_EQ(DpsRCMap::ciMap(c.rc), c.msg) << c.rc;
  }
  // This covers 114 too: it maps to the unknown-code message but is a known code, so it must not
  // be logged.
  EXPECT_EQ(errorLog().find("has no message"), std::string::npos) << "mapped codes log nothing";
}

TEST_F(ReturnCodeMap, UnknownCodesAreLogged) {
  // Gaps between the runs, 0, and both ends of int, where careless index arithmetic would
  // overflow.
  for (int rc : {0, 19, 28, 103, 134, 148, 999, -1, INT_MIN, INT_MAX})
    EXPECT_EQ(DcgRCMap::cgMap(rc), DcgRCMap::kUnknownCodeMsg) << rc;
  const std::string log = errorLog();
  EXPECT_NE(log.find("Return code 0 has no message of its own."), std::string::npos) << log;
  EXPECT_NE(log.find("Return code -2147483648 has no message of its own."), std::string::npos) << log;
}

TEST_F(ReturnCodeMap, EveryMappedMessageHasAText) {
  int mapped = 0;
  // The range reaches past -452 and 935, the outermost codes in the table above, so stray entries
  // just beyond them would change the count.
  for (int rc = -460; rc <= 940; ++rc) {
    const int msg = DcgRCMap::cgMap(rc);
    EXPECT_EQ(DpsRCMap::ciMap(rc), msg);
    // Code 114 is passed over here along with the unmapped ones, which is why 236 is expected and
    // not 237.
    if (msg == DcgRCMap::kUnknownCodeMsg) continue;
    ++mapped;
    EXPECT_NE(msgExpectedSignature(static_cast<unsigned>(msg)), nullptr) << rc << " gives " << msg;
  }
  EXPECT_EQ(mapped, 236) << "237 codes, one of them (114) giving the unknown-code message";
  EXPECT_NE(msgExpectedSignature(DcgRCMap::kUnknownCodeMsg), nullptr);
}
