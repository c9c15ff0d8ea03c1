// The stand-in's store across runs, read back with SQLite itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "clientside.h"
#include "rawclient.h"
#include "standin.h"
#include "storequery.h"

namespace {

using rawc::hex;
using rawc::RawClient;
using zqtest::StandIn;
using zqtest::execute;
using zqtest::query;

// An ASSERT that fails here leaves only this helper, so the calling test still runs on to its own
// checks.
void identifyOnce(std::uint16_t port) {
  RawClient cl(port);
  ASSERT_TRUE(cl.send(rawc::kIdentify));
  ASSERT_TRUE(cl.recvFrame());
}

// A node set up in one run is known in the next, whether the first ended
// by SIGTERM or was killed outright.
TEST(StandInStore, NodesSurviveARestart) {
  // The kill gives the server no chance to tidy up, so that pass shows that the nodes were already
  // in the store while the run was alive.
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "stopped");
    // Beta is given without a password, which is the case read back as NULL below.
    StandIn srv({"--node", "alpha=Secret1", "--node", "beta"});
    ASSERT_TRUE(srv.ok()) << srv.error();
    identifyOnce(srv.port());
    // The run is ended only after its reply is in the log, so both passes end it at the same point
    // of its work.
    ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "out", "IdentifyResp") == 1; }));
    if (killed)
      srv.kill();
    else
      srv.stop();
    // The empty list gives the second run no --node option, so the nodes it reports can only come
    // from the store.
    ASSERT_TRUE(srv.restart(std::vector<std::string>{})) << srv.error();
    auto log = srv.log();
    auto start = zqtest::find(log, "ev", "start");
    ASSERT_TRUE(start);
    // The run number goes on from the stored one, and the one session counted is the identify of
    // the first run, since nobody has connected to this one yet.
    EXPECT_EQ(2u, start->num("run"));
    EXPECT_EQ(2u, start->num("nodes"));
    EXPECT_EQ(1u, start->num("sessions"));
    std::vector<std::string> names;
    for (const auto& l : log)
      if (l.is("ev", "node")) names.push_back(l.get("name"));
    EXPECT_EQ((std::vector<std::string>{"ALPHA", "BETA"}), names);
    srv.stop();
    // Names are kept in upper case while the password keeps its case: alpha=Secret1 becomes ALPHA
    // with Secret1.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"ALPHA", "Secret1"}, {"BETA", "NULL"}}),
              query(srv.storeDir(), "SELECT name, password FROM nodes ORDER BY name"));
  }
}

TEST(StandInStore, SessionsAreRecordedWithTheirTotals) {
  // The first connection is turned away and the second is served, which gives one row of each
  // sort.
  StandIn srv({"--refuse", "1"});
  ASSERT_TRUE(srv.ok()) << srv.error();
  {
    RawClient refused(srv.port());
    EXPECT_EQ(RawClient::End::Eof, refused.waitEnd());
  }
  {
    RawClient cl(srv.port());
    // Two requests of four bytes each go out in one send, hence verbs_in 2 and bytes_in 8 in the
    // second row, and two frames are read back.
    ASSERT_TRUE(cl.send(hex("00 04 1d a5 00 04 18 a5")));
    ASSERT_TRUE(cl.recvFrame());
    ASSERT_TRUE(cl.recvFrame());
  }
  // The server has to notice the client's close before it is stopped, since the row is expected to
  // end with the reason peer.
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "close") == 1; }));
  srv.stop();
  // The end time and the client's port differ from run to run, so the query reduces them to tests
  // that yield 1 and can be compared with fixed text.
  auto rows = query(srv.storeDir(),
                    "SELECT run, conn, end_reason, verbs_in, verbs_out, bytes_in, bytes_out, ended IS NOT NULL, "
                    "peer LIKE '127.0.0.1:%' FROM sessions ORDER BY id");
  // A refused connection still takes a connection number and a row, with all its totals at zero.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "1", "refused", "0", "0", "0", "0", "1", "1"},
                                                   {"1", "2", "peer", "2", "2", "8", "63", "1", "1"}}),
            rows);
}

TEST(StandInStore, AMemoryStoreForgets) {
  StandIn srv({"--node", "gamma=pw"}, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  // A memory store has no directory, so this test asks the log instead of querying a database.
  EXPECT_TRUE(srv.storeDir().empty());
  ASSERT_TRUE(srv.restart(std::vector<std::string>{})) << srv.error();
  auto start = zqtest::find(srv.log(), "ev", "start");
  ASSERT_TRUE(start);
  EXPECT_EQ("memory", start->get("store"));
  // After the restart the count begins again at run 1, and gamma is gone because it was not passed
  // a second time.
  EXPECT_EQ(1u, start->num("run"));
  EXPECT_EQ(0u, start->num("nodes"));
}

// The database holds passwords: owner-only, and never in the verb log.
TEST(StandInStore, PasswordsStayInTheStore) {
  StandIn srv({"--node", "delta=Hush42"});
  ASSERT_TRUE(srv.ok()) << srv.error();
  identifyOnce(srv.port());
  srv.stop();
  struct stat st {};
  ASSERT_EQ(0, stat((srv.storeDir() + "/standin.db").c_str(), &st));
  // The mask drops the file type bits from st_mode and leaves the permissions alone.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  std::ifstream f(srv.logPath());
  std::string log((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Finding the node's name shows that the log was really read and does mention the node; with an
  // empty or unopened file the next check would pass without proving anything.
  EXPECT_NE(std::string::npos, log.find("name=DELTA"));
  EXPECT_EQ(std::string::npos, log.find("Hush42"));
}

// A store of another layout is refused, not converted.
TEST(StandInStore, AStoreOfAnotherLayoutIsRefused) {
  struct Case {
    const char* sql;
    const char* said;
  };
  // The two numbers lie on either side of the server's own layout number, so the test holds as
  // long as that number is between 2 and 98.
  for (const auto& c : {Case{"UPDATE meta SET value=99 WHERE key='schema'", "newer"},
                        Case{"UPDATE meta SET value=1 WHERE key='schema'", "older"}}) {
    SCOPED_TRACE(c.said);
    // Each case spoils its store, so each starts from a new one, and the edit is made only after
    // the server has stopped.
    StandIn srv;
    ASSERT_TRUE(srv.ok()) << srv.error();
    srv.stop();
    execute(srv.storeDir(), c.sql);
    // A refusal shows in three ways that must agree: restart fails, the error text names the
    // direction, and the process exits with status 1.
    EXPECT_FALSE(srv.restart());
    EXPECT_NE(std::string::npos, srv.error().find(c.said)) << srv.error();
    EXPECT_TRUE(zqtest::exitedWith(srv.lastStatus(), 1)) << srv.lastStatus();
  }
}

// A store of this layout made before the indexes of the queries opens as it
// is, and gains them; what it holds stays.
TEST(StandInStore, AStoreMadeBeforeGainsTheQueryIndexes) {
  StandIn srv({"--node", "ALPHA=SECRET1"});
  ASSERT_TRUE(srv.ok()) << srv.error();
  srv.stop();
  // Dropping one index from a current store imitates one made before that index existed.
  execute(srv.storeDir(), "DROP INDEX objects_by_state");
  const char* indexes = "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'objects_by_%' ORDER BY name";
  // Had the drop done nothing, the check after the restart would pass without the server having
  // created the index.
  ASSERT_EQ((zqtest::Rows{{"objects_by_name"}}), zqtest::query(srv.storeDir(), indexes));
  ASSERT_TRUE(srv.restart(std::vector<std::string>{})) << srv.error();
  srv.stop();
  EXPECT_EQ((zqtest::Rows{{"objects_by_name"}, {"objects_by_state"}}), zqtest::query(srv.storeDir(), indexes));
  // ALPHA was not named again at the restart, so this row shows that the opening kept the old
  // contents.
  EXPECT_EQ((zqtest::Rows{{"ALPHA"}}), zqtest::query(srv.storeDir(), "SELECT name FROM nodes"));
}

// Signs on (the run offers no enhanced sign-on) and commits a transaction:
// the result byte of SignOnResp, and whether the session was signed on.
std::pair<int, bool> signOnWithPassword(std::uint16_t port, const side::SignOnArgs& who, const std::string& password) {
  RawClient cl(port);
  auto run = side::signOnWith(cl, who, password, false);
  // Only a session that signed on sends the transaction, and reading the reply keeps the client
  // connected until the server has answered the commit.
  if (run.signedOn && cl.send(rawc::cat({side::beginTxn(), side::endTxn(1, 0)}))) cl.recvFrame();
  // Both values are needed: a wrong password gives (0, false), which differs from success only in
  // the second, while an expired node gives (2, false).
  return {run.result, run.signedOn};
}

// What sign-on needs outlives the run that was told it: passwords (and so
// the keys), expiry and administrators; and the store keeps each session's
// sign-on and transactions.
TEST(StandInStore, SignOnStateSurvivesARestart) {
  // These options are passed to both runs; the principals in the next list are given to the first
  // run only and must come from the store afterwards.
  const std::vector<std::string> base = {"--func-bits", "5"};
  std::vector<std::string> first = base;
  first.insert(first.end(), {"--node", "ALPHA=Secret1", "--node", "OLD=pw", "--expired", "OLD", "--admin", "ROOT=Adm1n"});
  StandIn srv(first);
  ASSERT_TRUE(srv.ok()) << srv.error();
  const side::SignOnArgs root = {.node = "ROOT", .type = 7, .client = 1};
  // The default arguments sign on as ALPHA, and the password is given in upper case although the
  // node was set up with Secret1.
  EXPECT_EQ(std::make_pair(0, true), signOnWithPassword(srv.port(), {}, "SECRET1"));
  // Waiting for the close lets the first run finish the session's row before the restart ends that
  // run.
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "close") == 1; }));
  ASSERT_TRUE(srv.restart(base)) << srv.error();
  auto start = zqtest::find(srv.log(), "ev", "start");
  ASSERT_TRUE(start);
  EXPECT_EQ(2u, start->num("nodes"));
  EXPECT_EQ(1u, start->num("admins"));
  EXPECT_EQ(std::make_pair(0, true), signOnWithPassword(srv.port(), {}, "SECRET1"));
  EXPECT_EQ(std::make_pair(0, false), signOnWithPassword(srv.port(), {}, "SECRET2"));
  EXPECT_EQ(std::make_pair(2, false), signOnWithPassword(srv.port(), {.node = "OLD"}, "PW"));
  EXPECT_EQ(std::make_pair(0, true), signOnWithPassword(srv.port(), root, "ADM1N"));
  // Four sign-ons were made in the second run, two of them failing, and each ends in a close.
  ASSERT_TRUE(srv.waitFor([](const auto& log) { return zqtest::count(log, "ev", "close") == 4; }));
  srv.stop();
  // The third row is the wrong password: its result is 0, yet signed_on and authenticated are 0.
  // OLD is turned away with result 2, and ROOT has no node because it signs on as an
  // administrator.
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"1", "ALPHA", "ALPHA", "node", "4", "tester", "0", "1", "1"},
                {"2", "ALPHA", "ALPHA", "node", "4", "tester", "0", "1", "1"},
                {"2", "ALPHA", "ALPHA", "node", "4", "tester", "0", "0", "0"},
                {"2", "OLD", "OLD", "node", "4", "tester", "2", "0", "0"},
                {"2", "ROOT", "NULL", "admin", "7", "tester", "0", "1", "1"},
            }),
            query(srv.storeDir(),
                  "SELECT run, signon_name, node, client_kind, session_type, owner, signon_result, signed_on, "
                  "authenticated FROM sessions ORDER BY id"));
  // Of the five sessions three signed on and committed, and transaction numbers start at 1 in each
  // session.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "commit"}, {"1", "commit"}, {"1", "commit"}}),
            query(srv.storeDir(), "SELECT number, outcome FROM txns"));
}

}  // namespace
