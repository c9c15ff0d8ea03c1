// A list of 500 objects while the stand-in drops the connection at one of
// twenty-one places: the list reconnects and finishes, every object ends up
// stored exactly once, and none is reported committed that the stand-in
// did not commit.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>

#include "sesscheck.h"
#include "txnfixture.h"

using namespace txntest;

namespace {

constexpr int kObjects = 500;

struct Drop {
  const char* name;
  std::vector<std::string> args;  // for the first connection only
};

void PrintTo(const Drop& d, std::ostream* os) { *os << d.name; }

// Groups of 32: sixteen transactions, begun with the byte count (the
// policy query before them begins plainly and is ended by the server).
const Drop kDrops[] = {
    {"BeginTxnOfTheFirstGroup", {"--drop-on", "BeginTxnEnhanced:1"}},
    {"BeginTxnMidway", {"--drop-on", "BeginTxnEnhanced:8"}},
    {"BeginTxnOfTheLastGroup", {"--drop-on", "BeginTxnEnhanced:16"}},
    {"FirstInsert", {"--drop-on", "BackIns:1"}},
    {"SecondInsert", {"--drop-on", "BackIns:2"}},
    {"LastInsertOfAGroup", {"--drop-on", "BackIns:32"}},
    {"FirstInsertOfAGroup", {"--drop-on", "BackIns:33"}},
    {"InsertMidway", {"--drop-on", "BackIns:250"}},
    {"LastButOneInsert", {"--drop-on", "BackIns:499"}},
    {"LastInsert", {"--drop-on", "BackIns:500"}},
    {"FirstDataVerb", {"--drop-on", "Data:1"}},
    {"DataVerbMidway", {"--drop-on", "Data:100"}},
    {"LateDataVerb", {"--drop-on", "Data:400"}},
    {"FirstEndTxn", {"--drop-on", "EndTxn:1"}},
    {"EndTxnMidway", {"--drop-on", "EndTxn:8"}},
    {"LastEndTxn", {"--drop-on", "EndTxn:16"}},
    // The server's EndTxn that ends the policy query is the first it sends.
    {"AfterTheFirstCommitWentOut", {"--drop-on-sent", "EndTxn:2"}},
    {"AfterACommitMidwayWentOut", {"--drop-on-sent", "EndTxn:9"}},
    // The first group is refused whole (reason 10), so that its objects go
    // again one a transaction within the same flush; the drop comes after
    // the first of those was committed.
    {"AfterACommitInsideAFlush", {"--vote-txn", "2=abort:10", "--drop-on", "BeginTxnEnhanced:3"}},
    {"AfterSomeVerbs", {"--drop-after-verbs", "700"}},
    {"AfterSomeBytes", {"--drop-after-bytes", "250000"}},
};

class ReconnectTest : public TxnTest, public ::testing::WithParamInterface<Drop> {
 protected:
  size_t sizeOf(int i) const { return static_cast<size_t>(i * 37 % 3001); }
  std::string nameOf(int i) const { return "o" + std::to_string(i); }
};

TEST_P(ReconnectTest, EveryObjectIsStoredOnceAndTheListFinishes) {
  options()->commRestartDuration = 1;
  options()->commRestartInterval = 0;
  std::vector<std::string> args = {"--max-objects", "32", "--conn", "1"};
  for (const auto& a : GetParam().args) args.push_back(a);
  ASSERT_TRUE(start(args));
  makeList();
  for (int i = 0; i < kObjects; i++) file(nameOf(i), textBytes(sizeOf(i)));
  for (int i = 0; i < kObjects; i++) ASSERT_EQ(backUp(nameOf(i)), 0) << nameOf(i);
  ASSERT_EQ(tlEnd(list), 0);

  // The drop came, the session was reopened, and the rest went on the
  // second connection.
  ASSERT_TRUE(srv->waitFor([](const auto& log) { return zqtest::count(log, "ev", "drop") == 1; }, 5000));
  EXPECT_EQ(rec.count(BACK_CB_REOPEN_START), 1);
  EXPECT_EQ(rec.count(BACK_CB_REOPENED), 1);

  std::map<std::string, int> copies;
  std::map<std::string, long> bytes;
  for (auto& row : store("SELECT CAST(ll AS TEXT), bytes FROM objects")) {
    copies[row[0]]++;
    bytes[row[0]] = std::stol(row[1]);
  }
  std::multiset<std::string> reported;
  for (const auto& n : rec.named(BACK_CB_COMMITTED)) reported.insert(n);
  for (int i = 0; i < kObjects; i++) {
    std::string n = nameOf(i);
    EXPECT_EQ(copies[n], 1) << n;
    EXPECT_EQ(reported.count(n), 1u) << n;
    // The leading byte and the stream's 10 bytes around the file's data.
    EXPECT_EQ(bytes[n], sizeOf(i) ? static_cast<long>(sizeOf(i) + 11) : 0) << n;
  }
  EXPECT_EQ(copies.size(), static_cast<size_t>(kObjects));
  EXPECT_TRUE(rec.failed().empty());
}

INSTANTIATE_TEST_SUITE_P(DropAt, ReconnectTest, ::testing::ValuesIn(kDrops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TxnTest, WithoutReconnectionALostSessionEndsTheListWithItsCode) {
  options()->commRestartDuration = 0;
  ASSERT_TRUE(start({"--drop-on", "BackIns:3"}));
  makeList();
  for (int i = 0; i < 5; i++) {
    file("n" + std::to_string(i), textBytes(100));
    ASSERT_EQ(backUp("n" + std::to_string(i)), 0);
  }
  int rc = tlEnd(list);
  EXPECT_LT(rc, 0);
  EXPECT_TRUE(storedNames().empty());
  EXPECT_EQ(rec.count(BACK_CB_COMMITTED), 0);
  ASSERT_FALSE(rec.events.empty());
  EXPECT_EQ(rec.events.back().code, BACK_CB_FLUSH_FAILED);
  EXPECT_EQ(rec.events.back().state, rc);
}

}  // namespace
