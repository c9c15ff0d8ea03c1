// Learning the window manager's frame offset and the hint-word edits, as
// tables without X: Xvfb has no window manager, so no frame is ever
// measured there.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mapstore.h"
#include "motifdialogshell.h"
#include "motifframeoffset.h"
#include "motifstore.h"

namespace {

using zqgui::kMapOps;
using zqgui::Store;

// Runs the frame offset arithmetic and the hint-word edits on plain numbers, with a map in place
// of the real settings store. MotifFrameLearn compares where a shell ended up with where it was
// asked to be and stores the difference; MotifFrameCorrect subtracts it from the next request. The
// store functions are global, so the fixture installs them for each of its tests and removes them
// afterwards.
class FrameOffset : public ::testing::Test {
 protected:
  void SetUp() override { MotifSetStoreOps(&kMapOps); }
  void TearDown() override { MotifSetStoreOps(nullptr); }
};

TEST_F(FrameOffset, LearntOnceStoredAndUsedForTheNextRequest) {
  // The offset is the shell position minus the requested one: 105,125 after asking for 100,100
  // gives 5,25, and the next request for 100,100 becomes 95,75. A difference of 59 is still
  // learnt, 60 is not.
  struct Case {
    const char* what;
    int shellX, shellY, requestedX, requestedY;
    int learnt, offsetX, offsetY;
  } cases[] = {
      {"a frame of 5 and 25", 105, 125, 100, 100, 1, 5, 25},
      {"just below the limit", 159, 101, 100, 100, 1, 59, 1},
      {"60 or more is no frame", 160, 110, 100, 100, 0, 0, 0},
      {"no window manager", 100, 100, 100, 100, 0, 0, 0},
      {"moved back", 90, 130, 100, 100, 0, 0, 0},
      {"request at the edge", 5, 25, 0, 10, 0, 0, 0},
      {"shell off the screen", -3, 25, -8, 10, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Store store;
    MotifFrameOffset o{0, 0, 0, "K.OffsetX", "K.OffsetY"};
    EXPECT_EQ(MotifFrameLearn(o, &store, c.shellX, c.shellY, c.requestedX, c.requestedY), c.learnt);
    EXPECT_EQ(o.set, c.learnt);
    int x = 100, y = 100;
    MotifFrameCorrect(o, &store, &x, &y);
    EXPECT_EQ(x, 100 - c.offsetX);
    EXPECT_EQ(y, 100 - c.offsetY);
    if (c.learnt) {
      EXPECT_EQ(store, (Store{{"K.OffsetX", c.offsetX}, {"K.OffsetY", c.offsetY}}));
      // A later run reads what this one stored.
      MotifFrameOffset later{0, 0, 0, "K.OffsetX", "K.OffsetY"};
      // This offset starts with set at 0, so it can get its values only from the store.
      int lx = 100, ly = 100;
      MotifFrameCorrect(later, &store, &lx, &ly);
      EXPECT_EQ(lx, x);
      EXPECT_EQ(ly, y);
    } else {
      // A refused measurement must not write, or a later run would pick it up.
      EXPECT_TRUE(store.empty());
    }
  }
}

TEST_F(FrameOffset, StoredValuesApplyOnlyWhenBothAreThereAndNotNegative) {
  struct Case {
    // With 4 and 22 stored, 100,100 becomes 96,78. If one key is missing or negative, neither is
    // applied, so the position is never corrected in one direction only.
    Store store;
    int x, y;
  } cases[] = {
      {{{"K.OffsetX", 4}, {"K.OffsetY", 22}}, 96, 78},
      {{{"K.OffsetX", 4}}, 100, 100},
      {{{"K.OffsetX", -1}, {"K.OffsetY", 22}}, 100, 100},
      {{{"K.OffsetX", 0}, {"K.OffsetY", 0}}, 100, 100},
      {{}, 100, 100},
  };
  for (auto& c : cases) {
    MotifFrameOffset o{0, 0, 0, "K.OffsetX", "K.OffsetY"};
    int x = 100, y = 100;
    MotifFrameCorrect(o, &c.store, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  // What this process learnt wins over the store; without a store nothing is read.
  Store stale{{"K.OffsetX", 30}, {"K.OffsetY", 30}};
  // The leading 1 marks the offset as known: 2 and 3 give 98,97, where the stored 30 would have
  // given 70,70.
  MotifFrameOffset learnt{1, 2, 3, "K.OffsetX", "K.OffsetY"};
  int x = 100, y = 100;
  MotifFrameCorrect(learnt, &stale, &x, &y);
  EXPECT_EQ(x, 98);
  EXPECT_EQ(y, 97);
  MotifFrameOffset none{0, 0, 0, "K.OffsetX", "K.OffsetY"};
  x = y = 100;
  MotifFrameCorrect(none, nullptr, &x, &y);
  EXPECT_EQ(x, 100);
}

TEST(FrameOffsetKinds, OrdinaryShellsAndFixedDialogsHaveTheirOwnKeys) {
  EXPECT_STREQ(MotifFrameOffsetFor(0).keyX, "MotifShell.OffsetX");
  EXPECT_STREQ(MotifFrameOffsetFor(0).keyY, "MotifShell.OffsetY");
  EXPECT_STREQ(MotifFrameOffsetFor(1).keyX, "MotifDialog.OffsetX");
  EXPECT_STREQ(MotifFrameOffsetFor(1).keyY, "MotifDialog.OffsetY");
  // Separate objects, so what is learnt from one kind of shell does not move the other.
  EXPECT_NE(&MotifFrameOffsetFor(0), &MotifFrameOffsetFor(1));
}

TEST(MwmBits, ZeroClearsOneSetsOthersLeaveAndAllIsCleared) {
  // values[i] decides about bits[i], so both follow this order.
  const int bits[4] = {4, 16, 64, 32};  // resize handles, menu, maximise, minimise
  struct Case {
    // First case: the 2 leaves bit 4, the 1 sets 16, the 0 clears 64 and the 7 leaves 32. Bit 1
    // means "all" to the window manager and turns the other bits into exceptions, so it is dropped
    // whatever the values are. Bits outside the table are kept, as the word -1 shows.
    int word;
    int values[4];
    int expected;
  } cases[] = {
      {4 | 32 | 1, {2, 1, 0, 7}, 4 | 32 | 16},  // resize and minimise left, menu set, maximise cleared
      {-1, {0, 0, 0, 0}, -1 & ~(1 | 4 | 16 | 32 | 64)},
      {0, {1, 1, 1, 1}, 4 | 16 | 32 | 64},
      {1, {9, 9, 9, 9}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MotifEditMwmBits(c.word, c.values, bits, 4), c.expected) << c.word;
}

}  // namespace
