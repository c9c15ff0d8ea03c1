// The option-set query and the event-log verb as the server takes them.
//
//   OptQry    inside a transaction the client begins: OptQryResp verbs with
//             the signed-on node's option set (--option-items-per-verb items
//             each, all that fit by default), then EndTxn commit; a node
//             without a set gets EndTxn abort reason 2 at once. Each item is
//             a u16 record length (its 5-byte head included), the u16 option
//             id, a force byte (1 forced, 0 not) and the value text in the
//             server's code set.
//   EventLog  from a signed-on session, no transaction: stored and logged,
//             with whether the event vector of the sign-on asked for it.
#pragma once

#include "verbs.h"

namespace zqs {

void onOptQry(Conn& conn, const Frame& verb, Fields& log);
void onEventLog(Conn& conn, const Frame& verb, Fields& log);

}  // namespace zqs
