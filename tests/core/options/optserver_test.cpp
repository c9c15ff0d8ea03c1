// Options the server holds for the node, beside the local option files:
// which of them are taken, and responses whose lengths do not fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "optfilefixture.h"
#include "optserver.h"
#include "policyfixture.h"

using polrec::Bytes;
using polrec::option;

namespace {

// Starts each test with values already set by two local option files and a fake server in place of
// the session, so that server options meet real file values. The tests use this to see which side
// wins.
class ServerOptTest : public OptFileTest {
 protected:
  void SetUp() override {
    OptFileTest::SetUp();
    // The fake is one shared instance, so it is reset to keep the responses, return codes and read
    // position of an earlier test out of this one. Installing it routes the query's exchange to
    // it.
    FakeServer::get() = FakeServer{};
    FakeServer::install();
    // In the programs' order: the client options file, then the system's.
    write("zqv.opt", "VERBOSE\nSUBDIR yes\n");
    ASSERT_EQ(user(dir + "/zqv.opt"), 0) << error->line;
    ASSERT_EQ(sysText("SERVERNAME s\nTCPSERVERADDRESS h\nTXNBYTELIMIT 1000\nDOMAIN /home\n"), 0)
        << error->line;
  }
  void TearDown() override {
    // Takes the fake out of the session hooks before the base fixture cleans up, so a later test
    // does not reach it by accident.
    optSetSessionSeams(nullptr);
    OptFileTest::TearDown();
  }
  FakeServer& server() { return FakeServer::get(); }
  int apply(int id, bool force, const char* text) { return obj->applyServerOption(obj, id, text, force ? 1 : 0); }
};

TEST_F(ServerOptTest, EachRuleOfPrecedence) {
  const uint32_t kb = 1024;
  struct Case {
    const char* what;
    int id;
    bool force;
    const char* text;
    int rc;
    std::function<bool()> holds;
    uint8_t source;   // of the id afterwards
  } cases[] = {
      {"settable, set in a local file, not forced: the file's value stays", 377, false, "500", 418,
       [&] { return b->maxTxnByteLimit == 1000 * kb; }, SRC_FILE},
      {"the same forced: the server's value, both sources", 377, true, "500", 0,
       [&] { return b->maxTxnByteLimit == 500 * kb; }, SRC_FILE | SRC_SERVER_FORCED},
      {"always taken although the other of the pair is in the file", 322, false, "", 0,
       [&] { return b->msgMode == 0; }, SRC_SERVER},
      {"always taken beside the file's own", 167, false, "/srv", 0,
       [&] {
         for (DomainEntry* e = b->domainList; e; e = e->next)
           if (std::string(e->name) == "/srv") return true;
         return false;
       },
       SRC_FILE | SRC_SERVER},
      {"not settable by the server, even forced", 367, true, "1600", 417,
       [&] { return b->tcpPortNum == 1500; }, SRC_DEFAULT},
      {"settable, not set here, not forced", 148, false, "no", 0, [&] { return b->compressal == 0; }, SRC_SERVER},
      {"settable, set in the client options file, not forced", 356, false, "no", 418,
       [&] { return b->subdir == 1; }, SRC_FILE},
      {"a value out of range is refused", 141, true, "9", 400, [&] { return b->maxRetries == 4; }, SRC_DEFAULT},
      {"an id without a keyword", 998, true, "x", 400, [] { return true; }, SRC_DEFAULT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A code of 418 means a local value was kept, and 417 that the server may not set this option
    // at all, even when forced. Forcing does not lift the range check either: 9 retries are
    // refused with 400.
    EXPECT_EQ(apply(c.id, c.force, c.text), c.rc);
    EXPECT_TRUE(c.holds());
    if (c.id < 999) {
      EXPECT_EQ(sourceOf(c.id), c.source);
    }
  }
  // At 1100 characters the text is refused even when forced, and the 500 from the earlier forced
  // case stays. The limit is given in kilobytes, hence the factor of 1024.
  std::string tooLong(1100, '9');
  EXPECT_EQ(apply(377, true, tooLong.c_str()), OPT_RC_INVALID);
  EXPECT_EQ(b->maxTxnByteLimit, 500 * kb);
}

TEST_F(ServerOptTest, TheQueryAppliesEveryItemItCan) {
  // Two responses mix good items with ones that can't be used: an unknown statement, a blank one
  // and a text of 1100 characters. None of them may stop the items that follow, in the same
  // response or the next.
  server().optionResponses = {
      polrec::cat({option(377, true, "600"), option(222, false, "EXCLUDE.DIR /tmp"),
                   option(222, false, "BOGUS /x"), option(222, false, "   "),
                   option(222, true, "include /data/* mca")}),
      polrec::cat({option(148, false, "no"), option(348, true, std::string(1100, 's')),
                   option(377, false, "700")}),
  };
  server().optEnd = 0;
  EXPECT_EQ(optSendQuery(nullptr), 0);
  EXPECT_EQ(b->maxTxnByteLimit, 600u * 1024);   // the unforced 700 does not beat the file
  ASSERT_NE(b->dirExList, nullptr);
  EXPECT_EQ(b->dirExList->source, SRC_SERVER);
  // A single entry shows that the BOGUS and blank statements left nothing behind.
  EXPECT_EQ(b->dirExList->nextP, nullptr);
  ASSERT_NE(b->fileInExList, nullptr);
  EXPECT_STREQ(b->fileInExList->rawForm, "/data/*");
  EXPECT_STREQ(b->fileInExList->mcInfo.mcName, "MCA");
  // The force flag of the item decides the source of the statement, so this one is marked as
  // forced and the directory exclusion above is not.
  EXPECT_EQ(b->fileInExList->source, SRC_SERVER_FORCED);
  EXPECT_EQ(b->compressal, 0);   // after the item too long to take

  // Before the next query the server's statements go; the file's stay.
  ASSERT_EQ(obj->typeFreeOptions(obj, SRC_SERVER | SRC_SERVER_FORCED), 0);
  EXPECT_EQ(b->dirExList, nullptr);
  EXPECT_EQ(b->fileInExList, nullptr);

  server().optionResponses.clear();
  server().optEnd = 2;   // the node has no option set
  EXPECT_EQ(optSendQuery(nullptr), 2);
  // The failure of the query itself is returned, even though optEnd still holds 2 from the call
  // before.
  server().optQryRc = -50;
  EXPECT_EQ(optSendQuery(nullptr), -50);
}

TEST_F(ServerOptTest, AResponseWithABadLengthIsNotAppliedAtAll) {
  Bytes good = option(377, true, "700");
  Bytes shortRecord = {0x00, 0x04, 0x01, 0x79, 0x01};
  Bytes overrun = option(377, true, "800");
  // Raises the low byte of the length by one, so the record claims one byte more than the response
  // holds.
  overrun[1] += 1;
  struct Case {
    const char* what;
    Bytes items;
  } cases[] = {
      {"a record shorter than its head", polrec::cat({good, shortRecord})},
      {"a record of length 0", polrec::cat({good, {0x00, 0x00, 0x01, 0x79, 0x01}})},
      {"a record longer than the data", polrec::cat({good, overrun})},
      {"trailing bytes shorter than a head", polrec::cat({good, {0x00, 0x05, 0x01}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad record follows a valid one, so if items were applied while the response was being
    // walked, the limit would become 700 before the error was found. The second response is well
    // formed, but it must not be applied either.
    server().optionResponses = {c.items, option(148, true, "no")};
    server().optEnd = 0;
    EXPECT_EQ(optSendQuery(nullptr), RC_PROTOCOL_ERROR);
    EXPECT_EQ(b->maxTxnByteLimit, 1000u * 1024);
    EXPECT_EQ(b->compressal, 1);   // nor anything after it
    // Both responses are read although the first is bad, so nothing of this exchange is left over
    // for the next request.
    EXPECT_EQ(server().optAt, 2u);  // the exchange was read to its end
  }
}

TEST(ServerOptItems, InclExclItemsBecomeTheirStatements) {
  struct Case {
    const char* text;
    int id;
    const char* rest;
  } cases[] = {
      {"EXCLUDE.DIR /tmp", 189, "/tmp"},
      {"  include   '/a b/*'  MC1", 223, "'/a b/*'  MC1"},
      {"exclude.file.backup /x", 191, "/x"},
      {"TXNBYTELIMIT 300", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[64];
    // The conversion edits the text in place, so each literal is copied into a writable buffer
    // first.
    std::snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(ConvertInclExcl(222, text), c.id);
    if (c.rest) {
      EXPECT_STREQ(text, c.rest);
    }
  }
  char other[] = "300";
  // An id other than 222 passes straight through with its text unchanged, so callers can send each
  // item through this function.
  EXPECT_EQ(ConvertInclExcl(377, other), 377);
  EXPECT_STREQ(other, "300");
}

}  // namespace
