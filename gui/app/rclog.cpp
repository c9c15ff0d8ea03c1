/*
 * Reports a finished operation under the event number that stands for its client message. cgLog
 * looks the message up in a fixed table, and the event found decides what cuLogEvent is given: one
 * name, three names, or three names and a code byte. A message that the table lacks goes out under
 * its own number and without a session, once its text is known to take names only. No state is
 * kept between calls.
 */
#include "rclog.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "eventlog.h"
#include "msgsig.h"
#include "trace.h"

static const char trSrcFile[] = "rclog.cpp";

namespace {

constexpr unsigned kSendNow = EVT_NEWLINE | EVT_ERRORLOG | EVT_SERVER;  // 13

struct EventFor {
  unsigned client;
  unsigned event;
};

constexpr unsigned kOneName = 14003;      // the file space alone
constexpr unsigned kWithCode = 14014;     // three names and the code's low byte

// Searched from the front, so the order is free. Several messages may share an event: 1130 and
// 5126 both give 14003.
constexpr std::array<EventFor, 29> kEvents{{
    {1130, 14003}, {5126, 14003}, {5113, 14004}, {5055, 14005}, {5056, 14006}, {5057, 14007},
    {5163, 14007}, {1147, 14008}, {5062, 14009}, {1230, 14010}, {5058, 14011}, {5059, 14012},
    {5061, 14013}, {5064, 14014}, {5065, 14014}, {5066, 14016}, {5068, 14018}, {5069, 14019},
    {5071, 14020}, {5115, 14021}, {5110, 14023}, {5107, 14024}, {5108, 14025}, {5075, 14029},
    {5076, 14030}, {5077, 14031}, {5078, 14032}, {5079, 14033}, {5166, 14036},
}};

unsigned eventFor(unsigned msgNo) {
  auto it = std::find_if(kEvents.begin(), kEvents.end(), [&](const EventFor& e) { return e.client == msgNo; });
  return it != kEvents.end() ? it->event : 0;
}

// Up to three names and nothing else: what the unmapped call can pass.
bool takesNamesOnly(unsigned msgNo) {
  // A message without a signature passes. "ss" passes; "ssd" fails because the run of s ends at 2
  // of 3.
  const char* sig = msgSignatureOf(msgNo);
  if (!sig) return true;
  return std::strlen(sig) <= 3 && std::strspn(sig, "s") == std::strlen(sig);
}

}  // namespace

int DcgRCLog::cgLog(unsigned int msgNo, Sess_o* session, int rc, const char* insert1, const char* insert2,
                    const char* insert3, zqBool_t queue) {
  TRACE(TR_ENTER, "Enter DcgRCMap::cgLog, msg=%d\n", static_cast<int>(msgNo));
  const unsigned kind = kSendNow | (queue == 1 ? static_cast<unsigned>(EVT_QUEUE) : 0u);
  const char* a = insert1 ? insert1 : "";
  const char* b = insert2 ? insert2 : "";
  const char* c = insert3 ? insert3 : "";
  switch (unsigned event = eventFor(msgNo)) {
    case 0:
      if (!takesNamesOnly(msgNo)) return RC_BAD_ARG;
      return cuLogEvent(kind, nullptr, static_cast<int>(msgNo), a, b, c);
    case kOneName:
      return cuLogEvent(kind, session, static_cast<int>(event), a);
    // Only the low byte of rc is sent: -1 arrives as 255 and 300 as 44.
    case kWithCode:
      // The event text always has the code's place: 0 stands for none.
      return cuLogEvent(kind, session, static_cast<int>(event), a, b, c, static_cast<unsigned>(rc & 0xFF));
    default:
      return cuLogEvent(kind, session, static_cast<int>(event), a, b, c);
  }
}
