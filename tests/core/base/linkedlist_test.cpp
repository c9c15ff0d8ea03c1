/*
 * Checks the merge sort for linked records and the LinkedList_t object through their public calls.
 * The sort tests turn key vectors into chains, sort them and compare the keys read back with
 * std::sort, or count comparator calls. The list tests share a fixture that owns one list and
 * reads it back as strings after inserts, deletes and a sort, because head, tail and item count
 * must stay in step after each change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "heap.h"
#include "linkedlist.h"

namespace {

// sortBinMerge gets only the head, the comparator and the user pointer, with no offset for the
// link, so the place of next in the struct is part of the contract.
struct Elem {
  Elem* next;
  int key;
  int seq;
};

// The user pointer is an optional call counter. Subtracting two comparisons gives -1, 0 or 1 and
// cannot overflow as ka - kb could for keys of opposite sign.
int compareElems(const void* a, const void* b, void* user) {
  if (user) ++*static_cast<long*>(user);
  int ka = static_cast<const Elem*>(a)->key, kb = static_cast<const Elem*>(b)->key;
  return (ka > kb) - (ka < kb);
}

std::vector<int> sortKeys(std::vector<int> keys, long* comparisons = nullptr) {
  // The nodes live in this vector and point at each other, so it must not be resized once linking
  // starts.
  std::vector<Elem> elems(keys.size());
  for (size_t i = 0; i < keys.size(); i++) {
    elems[i].key = keys[i];
    elems[i].seq = static_cast<int>(i);
    elems[i].next = i + 1 < keys.size() ? &elems[i + 1] : nullptr;
  }
  Elem* head = static_cast<Elem*>(
      sortBinMerge(elems.empty() ? nullptr : &elems[0], compareElems, comparisons));
  std::vector<int> out;
  // The size limit ends the walk if the sort leaves a cycle: it stops at one key too many, and the
  // comparison with the expected keys then fails.
  for (Elem* e = head; e && out.size() <= keys.size(); e = e->next) out.push_back(e->key);
  return out;
}

TEST(SortBinMerge, SortsAnyInput) {
  EXPECT_EQ(sortKeys({5, 3, 4, 1, 2}), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(sortKeys({}), std::vector<int>{});
  EXPECT_EQ(sortKeys({7}), std::vector<int>{7});
  std::mt19937 rng(3);
  for (int n : {2, 3, 10, 100, 1000, 5000}) {
    // Range 2 makes nearly every key a duplicate, while 1000000 leaves them mostly distinct.
    for (int range : {2, 50, 1000000}) {
      std::vector<int> keys(n);
      for (int& k : keys) k = static_cast<int>(rng() % range);
      std::vector<int> want = keys;
      std::sort(want.begin(), want.end());
      ASSERT_EQ(sortKeys(keys), want) << n << " " << range;
    }
  }
  std::vector<int> desc(3000);
  for (int i = 0; i < 3000; i++) desc[i] = 3000 - i;
  std::vector<int> want = desc;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sortKeys(desc), want);
}

TEST(SortBinMerge, ComparisonCounts) {
  // Already ascending: one distribution pass, n - 1 comparisons.
  std::vector<int> up(1000);
  // Dividing by 3 gives 0, 0, 0, 1, 1, 1 and so on, so the count of 999 also requires equal
  // neighbours to pass as already in order.
  for (int i = 0; i < 1000; i++) up[i] = i / 3;
  long cmp = 0;
  sortKeys(up, &cmp);
  EXPECT_EQ(cmp, 999);
  // Random input stays within a small multiple of n log n.
  std::mt19937 rng(8);
  std::vector<int> keys(1 << 14);
  for (int& k : keys) k = static_cast<int>(rng());
  cmp = 0;
  sortKeys(keys, &cmp);
  // With n = 16384 and log2 n = 14 the limit is 917504 comparisons.
  EXPECT_LT(cmp, 4L * (1 << 14) * 14);
}

struct ListFixture : ::testing::Test {
  LinkedList_t* list = new_LinkedList(StandardFreeDestructor);
  void TearDown() override { delete_LinkedList(list); }
  // The list is created with a destructor for its data, so items are heap copies and not string
  // literals.
  char* str(const char* s) { return zqvStrdup(s, "test", 0); }
  std::vector<std::string> contents() {
    std::vector<std::string> v;
    for (llNode_t* n = list->getNextItem(list, nullptr); n; n = list->getNextItem(list, n))
      v.push_back(static_cast<char*>(list->getData(list, n)));
    return v;
  }
};

TEST_F(ListFixture, InsertDeleteKeepHeadTailAndCount) {
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->isEmpty(list), 1);
  EXPECT_EQ(list->getNextItem(list, nullptr), nullptr);
  llNode_t* only = list->insertAtBottom(list, str("a"));
  EXPECT_EQ(list->head, only);
  EXPECT_EQ(list->tail, only);
  EXPECT_EQ(list->deleteItem(list, only), 1);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->tail, nullptr);
  EXPECT_EQ(list->getNumItems(list), 0);
  EXPECT_EQ(list->deleteItem(list, only), 0);  // empty list

  list->insertAtTop(list, str("b"));
  list->insertAtTop(list, str("a"));
  llNode_t* c = list->insertAtBottom(list, str("c"));
  EXPECT_EQ(contents(), (std::vector<std::string>{"a", "b", "c"}));
  // Deleting the tail makes its predecessor the tail.
  EXPECT_EQ(list->deleteItem(list, c), 1);
  // Appending straight after the tail was deleted shows that the new node hangs on "b" and not on
  // the removed node.
  list->insertAtBottom(list, str("d"));
  EXPECT_EQ(contents(), (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_STREQ(static_cast<char*>(list->tail->data), "d");
  llNode_t stranger{nullptr, nullptr};
  EXPECT_EQ(list->deleteItem(list, &stranger), 0);
  EXPECT_EQ(list->getNumItems(list), 3);
  EXPECT_EQ(list->getItemAt(list, 3), nullptr);
  EXPECT_STREQ(static_cast<char*>(list->getItemAt(list, 2)->data), "d");
  llNode_t* found = list->findItem(list, "b", ListSearchForString);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(static_cast<char*>(found->data), "b");
  EXPECT_EQ(list->findItem(list, "zz", ListSearchForString), nullptr);
  EXPECT_EQ(list->findItem(list, found->data, ListSearchForPointer), found);
  list->deleteAllItems(list);
  EXPECT_EQ(list->isEmpty(list), 1);
  EXPECT_EQ(list->head, nullptr);
}

// The sort passes list nodes, not their data, so the strings are reached through data.
int compareItemStrings(const void* a, const void* b, void*) {
  return std::strcmp(static_cast<const char*>(static_cast<const llNode_t*>(a)->data),
                     static_cast<const char*>(static_cast<const llNode_t*>(b)->data));
}

TEST_F(ListFixture, SortThenAppend) {
  for (const char* s : {"pear", "apple", "fig", "kiwi", "banana"}) list->insertAtBottom(list, str(s));
  list->sortList(list, compareItemStrings, nullptr);
  EXPECT_EQ(contents(), (std::vector<std::string>{"apple", "banana", "fig", "kiwi", "pear"}));
  // "banana" was inserted last but "pear" sorts last, so the sort has to move tail as well; the
  // append below relies on it.
  EXPECT_STREQ(static_cast<char*>(list->tail->data), "pear");
  list->insertAtBottom(list, str("zucchini"));
  EXPECT_EQ(contents().back(), "zucchini");
  EXPECT_EQ(list->getNumItems(list), 6);
}

TEST(LinkedList, CompareHelpers) {
  EXPECT_EQ(ListSearchForString("a", "a"), 0);
  EXPECT_EQ(ListSearchForString("b", "a"), 1);
  EXPECT_EQ(ListSearchForString("a", "b"), 2);
  // Both pointers lie in one array, which gives them a defined order; the values are not read.
  int x[2];
  EXPECT_EQ(ListSearchForPointer(&x[1], &x[0]), 1);
  EXPECT_EQ(ListSearchForPointer(&x[0], &x[1]), 2);
  StandardFreeDestructor(nullptr);
  delete_LinkedList(nullptr);
}

}  // namespace
