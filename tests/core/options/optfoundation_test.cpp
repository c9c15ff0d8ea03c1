// The message layer, the logs and the trace read their option values from
// the program's option object once it exists.
#include <gtest/gtest.h>

#include <cstring>

#include "msgrepo.h"
#include "nls.h"
#include "nlsinfo.h"
#include "optfixture.h"
#include "optseam.h"
#include "platopts.h"
#include "psseams.h"

namespace {

using Foundation = OptionTest;

TEST_F(Foundation, ReadsAndWritesTheProgramsObject) {
  EXPECT_EQ(optSeamPresent(), 1);
  EXPECT_EQ(optSeamClientType(), ctCLBackup);
  ASSERT_EQ(obj->setClientType(obj, ctCLAPI), 0);
  EXPECT_EQ(optSeamClientType(), ctCLAPI);

  EXPECT_EQ(optSeamErrorLogRetention(), 10000u);
  EXPECT_EQ(optSeamErrorLogDisposition(), 'D');
  EXPECT_STREQ(optSeamSchedLogName(), "zqvsched.log");
  ASSERT_EQ(any("SCHEDLOGNAME /var/log/zqv/sched.log"), 0);
  EXPECT_STREQ(optSeamSchedLogName(), "/var/log/zqv/sched.log");

  // The repository's default format lands in the options.
  optSeamSetDateFormat(4);
  EXPECT_EQ(b->date_format, 4);
  optSeamSetErrorLogRetention(30, 'S');
  EXPECT_EQ(b->errorLogRetDays, 30);
  EXPECT_EQ(b->errorLogDisposition, 'S');

  optionObjectP = nullptr;   // no object: nothing is logged
  EXPECT_EQ(optSeamPresent(), 0);
  EXPECT_STREQ(optSeamSchedLogName(), "zqvsched.log");
}

TEST_F(Foundation, ThePlatformReadsItsOptionsFromTheObject) {
  EXPECT_EQ(psOptNfsTimeout(), 10);
  ASSERT_EQ(any("NFSTIMEOUT 0"), 0);
  EXPECT_EQ(psOptNfsTimeout(), 0);
  ASSERT_EQ(obj->setClientType(obj, ctGUIBackup), 0);
  int type = -1;
  EXPECT_EQ(psOptClientType(&type), 0);
  EXPECT_EQ(type, ctGUIBackup);
  EXPECT_EQ(psOptDfsSupport(), 0);
  optionObjectP = nullptr;
  EXPECT_EQ(psOptNfsTimeout(), 10);
  EXPECT_EQ(psOptClientType(&type), RC_BAD_ARG);
}

TEST_F(Foundation, ThePasswordFileAndMountListReadTheObject) {
  ASSERT_EQ(any("PASSWORDDIR /var/zqpw"), 0);
  ASSERT_EQ(any("MAILPROG /usr/bin/mail root"), 0);
  EXPECT_STREQ(psOptPasswordDir(), "/var/zqpw");
  EXPECT_STREQ(psOptMailProg(), "/usr/bin/mail root");
  EXPECT_STREQ(psOptServerName(), "");
  const char* const* vmps = psOptVirtualMountPoints();
  ASSERT_NE(vmps, nullptr);
  EXPECT_EQ(vmps[0], nullptr);
}

TEST_F(Foundation, AFormatOptionOutranksTheRepositoryDefault) {
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->dateFormatSet, 0);
  ASSERT_EQ(any("DATEFORMAT 3"), 0);
  ASSERT_EQ(any("TIMEFORMAT 2"), 0);
  ASSERT_EQ(any("NUMBERFORMAT 5"), 0);
  EXPECT_EQ(g->dateFormatSet, 1);
  EXPECT_EQ(g->timeFormatSet, 1);
  EXPECT_EQ(g->numberFormatSet, 1);
  EXPECT_EQ(optSeamDateFormat(), 3);
  EXPECT_EQ(optSeamTimeFormat(), 2);
  EXPECT_EQ(optSeamNumberFormat(), 5);
  ASSERT_NE(nls, nullptr);
  EXPECT_STREQ(nls->dateFmtStr, "%Y-%m-%d");
  EXPECT_EQ(nls->dateSep, '-');
  EXPECT_STREQ(nls->timeFmtStr, "%H,%M,%S");
  EXPECT_EQ(nls->thousandSep, '.');
  EXPECT_EQ(nls->decimalSep, ',');
  ASSERT_EQ(any("NUMBERFORMAT 2"), 0);   // ',' for both
  EXPECT_EQ(nls->thousandSep, ',');
  EXPECT_EQ(nls->decimalSep, ',');
  EXPECT_EQ(nls->decimalSep2, ',');
  EXPECT_EQ(any("NUMBERFORMAT 0"), OPT_RC_INVALID);
  EXPECT_EQ(nls->thousandSep, ',');
  // Only checking sets nothing.
  g->dateFormatSet = 0;
  ASSERT_EQ(obj->validateAnyOptionStr(obj, "DATEFORMAT 1", 0, SRC_APPL), 0);
  EXPECT_EQ(g->dateFormatSet, 0);
  EXPECT_EQ(b->date_format, 3);
}

// Opening the repository reads the client type from the object; when the
// option layer cannot give it, its error is the result, and the repository
// is open all the same.
TEST_F(Foundation, OpeningTheRepositoryReadsTheClientType) {
  const std::string repo = std::string(ZQ_BINARY_DIR) + "/zqcameng.txt";
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(nlinit(repo.c_str(), 10, nullptr), 0);
  EXPECT_EQ(g->displayConversion, 1);  // the command-line client
  ASSERT_EQ(obj->setClientType(obj, ctGUIBackup), 0);
  ASSERT_EQ(nlinit(repo.c_str(), 10, nullptr), 0);
  EXPECT_EQ(g->displayConversion, 0);

  optionObjectP = nullptr;
  EXPECT_EQ(nlinit(repo.c_str(), 10, nullptr), RC_BAD_ARG);
  EXPECT_EQ(g->displayConversion, 0);
  EXPECT_NE(GetMsg(1823), nullptr);
  // A missing repository still says so first.
  EXPECT_EQ(nlinit("/nonexistent/zqcameng.txt", 10, nullptr), RC_NLS_OPEN);
  optionObjectP = obj;
  nlterm();
}

}  // namespace
