// Return-code messages: the code-to-message table, the report through the
// event logger, and the options-file error report.
#include "rcmsg.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "clcseams.h"
#include "commfailure.h"
#include "nls.h"
#include "optobject.h"
#include "optrc.h"
#include "session.h"
#include "tcpip.h"
#include "trace.h"
#include "zqtypes.h"

// Turns a return code into a numbered message through one table and writes it with the inserts
// that message expects. ProcessError2 sorts a code in a fixed order: first the two that print
// straight to the error stream, then the silent ones, then the logged ones, where a communication
// failure found in the session wins over the table's message. rcMessageFor and rcInsertsFor give
// the same decisions without writing anything, so a change to the codes or argument lists on one
// side has to be repeated on the other. ReportOptionError stands apart: it has its own switch and
// does not consult the table.
static const char trSrcFile[] = "rcmsg.cpp";

namespace {

// Codes first to last select messages first to last, one step per code
// (down as well as up: -304 to -300 select 1404 down to 1400).
struct Range {
  int first, last;
  unsigned msgFirst, msgLast;
};
constexpr Range R(int code, unsigned msg) { return {code, code, msg, msg}; }
constexpr Range R(int first, int last, unsigned msgFirst, unsigned msgLast) {
  return {first, last, msgFirst, msgLast};
}

// A new code goes in its ascending place, and the count asserted below rises with it. Two codes
// may share a message: 111 and 117 both select 14009.
constexpr Range kTable[] = {
    R(-452, 1475), R(-451, 1474), R(-450, 1473), R(-422, 1466), R(-421, 1471), R(-420, 1470), R(-419, 1468),
    R(-418, 1467), R(-417, 1465), R(-416, 1457), R(-415, 1458), R(-414, 1451), R(-413, 1459), R(-412, 1456),
    R(-411, 1463), R(-410, 1462), R(-409, 1461), R(-408, 1460), R(-407, 1464), R(-406, 1450), R(-402, 1453),
    R(-401, 1452), R(-307, 1049), R(-306, 1047), R(-305, 1048), R(-304, -300, 1404, 1400), R(-254, 1092),
    R(-227, 1299), R(-226, 1861), R(-222, 1298), R(-221, 1297), R(-220, 1296), R(-219, 1860), R(-218, 1859),
    R(-216, 1858), R(-215, 1856), R(-214, 1857), R(-213, -201, 1854, 1842), R(-190, 1865), R(-161, 1021),
    R(-160, 1020), R(-159, 1019), R(-158, 1018), R(-155, 1014), R(-153, 1012), R(-152, 1011), R(-151, 1010),
    R(-55, 1024), R(-54, 1034), R(-53, 1033), R(-52, 1032), R(-51, 1031), R(-50, 1017),
    R(1, 18, 1301, 1318), R(20, 23, 1320, 1323), R(24, 1238), R(25, 1237), R(26, 1326), R(27, 1353),
    R(29, 1329), R(30, 1362), R(32, 1248), R(38, 1330), R(51, 59, 1351, 1359), R(61, 63, 1361, 1363),
    R(64, 1365), R(65, 1364), R(66, 1366), R(67, 1368), R(69, 1369), R(70, 1367), R(101, 1074), R(102, 1030),
    R(104, 106, 14005, 14007), R(107, 14011), R(108, 14012), R(110, 14013), R(111, 14009), R(112, 14008),
    R(113, 1234), R(114, 14034), R(115, 14015), R(116, 14016), R(117, 14009), R(118, 120, 14017, 14019),
    R(122, 14020), R(124, 14000), R(125, 1221), R(126, 130, 14029, 14033), R(131, 1028), R(132, 1220),
    R(133, 14001), R(136, 1026), R(137, 1025), R(138, 1501), R(152, 11116), R(153, 11117), R(154, 1225),
    R(155, 11118), R(156, 1000), R(158, 14004), R(160, 1500), R(161, 1502), R(162, 166, 14021, 14025),
    R(167, 14028), R(171, 14010), R(173, 1116), R(174, 1023), R(178, 1265), R(179, 1266), R(184, 1105),
    R(185, 1115), R(186, 1104), R(187, 1103), R(188, 1096), R(189, 1128), R(190, 1129), R(191, 1267),
    R(192, 1268), R(210, 1410), R(211, 1411), R(255, 1412), R(264, 1056), R(265, 14036), R(266, 1058),
    R(267, 1448), R(268, 1449), R(269, 1150), R(292, 1504), R(294, 1505), R(295, 1506), R(297, 1508),
    R(298, 1509), R(500, 1029), R(600, 14003), R(601, 14002), R(816, 1807), R(821, 1269), R(828, 1260),
    R(924, 1904), R(935, 14042),
};

// Runs at compile time. A range passes when it spans as many messages as codes, upward or
// downward: -304 to -300 is four steps and 1404 to 1400 is minus four, so it holds. Because ranges
// cannot overlap, a code has at most one match and tableMessage may stop at the first.
constexpr bool wellFormed() {
  for (const Range& r : kTable) {
    int codes = r.last - r.first;
    int msgs = static_cast<int>(r.msgLast) - static_cast<int>(r.msgFirst);
    if (codes < 0 || (msgs != codes && msgs != -codes)) return false;
  }
  for (size_t i = 1; i < std::size(kTable); ++i)
    if (kTable[i].first <= kTable[i - 1].last) return false;  // ascending, no overlap
  return true;
}
static_assert(wellFormed(), "each range names as many messages as codes, in ascending code order");
// A guard against losing or adding a row unnoticed; change it together with the table.
static_assert(std::size(kTable) == 141);

constexpr unsigned kUnknownCodeMsg = 14014;
constexpr unsigned kGatewayMsg = 1009;
constexpr unsigned kNoPasswordFileMsg = 1503;
constexpr int kGatewayCode = -150;
constexpr int kRootNameCode = 185;
constexpr int kNameLimit = 1023;

// Event mode of a report: newline, display, error log and server; bit 0x10
// queues the server report.
constexpr int kEventMode = NL_EVT_NEWLINE | NL_EVT_STDOUT | NL_EVT_ERRORLOG | NL_EVT_INSERTS;

// Codes that are no error to report, or need no message here; both rcMessageFor and ProcessError2
// drop them.
bool silent(int code) {
  return code == RC_OK || code == RC_FINISHED || code == OPT_RC_ENV_UNDEFINED || code == 159;
}

// The messages of these codes take a single insert, so ProcessError2 passes the name alone and
// rcInsertsFor answers "s".
bool nameOnly(int code) { return code == 124 || code == 133 || code == 600 || code == 601; }

// Finds the range that holds the code and walks the same distance into its messages. Code 21 is
// one step into 20 to 23 and gives 1321; code -302 is two steps into a falling range and gives
// 1404 - 2 = 1402. A code in no range gives 14014.
unsigned tableMessage(int code) {
  for (const Range& r : kTable) {
    if (code < r.first || code > r.last) continue;
    int step = r.msgLast >= r.msgFirst ? 1 : -1;
    return static_cast<unsigned>(static_cast<int>(r.msgFirst) + step * (code - r.first));
  }
  return kUnknownCodeMsg;
}

// The server's refusals of a sign-on (reason + 50), and 27 whose message
// they share.
bool signOnRefusal(int code) { return code == 27 || (code >= 51 && code <= 59); }

// The session's name comes first, the options' name stands in when there is no session or its name
// is empty, and an empty string is the last resort, so the result is never a literal null made
// here.
const char* nodeName(Sess_o* s) {
  const char* name = s ? s->sessGetString(s, sfNodeName) : nullptr;
  if (name && name[0]) return name;
  clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  return o ? o->machineName : "";
}

const char* firstServerName() {
  clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  return o ? o->serverName : "";
}

const char* gatewayName() {
  clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  return o ? o->qvtGatewayName : "";
}

}  // namespace

// The silent test comes before the lookup because tableMessage would answer 14014 for a code such
// as 0.
int rcMessageFor(int code) {
  if (silent(code)) return 0;
  if (code == kGatewayCode || code == RC_PSWD_FILE_MISSING) return -1;
  return static_cast<int>(tableMessage(code));
}

const char* rcInsertsFor(int code) {
  if (nameOnly(code)) return "s";
  // The inserts of a communication failure: server, address, port as a number, and reason, in the
  // order ProcessError2 passes them.
  if (code == RC_TCP_LOST || code == RC_TCP_NO_ADDRESS) return "ssis";
  return tableMessage(code) == kUnknownCodeMsg ? "sssi" : "sss";
}

// Expands the ranges code by code and skips a message already stored. At most capacity messages
// are stored and the return value counts just those, so a caller wanting the whole set must give
// enough room. The message for unknown codes is added last.
int rcTableMessages(unsigned* out, int capacity) {
  int n = 0;
  auto add = [&](unsigned m) {
    for (int i = 0; i < n; ++i)
      if (out[i] == m) return;
    if (n < capacity) out[n++] = m;
  };
  for (const Range& r : kTable)
    for (int c = r.first; c <= r.last; ++c) add(tableMessage(c));
  add(kUnknownCodeMsg);
  return n;
}

// Every insert is made non-null before it is used, so callers may pass null for any of the texts.
// The branches below differ in the number and type of arguments, which must match the message
// chosen: a wrong branch would make the formatter read arguments that were not passed.
void ProcessError2(int code, Sess_o* session, const char* name, const char* directory, const char* last, int queue,
                   const char* srcFile, int srcLine) {
  if (Trace[TR_ENTER])
    trPrintf(trSrcFile, __LINE__, "ProcessError: rc=%d, from=%s(%d)\n", code, srcFile ? srcFile : "", srcLine);
  std::string object(name ? name : "");
  // The name is cut to 1023 characters before it becomes a message insert.
  if (object.size() > kNameLimit) object.resize(kNameLimit);
  const char* dir = directory ? directory : "";
  const char* ll = last ? last : "";
  int mode = queue ? (kEventMode | NL_EVT_QUEUE) : kEventMode;

  // These two go to the error stream without the event logger, so queue has no effect on them.
  if (code == kGatewayCode) {
    nlfprintf(stderr, kGatewayMsg, gatewayName());
    return;
  }
  if (code == RC_PSWD_FILE_MISSING) {
    nlfprintf(stderr, kNoPasswordFileMsg, firstServerName());
    return;
  }
  if (silent(code)) return;
  // For this code a bare root name is treated as no name, and the message gets an empty first
  // insert.
  if (code == kRootNameCode && object == "/") object.clear();

  unsigned msg = tableMessage(code);
  sessCommFailure_t comm;
  // Asked for every code that gets this far, before any table message is used; the message number
  // then comes from comm and not from msg.
  if (sessGetCommFailure(session, code, &comm)) {
    // Which server could not be reached, and why, in place of the name.
    clcLogEvent(mode, session, comm.msg, comm.server, comm.address, comm.port, comm.reason);
  } else if (nameOnly(code)) {
    clcLogEvent(mode, session, msg, object.c_str());
  } else if (signOnRefusal(code) && object.empty()) {
    // A refused sign-on concerns the node.
    clcLogEvent(mode, session, msg, nodeName(session), dir, ll);
  } else if (msg == kUnknownCodeMsg) {
    // Only the low byte is shown: code 300 appears as 44, and -5 as 251.
    clcLogEvent(mode, session, msg, object.c_str(), dir, ll, static_cast<int>(static_cast<unsigned char>(code)));
  } else {
    clcLogEvent(mode, session, msg, object.c_str(), dir, ll);
  }
}

// The code is read in the options reader's numbering, which differs from the table: 600 selects
// 1131 here but 14003 there. Codes with a case of their own print one message; the rest fall to
// the default, which shows the place of the error. Both separators are printed on every path.
void ReportOptionError(int code, int lineNumber, const char* token, const char* lineText, const char* fileName) {
  const char* file = fileName ? fileName : "";
  constexpr unsigned kSeparator = 11315;
  nlfprintf(stderr, kSeparator);
  switch (code) {
    case RC_NO_MEMORY: nlfprintf(stderr, 1098); break;
    case 162: nlfprintf(stderr, 1251); break;
    case OPT_RC_NO_TCPSERVERADDR: nlfprintf(stderr, 1218); break;
    case OPT_RC_FILE_NOT_FOUND: nlfprintf(stderr, 1035, file); break;
    case OPT_RC_NOT_A_FILE:
      // With a token the message names both the file and the token; without one a different
      // message takes the file alone.
      if (token && token[0]) nlfprintf(stderr, 1161, file, token);
      else nlfprintf(stderr, 1164, file);
      break;
    case OPT_RC_NO_STANZA: nlfprintf(stderr, 1217); break;
    case 419: nlfprintf(stderr, 262); break;
    case OPT_RC_INCLEXCL_FILE: nlfprintf(stderr, 1838, file); break;
    case OPT_RC_CLUSTER_421: nlfprintf(stderr, 1156, file); break;
    case OPT_RC_CLUSTER_422: nlfprintf(stderr, 1155); break;
    case 600: nlfprintf(stderr, 1131); break;
    case 601: nlfprintf(stderr, 1130); break;
    default: {
      // First the token, file, line number and line text, then one more message with the cause
      // when the code has one. An unlisted code still gets the first.
      nlfprintf(stderr, 1036, token ? token : "", file, lineNumber, lineText ? lineText : "");
      unsigned more = 0;
      switch (code) {
        case 148: more = 1041; break;
        case 149: more = 1042; break;
        case 176: more = 1050; break;
        case OPT_RC_INVALID: more = 1038; break;
        case OPT_RC_BAD_QUOTES: more = 1043; break;
        case OPT_RC_VIRTUAL_IS_HOST: more = 1219; break;
        case OPT_RC_BEFORE_STANZA: more = 1037; break;
        case OPT_RC_INCLEXCL_411: more = 1039; break;
        case OPT_RC_INCLEXCL_412: more = 1040; break;
        default: break;
      }
      if (more) nlfprintf(stderr, more);
    }
  }
  nlfprintf(stderr, kSeparator);
}
