// The scheduler's verbs end to end against the storage-server stand-in:
// what the client sends as the stand-in reads it field by field, what the
// stand-in sends as the client reads it, the reports stored, the listing,
// and prompted mode, in which the stand-in calls the client's acceptor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../server/storequery.h"
#include "acceptor.h"
#include "cusched.h"
#include "schedfixture.h"
#include "standinverbs.h"
#include "txnverbs.h"

using schedtest::awaitPrompt;
using schedtest::value;
using sesstest::with;
using zqtest::StandIn;

namespace {

const std::vector<std::string> kEvent = {
    "--sched-event",   "Nightly", "--sched-wait",   "45",     "--sched-action", "1", "--sched-options",
    "-subdir=yes",     "--sched-objects", "/home/ann /srv", "--sched-start", "2024-05-01T22:30:00",
    "--sched-value",   "7",       "--sched-retries", "2",     "--sched-retry-period", "10",
    "--sched-query-period", "12", "--sched-modes", "1"};

class SchedStandIn : public sesstest::StandInVerbTest {
 protected:
  void SetUp() override {
    StandInVerbTest::SetUp();
    options()->tcpClientPortNum = 0;  // any free port: tests run side by side
  }
  void TearDown() override {
    acceptors.clear();
    StandInVerbTest::TearDown();
  }
  AcceptorObj* listening() { return acceptors.listening(options()); }
  // The log once count lines of dir/name are there, of any connection.
  std::vector<zqtest::VerbLine> logOnce(const std::string& dir, const std::string& name, size_t count = 1) {
    srv->waitFor([&](const auto& log) { return zqtest::count(log, dir, name) >= count; }, 5000);
    return srv->log();
  }
  schedtest::Acceptors acceptors;
};

TEST_F(SchedStandIn, AnEventQueriedStartedAndReported) {
  for (const char* codeSet : {"ascii", "ebcdic"}) {
    SCOPED_TRACE(codeSet);
    ASSERT_TRUE(StandInSessTest::start(with(sesstest::kNode, with(kEvent, {"--codeset", codeSet})),
                                       StandIn::Store::Directory))
        << srv->error();
    Sess_o* s = signedOn("NODE1");
    cuSchedEvent_t e;
    ASSERT_EQ(cuGetSchedCmd(s, &e, CU_SCHED_POLLING, "1501", "127.0.0.1"), 0);
    EXPECT_STREQ(e.name, "Nightly");
    EXPECT_EQ(e.nameLength, 7);
    EXPECT_EQ(e.wait, 45u);
    EXPECT_EQ(e.value, 7u);
    EXPECT_STREQ(e.action, "Selective");
    EXPECT_STREQ(e.options, "-subdir=yes");
    EXPECT_STREQ(e.objects, "/home/ann /srv");
    const unsigned char start[7] = {0x07, 0xE8, 5, 1, 22, 30, 0};
    EXPECT_EQ(std::memcmp(&e.start, start, 7), 0);
    EXPECT_EQ(e.maxCmdRetries, 2);
    EXPECT_EQ(e.retryPeriod, 10);
    EXPECT_EQ(e.querySchedPeriod, 12);
    EXPECT_EQ(e.serverMode, 1u);
    ASSERT_EQ(cuSendStartOp(s, &e), 0);
    ASSERT_EQ(cuSendSchedResult(s, &e, 4), 0);
    ASSERT_EQ(cuSendSchedResult(s, &e, 0), 0);

    auto query = lines("in", "CSQryPending").at(0);
    EXPECT_EQ(query.get("node"), "NODE1");
    EXPECT_EQ(query.get("mode"), "polling");
    EXPECT_FALSE(query.has("address")) << "polling mode sends nothing of the acceptor";
    auto results = lines("in", "CSResults", 2);
    auto started = lines("in", "CSStartOp").at(0);
    EXPECT_EQ(started.get("event"), "NIGHTLY");
    EXPECT_EQ(started.get("start"), "2024-05-01T22:30:00");
    EXPECT_EQ(results[0].get("flag"), "0");
    EXPECT_EQ(results[0].get("result"), "4");
    EXPECT_EQ(results[1].get("flag"), "1");
    srv->stop();
    EXPECT_EQ((zqtest::Rows{{"start", "NODE1", "NIGHTLY", "2024-05-01T22:30:00", "NULL", "NULL", "1"},
                            {"result", "NODE1", "NIGHTLY", "2024-05-01T22:30:00", "0", "4", "1"},
                            {"result", "NODE1", "NIGHTLY", "2024-05-01T22:30:00", "1", "0", "1"}}),
              zqtest::query(srv->storeDir(),
                            "SELECT kind, node, event, start, flag, result, reply FROM sched_reports ORDER BY id"));
  }
}

// The answer without an event still carries the settings; a server that
// does not take an announcement says so.
TEST_F(SchedStandIn, NoEventAndRefusedAnnouncements) {
  ASSERT_TRUE(start({"--sched-query-period", "6", "--sched-modes", "2", "--start-reply", "no", "--result-reply", "7"}))
      << srv->error();
  Sess_o* s = signedOn("NODE1");
  cuSchedEvent_t e;
  ASSERT_EQ(cuGetSchedCmd(s, &e, CU_SCHED_POLLING, nullptr, nullptr), 0);
  EXPECT_EQ(e.nameLength, 0);
  EXPECT_STREQ(e.name, "");
  EXPECT_EQ(e.maxCmdRetries, -1);
  EXPECT_EQ(e.querySchedPeriod, 6);
  EXPECT_EQ(e.serverMode, 2u);
  std::snprintf(e.name, sizeof e.name, "LATE");
  EXPECT_EQ(cuSendStartOp(s, &e), RC_SCHED_REFUSED);
  EXPECT_EQ(cuSendSchedResult(s, &e, 12), RC_SCHED_REFUSED);
  EXPECT_EQ(lines("out", "ConfirmResp", 2)[1].get("reply"), "7");
}

TEST_F(SchedStandIn, TheNodesSchedulesAreListed) {
  ASSERT_TRUE(start({"--schedule",
                     "NODE1:WEEKLY|desc=Every Sunday|minutes=125|action=0|options=-quiet|objects=/home|number=5|"
                     "first=1/4|second=2/3|day=0|date=2024-05-05T02:00:00",
                     "--schedule", "NODE1:", "--schedule", "NODE1:HOURLY|action=6|objects=/bin/true", "--schedule",
                     "OTHER:ELSE"}))
      << srv->error();
  Sess_o* s = signedOn("NODE1");
  ASSERT_EQ(cuBeginTxn(s), 0);
  ASSERT_EQ(cuRequestScheds(s), 0);
  std::vector<cuSchedDesc_t> got;
  cuSchedDesc_t d;
  int rc;
  while ((rc = cuReceiveScheds(s, &d)) == 0) got.push_back(d);
  EXPECT_EQ(rc, RC_FINISHED);
  ASSERT_EQ(got.size(), 2u) << "the one without a name is passed over";
  EXPECT_STREQ(got[0].name, "WEEKLY");
  EXPECT_STREQ(got[0].description, "Every Sunday");
  EXPECT_EQ(got[0].minutes, 125u);
  EXPECT_STREQ(got[0].action, "Incremental");
  EXPECT_STREQ(got[0].options, "-quiet");
  EXPECT_STREQ(got[0].objects, "/home");
  EXPECT_EQ(got[0].number, 5u);
  EXPECT_EQ(got[0].firstCount, 1);
  EXPECT_EQ(got[0].firstUnit, 4);
  EXPECT_EQ(got[0].secondCount, 2);
  EXPECT_EQ(got[0].secondUnit, 3);
  EXPECT_EQ(got[0].dayOfWeek, 0);
  const unsigned char date[7] = {0x07, 0xE8, 5, 5, 2, 0, 0};
  EXPECT_EQ(std::memcmp(&got[0].date, date, 7), 0);
  EXPECT_STREQ(got[1].name, "HOURLY");
  EXPECT_STREQ(got[1].action, "Command");
  auto asked = lines("in", "CSQrySchedules").at(0);
  EXPECT_EQ(asked.get("node"), "NODE1");
  EXPECT_EQ(asked.get("matches"), "3");

  // A node with no schedules: the list ends at once.
  ASSERT_TRUE(start({})) << srv->error();
  s = signedOn("NODE1");
  ASSERT_EQ(cuBeginTxn(s), 0);
  ASSERT_EQ(cuRequestScheds(s), 0);
  EXPECT_EQ(cuReceiveScheds(s, &d), RC_FINISHED);
}

// Prompted mode: the query names the acceptor, the stand-in calls it, the
// client reads the prompt and closes the call without a sign-off.
TEST_F(SchedStandIn, ThePromptReachesTheAcceptor) {
  std::snprintf(options()->tcpClientAddr, sizeof options()->tcpClientAddr, "127.0.0.1");
  AcceptorObj* a = listening();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(start(with(kEvent, {"--prompt", "100"}))) << srv->error();
  Sess_o* s = signedOn("NODE1");
  cuSchedEvent_t e;
  std::string address = value(a, COMM_VALUE_CLIENT_ADDR), listenPort = value(a, COMM_VALUE_LOCAL_PORT);
  ASSERT_EQ(cuGetSchedCmd(s, &e, CU_SCHED_PROMPTED, listenPort.c_str(), address.c_str()), 0);
  EXPECT_STREQ(e.name, "Nightly");
  EXPECT_EQ(awaitPrompt(s, a), 0);

  auto query = lines("in", "CSQryPending").at(0);
  EXPECT_EQ(query.get("mode"), "prompted");
  EXPECT_EQ(query.get("address"), "127.0.0.1");
  EXPECT_EQ(query.get("port"), listenPort);
  EXPECT_EQ(query.get("contacts"), "1");
  auto log = logOnce("ev", "contact-end");
  auto contact = zqtest::find(log, "ev", "contact");
  ASSERT_TRUE(contact);
  EXPECT_EQ(contact->get("to"), "127.0.0.1:" + listenPort);
  EXPECT_EQ(contact->get("result"), "connected");
  auto prompt = zqtest::find(log, "out", "(Unknown)");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->code, 38u);
  EXPECT_EQ(prompt->get("node"), "NODE1");
  auto end = zqtest::find(log, "ev", "contact-end");
  EXPECT_EQ(end->get("reason"), "peer-closed");
  EXPECT_EQ(end->get("bytes-in"), "0") << "no sign-off on the server's call";
}

// A prompt for another node leaves the client waiting for the next call.
TEST_F(SchedStandIn, APromptForAnotherNodeIsNotOurs) {
  AcceptorObj* a = listening();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(start({"--prompt", "0,node=NODE2", "--prompt", "300"})) << srv->error();
  Sess_o* s = signedOn("NODE1");
  cuSchedEvent_t e;
  ASSERT_EQ(cuGetSchedCmd(s, &e, CU_SCHED_PROMPTED, value(a, COMM_VALUE_LOCAL_PORT).c_str(), ""), 0);
  EXPECT_EQ(awaitPrompt(s, a), RC_SCHED_OTHER_NODE);
  EXPECT_EQ(awaitPrompt(s, a), 0);
  auto prompts = lines("out", "(Unknown)", 2, 0);
  EXPECT_EQ(prompts[0].get("node"), "NODE2");
  EXPECT_EQ(prompts[1].get("node"), "NODE1");
}

// Calls from another address, that stay silent or stop halfway are closed
// and the wait goes on to the server's real call.
TEST_F(SchedStandIn, StrangeCallsDoNotStallTheWait) {
  AcceptorObj* a = listening();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(start({"--prompt", "0,from=127.0.0.2", "--prompt", "0,silent", "--prompt", "0,partial", "--prompt",
                     "600"}))
      << srv->error();
  Sess_o* s = signedOn("NODE1");
  cuSchedEvent_t e;
  ASSERT_EQ(cuGetSchedCmd(s, &e, CU_SCHED_PROMPTED, value(a, COMM_VALUE_LOCAL_PORT).c_str(), ""), 0);
  EXPECT_EQ(awaitPrompt(s, a), 0);
  auto log = logOnce("ev", "contact-end", 4);
  std::map<std::string, std::string> reasons;
  for (const auto& l : log)
    if (l.is("ev", "contact-end")) reasons[l.get("n")] = l.get("reason");
  // Every call ends from the client's side; one closed with its bytes
  // unread ends with a reset.
  EXPECT_EQ(reasons, (std::map<std::string, std::string>{
                         {"1", "reset"}, {"2", "peer-closed"}, {"3", "reset"}, {"4", "peer-closed"}}));
  size_t partial = 0;
  for (const auto& l : log) partial += l.is("out", "(Unknown)") && l.get("fault") == "partial" && l.get("sent") == "4";
  EXPECT_EQ(partial, 1u);
  std::string err = errorLog();
  EXPECT_NE(err.find("Refused a connection from 127.0.0.2"), std::string::npos);
  // The silent and the partial call each had their one grace, and were closed.
  size_t closed = 0;
  for (size_t at = err.find("acceptOne: Closed the contact from 127.0.0.1"); at != std::string::npos;
       at = err.find("acceptOne: Closed the contact from 127.0.0.1", at + 1))
    ++closed;
  EXPECT_EQ(closed, 2u) << err;
}

}  // namespace
