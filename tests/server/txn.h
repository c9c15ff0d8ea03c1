// The transaction verbs as the server takes them. Inside a signed-on
// session: BeginTxn or BeginTxnEnhanced opens a transaction, EndTxn carries
// the client's vote and gets the server's EndTxn back; Confirm gets a
// ConfirmResp. The client's replies of a restore stream (ConfirmResp,
// ConfirmRespNum, MediaMountResp, EndTxnResp) are taken and logged.
#pragma once

#include "verbs.h"

namespace zqs {

void onBeginTxn(Conn& conn, const Frame& verb, Fields& log);
void onBeginTxnEnhanced(Conn& conn, const Frame& verb, Fields& log);
void onEndTxn(Conn& conn, const Frame& verb, Fields& log);
void onConfirm(Conn& conn, const Frame& verb, Fields& log);
void onReply(Conn& conn, const Frame& verb, Fields& log);

}  // namespace zqs
