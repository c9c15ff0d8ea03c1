// The two promises of the toolkit's allocation (zero bytes, null instead of
// an exception) and the allocation library beside it.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would meet.
#include <gtest/gtest.h>

#include "memalloc.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "motifcomponent.h"

namespace {

// A toolkit subclass that leaves most of its fields to the zeroed storage,
// and counts how often its constructor runs.
struct Untouched : MotifComponent {
  static inline int constructed = 0;
  // Because this constructor is written out and names none of the three fields below, no form of
  // new initializes them. What they hold afterwards is whatever the allocation left in the
  // storage.
  Untouched() : MotifComponent("untouched") { constructed++; }
  int count;
  char text[200];
  void* link;
};

bool allZero(const void* p, std::size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; i++)
    if (b[i]) return false;
  return true;
}

// Leaves freed blocks of this size full of 0xA5, so that storage which is
// not cleared shows.
void dirtyHeap(std::size_t n) {
  // Each allocator gets its turn because the forms under test may draw on any of them. A heap
  // tends to hand a freed block out again for the same size; it may overwrite the first bytes with
  // its own bookkeeping, but the rest keeps the pattern.
  for (int i = 0; i < 8; i++) {
    void* a = ::operator new(n);
    void* b = ::operator new[](n);
    void* c = std::malloc(n);
    std::memset(a, 0xA5, n);
    std::memset(b, 0xA5, n);
    std::memset(c, 0xA5, n);
    ::operator delete(a);
    ::operator delete[](b);
    std::free(c);
  }
}

class MemAllocTest : public ::testing::Test {
 protected:
  // The ceilings belong to the whole process, and 0 lifts them. This also runs when an assertion
  // ends a test early; otherwise a limit of 3 bytes would make the allocations of later tests
  // fail.
  void TearDown() override {
    MemSetSingleMaximum(0);
    MemSetTotalMaximum(0);
  }
};

TEST_F(MemAllocTest, EveryFormGivesZeroBytes) {
  constexpr std::size_t n = 256;
  // Keeps each way of allocating together with the release that matches it, since mixing the pairs
  // would be undefined.
  struct Form {
    const char* name;
    std::function<void*()> make;
    std::function<void(void*)> release;
  };
  // Each entry has to deliver at least 256 bytes, as that many are read back. MemAlloc gets 64
  // times 4, and the table gets 32 pointers, which relies on pointers of 8 bytes.
  const Form forms[] = {
      {"class new", [] { return MotifStorage::operator new(n); }, [](void* p) { MotifStorage::operator delete(p); }},
      {"class new[]", [] { return MotifStorage::operator new[](n); },
       [](void* p) { MotifStorage::operator delete[](p); }},
      {"tagged char[]", [] { return static_cast<void*>(new ("test", "char", "buffer") char[n]); },
       [](void* p) { delete[] static_cast<char*>(p); }},
      {"tagged pointer table", [] { return static_cast<void*>(new ("test", "void *", "table") void*[n / 8]); },
       [](void* p) { delete[] static_cast<void**>(p); }},
      {"MemAlloc", [] { return MemAlloc(n / 4, 4, "test", "int", "array"); }, [](void* p) { MemFree(p, "t"); }},
      {"MemAllocSimple", [] { return MemAllocSimple(n); }, [](void* p) { MemFree(p, "t"); }},
  };
  for (const auto& f : forms) {
    // Repeated for each form, because the one before may have used up and cleared the dirty
    // blocks.
    dirtyHeap(n);
    void* p = f.make();
    ASSERT_NE(p, nullptr) << f.name;
    EXPECT_TRUE(allZero(p, n)) << f.name;
    f.release(p);
  }
}

TEST_F(MemAllocTest, FieldsNoConstructorSetsReadZero) {
  // Uses the exact object size, so that the object is likely to land in one of the dirtied blocks.
  dirtyHeap(sizeof(Untouched));
  auto* u = new Untouched;
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->count, 0);
  EXPECT_TRUE(allZero(u->text, sizeof u->text));
  EXPECT_EQ(u->link, nullptr);
  EXPECT_EQ(u->widget, nullptr);
  EXPECT_STREQ(u->name, "untouched");
  // Deleting through the base pointer is defined only if the base class has a virtual destructor.
  MotifComponent* base = u;
  delete base;
}

TEST_F(MemAllocTest, FailureYieldsNullWithoutConstructorOrException) {
  // The text field alone takes 200 bytes, so no form of new can fit an Untouched under this
  // ceiling.
  MemSetSingleMaximum(100);
  int before = Untouched::constructed;
  Untouched *plain = nullptr, *tagged = nullptr, *array = nullptr;
  ::testing::internal::CaptureStderr();
  // The language skips the constructor on a null result only when the operator new is declared not
  // to throw. Without that declaration the constructor would run on a null pointer, and the
  // unchanged counter below is the proof that it did not.
  EXPECT_NO_THROW(plain = new Untouched);
  EXPECT_NO_THROW(tagged = new ("test", "Untouched", "tagged") Untouched);
  EXPECT_NO_THROW(array = new Untouched[2]);
  char* text = new ("test", "char", "too long") char[101];
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(plain, nullptr);
  EXPECT_EQ(tagged, nullptr);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(Untouched::constructed, before);
  EXPECT_NE(err.find("MemAlloc: Allocation of maximum-size\n"), std::string::npos);
  // Under the ceiling the same forms work.
  auto* small = new MotifComponent("small");
  // This needs a MotifComponent of at most 100 bytes, since the ceiling is still in force.
  ASSERT_NE(small, nullptr);
  delete small;
  MotifComponent* none = nullptr;
  delete none;
}

TEST_F(MemAllocTest, CeilingAppliesToMemAllocOnly) {
  MemSetSingleMaximum(100);
  ::testing::internal::CaptureStderr();
  // The ceiling is compared with the product: 10 times 11 is 110 and fails, while 10 times 10
  // further down meets the limit exactly and passes.
  void* over = MemAlloc(10, 11, "test", "char", "110 bytes");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(over, nullptr);
  EXPECT_EQ(err, "MemAlloc: Allocation of maximum-size\n");
  // Ten times the ceiling, yet granted, because MemAllocSimple does not look at it.
  void* simple = MemAllocSimple(1000);
  EXPECT_NE(simple, nullptr);
  MemFree(simple, "t");
  void* exact = MemAlloc(10, 10, "test", "char", "100 bytes");
  EXPECT_NE(exact, nullptr);

  ::testing::internal::CaptureStderr();
  void* grown = MemRealloc(exact, 101, "t");
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(grown, nullptr);
  EXPECT_EQ(err, "MemRealloc: allocation over maximum size\n");
  // A refused MemRealloc leaves the old block to the caller, as realloc does, so its last byte can
  // still be written and the block still has to be freed.
  static_cast<char*>(exact)[99] = 1;  // still valid
  // Takes the address of the pointer so that it can free the block and reset the variable in one
  // step. A null address is accepted as well.
  MemFreeZero(&exact, "t");
  EXPECT_EQ(exact, nullptr);
  MemFreeZero(nullptr, "t");
}

TEST_F(MemAllocTest, SizesThatCannotBeMetGiveNull) {
  // The first product does not fit in a size_t. In the second, 16 times -1 would turn into
  // SIZE_MAX - 15 if it were taken as unsigned.
  EXPECT_EQ(MemAlloc(SIZE_MAX / 2, 3, "t", "t", "t"), nullptr);
  EXPECT_EQ(MemAlloc(16, -1, "t", "t", "t"), nullptr);
  // Zero bytes behave as malloc(0) does here.
  void* zero = MemAlloc(0, 1, "t", "t", "t");
  // C lets malloc(0) return either null or a unique pointer, so the expectation is taken from the
  // local malloc.
  void* reference = std::malloc(0);
  EXPECT_EQ(zero != nullptr, reference != nullptr);
  MemFree(zero, "t");
  std::free(reference);
  MemFree(nullptr, "t");
}

TEST_F(MemAllocTest, Strings) {
  EXPECT_EQ(MemStrdup(nullptr, "char", "t"), nullptr);
  EXPECT_EQ(MemStringDuplicate(nullptr), nullptr);
  // Null input splits the three functions: the other two return null, while NewString returns an
  // empty string that the caller has to free.
  char* empty = NewString(nullptr, "t");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  MemFree(empty, "t");
  for (auto copy : {MemStrdup("abc", "char", "t"), NewString("abc", "t"), MemStringDuplicate("abc")}) {
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    MemFree(copy, "t");
  }
  // The copy needs 4 bytes with its terminator, one more than the ceiling allows.
  // MemStringDuplicate makes the same copy without regard to the ceiling.
  MemSetSingleMaximum(3);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MemStrdup("abc", "char", "t"), nullptr);
  ::testing::internal::GetCapturedStderr();
  char* unbounded = MemStringDuplicate("abc");
  EXPECT_STREQ(unbounded, "abc");
  MemFree(unbounded, "t");
}

TEST_F(MemAllocTest, CountersStayZeroAndDiagnosticsReportDisabled) {
  MemSetTotalMaximum(1);
  void* p = MemAlloc(64, 4, "t", "t", "t");
  auto* c = new MotifComponent("c");
  // Starting at -1 shows that the zeros were really written and not just left over.
  int bytes = -1, blocks = -1, serial = -1;
  MemMemoryConsumption(&bytes, &blocks, &serial);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(blocks, 0);
  EXPECT_EQ(serial, 0);
  MemMemoryConsumption(nullptr, nullptr, nullptr);
  delete c;
  MemFree(p, "t");

  const std::string disabled = "MemAlloc: memory-check disabled\n";
  // Functions without a result are wrapped to return 0, so one loop can check them all. An empty
  // err is compared exactly too, which means the call must print nothing.
  struct Case {
    std::function<int()> call;
    int result;
    std::string err;
  };
  int x = 0;
  const Case cases[] = {
      {[] { MemPrintAll(); return 0; }, 0, "MemPrintAll: memory check disabled\n"},
      {[] { MemStatisticByProcedure("p"); return 0; }, 0, disabled},
      {[] { MemStatisticByName("n"); return 0; }, 0, disabled},
      {[] { MemStatisticBySelection("a", "b", 1, 2, 3, 4); return 0; }, 0, disabled},
      {[&] { return MemWatchPointSet(&x, "a", "b", 1, 2, 3, 4); }, -1, disabled},
      {[] { MemWatchPointDelete(1); return 0; }, 0, ""},
      {[&] { return MemCheckIfInvalid(&x); }, -1, ""},
      {[&] { return MemCheckIfInvalidOffset(&x, 4); }, -1, ""},
      {[&] { return MemCheckIfInvalidAddress(&x, &x + 1); }, -1, ""},
      {[&] { return MemGetMemoryForAddress(&x) ? 1 : 0; }, 0, ""},
      {[&] { return MemGetMemoryInformation(&x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       0, ""},
      {[&] { return MemPrintInformation(&x); }, 0, ""},
      {[] { MemEntireTest(); time_to_time_memory_check(); MemCheckForDelete(nullptr, "l"); return 0; }, 0, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); i++) {
    ::testing::internal::CaptureStderr();
    int r = cases[i].call();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, cases[i].result) << "case " << i;
    EXPECT_EQ(err, cases[i].err) << "case " << i;
  }
}

}  // namespace
