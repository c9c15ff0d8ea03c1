// The handle list and the call order: every state against every event,
// the pending state of a call that fails, the abort paths, and the dates.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "anchorfixture.h"
#include "apirc.h"
#include "date.h"

namespace {

// The call order as the interface describes it: per state, the events it
// allows and where each leads. Every other pair is refused.
const std::map<uint16_t, std::map<int16_t, uint16_t>> kOrder = {
    {API_ST_IDLE,
     {{API_EV_BEGINTXN, API_ST_TXN}, {API_EV_TERMINATE, API_ST_TERMINATED}, {API_EV_REGISTERFS, API_ST_IDLE},
      {API_EV_DELETEFS, API_ST_IDLE}, {API_EV_UPDATEFS, API_ST_IDLE}, {API_EV_CHANGEPW, API_ST_IDLE},
      {API_EV_LOGEVENT, API_ST_IDLE}, {API_EV_QUERYSESSOPTIONS, API_ST_IDLE}, {API_EV_SETACCESS, API_ST_IDLE},
      {API_EV_QUERYACCESS, API_ST_IDLE}, {API_EV_DELETEACCESS, API_ST_IDLE}, {API_EV_BINDMC, API_ST_IDLE_BOUND},
      {API_EV_BEGINGETDATA, API_ST_GETDATA}, {API_EV_BEGINQUERY, API_ST_QUERY}}},
    {API_ST_IDLE_BOUND,
     {{API_EV_BEGINTXN, API_ST_TXN_BOUND}, {API_EV_TERMINATE, API_ST_TERMINATED},
      {API_EV_REGISTERFS, API_ST_IDLE_BOUND}, {API_EV_DELETEFS, API_ST_IDLE_BOUND},
      {API_EV_UPDATEFS, API_ST_IDLE_BOUND}, {API_EV_CHANGEPW, API_ST_IDLE_BOUND}, {API_EV_BINDMC, API_ST_IDLE_BOUND},
      {API_EV_LOGEVENT, API_ST_IDLE_BOUND}, {API_EV_QUERYSESSOPTIONS, API_ST_IDLE_BOUND},
      {API_EV_SETACCESS, API_ST_IDLE_BOUND}, {API_EV_QUERYACCESS, API_ST_IDLE_BOUND},
      {API_EV_DELETEACCESS, API_ST_IDLE_BOUND}, {API_EV_BEGINGETDATA, API_ST_GETDATA_BOUND},
      {API_EV_BEGINQUERY, API_ST_QUERY_BOUND}}},
    {API_ST_TXN,
     {{API_EV_BINDMC, API_ST_TXN_BOUND}, {API_EV_ENDTXN_COMMIT, API_ST_IDLE}, {API_EV_DELETEOBJ, API_ST_TXN},
      {API_EV_TERMINATE, API_ST_TERMINATED}, {API_EV_ENDTXN_ABORT, API_ST_IDLE}}},
    {API_ST_TXN_BOUND,
     {{API_EV_BINDMC, API_ST_TXN_BOUND}, {API_EV_DELETEOBJ, API_ST_TXN_BOUND}, {API_EV_SENDOBJ, API_ST_SENDOBJ},
      {API_EV_UPDATEOBJ, API_ST_TXN_BOUND}, {API_EV_ENDTXN_COMMIT, API_ST_IDLE_BOUND},
      {API_EV_ENDTXN_ABORT, API_ST_IDLE_BOUND}, {API_EV_TERMINATE, API_ST_TERMINATED}}},
    {API_ST_SENDOBJ,
     {{API_EV_SENDDATA, API_ST_SENDOBJ}, {API_EV_ENDSENDOBJ, API_ST_TXN_BOUND}, {API_EV_ENDTXN_ABORT, API_ST_IDLE},
      {API_EV_TERMINATE, API_ST_TERMINATED}}},
    {API_ST_GETDATA,
     {{API_EV_GETOBJ, API_ST_GETOBJ}, {API_EV_ENDGETDATA, API_ST_IDLE}, {API_EV_TERMINATE, API_ST_TERMINATED}}},
    {API_ST_GETDATA_BOUND,
     {{API_EV_GETOBJ, API_ST_GETOBJ_BOUND}, {API_EV_ENDGETDATA, API_ST_IDLE_BOUND},
      {API_EV_TERMINATE, API_ST_TERMINATED}}},
    {API_ST_GETOBJ,
     {{API_EV_GETDATA, API_ST_GETOBJ}, {API_EV_ENDGETOBJ, API_ST_GETDATA}, {API_EV_ENDGETDATA, API_ST_IDLE},
      {API_EV_TERMINATE, API_ST_TERMINATED}}},
    {API_ST_GETOBJ_BOUND,
     {{API_EV_GETDATA, API_ST_GETOBJ_BOUND}, {API_EV_ENDGETOBJ, API_ST_GETDATA_BOUND},
      {API_EV_ENDGETDATA, API_ST_IDLE_BOUND}, {API_EV_TERMINATE, API_ST_TERMINATED}}},
    {API_ST_QUERY,
     {{API_EV_GETNEXTQOBJ, API_ST_QUERY}, {API_EV_ENDQUERY, API_ST_IDLE}, {API_EV_TERMINATE, API_ST_TERMINATED}}},
    {API_ST_QUERY_BOUND,
     {{API_EV_GETNEXTQOBJ, API_ST_QUERY_BOUND}, {API_EV_ENDQUERY, API_ST_IDLE_BOUND},
      {API_EV_TERMINATE, API_ST_TERMINATED}}},
    {API_ST_TERMINATED, {}},
};

// Checks the two-step protocol for each pair: anRunStateMachine judges the event and notes the
// target as pending, and anFinishStateMachine makes it the state. Each pair starts anew from put,
// with nothing pending, so no result depends on the pair before.
TEST_F(AnchorTest, EveryStateAgainstEveryEvent) {
  // Relies on the state numbers being contiguous between these two. kOrder.at throws for a state
  // without a row, so a new state in the range needs one, even an empty one.
  for (uint16_t state = API_ST_TERMINATED; state <= API_ST_TXN_BOUND; ++state) {
    const auto& allowed = kOrder.at(state);
    // Covers numbers that have no entry in any row too; they must be refused like a known event at
    // the wrong time. An event numbered above 32 would need a higher bound.
    for (int16_t event = 0; event <= 32; ++event) {
      SCOPED_TRACE(testing::Message() << "state " << state << " event " << event);
      put(state);
      auto it = allowed.find(event);
      if (it == allowed.end()) {
        EXPECT_EQ(anRunStateMachine(a, event), ZQV_RC_BAD_CALL_SEQUENCE);
        // A refusal leaves nothing to commit, so the finish call below reports that and the state
        // stays as it was.
        EXPECT_EQ(a->info->pending, API_ST_NONE);
        EXPECT_EQ(anFinishStateMachine(a), API_RC_NO_PENDING_STATE);
        EXPECT_EQ(a->info->state, state);
      } else {
        ASSERT_EQ(anRunStateMachine(a, event), 0);
        EXPECT_EQ(a->info->state, state) << "nothing changes before the commit";
        EXPECT_EQ(anFinishStateMachine(a), 0);
        // For example, API_EV_BEGINTXN in API_ST_IDLE must end in API_ST_TXN, and API_EV_BINDMC
        // there in API_ST_IDLE_BOUND.
        EXPECT_EQ(a->info->state, it->second);
        EXPECT_EQ(a->info->pending, API_ST_NONE);
      }
    }
  }
}

TEST_F(AnchorTest, AFailedCallLeavesTheStateAndTheNextEventOverwritesItsPending) {
  // zqvBeginTxn accepted, then the sign-on fails: no commit.
  ASSERT_EQ(anRunStateMachine(a, API_EV_BEGINTXN), 0);
  // Only the pending state has moved, to API_ST_TXN.
  EXPECT_EQ(a->info->state, API_ST_IDLE);
  // The next call is judged against the old state...
  EXPECT_EQ(anRunStateMachine(a, API_EV_ENDTXN_COMMIT), ZQV_RC_BAD_CALL_SEQUENCE);
  // ... and a refusal leaves the stale pending state alone, which the next
  // accepted event replaces.
  EXPECT_EQ(a->info->pending, API_ST_TXN);
  // Allowed in API_ST_IDLE, where it leads to API_ST_IDLE_BOUND. Had the stale API_ST_TXN
  // survived, the commit below would end there instead.
  ASSERT_EQ(anRunStateMachine(a, API_EV_BINDMC), 0);
  EXPECT_EQ(anFinishStateMachine(a), 0);
  EXPECT_EQ(a->info->state, API_ST_IDLE_BOUND);
}

// The steps of a run build on each other, since put is called once per run. An abort during
// API_ST_SENDOBJ drops the binding even when the run began with one, whereas kOrder has an abort
// in API_ST_TXN_BOUND keep it.
TEST_F(AnchorTest, SendingNeedsATransactionAndABindingAndAnAbortEndsInPlainIdle) {
  struct Step {
    int16_t event;
    int rc;
    // The state after the step; for a refused one, the state it was already in.
    uint16_t after;
  };
  // From 9, and from 10: the abort of an object under way ends in 9 both
  // times.
  const std::vector<std::pair<uint16_t, std::vector<Step>>> runs = {
      {API_ST_IDLE,
       {{API_EV_BEGINTXN, 0, API_ST_TXN},
        {API_EV_SENDOBJ, ZQV_RC_BAD_CALL_SEQUENCE, API_ST_TXN},
        {API_EV_BINDMC, 0, API_ST_TXN_BOUND},
        {API_EV_SENDOBJ, 0, API_ST_SENDOBJ},
        {API_EV_ENDTXN_COMMIT, ZQV_RC_BAD_CALL_SEQUENCE, API_ST_SENDOBJ},
        {API_EV_ENDTXN_ABORT, 0, API_ST_IDLE}}},
      {API_ST_IDLE_BOUND,
       {{API_EV_BEGINTXN, 0, API_ST_TXN_BOUND},
        {API_EV_SENDOBJ, 0, API_ST_SENDOBJ},
        {API_EV_SENDDATA, 0, API_ST_SENDOBJ},
        {API_EV_ENDTXN_ABORT, 0, API_ST_IDLE}}},
  };
  for (const auto& [start, steps] : runs) {
    put(start);
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "from " << start << " event " << s.event);
      // Fatal on a mismatch, because the later steps would start from the wrong state.
      ASSERT_EQ(anRunStateMachine(a, s.event), s.rc);
      // A refused event is not committed: a pending state, if there were one, would belong to an
      // earlier call.
      if (s.rc == 0) {
        ASSERT_EQ(anFinishStateMachine(a), 0);
      }
      EXPECT_EQ(a->info->state, s.after);
    }
  }
}

// Both halves of the protocol must turn down a null node with a return code rather than read
// through it.
TEST_F(AnchorTest, NoNodeIsAnInvalidParameter) {
  EXPECT_EQ(anRunStateMachine(nullptr, API_EV_BEGINTXN), ZQV_RC_INVALID_PARM);
  EXPECT_EQ(anFinishStateMachine(nullptr), ZQV_RC_INVALID_PARM);
}

TEST_F(AnchorTest, OneHandleAtATimeAndAFreedNumberIsUnknown) {
  EXPECT_EQ(a->handle, 1u);
  EXPECT_EQ(a->info->state, API_ST_IDLE);
  ApiAnchor* second = nullptr;
  // Refused while the first node exists, and with the code for a wrong call order rather than one
  // of its own.
  EXPECT_EQ(anCreateAnchor(&second), ZQV_RC_BAD_CALL_SEQUENCE);
  ApiAnchor* found = nullptr;
  ASSERT_EQ(anFindAnchor(1, &found), 0);
  EXPECT_EQ(found, a);
  EXPECT_EQ(anFindAnchor(2, &found), ZQV_RC_HANDLE_NOT_FOUND);
  EXPECT_EQ(anFromClientUse(a), a);
  // The address of a local pointer is no node of the list, so the lookup must answer null.
  EXPECT_EQ(anFromClientUse(&found), nullptr);

  // From here a points to a deleted node and must not be used until anCreateAnchor sets it again
  // below.
  ASSERT_EQ(anDeleteAnchor(1), 0);
  EXPECT_EQ(globalAnchor, nullptr);
  EXPECT_EQ(anFindAnchor(1, &found), ZQV_RC_HANDLE_NOT_FOUND);
  // Deleting the same handle twice is reported as an unknown handle.
  EXPECT_EQ(anDeleteAnchor(1), ZQV_RC_HANDLE_NOT_FOUND);
  ASSERT_EQ(anCreateAnchor(&a), 0);
  // The number is given out again after a delete, so a handle kept from before would now name the
  // new node.
  EXPECT_EQ(a->handle, 1u);
}

TEST_F(AnchorTest, ADamagedNodeIsNotFound) {
  // Any value other than kAnchorMarker will do. The node stays in the list, yet neither the lookup
  // by handle nor the one by pointer may return it.
  a->marker = 0x12345678;
  ApiAnchor* found = nullptr;
  EXPECT_EQ(anFindAnchor(1, &found), ZQV_RC_HANDLE_NOT_FOUND);
  EXPECT_EQ(anFromClientUse(a), nullptr);
  // Put back so that the node can be found again after the test body.
  a->marker = kAnchorMarker;
}

// The wire form holds the year as two bytes, high byte first: 0x07, 0xE8 is 7 * 256 + 232 = 2024.
// The other fields pass through unchanged in both directions, so month 13 or second 99 comes out
// as it went in.
TEST(Dates, TheYearIsReorderedAndNothingElseIsLookedAt) {
  struct Case {
    nfDate wire;
    zqDate_t caller;
  };
  const Case cases[] = {
      {{{0x07, 0xE8}, 2, 29, 23, 59, 58}, {2024, 2, 29, 23, 59, 58}},
      {{{0, 0}, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},                    // minus infinity
      {{{0xFF, 0xFF}, 0, 0, 0, 0, 0}, {0xFFFF, 0, 0, 0, 0, 0}},         // plus infinity
      {{{0x01, 0x02}, 13, 40, 25, 61, 99}, {0x0102, 13, 40, 25, 61, 99}},  // not checked
  };
  // Compares field by field, so padding in zqDate_t, if there is some, cannot decide the result.
  auto same = [](const zqDate_t& x, const zqDate_t& y) {
    return x.year == y.year && x.mon == y.mon && x.day == y.day && x.hour == y.hour && x.min == y.min &&
           x.sec == y.sec;
  };
  for (const Case& c : cases) {
    zqDate_t caller{};
    Date2ZqvDate(&caller, &c.wire);
    EXPECT_TRUE(same(caller, c.caller)) << c.caller.year;
    nfDate back{};
    // Converts the result of the first call back, so the bytes must match the wire form exactly,
    // also for the two infinities and the impossible date.
    ZqvDate2Date(&back, &caller);
    EXPECT_EQ(std::memcmp(&back, &c.wire, sizeof back), 0) << c.caller.year;
  }
}

}  // namespace
