/*
 * Runs messages from a small repository through the formatting calls and checks the results in the
 * output callbacks, the caller's buffers, the error log and the schedule log. For each test the
 * Output fixture installs signatures for the made-up messages, then writes and opens the
 * repository; at the end it withdraws the signatures before the base class shuts the core down.
 * The event message tests build a buffer through eventMsg and take its binary front part apart
 * with items. Message numbers, severities and texts are fixed in SetUp, so the lengths and
 * prefixes expected further down depend on them.
 */
#include "nls_fixture.h"

#include "msgsig.h"

#include <sys/stat.h>

using namespace testnls;

namespace {

// Signatures of the messages these tests make up.
const char* testSignatures(unsigned n) {
  // One letter stands for each argument in calling order: s a string, d a double, p a pointer, i
  // an int. Message 603 is "ii" although its text has %u and %c, since a char passed through "..."
  // arrives as an int. Messages 500 and 501 have no case here and take the signature
  // msgExpectedSignature gives. A new test message with inserts needs a case that agrees with its
  // text.
  switch (n) {
    case 600: return "si";
    case 601: return "ds";
    case 602: return "ps";
    case 603: return "ii";
    case 604: return "sii";
    case 605: return "s";
    case 502: return "s";
    default: return msgExpectedSignature(n);
  }
}

class Output : public NlsTest {
 protected:
  void SetUp() override {
    NlsTest::SetUp();
    // Static storage keeps the table alive after SetUp returns, because the tests format messages
    // long after this block is left.
    static constexpr msgSignatureReaders kTestSignatures = {testSignatures};
    msgSetSignatureReaders(&kTestSignatures);
    std::map<unsigned, std::vector<Segment>> m;
    // The severity picks the letter after the number: 4 gives I, 5 gives W and 6 gives E. Messages
    // with severity 0 are expected to start with QRV0000X, without their own number.
    m[500] = one(5, "Disk nearly full.\n");
    m[501] = one(4, "Backup started.\n");
    m[502] = one(6, "Unable to open '%s' now.\n");
    m[503] = one(0, "The @123 mark and 100%% of ''it''.");
    m[504] = one(0, "ends badly '@1");
    m[600] = one(4, "File %s has %d links");
    m[601] = one(0, "rate %f for %s");
    m[602] = one(0, "at %p is %s");
    m[603] = one(0, "count %u char %c");
    // The descriptors stand in display order (%d, %s, %d) while the arguments are passed as
    // string, int, int; the order list {1, 0, 2} connects the two. The four pieces go before,
    // between and after the three inserts.
    m[604] = one(6, ordered({1, 0, 2}, {{0, 1, "%d"}, {0, 0, "%s"}, {0, 2, "%d"}}, {"<", "|", "|", ">"}));
    m[605] = one(2, "answer %s", "yn");
    ASSERT_EQ(open(m), 0);
  }
  void TearDown() override {
    msgSetSignatureReaders(nullptr);
    NlsTest::TearDown();
  }
  // Reads the log anew at each call, so it sees lines written since the last one. A log that does
  // not exist reads as empty and gives false.
  bool logged(const std::string& what) { return readFile(errLog).find(what) != std::string::npos; }
};

TEST_F(Output, WarningIsShownAndLoggedInformationOnlyShown) {
  // The 18 counts "Disk nearly full." and its newline, not the "QRV0500W " in front.
  EXPECT_EQ(nlprintf(500), 18);
  ASSERT_EQ(shown(NLS_SEV_W).size(), 1u);
  EXPECT_EQ(shown(NLS_SEV_W)[0], "QRV0500W Disk nearly full.\n");
  std::string log = readFile(errLog);
  // The log line has further text before the message, so the comparison starts at " QRV". It runs
  // to the end of the file, which also proves that nothing was logged after it.
  EXPECT_EQ(log.substr(log.find(" QRV")), " QRV0500W Disk nearly full.\n");

  EXPECT_GT(nlprintf(501), 0);
  EXPECT_EQ(shown(NLS_SEV_I).size(), 1u);
  EXPECT_FALSE(logged("Backup started"));
  struct stat st;
  ASSERT_EQ(stat(errLog.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0022, 0u);  // never writable by others
}

TEST_F(Output, ClientTypeFiveDisplaysNothingButStillLogs) {
  optSeamReaders five{};
  five.clientType = [](int* type) {
    *type = 5;
    return 0;
  };
  // From here on the display is off, but the return value and the error log must stay as they are
  // for a normal client.
  optSeamSetReaders(&five);  // the fixture takes it away again
  EXPECT_EQ(nlprintf(500), 18);
  EXPECT_TRUE(shown(NLS_SEV_W).empty());
  EXPECT_TRUE(logged("QRV0500W"));
}

TEST_F(Output, QuietSilencesAllButNlprintf) {
  getNlsGlobalObjectHandle()->quiet = 1;
  char buf[64] = "untouched";
  // Each call reports silence in its own way: 0 with the buffer untouched, -1, a null pointer, or
  // 0 again. Callers that use the pointer from nlmessage must therefore allow for null.
  EXPECT_EQ(nlsnprintf(buf, sizeof buf, 501), 0);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(nlMessage(501, buf, sizeof buf), -1);
  EXPECT_EQ(nlmessage(501), nullptr);
  EXPECT_EQ(nlfprintf(stdout, 501), 0);
  EXPECT_GT(nlprintf(501), 0);
  EXPECT_EQ(shown(NLS_SEV_I).size(), 1u);
}

TEST_F(Output, MissingMessages) {
  char buf[64] = "x";
  EXPECT_EQ(nlMessage(777, buf, sizeof buf), -1);
  // A missing number still fills the buffer, so a caller that ignores the -1 shows question marks
  // instead of old contents.
  EXPECT_STREQ(buf, "?????");
  EXPECT_STREQ(nlmessage(777), "?????");
  EXPECT_EQ(nlprintf(777), 0);
  strcpy(buf, "x");
  EXPECT_EQ(nlsnprintf(buf, sizeof buf, 777), 0);
  // On success nlMessage returns 0 and not a length, unlike nlsnprintf.
  EXPECT_EQ(nlMessage(600, buf, sizeof buf, "a", 3), 0);
  EXPECT_STREQ(buf, "QRV0600I File a has 3 links");
}

TEST_F(Output, BuffersAreBoundedAndLengthsCountTheBody) {
  char buf[14];
  // Fourteen bytes hold 13 characters and the terminator: nine of prefix and "File". The result 4
  // is what was stored of the body, whereas the large buffer below gives the full 21 of "File name
  // has 2 links".
  EXPECT_EQ(nlsnprintf(buf, sizeof buf, 600, "name", 2), 4);
  EXPECT_STREQ(buf, "QRV0600I File");
  char big[64];
  EXPECT_EQ(nlsnprintf(big, sizeof big, 600, "name", 2), 21);
}

TEST_F(Output, ScheduleModeCopiesShownMessages) {
  std::string sched = (dir / "sched.log").string();
  optSeamSetSchedLogName(sched.c_str());
  getNlsGlobalObjectHandle()->scheduleMode = 1;
  nlprintf(501);
  char buf[64];
  // Message 500 is a warning, so formatting it still writes to the error log; that is why the last
  // check finds it there.
  nlsnprintf(buf, sizeof buf, 500);  // formatted, not shown: not in the schedule log
  std::string s = readFile(sched);
  EXPECT_NE(s.find("QRV0501I Backup started.\n"), std::string::npos);
  EXPECT_EQ(s.find("QRV0500W"), std::string::npos);
  EXPECT_TRUE(logged("QRV0500W"));
}

TEST_F(Output, ApiTextLosesItsMarkup) {
  // An insert goes together with the quotes around it and one of the blanks beside it, so "open
  // '%s' now" becomes "open now". The "%%" vanishes whole, doubled quotes go too, and so does the
  // final newline of 502. In 504 the quote is not closed and the insert ends the text, which
  // leaves the blank before it in place.
  struct Case { unsigned n; const char* want; } cases[] = {
      {502, "QRV0502E Unable to open now."},
      {503, "QRV0000X The mark and 100 of it."},
      {504, "QRV0000X ends badly "},
      {600, "QRV0600I File has links"},
  };
  for (const Case& c : cases) {
    char buf[128];
    EXPECT_GT(nlapimsg(c.n, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, c.want) << c.n;
  }
  char small[6] = "keep";
  EXPECT_EQ(nlapimsg(777, small, sizeof small), -1);
  EXPECT_STREQ(small, "keep");
  // The count here includes the prefix: five characters and the terminator fill the six bytes.
  EXPECT_EQ(nlapimsg(502, small, sizeof small), 5);
  EXPECT_STREQ(small, "QRV05");
}

// nlLogPrintf takes a va_list, so this wrapper lets the tests pass plain arguments. They must
// match the signature of the message in number and type.
int eventMsg(nlEventMsg_t* rec, char* buf, unsigned short size, ...) {
  va_list ap;
  va_start(ap, size);
  int r = nlLogPrintf(rec, buf, size, ap);
  va_end(ap);
  return r;
}

// Items in front of the text: 16-bit length (data + 4), 16-bit type, data.
struct Item { int type; std::string data; };
// Steps from item to item by the stored length, which includes the four header bytes: "abc" is
// stored with length 7. Both numbers are high byte first, and the unsigned char cast keeps bytes
// above 0x7F from turning negative. Nothing in the buffer marks the last item, so count must not
// exceed the items present.
std::vector<Item> items(const char* buf, int count) {
  std::vector<Item> out;
  size_t p = 0;
  for (int i = 0; i < count; ++i) {
    auto u = [&](size_t k) { return static_cast<unsigned char>(buf[k]); };
    size_t len = u(p) << 8 | u(p + 1);
    int type = u(p + 2) << 8 | u(p + 3);
    out.push_back({type, std::string(buf + p + 4, len - 4)});
    p += len;
  }
  return out;
}

TEST_F(Output, EventMessageBuildsTypedInserts) {
  char buf[512];
  nlEventMsg_t rec{600, 0, 0, 0, NL_EVT_INSERTS};
  int n = eventMsg(&rec, buf, sizeof buf, "abc", 0x01020304);
  EXPECT_EQ(rec.insertCount, 2);
  // Severity 4 in the repository becomes 2 here, and severity 6 becomes 4 in the ordered test
  // below.
  EXPECT_EQ(rec.serverSev, 2);
  auto it = items(buf, 2);
  ASSERT_EQ(it.size(), 2u);
  EXPECT_EQ(it[0].type, NL_ITEM_STRING);
  EXPECT_EQ(it[0].data, "abc");
  EXPECT_EQ(it[1].type, NL_ITEM_INT);
  EXPECT_EQ(it[1].data, std::string("\x01\x02\x03\x04", 4));
  std::string text = "QRV0600I File abc has 16909060 links";
  EXPECT_EQ(rec.textLen, text.size());
  // The string item takes 4 + 3 bytes and the int item 4 + 4, so the text starts at offset 15.
  // Neither n nor textLen counts a terminator.
  EXPECT_EQ(n, static_cast<int>(7 + 8 + text.size()));
  EXPECT_EQ(std::string(buf + 15, text.size()), text);
}

TEST_F(Output, EventMessageTakesEachArgumentByItsConversion) {
  char buf[512];
  // A double is consumed (no item), so the string after it is still found.
  nlEventMsg_t rec{601, 0, 0, 0, NL_EVT_INSERTS};
  eventMsg(&rec, buf, sizeof buf, 2.5, "disk");
  // insertCount counts the double as well, so it is 2 with only one item in the buffer; items is
  // therefore asked for one.
  EXPECT_EQ(rec.insertCount, 2);
  auto it = items(buf, 1);
  EXPECT_EQ(it[0].data, "disk");

  // A pointer becomes its printed form, never a string read through it.
  int x = 0;
  nlEventMsg_t rec2{602, 0, 0, 0, NL_EVT_INSERTS};
  eventMsg(&rec2, buf, sizeof buf, static_cast<void*>(&x), "here");
  auto it2 = items(buf, 2);
  char want[32];
  snprintf(want, sizeof want, "%p", static_cast<void*>(&x));
  EXPECT_EQ(it2[0].data, want);
  EXPECT_EQ(it2[1].data, "here");

  // %u gives a 2-byte short item holding the low 16 bits, %c a character.
  nlEventMsg_t rec3{603, 0, 0, 0, NL_EVT_INSERTS};
  eventMsg(&rec3, buf, sizeof buf, 0x12345, 'Q');
  auto it3 = items(buf, 2);
  EXPECT_EQ(it3[0].type, NL_ITEM_SHORT);
  EXPECT_EQ(it3[0].data, std::string("\x23\x45", 2));
  EXPECT_EQ(it3[1].type, NL_ITEM_CHAR);
  EXPECT_EQ(it3[1].data, "Q");
}

TEST_F(Output, EventMessageOfOrderedInserts) {
  char buf[512];
  nlEventMsg_t rec{604, 0, 0, 0, NL_EVT_INSERTS};
  // 0x10007 is 65543, which does not fit in 16 bits; a value cut to a short would show as 7. The
  // items keep the order of the arguments, while the text shows the number before the name.
  int n = eventMsg(&rec, buf, sizeof buf, "name", 0x10007, 9);
  EXPECT_EQ(rec.insertCount, 3);
  EXPECT_EQ(rec.serverSev, 4);
  auto it = items(buf, 3);
  EXPECT_EQ(it[0].data, "name");
  EXPECT_EQ(it[1].type, NL_ITEM_INT);
  EXPECT_EQ(it[1].data, std::string("\x00\x00\x00\x07", 4));
  EXPECT_EQ(it[2].data, std::string("\x00\x00\x00\x09", 4));
  std::string text = "QRV0604E <65543|name|9>";
  EXPECT_EQ(std::string(buf + n - text.size(), text.size()), text);
}

TEST_F(Output, EventMessageRoutesAndRefusesSmallBuffers) {
  char buf[512];
  nlEventMsg_t rec{501, 0, 0, 0, NL_EVT_ERRORLOG | NL_EVT_CALLBACK};
  // Information is not logged by nlprintf, but the flag sends it to the log here. The 25 counts
  // prefix, body and newline, as there are no items.
  EXPECT_EQ(eventMsg(&rec, buf, sizeof buf), 25);
  EXPECT_TRUE(logged("QRV0501I Backup started.\n"));
  EXPECT_EQ(shown(NLS_SEV_I).size(), 1u);

  nlEventMsg_t small{600, 0, 0, 0, NL_EVT_INSERTS};
  // The two items take 15 of the 20 bytes, and the text does not fit in the remaining five. The
  // result is then 0, the same as for a missing message.
  EXPECT_EQ(eventMsg(&small, buf, 20, "abc", 1), 0);
  nlEventMsg_t missing{777, 0, 0, 0, 0};
  EXPECT_EQ(eventMsg(&missing, buf, sizeof buf), 0);
}

TEST_F(Output, ResetErrorLogNameAndLoggingMode) {
  std::string other = (dir / "other.log").string();
  nlResetErrorLogName(other.c_str());
  // A null name leaves the current one in force, so the warning below must land in other.log.
  nlResetErrorLogName(nullptr);
  nlprintf(500);
  EXPECT_NE(readFile(other).find("QRV0500W"), std::string::npos);
  SetMsgLoggingMode(0);
  EXPECT_EQ(LogMsg("quiet line\n"), 0);
  // The fixture does not reset this mode, so the test turns logging on again itself.
  SetMsgLoggingMode(1);
  EXPECT_EQ(readFile(other).find("quiet line"), std::string::npos);
}

}  // namespace
