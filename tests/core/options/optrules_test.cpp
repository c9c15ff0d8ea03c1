/*
 * Checks the rule behind each option value: accepted words, numeric limits, text lengths, quoting
 * and side effects on companion fields. Tables of cases give the option text, the expected return
 * code and the field's value afterwards. Table runs that create a new object per case see defaults
 * after a refusal, while tests that work on the fixture's b build on what earlier lines stored, so
 * their order matters. Options of other platforms are reached by calling the generic callback on a
 * table row directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "optfixture.h"

namespace {

// Each case runs on a fresh object, so a refused value must leave the
// field at its default.
struct NumCase {
  const char* text;
  int rc;
  // Reads the field as a 64-bit number, so fields of different widths and signs share one table. A
  // stored 2147483648 thus compares as itself and does not turn negative.
  std::function<int64_t(const clientOptions*)> get;
  int64_t want;
};
// Turns a field name into a function that reads that field from whichever block it is given, which
// is needed because each case has a block of its own.
#define G(field) [](const clientOptions* o) -> int64_t { return o->field; }

class Rules : public OptionTest {
 protected:
  // Each text goes through the whole path from keyword to stored field, with storing switched on
  // and the application as source. For a refused text, want is the field's default, so the second
  // check proves that nothing was written. The text is added to each message because the checks
  // share the same lines.
  void runNumbers(const std::vector<NumCase>& cases) {
    for (const auto& c : cases) {
      optionObject* o = new_optionObject(ctCLBackup, nullptr);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->validateAnyOptionStr(o, c.text, 1, SRC_APPL), c.rc) << c.text;
      EXPECT_EQ(c.get(o->optP), c.want) << c.text;
      delete_optionObject(o);
    }
  }
  // Calls the generic callback on a row directly, past the filters, so that
  // rules of rows for other platforms can be exercised too.
  int call(int id, const char* value, int setFlag = 1) {
    // A working buffer for the callback, separate from the value, which is passed as written.
    char buf[1024];
    return optGeneralCallBack(obj, value, buf, 0, obj->privateData->idTable[id],
                              setFlag, SRC_APPL);
  }
};

// Words may be shortened, but only down to a length that is still distinct: SCHEDMODE takes po and
// pr but refuses p, which fits both polling and prompted. SCHEDCOMPLETEACTION needs shut and
// refuses shu, though q is enough for its other choice.
TEST_F(Rules, TogglesAndWordChoices) {
  // The stored numbers differ from option to option and must not be assumed to be 0 and 1:
  // FOLLOWSYMBOLIC off stores 2, and REPLACE uses 1 to 4. QUIET and VERBOSE share msgMode, and
  // QUIET ignores a value after it. COMMMETHOD slip is seen in a separate flag, tcpOverSLIP. In a
  // refused case the last column is the default, so REPLACE sometimes shows 1, the same number as
  // prompt.
  runNumbers({
      {"COMPRESSION Yes", 0, G(compression), 1},
      {"COMPRESSION y", 0, G(compression), 1},
      {"COMPRESSION ON", 0, G(compression), 1},
      {"COMPRESSION 1", 0, G(compression), 1},
      {"COMPRESSION TRUE", 0, G(compression), 1},
      {"COMPRESSION maybe", OPT_RC_INVALID, G(compression), 0},
      {"COMPRESSION", OPT_RC_INVALID, G(compression), 0},
      {"COMPRESSALWAYS no", 0, G(compressal), 0},
      {"FOLLOWSYMBOLIC yes", 0, G(followsym), 1},
      {"FOLLOWSYMBOLIC off", 0, G(followsym), 2},
      {"REPLACE all", 0, G(replace), 4},
      {"REPLACE prompt", 0, G(replace), 1},
      {"REPLACE yes", 0, G(replace), 2},
      {"REPLACE no", 0, G(replace), 3},
      {"REPLACE sometimes", OPT_RC_INVALID, G(replace), 1},
      {"QUIET", 0, G(msgMode), 0},
      {"QUIET whatever", 0, G(msgMode), 0},
      {"VERBOSE", 0, G(msgMode), 4},
      {"SCHEDMODE po", 0, G(schedMode), 1},
      {"SCHEDMODE pr", 0, G(schedMode), 2},
      {"SCHEDMODE PROMPTED", 0, G(schedMode), 2},
      {"SCHEDMODE p", OPT_RC_INVALID, G(schedMode), 1},
      {"SCHEDCOMPLETEACTION q", 0, G(schedCompleteAction), 1},
      {"SCHEDCOMPLETEACTION shut", 0, G(schedCompleteAction), 2},
      {"SCHEDCOMPLETEACTION shu", OPT_RC_INVALID, G(schedCompleteAction), 0},
      {"PASSWORDACCESS g", 0, G(passwordAccess), 1},
      {"PASSWORDACCESS prompt", 0, G(passwordAccess), 0},
      {"PASSWORDACCESS always", OPT_RC_INVALID, G(passwordAccess), 0},
      {"OPTIONFORMAT sh", 0, G(ShortOptForm), 1},
      {"OPTIONFORMAT standard", 0, G(ShortOptForm), 0},
      {"OPTIONFORMAT s", OPT_RC_INVALID, G(ShortOptForm), 0},
      {"GUIFILESYSINFO local", 0, G(guiStatistics), 1},
      {"GUIFILESYSINFO a", 0, G(guiStatistics), 0},
      {"GUIFILESYSINFO x", OPT_RC_INVALID, G(guiStatistics), 0},
      {"COMMMETHOD tcpip", 0, G(commMethod), 1},
      {"COMMMETHOD trems", 0, G(commMethod), 12},
      {"COMMMETHOD slip", 0, G(tcpOverSLIP), 1},
      {"COMMMETHOD netbios", OPT_RC_INVALID, G(commMethod), 1},
      {"COMMMETHOD carrierpigeon", OPT_RC_INVALID, G(commMethod), 1},
      {"3270LOGICALTERMINALID B", 0, G(d3270LogTerm), 'B'},
      {"3270LOGICALTERMINALID #", OPT_RC_INVALID, G(d3270LogTerm), 'A'},
  });
}

TEST_F(Rules, GenerateFallsBackToPromptUnderAVirtualNodeName) {
  // With this flag set, generate is accepted but stored as prompt, which is 0. Without it the same
  // word stores 1, as the table of word choices shows.
  b->virtualMachine = 1;
  EXPECT_EQ(any("PASSWORDACCESS generate"), 0);
  EXPECT_EQ(b->passwordAccess, 0);
}

// Many limits apply to the number as typed, in kilobytes, while the field holds bytes:
// TXNBYTELIMIT 300 gives 300 x 1024 = 307200. The default of 2097152 seen after a refusal is
// therefore in bytes, although the upper limit happens to be the same number in kilobytes.
// TCPBUFFSIZE 512 would be 524288 but is stored as 524287, one less. 3270BUFFERSIZE and TRACEMAX
// accept 0 beside their normal range, so 0 passes while 511 and 9 do not.
TEST_F(Rules, NumbersAtAndAroundTheirLimits) {
  // Only plain digits count as a number here, so a sign or a trailing letter is refused. Values
  // just above a power of two guard against narrowing before the check: 4294967297 would wrap to 1
  // and 4294967299 to 3, both inside their ranges. The upper edges follow from the field size:
  // 4194303 x 1024 = 4294966272 still fits 32 unsigned bits, and one more kilobyte does not. For
  // CONFIRMFILESIZE, 2097150 gives 2097151 x 1024 = 2147482624, and the next value would pass the
  // largest signed 32-bit number.
  runNumbers({
      {"CHANGINGRETRIES 0", 0, G(maxRetries), 0},
      {"CHANGINGRETRIES 4", 0, G(maxRetries), 4},
      {"CHANGINGRETRIES 5", OPT_RC_INVALID, G(maxRetries), 4},
      {"CHANGINGRETRIES -5", OPT_RC_INVALID, G(maxRetries), 4},
      {"CHANGINGRETRIES +1", OPT_RC_INVALID, G(maxRetries), 4},
      {"CHANGINGRETRIES 1x", OPT_RC_INVALID, G(maxRetries), 4},
      {"CHANGINGRETRIES", OPT_RC_INVALID, G(maxRetries), 4},
      {"CHANGINGRETRIES 99999999999999999999", OPT_RC_INVALID, G(maxRetries), 4},
      {"CHANGINGRETRIES 4294967297", OPT_RC_INVALID, G(maxRetries), 4},
      {"TXNBYTELIMIT 299", OPT_RC_INVALID, G(maxTxnByteLimit), 2097152},
      {"TXNBYTELIMIT 300", 0, G(maxTxnByteLimit), 307200},
      {"TXNBYTELIMIT 2097152", 0, G(maxTxnByteLimit), 2147483648LL},
      {"TXNBYTELIMIT 2097153", OPT_RC_INVALID, G(maxTxnByteLimit), 2097152},
      {"TCPWINDOWSIZE 2048", 0, G(tcpWindowSize), 2097152},
      {"TCPWINDOWSIZE 1", 0, G(tcpWindowSize), 1024},
      {"TCPWINDOWSIZE 0", OPT_RC_INVALID, G(tcpWindowSize), 32768},
      {"TCPWINDOWSIZE 2049", OPT_RC_INVALID, G(tcpWindowSize), 32768},
      {"TCPBUFFSIZE 512", 0, G(tcpBuffSize), 524287},
      {"TCPBUFFSIZE 1", 0, G(tcpBuffSize), 1024},
      {"TCPBUFFSIZE 513", OPT_RC_INVALID, G(tcpBuffSize), 31744},
      {"TCPBUFFSIZE 0", OPT_RC_INVALID, G(tcpBuffSize), 31744},
      {"TCPBUFFSIZE abc", OPT_RC_INVALID, G(tcpBuffSize), 31744},
      {"TCPBUFFSIZE 99999999999999999999999", OPT_RC_INVALID, G(tcpBuffSize), 31744},
      {"TCPPORT 999", OPT_RC_INVALID, G(tcpPortNum), 1500},
      {"TCPPORT 1000", 0, G(tcpPortNum), 1000},
      {"TCPPORT 32767", 0, G(tcpPortNum), 32767},
      {"TCPPORT 32768", OPT_RC_INVALID, G(tcpPortNum), 1500},
      {"TCPCLIENTPORT 999", OPT_RC_INVALID, G(tcpClientPortNum), 1501},
      {"SHMPORT 32768", OPT_RC_INVALID, G(shmPortNum), 1510},
      {"SHMPORT 1000", 0, G(shmPortNum), 1000},
      {"HTTPSPORT 999", OPT_RC_INVALID, G(httpsPort), 0},
      // 16-bit fields: the range is checked before narrowing, so nothing wraps.
      {"COMMRESTARTINTERVAL 65535", 0, G(commRestartInterval), 65535},
      {"COMMRESTARTINTERVAL 65536", OPT_RC_INVALID, G(commRestartInterval), 15},
      {"COMMRESTARTINTERVAL 65541", OPT_RC_INVALID, G(commRestartInterval), 15},
      {"COMMRESTARTDURATION 9999", 0, G(commRestartDuration), 9999},
      {"COMMRESTARTDURATION 10000", OPT_RC_INVALID, G(commRestartDuration), 60},
      {"CONFIRMBTWDATAVERB 65535", 0, G(confirmBtwDataVerb), 65535},
      {"CONFIRMBTWDATAVERB 65536", OPT_RC_INVALID, G(confirmBtwDataVerb), 0},
      {"CONFIRMBTWDATAVERB 65541", OPT_RC_INVALID, G(confirmBtwDataVerb), 0},
      {"MAXCMDRETRIES 9999", 0, G(maxCmdRetries), 9999},
      {"MAXCMDRETRIES 10000", OPT_RC_INVALID, G(maxCmdRetries), 2},
      {"MAXCMDRETRIES 65537", OPT_RC_INVALID, G(maxCmdRetries), 2},
      {"QUERYSCHEDPERIOD 0", OPT_RC_INVALID, G(querySchedPeriod), 12},
      {"RETRYPERIOD 1", 0, G(retryPeriod), 1},
      // (value + 1) x 1024 is computed wide and must fit the field.
      {"CONFIRMFILESIZE 0", 0, G(comfirmFileSize), 1024},
      {"CONFIRMFILESIZE 2097150", 0, G(comfirmFileSize), 2147482624LL},
      {"CONFIRMFILESIZE 2097151", OPT_RC_INVALID, G(comfirmFileSize), 2097152},
      {"CONFIRMFILESIZE 99999999999999999999", OPT_RC_INVALID, G(comfirmFileSize), 2097152},
      {"ENDTXNWAIT 2147483647", 0, G(endTxnWait), 2147483647},
      {"ENDTXNWAIT 2147483648", OPT_RC_INVALID, G(endTxnWait), 0},
      {"PROCESSORUTILIZATION 5", 0, G(maxTimeSlice), 5},
      {"3270HOSTTIMEOUT 1", 0, G(d3270HostTimeout), 1},
      {"3270HOSTTIMEOUT 0", OPT_RC_INVALID, G(d3270HostTimeout), 10},
      {"3270HOSTTIMEOUT 2147483648", OPT_RC_INVALID, G(d3270HostTimeout), 10},
      {"3270BUFFERSIZE 0", 0, G(d3270BufSize), 0},
      {"3270BUFFERSIZE 511", OPT_RC_INVALID, G(d3270BufSize), 0},
      {"3270BUFFERSIZE 512", 0, G(d3270BufSize), 512},
      {"3270BUFFERSIZE 65508", 0, G(d3270BufSize), 65508},
      {"3270BUFFERSIZE 65509", OPT_RC_INVALID, G(d3270BufSize), 0},
      {"TRACEMAX 0", 0, G(maxTraceLength), 0},
      {"TRACEMAX 9", OPT_RC_INVALID, G(maxTraceLength), 0},
      {"TRACEMAX 10", 0, G(maxTraceLength), 10240},
      {"TRACEMAX 10000", 0, G(maxTraceLength), 10240000},
      {"TRACEMAX 10001", OPT_RC_INVALID, G(maxTraceLength), 0},
      {"MINMIGFILESIZE 4194303", 0, G(minMigFileSize), 4294966272LL},
      {"MINMIGFILESIZE 4194304", OPT_RC_INVALID, G(minMigFileSize), 0},
      {"IPXBUFFERSIZE 16", 0, G(ipxBuffSize), 16384},
      {"IPXBUFFERSIZE 17", OPT_RC_INVALID, G(ipxBuffSize), 16384},
      {"CPICBUFFERSIZE 1", 0, G(dCPICBufSize), 1024},
      {"CPICBUFFERSIZE 32", OPT_RC_INVALID, G(dCPICBufSize), 31744},
      {"NETBIOSBUFFERSIZE 2", 0, G(netbiosBufSize), 2048},
      {"LANADAPTER 2", OPT_RC_INVALID, G(lanAdapter), 0},
      {"DATEFORMAT 3", 0, G(date_format), 3},
      {"DATEFORMAT 5", 0, G(date_format), 5},
      {"DATEFORMAT 6", OPT_RC_INVALID, G(date_format), 0},
      {"DATEFORMAT -1", OPT_RC_INVALID, G(date_format), 0},
      {"DATEFORMAT 4294967299", OPT_RC_INVALID, G(date_format), 0},
      {"TIMEFORMAT 4", 0, G(time_format), 4},
      {"TIMEFORMAT 5", OPT_RC_INVALID, G(time_format), 0},
      {"NUMBERFORMAT 2", 0, G(number_format), 2},
      {"NUMBERFORMAT 6", 0, G(number_format), 6},
      {"NUMBERFORMAT 0", OPT_RC_INVALID, G(number_format), 0},
      {"NUMBERFORMAT 7", OPT_RC_INVALID, G(number_format), 0},
  });
}

TEST_F(Rules, FormatReadsANonNumberAsZero) {
  // Storing 4 first makes the change to 0 visible, as 0 is also the default. NUMBERFORMAT refuses
  // the same text because its range starts at 1, so the zero it reads is out of range.
  ASSERT_EQ(any("DATEFORMAT 4"), 0);
  EXPECT_EQ(any("DATEFORMAT abc"), 0);
  EXPECT_EQ(b->date_format, 0);
  EXPECT_EQ(any("NUMBERFORMAT abc"), OPT_RC_INVALID);
}

TEST_F(Rules, RulesOfOtherPlatformRows) {
  // DTESPEED's baud rates and DIALMODE, reached past the environment filter.
  const struct {
    int id;
    const char* value;
    int rc;
    int want;
  } cases[] = {
      {170, "9600", 0, 9600},    {170, "19199", 0, 9600},  {170, "19200", 0, 19200},
      {170, "38399", 0, 19200},  {170, "38400", 0, 38400}, {170, "9599", OPT_RC_INVALID, 38400},
      {170, "38401", OPT_RC_INVALID, 38400}, {165, "tone", 0, 0},     {165, "Pulse", 0, 1},
      {165, "x", OPT_RC_INVALID, 1},
  };
  // The cases run on one block, so a refused row expects what the row before it stored: 9599 and
  // 38401 leave 38400 in place. A speed between two rates is rounded down to the lower one, as
  // 19199 becomes 9600 and 38399 becomes 19200. Reordering the rows would change the expected
  // values.
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.id, c.value), c.rc) << c.id << " " << c.value;
    EXPECT_EQ(c.id == 170 ? b->dteSpeed : b->dialMode, c.want) << c.value;
  }
}

TEST_F(Rules, TextLengthsCaseAndQuoting) {
  // The two sides of the limit for the server name: 64 characters are stored, in upper case, and
  // 65 are refused, leaving the field empty.
  const std::string s64(64, 'n'), s65(65, 'n');
  const struct {
    std::string text;
    int rc;
    // Returns text so that one table serves strings and lengths alike. For long values the case
    // compares strlen as a decimal string, such as "127", in place of the full text.
    std::function<std::string(const clientOptions*)> get;
    std::string want;
  } cases[] = {
      {"SERVERNAME srv1", 0, [](auto* o) { return std::string(o->serverName); }, "SRV1"},
      {"SERVERNAME " + s64, 0, [](auto* o) { return std::string(o->serverName); },
       std::string(64, 'N')},
      {"SERVERNAME " + s65, OPT_RC_INVALID, [](auto* o) { return std::string(o->serverName); }, ""},
      {"SERVERNAME", OPT_RC_INVALID, [](auto* o) { return std::string(o->serverName); }, ""},
      {"PASSWORD secret", 0, [](auto* o) { return std::string(o->curVerifier); }, "SECRET"},
      {"ZQVCDEFAULTCOMMAND incr", 0, [](auto* o) { return std::string(o->zqvcDefaultCommand); }, "INCR"},
      {"ZQVCDEFAULTCOMMAND 123456789012345678901", OPT_RC_INVALID,
       [](auto* o) { return std::string(o->zqvcDefaultCommand); }, "LOOP"},
      {"TPNAME MixedCase", 0, [](auto* o) { return std::string(o->TP_name); }, "MixedCase"},
      {"SYMBOLICDESTINATION abc", 0, [](auto* o) { return std::string(o->sym_dest_name); }, "abc     "},
      {"SYMBOLICDESTINATION abcdefghi", OPT_RC_INVALID, [](auto* o) { return std::string(o->sym_dest_name); }, ""},
      {"PARTNERLUNAME 'a b' c", 0, [](auto* o) { return std::string(o->partner_LU_name); }, "a b"},
      {"PARTNERLUNAME 'a b", OPT_RC_BAD_QUOTES, [](auto* o) { return std::string(o->partner_LU_name); }, ""},
      {"PASSWORDDIR \"/Some Dir\"", 0, [](auto* o) { return std::string(o->zq_pw); }, "/Some Dir"},
      {"JQWTPNAME tp1 rest", 0, [](auto* o) { return std::string(o->dJQWTpname); }, "tp1"},
      {"JQWTPNAME", OPT_RC_INVALID, [](auto* o) { return std::string(o->dJQWTpname); }, ""},
      {"MAILPROG  /usr/bin/mail -s x", 0, [](auto* o) { return std::string(o->mailprog); },
       "/usr/bin/mail -s x"},
      {"MAILPROG mail", OPT_RC_INVALID, [](auto* o) { return std::string(o->mailprog); }, ""},
      {"MAILPROG   ", 0, [](auto* o) { return std::string(o->mailprog); }, ""},
      {"MAILPROG /" + std::string(200, 'm'), 0,
       [](auto* o) { return std::to_string(strlen(o->mailprog)); }, "127"},
      {"3270HOSTCOMMAND   logon x", 0, [](auto* o) { return std::string(o->d3270HostCmd); }, "logon x"},
      {"3270HOSTCOMMAND " + std::string(63, 'c'), 0,
       [](auto* o) { return std::to_string(strlen(o->d3270HostCmd)); }, "63"},
      // As wide as the field: no room for the terminator, so refused.
      {"3270HOSTCOMMAND " + std::string(64, 'c'), OPT_RC_INVALID,
       [](auto* o) { return std::string(o->d3270HostCmd); }, "LOGON APPLID ZQV"},
      {"SCHEDLOGNAME \"/var/log/my sched.log\"", 0, [](auto* o) { return std::string(o->schedLogName); },
       "/var/log/my sched.log"},
      {"SCHEDLOGNAME ''", OPT_RC_INVALID, [](auto* o) { return std::string(o->schedLogName); }, "zqvsched.log"},
      {"SCHEDLOGNAME " + std::string(1280, 'l'), OPT_RC_INVALID,
       [](auto* o) { return std::string(o->schedLogName); }, "zqvsched.log"},
      {"BOOKS 'xman -x'", 0, [](auto* o) { return std::string(o->booksCmd); }, "xman -x"},
      {"CLIENTUSE " + std::string(1023, 'u'), 0,
       [](auto* o) { return std::to_string(strlen(o->client_use)); }, "1023"},
      {"CLIENTUSE " + std::string(1024, 'u'), OPT_RC_INVALID, [](auto* o) { return std::string(o->client_use); }, ""},
  };
  // Options treat text differently. SERVERNAME and PASSWORD fold to upper case, while TPNAME keeps
  // the case. SYMBOLICDESTINATION is padded with blanks to eight characters, so abc becomes "abc
  // ". PARTNERLUNAME and JQWTPNAME take one token and ignore the rest, while MAILPROG keeps the
  // rest of the line. MAILPROG needs a leading slash, accepts blanks as an empty value and cuts a
  // long path to 127 characters, where CLIENTUSE refuses one that is too long.
  for (const auto& c : cases) {
    optionObject* o = new_optionObject(ctCLBackup, nullptr);
    ASSERT_NE(o, nullptr);
    // The message shows just the first 40 characters, because some values are more than a thousand
    // long.
    EXPECT_EQ(o->validateAnyOptionStr(o, c.text.c_str(), 1, SRC_APPL), c.rc) << c.text.substr(0, 40);
    EXPECT_EQ(c.get(o->optP), c.want) << c.text.substr(0, 40);
    delete_optionObject(o);
  }
}

TEST_F(Rules, FreeTextsAreStoredAsWrittenAndReplaced) {
  // Blanks before and after the text are dropped, while the one inside it and the letter case are
  // kept.
  EXPECT_EQ(any("INCLEXCL    /Etc/Mixed Case  "), 0);
  ASSERT_NE(b->inclExcl, nullptr);
  EXPECT_STREQ(b->inclExcl, "/Etc/Mixed Case");
  EXPECT_EQ(any("DIRMC classA"), 0);
  EXPECT_STREQ(b->dirMC.mcName, "classA");
  // Setting the class again replaces the name, so a pointer to the old text should not be kept
  // across this call.
  EXPECT_EQ(any("DIRMC classB"), 0);
  EXPECT_STREQ(b->dirMC.mcName, "classB");
  EXPECT_EQ(any("DIRMC    "), 0);   // empty: no effect
  EXPECT_STREQ(b->dirMC.mcName, "classB");
}

TEST_F(Rules, ScheduleCommandsAndTheirCompanionFlags) {
  // Each pair of commands shares one flag that says whether to wait: PRESCHEDULECMD sets
  // waitforPreCmd to 1 and PRENSCHEDULECMD sets it back to 0. The last one given decides, even
  // though the two texts are kept in separate fields.
  EXPECT_EQ(any("PRESCHEDULECMD 'echo hi'"), 0);
  EXPECT_STREQ(b->preScheduleCmd, "echo hi");
  EXPECT_EQ(b->waitforPreCmd, 1);
  // An empty quoted command is valid here and is stored as an empty string, whereas SCHEDLOGNAME
  // refuses the same value.
  EXPECT_EQ(any("PRENSCHEDULECMD ''"), 0);
  EXPECT_EQ(b->waitforPreCmd, 0);
  EXPECT_EQ(b->blockCmd, 1);
  EXPECT_STREQ(b->preNScheduleCmd, "");
  // The flag is set before the length is checked.
  EXPECT_EQ(any("POSTSCHEDULECMD '" + std::string(1280, 'x') + "'"), OPT_RC_INVALID);
  // So a refused command still has an effect: the flag is 1 although the text remains empty.
  EXPECT_EQ(b->waitforPostCmd, 1);
  EXPECT_STREQ(b->postScheduleCmd, "");
  EXPECT_EQ(any("POSTNSCHEDULECMD \"rm -f /tmp/x\""), 0);
  EXPECT_EQ(b->waitforPostCmd, 0);
  EXPECT_STREQ(b->postNScheduleCmd, "rm -f /tmp/x");
}

TEST_F(Rules, PhoneNumberIsRewrittenForTheDialler) {
  // Blanks are removed and each comma becomes eight slashes, so 555 1234,9 ends up as seven
  // digits, eight slashes and one digit.
  EXPECT_EQ(call(305, "'555 1234,9'"), 0);
  EXPECT_STREQ(b->phoneNumber, "5551234////////9");
  // Stored as written, then found too long once rewritten.
  EXPECT_EQ(call(305, "1,2,3,4,5"), 0);   // 37 characters once rewritten
  // Six digits and five commas make 6 + 5 x 8 = 46 characters, too long for the field. Since the
  // raw text is stored before this is found out, the refused value is what remains, in its
  // original form.
  EXPECT_EQ(call(305, "1,2,3,4,5,6"), OPT_RC_INVALID);
  EXPECT_STREQ(b->phoneNumber, "1,2,3,4,5,6");
}

TEST_F(Rules, IpxAddressAndSocketAreHexDigits) {
  // The twenty digits split into 8 for the four network bytes and 12 for the six node bytes. The
  // address is also kept as text, in upper case.
  EXPECT_EQ(any("IPXSERVERADDRESS 0123456789abcdefABCD"), 0);
  const uint8_t net[] = {0x01, 0x23, 0x45, 0x67};
  const uint8_t node[] = {0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD};
  EXPECT_EQ(memcmp(b->ipxServerNet, net, 4), 0);
  EXPECT_EQ(memcmp(b->ipxServerNode, node, 6), 0);
  EXPECT_EQ(memcmp(b->ipxServerAddress, "0123456789ABCDEFABCD", 20), 0);
  // Neither 19 digits nor a letter beyond F is accepted, and the network bytes from the first call
  // stay as they were.
  EXPECT_EQ(any("IPXSERVERADDRESS 0123456789abcdefABC"), OPT_RC_INVALID);
  EXPECT_EQ(any("IPXSERVERADDRESS 0123456789abcdefABCG"), OPT_RC_INVALID);
  EXPECT_EQ(memcmp(b->ipxServerNet, net, 4), 0);
  EXPECT_EQ(any("IPXSOCKET 1a2B"), 0);
  // Four digits make two bytes, stored in the order they are written. Shorter and longer values
  // are both refused, with no padding or cutting.
  EXPECT_EQ(b->ipxServerSock0[0], 0x1A);
  EXPECT_EQ(b->ipxServerSock0[1], 0x2B);
  EXPECT_EQ(any("IPXSOCKET 85"), OPT_RC_INVALID);
  EXPECT_EQ(any("IPXSOCKET 12345"), OPT_RC_INVALID);
}

TEST_F(Rules, ErrorLogName) {
  EXPECT_EQ(any("ERRORLOGNAME \"/tmp/my errors.log\""), 0);
  EXPECT_STREQ(b->error_log, "/tmp/my errors.log");
  // An unusable name is reported and not taken, but is no error.
  testing::internal::CaptureStdout();
  // The return code is 0 for both bad names, so the messages on stdout and the unchanged field are
  // the only signs that they were turned down.
  EXPECT_EQ(any("ERRORLOGNAME ''"), 0);
  EXPECT_EQ(any("ERRORLOGNAME " + std::string(1280, 'e')), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("11340"), std::string::npos);
  EXPECT_NE(out.find("11341"), std::string::npos);
  EXPECT_STREQ(b->error_log, "/tmp/my errors.log");
  // A missing closing quote is a real error, unlike the unusable names above, because the value
  // itself can't be read.
  EXPECT_EQ(any("ERRORLOGNAME 'open"), OPT_RC_BAD_QUOTES);
}

TEST_F(Rules, CheckingOnlyStoresNothing) {
  // The last argument of 0 asks for a check without storing. Range errors are still reported, as
  // for port 1, but a valid value leaves field, source and companion flags alone. Without this,
  // waitforPreCmd would become 1 just from checking a command.
  EXPECT_EQ(inMode(VALID_SYSTEM, "TCPPORT 2000", 0), 0);
  EXPECT_EQ(inMode(VALID_SYSTEM, "TCPPORT 1", 0), OPT_RC_INVALID);
  EXPECT_EQ(inMode(VALID_SYSTEM, "PRESCHEDULECMD 'x'", 0), 0);
  EXPECT_EQ(inMode(VALID_SYSTEM, "DIRMC classA", 0), 0);
  EXPECT_EQ(b->tcpPortNum, 1500);
  EXPECT_EQ(b->waitforPreCmd, 0);
  EXPECT_STREQ(b->preScheduleCmd, "");
  EXPECT_EQ(b->dirMC.mcName, nullptr);
  EXPECT_EQ(sourceOf(367), SRC_DEFAULT);
}

TEST_F(Rules, OptFileIsRefusedEverywhere) {
  EXPECT_EQ(any("OPTFILE /etc/zqv.opt"), OPT_RC_OPTFILE);
  EXPECT_EQ(inMode(VALID_USER, "OPTFILE /etc/zqv.opt"), OPT_RC_OPTFILE);
  // The refusal comes with its own return code, and the name is not kept in the block either.
  EXPECT_STREQ(b->optFileName, "");
}

TEST_F(Rules, LongValuesNeverOverrunTheTokenBuffer) {
  // Far longer than any buffer a caller keeps: refused or cut to the field.
  std::string huge(100000, 'z');
  // Whether a long value is refused or cut depends on the option: names, toggles and numbers
  // refuse it, while MAILPROG keeps the first 127 characters and still returns 0.
  EXPECT_EQ(any("SERVERNAME " + huge), OPT_RC_INVALID);
  EXPECT_EQ(any("COMPRESSION " + huge), OPT_RC_INVALID);
  EXPECT_EQ(any("TCPPORT " + std::string(5000, '9')), OPT_RC_INVALID);
  EXPECT_EQ(any("MAILPROG /" + huge), 0);
  EXPECT_EQ(strlen(b->mailprog), 127u);
  EXPECT_EQ(any("INCLEXCL /" + huge), 0);
  // INCLEXCL has no fixed width, so the whole text is kept: 100000 letters plus the leading slash.
  EXPECT_EQ(strlen(b->inclExcl), huge.size() + 1);
}

}  // namespace
