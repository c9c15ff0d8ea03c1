// The pick list on a restore object holding crafted entries: the
// selection answers with their ranges, the scaled size texts, the cut of
// a text to the screen, the page commands, and the page itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "attrib.h"
#include "clcfixture.h"
#include "picklist.h"
#include "restoreobj.h"

namespace {

using clctest::Capture;

class PickList : public clctest::RepoTest {
 protected:
  void make(int n) {
    entries.assign(static_cast<size_t>(n), RestListEntry{});
    names.resize(static_cast<size_t>(n));
    pointers.clear();
    for (int i = 0; i < n; ++i) {
      RestListEntry& e = entries[static_cast<size_t>(i)];
      names[static_cast<size_t>(i)] = "/f" + std::to_string(100000 + i);
      e.hl = const_cast<char*>(dir);
      e.ll = names[static_cast<size_t>(i)].data();
      e.attrib.size = U64toI64(static_cast<uint64_t>(i) * 10);
      e.attrib.typeFlags = ATTR_KIND_FILE;
      e.active = i % 2 == 0;
      pointers.push_back(&e);
    }
    obj = new_RestoreObj(nullptr, REST_TYPE_BACKUP, nullptr, nullptr);
    ASSERT_NE(obj, nullptr);
    obj->list = pointers.data();
    obj->count = static_cast<uint32_t>(n);
    ASSERT_EQ(pkInitEntries(obj, &spec), n);
  }
  void TearDown() override {
    if (obj) {
      obj->list = nullptr;  // the test's own entries
      obj->count = 0;
      delete_RestoreObj(obj);
    }
    RepoTest::TearDown();
  }
  std::string chosen() const {
    std::string s;
    for (uint32_t i = 0; i < obj->pickCount; ++i) s += obj->pickList[i]->done ? '.' : 'x';
    return s;
  }
  const char* dir = "/d";
  std::vector<RestListEntry> entries;
  std::vector<std::string> names;
  std::vector<RestListEntry*> pointers;
  RestoreObj_t* obj = nullptr;
  RestSpec spec{};
};

TEST_F(PickList, SelectionAnswers) {
  make(10);
  struct Case {
    const char* answer;
    const char* after;  // from none chosen
  } cases[] = {
      {"3:7+", "..xxxxx..."}, {"5", "....x....."},      {"3+ 6+", "..x..x...."},
      {"2-", ".........."},   {"1:10+ 2:9-", "x........x"}, {"7:3+", "..xxxxx..."},
      {"0 11 99999999999", ".........."}, {"1,2 3", "xxx......."}, {"4:", ".........."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    for (uint32_t i = 0; i < obj->pickCount; ++i) obj->pickList[i]->done = 1;
    ProcessAnswer(obj, c.answer);
    EXPECT_EQ(chosen(), c.after);
  }
  // A toggle undoes itself; a range start is forgotten after its range.
  ProcessAnswer(obj, "1:3+ 5 5");
  EXPECT_EQ(chosen(), "xxx.......");
  ProcessAnswer(obj, "1:2- 9+");
  EXPECT_EQ(chosen(), "..x.....x.");
}

TEST_F(PickList, ScaledSizesAndScreenCuts) {
  struct Case {
    uint64_t size;
    const char* text;
  } cases[] = {
      {99614720ULL, "API 99614720B"},       {99614721ULL, "API    99614K"},
      {4294967295ULL, "API  UNKNOWN "},     {UINT64_MAX, "API  UNKNOWN "},
      {1099511627777ULL, "API  1099511M"},  {70368744177665ULL, "API    70368G"},
      {72057594037927937ULL, "API    72057T"}, {0, "API        0B"},
      {100000000000ULL, "API   100000M"},  // a K value too wide goes up a unit
  };
  for (const Case& c : cases) EXPECT_EQ(pkScaledSize(U64toI64(c.size)), c.text) << c.size;

  char out[64];
  FitStringToScreenSize(out, "abcdefghij", 3, 4);
  EXPECT_STREQ(out, "defg");
  FitStringToScreenSize(out, "abc", 5, 4);
  EXPECT_STREQ(out, " ");
  FitStringToScreenSize(out, nullptr, 0, 4);
  EXPECT_STREQ(out, "");
}

TEST_F(PickList, PageCommandsAndConfirm) {
  make(100);
  auto session = [&](const std::string& input) {
    Capture in(stdin, input);
    Capture out(stdout);
    int r = pkPickHandler(obj, &spec, "/fs", 0);
    return std::make_pair(r, out.text());
  };
  // 23 rows give 15 list lines a page.
  auto [r, out] = session("D\nD\n3:5+\n32+\nO\n");
  EXPECT_EQ(r, 1);
  EXPECT_NE(out.find("   31. | "), std::string::npos) << "the third page starts at 31";
  EXPECT_EQ(chosen().substr(0, 6), "..xxx.");
  EXPECT_EQ(chosen()[31], 'x');
  std::tie(r, out) = session("B\nQ\n");
  EXPECT_EQ(r, 0);
  EXPECT_NE(out.find("  100. | "), std::string::npos);
  std::tie(r, out) = session("G 50\n+\nU\nT\nC\n");
  EXPECT_EQ(r, 0);
  EXPECT_NE(out.find("x   50. | "), std::string::npos) << "G 50 starts the page at 50, chosen by +";
  EXPECT_EQ(chosen(), std::string(100, 'x'));
  // The shift stops at its limit; the ruler shows where the text stands.
  std::tie(r, out) = session("R 5000\nL\nC\n");
  EXPECT_NE(out.find("1060"), std::string::npos) << "shifted right by 1053";
  EXPECT_NE(out.find("1040"), std::string::npos) << "and back by 20";
  // End of input cancels.
  std::tie(r, out) = session("");
  EXPECT_EQ(r, 0);
}

TEST_F(PickList, TheEntryLine) {
  make(2);
  char text[256];
  EXPECT_EQ(pkFormatEntry(obj, &spec, 0, text, sizeof text, "/fs", 2), 0);
  EXPECT_NE(std::string(text).find("  I   /fs/d/f100001"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("           10  "), std::string::npos) << text;
  obj->pickList[0]->done = 0;
  EXPECT_EQ(pkFormatEntry(obj, &spec, 1, text, sizeof text, "/fs", 1), 1);
  EXPECT_NE(std::string(text).find("   /fs/d/f100000"), std::string::npos) << text;
  EXPECT_EQ(pkFormatEntry(obj, &spec, 1, text, sizeof text, "/fs", 3), 0);
  EXPECT_STREQ(text, "");
}

// A list of 10^5 entries: the first page (outside the timed tests, the
// figure is for the closing note only).
TEST_F(PickList, AHundredThousandEntries) {
  auto t0 = std::chrono::steady_clock::now();
  make(100000);
  Capture in(stdin, "G 99990\nO\n");
  Capture out(stdout);
  EXPECT_EQ(pkPickHandler(obj, &spec, "/fs", 0), 1);
  std::string o = out.text();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_NE(o.find("100000. | "), std::string::npos);
  RecordProperty("ms", static_cast<int>(ms));
  std::fprintf(stderr, "10^5 entries: list made and first page drawn in %lld ms\n", static_cast<long long>(ms));
}

}  // namespace
