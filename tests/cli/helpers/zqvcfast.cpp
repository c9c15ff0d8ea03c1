// zqvc with the scheduler's clock driven: every sleep is written to standard
// output and runs out at once, so that a test sees hours of schedule in a
// moment. The twentieth sleep is ended as if the user had quit it, so that
// a scheduler that would wait for ever ends by itself.
#include <cstdio>

#include "schedobj.h"
#include "zqcdriver.h"

namespace {

constexpr unsigned kMostSleeps = 20;
unsigned sleeps = 0;

int drivenSleep(uint32_t seconds, zqSleepCallback_t, void*) {
  std::printf("[driven clock: %u seconds pass]\n", static_cast<unsigned>(seconds));
  std::fflush(stdout);
  return ++sleeps < kMostSleeps ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  schedClock_t clock{drivenSleep};
  schedSetClock(&clock);
  return zqcmain(argc, argv);
}
