#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hashtable.h"
#include "heap.h"
#include "pool.h"

namespace {

class NameTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    names = mpCreate(1);
    ASSERT_GT(names, 0);
  }
  void TearDown() override {
    hsDestroyTable(table);
    mpDestroy(names);
    zqCoreCleanUp();
  }
  unsigned bucketOf(const char* name) const {
    uint32_t sum = 0;
    for (const char* p = name; *p; ++p) sum += static_cast<uint32_t>(static_cast<signed char>(*p));
    return sum % table->bucketCount;
  }
  hsHashTable* table = nullptr;
  int names = -1;
};

TEST_F(NameTable, ZeroBucketsMeans499) {
  table = hsCreateHashTable(0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->bucketCount, 499u);
  hsHashTable* small = hsCreateHashTable(7);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->bucketCount, 7u);
  hsDestroyTable(small);
  hsDestroyTable(nullptr);
}

TEST_F(NameTable, InternsOnceAndCountsCollisions) {
  table = hsCreateHashTable(0);
  ASSERT_NE(table, nullptr);
  int isNew = -1;
  char* first = hsHashName(table, names, "abc", &isNew);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(isNew, 1);
  EXPECT_STREQ(first, "abc");
  char* again = hsHashName(table, names, "abc", &isNew);
  EXPECT_EQ(again, first);
  EXPECT_EQ(isNew, 0);
  EXPECT_EQ(table->collisions, 0u);

  // Same characters, same bucket: one collision on the way to a new entry.
  char* other = hsHashName(table, names, "bca", &isNew);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(isNew, 1);
  EXPECT_NE(other, first);
  EXPECT_EQ(table->collisions, 1u);
  // A third name of the bucket walks past both; the chain keeps all three.
  EXPECT_NE(hsHashName(table, names, "cab", &isNew), nullptr);
  EXPECT_EQ(table->collisions, 3u);
  EXPECT_EQ(hsHashName(table, names, "bca", &isNew), other);
  EXPECT_EQ(isNew, 0);
  EXPECT_EQ(table->lookups, 5u);
  // A prefix of a stored name is a different name.
  EXPECT_NE(hsHashName(table, names, "ab", &isNew), first);
  EXPECT_EQ(isNew, 1);
}

TEST_F(NameTable, BucketFromSignedCharacterSum) {
  table = hsCreateHashTable(0);
  ASSERT_NE(table, nullptr);
  // Bytes above 0x7F count negative: "\xff" sums to 0xFFFFFFFF.
  for (const char* name : {"\xff", "\x80\x81z", "plain"}) {
    int isNew = 0;
    char* copy = hsHashName(table, names, name, &isNew);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(table->buckets[bucketOf(name)].name, copy) << bucketOf(name);
  }
  EXPECT_EQ(bucketOf("\xff"), 0xFFFFFFFFu % 499u);
}

TEST_F(NameTable, NamesLiveInTheCallersPool) {
  table = hsCreateHashTable(3);
  ASSERT_NE(table, nullptr);
  int isNew = 0;
  char* copy = hsHashName(table, names, "kept", &isNew);
  ASSERT_NE(copy, nullptr);
  hsDestroyTable(table);
  table = nullptr;
  EXPECT_STREQ(copy, "kept");
}

// Thousands of names of a few sums (the directories of one tree) in long
// chains: every name is found again as the same copy, and the counts are
// those of walking each chain from its start.
TEST_F(NameTable, LongChainsCountAsTheirWalk) {
  table = hsCreateHashTable(0);
  ASSERT_NE(table, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("/data/projects/p" + std::to_string(i % 1500) + (i < 1500 ? "" : "/x"));
  std::map<unsigned, std::vector<std::string>> chains;  // the model: names of each bucket in order
  std::map<std::string, char*> copies;
  unsigned lookups = 0, collisions = 0;
  for (int round = 0; round < 2; ++round)
    for (const std::string& n : names) {
      std::vector<std::string>& chain = chains[bucketOf(n.c_str())];
      auto at = std::find(chain.begin(), chain.end(), n);
      collisions += static_cast<unsigned>(at - chain.begin());
      bool added = at == chain.end();
      if (added) chain.push_back(n);
      ++lookups;
      int isNew = -1;
      char* copy = hsHashName(table, this->names, n.c_str(), &isNew);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(isNew, added ? 1 : 0) << n;
      if (added) copies[n] = copy;
      EXPECT_EQ(copy, copies[n]) << n;
      ASSERT_EQ(table->collisions, collisions) << n << " round " << round;
    }
  EXPECT_EQ(table->lookups, lookups);
  // The chains hold the names in the order they came.
  for (const auto& [bucket, chain] : chains) {
    const hsBucket* e = &table->buckets[bucket];
    for (const std::string& n : chain) {
      ASSERT_NE(e, nullptr);
      EXPECT_STREQ(e->name, n.c_str());
      e = e->next;
    }
    EXPECT_EQ(e, nullptr);
  }
}

}  // namespace
