// The scheduler's sleep callback.
#include "clcsleep.h"

#include <cstdio>

#include "clcprompt.h"
#include "nls.h"
#include "platsvc.h"
#include "zqtypes.h"
#include "zqvccb.h"

namespace {

enum : unsigned { kMsgWaiting = 11073, kMsgTimeLeft = 11074, kMsgWaitEnded = 11347 };

// kBetweenPolls is answered before the console checks in the callback; the other types are dealt
// with only when notices may be shown.
enum { kStart = 0, kPoll = 1, kAfterPoll = 2, kEnded = 3, kBetweenPolls = 5 };

}  // namespace

int clcSleepCallbackFunc(int type, zqTimer_t* timer, void* argument) {
  const zqvcCB_t* cb = static_cast<const zqvcCB_t*>(argument);
  // Tested ahead of the control block, so the one-second pause is made also with a null argument,
  // redirected output or a quiet client.
  if (type == kBetweenPolls) {
    psSuspendCPU(1);
    return RC_CONTINUE;
  }
  // This also skips the key test at kPoll, so Q cannot end a wait that shows no notices.
  if (!cb || cb->outputRedirected || !cb->verbose) return RC_CONTINUE;
  switch (type) {
    case kStart:
      nlprintf(kMsgWaiting);
      std::fflush(stdout);
      return RC_CONTINUE;
    case kPoll: {
      char key = 0;
      // Any other key is ignored and the wait goes on.
      if (psKeyhit(&key) == 1 && (key == 'Q' || key == 'q')) return RC_ABORT_BY_USER;
      return RC_CONTINUE;
    }
    case kAfterPoll: {
      int h = 0, m = 0, s = 0;
      zqFormatTime(zqTimeRemaining(timer), &h, &m, &s);
      char text[128] = "";
      nlMessage(kMsgTimeLeft, text, sizeof text, h, m, s);
      doBackSpace(putString(text), 0);
      std::fflush(stdout);
      return RC_CONTINUE;
    }
    case kEnded:
      nlprintf(kMsgWaitEnded);
      std::fflush(stdout);
      return RC_CONTINUE;
    default: return RC_CONTINUE;
  }
}
