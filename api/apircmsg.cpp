// zqvRCMsg: the message text of a return code.
#include "apircmsg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "anchor.h"
#include "apisetup.h"
#include "apitrace.h"
#include "msgrepo.h"
#include "optobject.h"
#include "nls.h"
#include "trace.h"

// Turns a return code into the text a caller can show. apiMsgForRc looks the code up in a sorted
// table of ranges and yields a message number, the message repository supplies the text, and
// SwapMsgNumWithRC then overwrites the identifier at its front with the code itself. zqvRCMsg
// joins these steps and also works before any set-up: if optionObjectP is null it starts the core
// and opens the repository for this one call, then tears both down on each way out.
static const char trSrcFile[] = "apircmsg.cpp";

namespace {

// Codes first to last select messages msg, msg + 1, ...
struct Range {
  int first, last;
  unsigned msg;
};
constexpr Range R(int code, unsigned msg) { return {code, code, msg}; }
constexpr Range R(int first, int last, unsigned msg) { return {first, last, msg}; }

// Codes must stay in ascending order because apiMsgForRc stops at the first range whose last code
// is not below the one sought. A range also needs consecutive messages: 162 to 167 start at 1251,
// so 164 gives 1253. Codes -227 and -226 share message 1299 and therefore need two entries.
constexpr Range kTable[] = {
    // The session's and the communication layer's codes.
    R(-452, 1475), R(-451, 1474), R(-450, 1473), R(-307, 1049), R(-306, 1047), R(-305, 1048),
    R(-304, 1404), R(-303, 1403), R(-302, 1402), R(-301, 1401), R(-300, 1400), R(-227, 1299), R(-226, 1299),
    R(-219, 1860), R(-218, 1859), R(-217, 8050), R(-216, 1858), R(-215, 1856), R(-214, 1857),
    R(-213, 1854), R(-212, 1853), R(-211, 1852), R(-210, 1851), R(-209, 1850), R(-208, 1849), R(-207, 1848),
    R(-206, 1847), R(-205, 1846), R(-204, 1845), R(-203, 1844), R(-202, 1843), R(-201, 1842), R(-190, 1865),
    R(-161, 1021), R(-160, 1020), R(-159, 1019), R(-158, 1018), R(-155, 1014), R(-152, 1011), R(-151, 1010),
    // The core's codes.
    R(1, 18, 1301), R(20, 23, 1320), R(24, 1238), R(25, 268), R(26, 1326), R(27, 1126), R(28, 1132),
    R(29, 1329), R(33, 323), R(34, 324), R(51, 59, 1351), R(61, 63, 1361), R(64, 1365), R(65, 1364),
    R(66, 1366), R(67, 1368), R(101, 1074), R(102, 1075), R(104, 1086), R(105, 1076), R(106, 1087),
    R(107, 1231), R(108, 1232), R(109, 201), R(110, 1233), R(111, 1227), R(113, 1234), R(114, 1235),
    R(115, 1236), R(116, 1241), R(117, 271), R(118, 1242), R(119, 1243), R(120, 1244), R(121, 272),
    R(122, 1245), R(123, 202), R(124, 1088), R(125, 1221), R(126, 1201), R(127, 1222), R(128, 1089),
    R(129, 1223), R(130, 1224), R(131, 1028), R(132, 1220), R(133, 1073), R(134, 203), R(135, 204),
    R(136, 1026), R(137, 1025), R(138, 273), R(139, 274), R(145, 275), R(146, 276), R(147, 277),
    R(148, 1041), R(149, 1042), R(150, 269), R(151, 270), R(154, 1225), R(155, 11118), R(156, 1000),
    R(157, 278), R(158, 1226), R(159, 279), R(160, 280), R(162, 167, 1251), R(168, 282), R(169, 1835),
    R(173, 1116), R(174, 1023), R(175, 1136), R(176, 1050), R(177, 1043), R(184, 1105), R(185, 1115),
    R(186, 1104), R(187, 1103), R(188, 1096), R(189, 1128), R(190, 1129), R(200, 1510), R(292, 1504),
    R(294, 1505), R(295, 1506), R(297, 1508), R(298, 1509), R(400, 220), R(405, 1218), R(406, 1035),
    R(408, 1219), R(409, 1217), R(410, 260), R(411, 1039), R(412, 1040), R(419, 262), R(420, 1838),
    R(600, 1131), R(601, 1130), R(610, 615, 315), R(620, 205), R(621, 206), R(622, 207), R(927, 1331),
    // The library's own.
    R(2000, 211), R(2001, 212), R(2002, 321), R(2004, 213), R(2006, 214), R(2007, 215), R(2008, 216),
    R(2009, 217), R(2010, 218), R(2011, 219), R(2012, 285), R(2014, 221), R(2015, 222), R(2016, 223),
    R(2017, 224), R(2018, 225), R(2019, 226), R(2020, 227), R(2021, 322), R(2022, 228), R(2023, 229),
    R(2024, 230), R(2025, 231), R(2026, 232), R(2027, 233), R(2028, 283), R(2029, 284), R(2030, 234),
    R(2031, 235), R(2032, 236), R(2033, 237), R(2034, 286), R(2035, 287), R(2041, 238), R(2050, 239),
    R(2060, 240), R(2061, 241), R(2062, 242), R(2063, 243), R(2064, 244), R(2065, 245), R(2070, 246),
    R(2080, 247), R(2081, 248), R(2082, 249), R(2090, 250), R(2100, 251), R(2101, 252), R(2102, 253),
    R(2103, 254), R(2104, 255), R(2105, 256), R(2106, 257), R(2110, 330), R(2111, 1091), R(2112, 331),
    R(2113, 332), R(2114, 1140), R(2120, 14999), R(2200, 258), R(2210, 259), R(2228, 261), R(2229, 262),
    R(2230, 263), R(2231, 325), R(2232, 326), R(2300, 264), R(2301, 265), R(2302, 266), R(2400, 2405, 400),
    R(2410, 2419, 410),
};

// Counts codes, not entries, so R(1, 18, 1301) adds 18. A code added to the table or dropped from
// it must be matched in the assertion below, or the build stops.
constexpr int codeCount() {
  int n = 0;
  for (const Range& r : kTable) n += r.last - r.first + 1;
  return n;
}
constexpr bool ascending() {
  for (size_t i = 1; i < std::size(kTable); ++i)
    if (kTable[i].first <= kTable[i - 1].last || kTable[i].last < kTable[i].first) return false;
  return true;
}
static_assert(codeCount() == 270, "the table holds 270 codes");
static_assert(ascending(), "codes ascend without overlap");

constexpr unsigned kOkMsg = 302;
constexpr unsigned kUnknownMsg = 322;
constexpr int kIdWidth = 8;  // "QRV0000X"

// The message repository for this call alone, when nothing is prepared;
// torn down again with the process state.
int prepare() {
  int rc = apiStartCore();
  if (rc != 0) return rc;
  // prepare runs only while optionObjectP is null, so apiStartCore must have set it before this
  // line.
  optionObjectP->envVarInit(optionObjectP);
  return apiOpenRepository();
}

// Also runs after a prepare that failed part of the way, so it cannot assume that the repository
// was opened.
void tearDown() {
  uint32_t none = 0;
  ApiCleanUp(&none, 0);
}

}  // namespace

// Expands each range into its single codes, in ascending order, and stops quietly once capacity is
// reached. The result is the number written, which is 270 when out is large enough.
int apiRcTableCodes(int* out, int capacity) {
  int n = 0;
  for (const Range& r : kTable)
    for (int c = r.first; c <= r.last && n < capacity; ++c) out[n++] = c;
  return n;
}

extern "C" {

unsigned apiMsgForRc(int rc) {
  if (rc == 0) return kOkMsg;
  // Finds the first range that ends at or after rc; the next line then rejects a code in a gap.
  // For 19 this stops at 20 to 23, whose first code is above 19, so the code counts as unknown.
  auto it = std::find_if(std::begin(kTable), std::end(kTable), [rc](const Range& r) { return r.last >= rc; });
  if (it == std::end(kTable) || it->first > rc) return kUnknownMsg;
  return it->msg + static_cast<unsigned>(rc - it->first);
}

// Seven bytes fit the longest value, "-32768", with its terminator.
void ItoA(int16_t value, char* out) { std::snprintf(out, 7, "%d", value); }

void SwapMsgNumWithRC(int16_t rc, char* text, int size) {
  if (!text || size <= 0) return;
  char digits[7];
  ItoA(rc, digits);
  char form[16];
  int n = std::snprintf(form, sizeof form, "(RC%s)", digits);
  int len = static_cast<int>(strnlen(text, static_cast<size_t>(size)));
  // The result is as long as the longest of form, identifier and text, cut to leave room for the
  // terminator. Code 5 gives "(RC5)" and three blanks, while 2041 fills the eight characters
  // exactly.
  int end = std::max({n, kIdWidth, len});
  end = std::min(end, size - 1);
  // A text shorter than the identifier is padded out to it.
  for (int i = len; i < end; ++i) text[i] = ' ';
  text[end] = '\0';
  for (int i = 0; i < end && i < kIdWidth; ++i) text[i] = ' ';
  std::memcpy(text, form, static_cast<size_t>(std::min(n, end)));
}

int16_t zqvRCMsg(uint32_t handle, int16_t rc, char* msg) {
  static const char kName[] = "zqvRCMsg";
  if (!msg) return apiExit(kName, ZQV_RC_NULL_MESSAGE_BUFFER);
  // Leaves an empty string behind if the entry trace below fails.
  msg[0] = '\0';
  const bool prepared = !optionObjectP;
  if (prepared) {
    int err = prepare();
    if (err != 0) {
      // Without a repository no message can be looked up, so the text is built here from both
      // codes: the one asked about and the one that stopped the preparation. The function returns
      // the latter.
      std::snprintf(msg, ZQV_RC_MSG_SIZE, "rc = %d, zqvRCMsg error rc = %d%s", rc, err,
                    err == RC_NLS_OPEN ? " Unable to open message text file" : "");
      tearDown();
      return static_cast<int16_t>(err);
    }
  }
  if (API_ENTRY("zqvRCMsg ENTRY: zqvHandle=%u rc: %d msg : %p\n", handle, rc, static_cast<void*>(msg)) != 0) {
    if (prepared) tearDown();
    return apiExit(kName, RC_NO_MEMORY);
  }
  if (rc == 0)
    nlsnprintf(msg, ZQV_RC_MSG_SIZE, kOkMsg);
  else
    nlapimsg(apiMsgForRc(rc), msg, ZQV_RC_MSG_SIZE);
  // Must follow the lookup, since it overwrites the identifier which the repository text brings
  // along.
  SwapMsgNumWithRC(rc, msg, ZQV_RC_MSG_SIZE);
  if (prepared) tearDown();
  // A code missing from the table is no failure: the caller gets the text of message 322 and a
  // return of 0.
  return apiExit(kName, 0);
}

}
