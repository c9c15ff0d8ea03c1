// The transaction verbs as the server takes them. Inside a signed-on
// session: BeginTxn or BeginTxnEnhanced opens a transaction, EndTxn carries
// the client's vote and gets the server's EndTxn back; Confirm gets a
// ConfirmResp. The client's replies of a restore stream (ConfirmResp,
// ConfirmRespNum, MediaMountResp, EndTxnResp) are taken and logged.
#pragma once

#include "session.h"
#include "verbs.h"

namespace zqs {

void onBeginTxn(Conn& conn, const Frame& verb, Fields& log);
void onBeginTxnEnhanced(Conn& conn, const Frame& verb, Fields& log);
void onEndTxn(Conn& conn, const Frame& verb, Fields& log);
void onConfirm(Conn& conn, const Frame& verb, Fields& log);
void onReply(Conn& conn, const Frame& verb, Fields& log);

// The open transaction a change verb joins; none (the verb refused as out
// of sequence) outside a signed-on session's transaction or in one that
// carries a query.
OpenTxn* txnForChange(Conn& conn, Fields& log);
// The open transaction a query verb is asked in, which must hold nothing
// else yet; none when the verb is refused. The query marks it.
OpenTxn* txnForQuery(Conn& conn, Fields& log);
// Ends the open transaction from the server's side with this vote, unless
// the run chose an abort for it: sends EndTxn and records it.
void serverEndsTxn(Conn& conn, Vote vote, Fields fields = {});

}  // namespace zqs
