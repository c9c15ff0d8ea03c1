// The scheduler's verbs as the server takes them (schedconfig.h has what
// the answers carry).
//
//   CSQryPending    (signed on) the node's next event as CSQryPendResp:
//                   the event --sched-event names with its fields, or none,
//                   and the settings and modes of the run. A query in
//                   prompted mode announces the acceptor's address (empty:
//                   the client's own, 127.0.0.1) and port; each --prompt
//                   then contacts it from a process of its own, once the
//                   answer is queued and the prompt's delay has passed.
//                   Any address but 127.0.0.1 is never contacted.
//   CSStartOp       (signed on) stored, answered with ConfirmResp
//                   (--start-reply)
//   CSResults       (signed on) stored, answered with ConfirmResp
//                   (--result-reply); its flag must say whether the result
//                   is 0
//   CSQrySchedules  (in a transaction the client began) the node's
//                   schedules as CSQrySchedResp, in their order, then
//                   EndTxn commit; none: abort 2
#pragma once

#include <cstdint>

#include "store.h"
#include "verbs.h"

namespace zqs {

enum SchedVerbCode : std::uint32_t {
  kCSQryPending = 32,
  kCSQryPendResp = 33,
  kCSStartOp = 34,
  kCSResults = 35,
  kCSQrySchedules = 36,
  kCSQrySchedResp = 37,
  kCSPrompt = 38,  // the server's call; the verb log has no name for it
};

void onCSQryPending(Conn& conn, const Frame& verb, Fields& log);
void onCSStartOp(Conn& conn, const Frame& verb, Fields& log);
void onCSResults(Conn& conn, const Frame& verb, Fields& log);
void onCSQrySchedules(Conn& conn, const Frame& verb, Fields& log);

// Puts the run's schedules in the store, each node's replacing its
// listing. 0, or -1 with the store's error.
int storeSchedules(Store& store, const RunConfig& cfg);

}  // namespace zqs
