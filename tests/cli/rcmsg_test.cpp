// Return-code reports: the code-to-message table, the inserts each report
// passes, the special codes, the messages' texts in the message source,
// and the options-file error report.
#include <gtest/gtest.h>

#include <cstdarg>
#include <regex>
#include <string>
#include <vector>

#include "clcfixture.h"
#include "clcseams.h"
#include "msgsig.h"
#include "optobject.h"
#include "rcmsg.h"

namespace {

// Checks return-code reporting in layers. The first tests compare the code table, the insert lists
// and the message signatures as plain data, with no report made. The Reports tests install keep as
// the logger, send codes through ProcessError2 and examine what landed in the shared vector
// logged, which must be emptied before entries are counted. The Delivery tests install no logger,
// so they read the captured stream and the error log instead. The signature checks support the
// later tests, because keep relies on a message's signature to pull the inserts off the argument
// list.
TEST(ReturnCodeTable, CodesSelectTheirMessages) {
  struct Case {
    int code;
    int msg;
  };
  const Case cases[] = {
      // Single entries, from both ends and the middle.
      {-452, 1475}, {-421, 1471}, {-406, 1450}, {-401, 1452}, {-307, 1049}, {-254, 1092}, {-226, 1861},
      {-190, 1865}, {-151, 1010}, {-55, 1024}, {-50, 1017}, {24, 1238}, {27, 1353}, {38, 1330}, {70, 1367},
      {101, 1074}, {102, 1030}, {111, 14009}, {117, 14009}, {124, 14000}, {133, 14001}, {136, 1026},
      {137, 1025}, {152, 11116}, {173, 1116}, {185, 1115}, {255, 1412}, {292, 1504}, {500, 1029},
      {600, 14003}, {601, 14002}, {935, 14042},
      // Ranges: their ends and a code between, rising and falling.
      {-304, 1404}, {-302, 1402}, {-300, 1400}, {-213, 1854}, {-207, 1848}, {-201, 1842},
      {1, 1301}, {9, 1309}, {18, 1318}, {20, 1320}, {23, 1323}, {51, 1351}, {59, 1359}, {61, 1361},
      {63, 1363}, {104, 14005}, {106, 14007}, {118, 14017}, {120, 14019}, {126, 14029}, {130, 14033},
      {162, 14021}, {166, 14025},
      // Codes the table does not name, also just outside its ranges.
      {19, 14014}, {-100, 14014}, {-305, 1048}, {-299, 14014}, {-200, 14014}, {60, 14014}, {103, 14014},
      {139, 14014}, {145, 14014}, {146, 14014}, {147, 14014}, {150, 14014}, {151, 14014}, {157, 14014},
      {100000, 14014},
      // Silent codes, and the two that print on the error stream instead.
      {0, 0}, {121, 0}, {144, 0}, {159, 0}, {-150, -1}, {168, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(rcMessageFor(c.code), c.msg) << "code " << c.code;
}

// Every message the table selects has its text in the message source, and
// the text takes no insert the report does not pass.
TEST(ReturnCodeTable, EveryMessageHasItsTextInTheSource) {
  unsigned msgs[256];
  int n = rcTableMessages(msgs, 256);
  // The count is pinned, so a change to the set of messages the table reports has to be matched
  // here.
  EXPECT_EQ(n, 197);
  for (int code = -500; code <= 1000; ++code) {
    int m = rcMessageFor(code);
    // Silent codes give 0 and the error-stream codes give -1. Neither is a message number, and -1
    // would turn into a huge one in the cast below.
    if (m <= 0) continue;
    const char* sig = msgExpectedSignature(static_cast<unsigned>(m));
    ASSERT_NE(sig, nullptr) << "message " << m << " of code " << code << " has no text";
    std::string passed = rcInsertsFor(code);
    // A prefix test: the signature must match the start of what is passed. With "sssi" passed, a
    // text taking "ss" is accepted, while one taking "si" fails at its second insert. A signature
    // longer than the passed list fails too.
    EXPECT_EQ(passed.compare(0, std::string(sig).size(), sig), 0)
        << "message " << m << " takes \"" << sig << "\", code " << code << " passes \"" << passed << "\"";
  }
}

// The other messages of the console and their inserts as the code passes them.
TEST(ReturnCodeTable, PromptAndDialogueMessagesHaveTheirTexts) {
  struct Msg {
    unsigned n;
    const char* passed;
  };
  const Msg msgs[] = {
      {1009, "s"}, {1503, "s"}, {11315, ""}, {1098, ""}, {1251, ""}, {1218, ""}, {1035, "s"}, {1217, ""},
      {262, ""}, {1838, "s"}, {1156, "s"}, {1155, ""}, {1131, ""}, {1130, ""}, {1036, "ssis"}, {1041, ""},
      {1042, ""}, {1050, ""}, {1038, ""}, {1043, ""}, {1219, ""}, {1037, ""}, {1039, ""}, {1040, ""},
      {11292, ""}, {11165, "s"}, {11166, ""}, {11381, ""}, {11382, ""}, {11383, "s"}, {11384, "s"},
      {11385, "s"}, {11401, ""}, {11387, "i"}, {11388, "i"}, {11406, "i"}, {11393, "i"}, {11390, "i"},
      {11394, "i"}, {11391, "i"}, {11410, "i"}, {11423, ""},
  };
  for (const Msg& m : msgs) {
    const char* sig = msgExpectedSignature(m.n);
    ASSERT_NE(sig, nullptr) << m.n;
    EXPECT_EQ(std::string(m.passed).compare(0, std::string(sig).size(), sig), 0) << m.n << " takes " << sig;
  }
}

// A logger that keeps what each report passed, read by the message's
// signature.
struct Logged {
  int flags;
  unsigned msg;
  std::vector<std::string> inserts;
};
// Global because keep receives no argument through which a test could hand it a container.
std::vector<Logged> logged;

int keep(int flags, Sess_o*, unsigned msg, va_list ap) {
  Logged l{flags, msg, {}};
  // The signature alone decides how many arguments are read and with which type, so it must agree
  // with what the caller passed; va_arg cannot detect a mismatch. A null signature records the
  // message with no inserts.
  for (const char* s = msgSignatureOf(msg); s && *s; ++s) {
    // The text is copied into a std::string, so the record stays valid after the caller's buffers
    // are gone. The pointer itself must not be null.
    if (*s == 's') l.inserts.push_back(va_arg(ap, const char*));
    else l.inserts.push_back(std::to_string(va_arg(ap, int)));
  }
  logged.push_back(l);
  return 0;
}

class Reports : public clctest::RepoTest {
 protected:
  void SetUp() override {
    RepoTest::SetUp();
    logged.clear();
    clcServices s{keep};
    clcSetServices(&s);
  }
  void TearDown() override {
    // The logger is removed before the base class tears down, the reverse of the order in SetUp.
    clcSetServices(nullptr);
    RepoTest::TearDown();
  }
};

TEST_F(Reports, InsertsByCode) {
  struct Case {
    int code;
    const char* name;
    int queue;
    Logged want;
  };
  // The queue argument adds 16 to the flags, 15 becoming 31. A code is shown as its low eight
  // bits, so -100 prints as 256 - 100 = 156. For code 185 the name "/" is passed as an empty
  // string.
  const Case cases[] = {
      {104, "/home", 0, {15, 14005, {"/home", "/dir/", "file"}}},
      {104, "/home", 1, {31, 14005, {"/home", "/dir/", "file"}}},
      {19, "/home", 0, {15, 14014, {"/home", "/dir/", "file", "19"}}},
      {-100, "/home", 0, {15, 14014, {"/home", "/dir/", "file", "156"}}},
      {124, "/home", 0, {15, 14000, {"/home"}}},
      {185, "/", 0, {15, 1115, {""}}},
      {185, "/data", 0, {15, 1115, {"/data"}}},
  };
  for (const Case& c : cases) {
    logged.clear();
    ProcessError2(c.code, nullptr, c.name, "/dir/", "file", c.queue, "here.cpp", 1);
    // Stops the test here when nothing was logged, since the lines below index the first entry.
    ASSERT_EQ(logged.size(), 1u) << c.code;
    EXPECT_EQ(logged[0].flags, c.want.flags) << c.code;
    EXPECT_EQ(logged[0].msg, c.want.msg) << c.code;
    // Text of a message that takes fewer inserts than passed: its own.
    std::vector<std::string> got = logged[0].inserts;
    // Only as many expected inserts are compared as keep read, so a case must list at least as
    // many as its message takes.
    std::vector<std::string> want(c.want.inserts.begin(), c.want.inserts.begin() + static_cast<long>(got.size()));
    EXPECT_EQ(got, want) << c.code;
  }
  for (int silent : {0, 121, 144, 159}) {
    logged.clear();
    ProcessError2(silent, nullptr, "/home", nullptr, nullptr, 0, "here.cpp", 1);
    EXPECT_TRUE(logged.empty()) << silent;
  }
}

TEST_F(Reports, AbsentPartsAndLongNames) {
  // Code 19 suits this test because its message takes all four inserts: the 2000-character name
  // arrives cut to 1023, the null directory and file arrive as empty strings, and the code comes
  // last.
  std::string longName(2000, 'n');
  ProcessError2(19, nullptr, longName.c_str(), nullptr, nullptr, 0, "here.cpp", 1);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].inserts, (std::vector<std::string>{std::string(1023, 'n'), "", "", "19"}));
}

TEST_F(Reports, GatewayAndPasswordFileGoToTheErrorStream) {
  optionObject* saved = optionObjectP;
  optionObject* obj = new_optionObject(0, nullptr);
  ASSERT_NE(obj, nullptr);
  // The report takes the gateway and server names from this global object. It is swapped only
  // after the allocation is known to have worked, and put back before the delete so that the
  // global is not left pointing at freed memory.
  optionObjectP = obj;
  std::snprintf(optGetOptionP(obj)->qvtGatewayName, 17, "GATE1");
  std::snprintf(optGetOptionP(obj)->serverName, 65, "ALPHA");
  std::string err;
  {
    clctest::Capture e(stderr);
    ProcessError2(-150, nullptr, "/x", nullptr, nullptr, 0, "here.cpp", 1);
    ProcessError2(168, nullptr, "/x", nullptr, nullptr, 0, "here.cpp", 1);
    err = e.text();
  }
  optionObjectP = saved;
  delete_optionObject(obj);
  EXPECT_TRUE(logged.empty());
  EXPECT_NE(err.find("QRV1009E"), std::string::npos) << err;
  EXPECT_NE(err.find("GATE1"), std::string::npos) << err;
  EXPECT_NE(err.find("QRV1503E"), std::string::npos) << err;
  EXPECT_NE(err.find("ALPHA"), std::string::npos) << err;
}

using Delivery = clctest::RepoTest;

// The default logger shows the report and writes it to the error log.
TEST_F(Delivery, ReportIsShownAndLogged) {
  std::string out;
  {
    clctest::Capture o(stdout);
    // The three name parts are joined as they stand, with no separator added. Code 104 selects
    // message 14005, shown as 4005.
    ProcessError2(104, nullptr, "/home", "/dir/", "file", 0, "here.cpp", 1);
    ProcessError2(19, nullptr, "/home", "/dir/", "file", 0, "here.cpp", 1);
    out = o.text();
  }
  // The identifier carries the number modulo 10000.
  EXPECT_EQ(out,
            "QRV4005E File /home/dir/file was not found.\n"
            "QRV4014E An unexpected error (code 19) occurred for /home/dir/file.\n");
  std::string log = errorLog();
  EXPECT_NE(log.find("QRV4005E File /home/dir/file was not found."), std::string::npos) << log;
}

TEST_F(Delivery, OptionFileErrors) {
  struct Case {
    int code;
    std::vector<std::string> ids;  // the identifiers shown, in order
  };
  // Some codes print a single message. Others print 1036, which locates the bad option, followed
  // by a second message with the reason; 407 prints 1036 alone.
  const Case cases[] = {
      {102, {"QRV1098E"}},
      {406, {"QRV1035E"}},
      {409, {"QRV1217E"}},
      {600, {"QRV1131E"}},
      {400, {"QRV1036E", "QRV1038E"}},
      {402, {"QRV1036E", "QRV1043E"}},
      {412, {"QRV1036E", "QRV1040E"}},
      {407, {"QRV1036E"}},
  };
  for (const Case& c : cases) {
    std::string err;
    {
      clctest::Capture e(stderr);
      ReportOptionError(c.code, 12, "BADTOKEN", "BADTOKEN yes", "/etc/zqv.opt");
      err = e.text();
    }
    std::vector<std::string> ids;
    // A named object because the regex iterator keeps a pointer to it and so needs it alive for
    // the whole loop.
    std::regex id("QRV[0-9]{4}[A-Z]");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), id); it != std::sregex_iterator(); ++it)
      ids.push_back(it->str());
    EXPECT_EQ(ids, c.ids) << c.code << ": " << err;
    // Between two separator lines.
    EXPECT_EQ(err.rfind("----", 0), 0u) << err;
    // Needs at least five characters of output; with fewer, the subtraction wraps and substr
    // throws, which also fails the test.
    EXPECT_EQ(err.substr(err.size() - 5), "----\n") << err;
    if (c.code == 400) {
      // Shows the order of the four inserts of 1036, signature "ssis": token, file, line number,
      // then the text of the line.
      EXPECT_NE(err.find("'BADTOKEN' in /etc/zqv.opt, line 12:\nBADTOKEN yes"), std::string::npos) << err;
    }
  }
}

}  // namespace
