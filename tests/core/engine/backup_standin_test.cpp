// The backup object's pieces that talk to the server, against the stand-in:
// the ping during a long examination, and confirms that keep a long
// transaction alive past the server's communication time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "backupobj.h"
#include "confirm.h"
#include "enginestandin.h"
#include "verbframe.h"

using namespace enginetest;

namespace {

class BackupStandIn : public EngineStandInTest {};

struct Seen {
  std::vector<int> codes;
  std::vector<const TxnBlock*> records;
  int stopAt = -1;  // the call (counted from 1) that answers 101
};

int recorder(int code, TxnBlock* record, void* user) {
  auto* seen = static_cast<Seen*>(user);
  seen->codes.push_back(code);
  seen->records.push_back(record);
  return static_cast<int>(seen->codes.size()) == seen->stopAt ? RC_ABORT_BY_USER : RC_CONTINUE;
}

TEST_F(BackupStandIn, ALongExaminationPingsTheServerEvery501Objects) {
  Sess_o* s = startSignedOn();
  Seen seen;
  seen.stopAt = 700;
  BAObj obj{};
  obj.session = s;
  obj.callback = recorder;
  obj.userData = &seen;
  TxnBlock block{};
  block.type = 1;
  std::vector<int> pingsAfter;
  for (int i = 1; i <= 1503; ++i) {
    size_t before = zqtest::count(srv->log(), "in", "Ping");
    int rc = baReportExamined(&obj, &block);
    EXPECT_EQ(rc, i == 700 ? RC_ABORT_BY_USER : RC_CONTINUE) << i;
    if (zqtest::count(srv->log(), "in", "Ping") > before) pingsAfter.push_back(i);
  }
  EXPECT_EQ(pingsAfter, (std::vector<int>{501, 1002, 1503}));
  ASSERT_EQ(seen.codes.size(), 1503u);
  EXPECT_EQ(seen.codes.front(), BACK_CB_EXAMINED);
  EXPECT_EQ(seen.records.back(), &block);

  // Without a callback the answer is to go on; a ping that fails ends it.
  obj.callback = nullptr;
  obj.examined = BA_PING_AFTER;
  s->sessClose(s);
  int rc = baReportExamined(&obj, &block);
  EXPECT_NE(rc, RC_CONTINUE);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(obj.examined, 0);
}

TEST_F(BackupStandIn, TheConfirmTimeOutIsTheServersOnlyWhenItAnnouncesIt) {
  struct Case {
    std::vector<std::string> args;
    uint32_t timeout;
  };
  for (const Case& c : {Case{{"--comm-timeout", "30"}, 30}, Case{{"--comm-timeout", "30", "--func-bits", "5"}, 0}}) {
    Sess_o* s = startSignedOn(c.args);
    EXPECT_EQ(zqSessionCommTimeout(s), c.timeout);
  }
}

// One data verb of the object being sent, in the session's buffer.
int sendData(Sess_o* s, size_t payload) {
  unsigned char* v = s->sessGetBufferP(s);
  SetTwo(v, static_cast<unsigned>(VERB_HDR_LEN + payload));
  v[2] = VB_Data;
  v[3] = VERB_MAGIC;
  for (size_t i = 0; i < payload; ++i) v[VERB_HDR_LEN + i] = static_cast<unsigned char>(i);
  return s->sessSendVerb(s, v);
}

TEST_F(BackupStandIn, ConfirmsKeepALongTransactionAlivePastTheServersTimeOut) {
  // A time-out of 12 seconds: a confirm every 2 seconds, the first after 1.
  Sess_o* s = startSignedOn({"--comm-timeout", "12"});
  trTestVec[TT_CONFIRMINIT] = trTestEntry{1, 1};
  ConfirmSettings* cs = zqCreateConfirmSettings(0, zqSessionCommTimeout(s), 0);
  ASSERT_NE(cs, nullptr);
  zqSetupConfirmThresholds(cs);
  ASSERT_EQ(cs->regularInterval, 2u);

  auto rec = wireRecord(objAttrib(false, 1));
  ASSERT_EQ(cuBeginTxn(s), 0);
  ASSERT_EQ(cuBackIns(s, spec("/u", "/big"), 1, 2, 3, "root", rec.data(), ATTR_WIRE_SIZE, 0, 1 << 20, MEDIA_WAIT_NO),
            0);
  zqInitNumberOfConfirmsDone(cs);
  zqStartTxnConfirmTimer(cs);
  using Clock = std::chrono::steady_clock;
  const auto begun = Clock::now();
  std::vector<double> confirmsAt;  // seconds after the transaction began
  int verbs = 0;
  while (Clock::now() - begun < std::chrono::seconds(13)) {
    ASSERT_EQ(sendData(s, 1000), 0);
    ++verbs;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (zqHasTxnConfirmTimerPopped(cs)) {
      zqIncrNumberOfConfirmsDone(cs);
      ASSERT_EQ(cuConfirm(s), 0);
      confirmsAt.push_back(std::chrono::duration<double>(Clock::now() - begun).count());
      zqStartTxnConfirmTimer(cs);
    }
  }
  ASSERT_EQ(cuEndTxnCommit(s), 0);
  const double lasted = std::chrono::duration<double>(Clock::now() - begun).count();
  EXPECT_GT(lasted, 12.0);

  // No stretch of the transaction went without a confirm for anything like
  // the time-out; each came on time, or up to a second (the clock's grain)
  // early, with room for a slow machine.
  ASSERT_GE(confirmsAt.size(), 5u);
  EXPECT_LE(confirmsAt.front(), 2.0);
  for (size_t i = 1; i < confirmsAt.size(); ++i) {
    EXPECT_LT(confirmsAt[i] - confirmsAt[i - 1], 3.5) << i;
    EXPECT_GT(confirmsAt[i] - confirmsAt[i - 1], 0.9) << i;
  }
  EXPECT_LT(lasted - confirmsAt.back(), 3.5);
  EXPECT_EQ(zqGetNumberOfConfirmsDone(cs), confirmsAt.size());

  // The server saw each confirm inside the transaction, answered it, and
  // committed the object with all its data.
  srv->waitFor([&](const auto& log) { return zqtest::count(log, "out", "EndTxn") > 0; });
  auto log = srv->log();
  EXPECT_EQ(zqtest::count(log, "in", "Confirm"), confirmsAt.size());
  EXPECT_EQ(zqtest::count(log, "out", "ConfirmResp"), confirmsAt.size());
  EXPECT_EQ(zqtest::count(log, "in", "Data"), static_cast<size_t>(verbs));
  auto end = zqtest::find(log, "in", "EndTxn");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->get("vote"), "1");
  zqDestroyConfirmSettings(cs);
}

}  // namespace
