// The scheduler's sleep callback: its notices show only on a console that
// is not redirected and in verbose mode, and every type goes on.
#include <gtest/gtest.h>

#include <string>

#include "clcfixture.h"
#include "clcsleep.h"
#include "zqtypes.h"
#include "zqvccb.h"

namespace {

using clctest::Capture;

class SleepCallback : public clctest::RepoTest {};

TEST_F(SleepCallback, NoticesByTypeVerbosityAndRedirection) {
  zqTimer_t* timer = zqCreateTimer();
  zqStartTimer(timer, 3725);
  struct Case {
    int type, redirected, verbose;
    const char* shown;
  } cases[] = {
      {0, 0, 1, "Waiting for the next scheduled event.\n"},
      {0, 1, 1, ""},
      {0, 0, 0, ""},
      {2, 0, 1, "Time left until the next event: 01:02:0"},
      {2, 1, 1, ""},
      {3, 0, 1, "\nThe wait was ended.\n"},
      {4, 0, 1, ""},
  };
  for (const Case& c : cases) {
    zqvcCB_t cb{};
    cb.outputRedirected = c.redirected;
    cb.verbose = c.verbose;
    Capture o(stdout);
    EXPECT_EQ(clcSleepCallbackFunc(c.type, timer, &cb), RC_CONTINUE) << c.type;
    std::string out = o.text();
    EXPECT_EQ(out.substr(0, std::string(c.shown).size()), c.shown) << c.type << " " << out;
    if (!*c.shown) {
      EXPECT_EQ(out, "") << c.type;
    }
  }
  // The time left is written, then the cursor goes back over it.
  zqvcCB_t cb{};
  cb.verbose = 1;
  Capture o(stdout);
  clcSleepCallbackFunc(2, timer, &cb);
  std::string out = o.text();
  std::string text = out.substr(0, out.find('\b'));
  EXPECT_EQ(out.size(), 2 * text.size());
  EXPECT_EQ(out.substr(text.size()), std::string(text.size(), '\b'));
  zqDestroyTimer(timer);
}

}  // namespace
