// The administrative client's output routing of numbered messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admfixture.h"
#include "admstate.h"
#include "nls.h"

namespace {

// Leaves a frame of stack full of bytes that a message must not show.
__attribute__((noinline)) void dirtyStack() {
  volatile char junk[16384];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 'J';
}

class Output : public admtest::RepoTest {
 protected:
  std::string shown(unsigned msg) {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    admState.outlist = f;
    admState.quietmode = true;
    dirtyStack();
    OutMsg(msg, true, 7);
    admState.outlist = nullptr;
    admState.quietmode = false;
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    return out;
  }
};

// A message the repository lacks, or one the formatter is told to keep
// quiet, shows nothing; one it has shows its text.
TEST_F(Output, AMessageShowsItsTextOrNothing) {
  EXPECT_EQ("", shown(64999));
  getNlsGlobalObjectHandle()->quiet = 1;
  EXPECT_EQ("", shown(8003));
  getNlsGlobalObjectHandle()->quiet = 0;
  EXPECT_NE(std::string::npos, shown(8003).find('7')) << shown(8003);
}

}  // namespace
