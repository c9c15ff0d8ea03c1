// The return-code table.

#include "rcmap.h"

#include <algorithm>
#include <iterator>

#include "log.h"
#include "nls.h"
#include "trace.h"

static const char trSrcFile[] = "rcmap.cpp";

namespace {

// Codes first to last select messages msg, msg + 1 ...
struct Run {
  // Both ends are inclusive: {-416, -415, 1457} gives 1457 for -416 and 1458 for -415.
  int first, last, msg;
};
constexpr Run R(int code, int msg) { return {code, code, msg}; }
constexpr Run R(int first, int last, int msg) { return {first, last, msg}; }

// Must stay in ascending code order, because cgMap searches it by halves. Codes that share one
// message need a row each: 145, 146 and 147 all give 5080, while a single run over them would give
// 5080, 5081 and 5082.
constexpr Run kTable[] = {
    R(-452, 1475), R(-451, 1474), R(-450, 1473), R(-422, 1466), R(-421, 1471), R(-420, 1470), R(-419, 1468),
    R(-418, 1467), R(-417, 1465), R(-416, -415, 1457), R(-414, 1451), R(-413, 1459), R(-412, 1456),
    R(-411, 1463), R(-410, 1462), R(-409, 1461), R(-408, 1460), R(-407, 1464), R(-406, 1450), R(-402, 1453),
    R(-401, 1452), R(-307, 1049), R(-306, -305, 1047), R(-304, 1404), R(-303, 1403), R(-302, 1402),
    R(-301, 1401), R(-300, 1400), R(-227, 1299), R(-226, 1861), R(-222, 1298), R(-221, 1297), R(-220, 1296),
    R(-219, 1860), R(-218, 1859), R(-216, 1858), R(-215, -214, 1856), R(-213, 1854), R(-212, 1853),
    R(-211, 1852), R(-210, 1851), R(-209, 1850), R(-208, 1849), R(-207, 1848), R(-206, 1847), R(-205, 1846),
    R(-204, 1845), R(-203, 1844), R(-202, 1843), R(-201, 1842), R(-190, 1865), R(-161, 1021), R(-160, 1020),
    R(-159, 1019), R(-158, 1018), R(-155, 1014), R(-153, 5106), R(-152, 1011), R(-151, 1010), R(-150, 5080),
    R(-58, 5053), R(-55, 1024), R(-54, 5105), R(-53, 5104), R(-52, 5103), R(-51, 5102), R(-50, 5101),
    R(1, 15, 5029), R(16, 17, 5117), R(18, 5121), R(20, 23, 5122), R(24, 1238), R(25, 1237), R(26, 5091),
    R(27, 1353), R(29, 30, 5092), R(32, 5150), R(38, 5151), R(51, 54, 5044), R(55, 58, 5049), R(59, 5109),
    R(61, 1361), R(62, 63, 5093), R(64, 5120), R(65, 5119), R(66, 1366), R(67, 5152), R(69, 1369), R(70, 5153),
    R(101, 102, 5053), R(104, 111, 5055), R(112, 1147), R(113, 117, 5063), R(118, 5159), R(119, 133, 5068),
    R(135, 137, 5083), R(138, 1501), R(139, 5080), R(140, 144, 5086), R(145, 5080), R(146, 5080), R(147, 5080),
    R(149, 1042), R(150, 155, 5095), R(156, 159, 5111), R(160, 1500), R(161, 1502), R(162, 163, 5115),
    R(164, 5110), R(165, 166, 5107), R(167, 1256), R(168, 5155), R(171, 1230), R(172, 5175), R(173, 1116),
    R(174, 1023), R(175, 5163), R(178, 179, 1265), R(184, 5128), R(185, 5127), R(186, 5129), R(187, 1103),
    R(188, 1096), R(189, 190, 5003), R(191, 192, 1267), R(210, 211, 1410), R(255, 1412), R(264, 1056),
    R(265, 5166), R(266, 1058), R(267, 268, 5173), R(269, 1150), R(292, 1504), R(294, 295, 1505),
    R(297, 298, 1508), R(400, 1038), R(402, 1043), R(404, 1216), R(405, 1218), R(406, 1035), R(407, 5025),
    R(408, 1219), R(409, 1217), R(410, 1037), R(411, 412, 1039), R(415, 5026), R(420, 1838), R(421, 1156),
    R(422, 1155), R(500, 1029), R(600, 5126), R(601, 1130), R(816, 1807), R(821, 5154), R(828, 1260),
    R(924, 1904), R(925, 5158), R(935, 5180),
};

// Counts codes, not rows: the run 1 to 15 adds 15.
constexpr int pairCount() {
  int n = 0;
  for (const Run& r : kTable) n += r.last - r.first + 1;
  return n;
}
// Gaps between runs are allowed, as at 19; a reversed run, an overlap or a repeated code is not.
constexpr bool ascending() {
  for (size_t i = 0; i < std::size(kTable); ++i) {
    if (kTable[i].last < kTable[i].first) return false;
    if (i > 0 && kTable[i].first <= kTable[i - 1].last) return false;
  }
  return true;
}
static_assert(ascending(), "runs in ascending code order, no code twice");
// Adding or removing a code means changing this number too, which catches a run whose end was
// mistyped.
static_assert(pairCount() == 237, "the table names 237 codes");

}  // namespace

// Code 0 has no row, so a caller that passes success gets the unknown-code message and a log
// entry.
int DcgRCMap::cgMap(int rc) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Enter DcgRCMap::cgMap: rc = %d\n", rc);
  // Finds the first run that does not end before rc. For 105 that is 104 to 111, message 5055.
  const Run* r = std::lower_bound(std::begin(kTable), std::end(kTable), rc,
                                  [](const Run& run, int code) { return run.last < code; });
  // The run found may still begin after rc: 103 also lands on 104 to 111 and is rejected here. For
  // 105 the offset is 1, so the answer is 5056. Above 935 there is no run at all.
  if (r != std::end(kTable) && r->first <= rc) return r->msg + (rc - r->first);
  const char* text = nlmessage(kUnmappedLogMsg, rc);
  // Without a message text nothing is logged, but the caller still gets its number.
  if (text) {
    LogMsg(text);
    if (Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "%s\n", text);
  }
  return kUnknownCodeMsg;
}
