#include <gtest/gtest.h>

#include <set>
#include <string>

#include "heap.h"
#include "optsharedtable.h"

namespace {

struct Lookup {
  const char* word;
  int id;
};

TEST(KeywordTable, AbbreviationsSelectByTableOrderAndMinimum) {
  const Lookup cases[] = {
      {"PASSWORD", 302},        // comes before PASSWORDACCESS and matches first
      {"PAS", 302},             // shortest form of PASSWORD
      {"PA", 999},              // below every minimum starting PA
      {"PASSWORDA", 303},       // minimum 9 of PASSWORDACCESS
      {"PASSWORDACCESS", 303},
      {"PASSWORDACCESSX", 999},
      {"PASSWORDDI", 999},      // PASSWORDDIR only in full (minimum 11)
      {"PASSWORDDIR", 304},
      {"SE", 348},              // SCHEDMODE and others precede, none starts SE
      {"S", 999},
      {"TCPPORTS", 999},        // longer than every keyword it starts
      {"TCPP", 367},
      {"E2AOBJNAM", 999},       // minimum 11 is longer than the keyword
      {"E2AOBJNAME", 439},
      {"PP", 421},
      {"PRESERVEPATH", 421},
      {"ZQVCDEF", 169},         // among the D rows, found all the same
      {"ZZZ", 999},             // the sentinel is never matched
      {"ZZZLASTENTRY", 999},
      {"EXCLUDE", 187},
      {"EXCLUDE.F", 190},       // EXCLUDE.FILE, not EXCLUDE.FS (10)
      {"EXCLUDE.FS", 193},
      {"EXCLUDE.FILE.B", 191},
      {"INCLUDE", 223},
      {"INCLUDE.F", 224},
      {"compression", 999},     // callers upper-case first
      {"", 999},
  };
  for (const auto& c : cases) EXPECT_EQ(optGetOptionId(c.word), c.id) << c.word;
}

// Derived from the table itself: every keyword's shortest form selects it,
// one character less does not, and no word names two options.  A slip in a
// minimum or in the order shows here.
TEST(KeywordTable, EveryShortestFormIsItsOwnAndUnambiguous) {
  for (const auto& row : optSharedOptionTable) {
    if (row.id == 999) continue;
    std::string kw = row.keyword;
    size_t min = std::min<size_t>(row.minAbbrev, kw.size());
    EXPECT_EQ(optGetOptionId(kw.c_str()), row.id) << kw;
    EXPECT_EQ(optGetOptionId(kw.substr(0, min).c_str()), row.id) << kw;
    if (min > 1 && min < kw.size()) {
      int shorter = optGetOptionId(kw.substr(0, min - 1).c_str());
      EXPECT_NE(shorter, row.id) << kw;
    }
    for (size_t len = 1; len <= kw.size(); ++len) {
      std::string w = kw.substr(0, len);
      std::set<int> ids;
      for (const auto& other : optSharedOptionTable) {
        std::string ok = other.keyword;
        if (other.id == 999 || w.size() > ok.size() || ok.compare(0, w.size(), w) != 0) continue;
        if (w.size() >= other.minAbbrev || w == ok) ids.insert(other.id);
      }
      EXPECT_LE(ids.size(), 1u) << w;
    }
  }
}

TEST(KeywordTable, ObjectIndexesRowsById) {
  ASSERT_EQ(zqCoreInit(), 0);
  optSharedTable* t = new_optSharedTable();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(optSTGetKeyWord(t, 302), "PASSWORD");
  EXPECT_EQ(optSTGetMinLen(t, 303), 9);
  EXPECT_STREQ(optSTGetKeyWord(t, 421), "PRESERVEPATH");   // the later row wins
  EXPECT_EQ(optSTGetAdministered(t, 149), 1);               // COMPRESSION: S
  EXPECT_EQ(optSTGetAdministered(t, 148), 1);
  EXPECT_EQ(optSTGetAdministered(t, 302), 0);
  EXPECT_EQ(optSTGetEntry(t, 999), nullptr);
  EXPECT_EQ(optSTGetEntry(t, 422), nullptr);                 // the row without a keyword
  EXPECT_EQ(optSTGetEntry(nullptr, 302), nullptr);
  EXPECT_EQ(optSTGetKeyWord(t, 5000), nullptr);
  EXPECT_EQ(optSTGetMinLen(t, -1), 0);
  EXPECT_EQ(optSTAbbrev(t, "PASSWORDA", 303), 1);
  EXPECT_EQ(optSTAbbrev(t, "PASSWORD", 303), 0);
  EXPECT_EQ(optSTStringToId(t, "SE"), 348);
  delete_optSharedTable(t);
  zqCoreCleanUp();
}

TEST(KeywordTable, ServerSettableFlags) {
  // The administered column as listed: spot checks across the table.
  const std::set<int> settable = {133, 141, 148, 149, 166, 167, 168, 169, 205, 222, 256,
                                  264, 282, 306, 307, 308, 309, 321, 322, 336, 337, 344,
                                  346, 347, 355, 356, 361, 375, 376, 377, 391};
  int count = 0;
  for (const auto& row : optSharedOptionTable) {
    EXPECT_EQ(row.administered != 0, settable.count(row.id) == 1) << row.keyword;
    count += row.administered;
  }
  EXPECT_EQ(count, static_cast<int>(settable.size()));
}

}  // namespace
