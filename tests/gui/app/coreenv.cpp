// The core is started once for the whole test program, as zqv starts it
// once: the application object, its store and the session of one test
// outlive it, so no test starts or ends the core itself. The window makers
// are installed as main installs them.
#include <gtest/gtest.h>

#include "heap.h"
#include "installwindows.h"

namespace {

class CoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    ciInstallWindowMakers();
  }
  void TearDown() override { zqCoreCleanUp(); }
};

const auto* const kCore = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

}  // namespace
