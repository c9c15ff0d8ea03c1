// The transaction verbs and the small acknowledgements that keep a long
// transfer or a restore stream moving. Every change the client asks of
// the server runs between BeginTxn and EndTxn; the server answers the
// client's EndTxn with its own, whose vote and reason are final.
//
//   verb               code  length  after the header
//   BeginTxn           18    4
//   BeginTxnEnhanced   196   20      4 u32 high and 8 u32 low word of the
//                                    estimated byte total; 12-19 zero
//   EndTxn             19    6       4 vote (1 commit, 2 abort), 5 reason
//   Confirm            9     4
//   ConfirmResp        10    5       4 reply (1 go on, 2 stop)
//   ConfirmRespNum     86    7       4 reply, 5 u16 number
//   MediaMountResp     88    5       4 reply
//   EndTxnResp         84    6       4 vote, 5 reason
//
// The small verbs are built in buffers of their own, so that a data verb
// being assembled in the session's verb buffer survives them; only
// cuEndTxn and cuGetEndTxn use the session's buffer. A send or receive
// failure of the session comes back unchanged (negative: the connection
// is lost); a verb out of sequence is 136.
#pragma once

#include <cstdint>

struct Sess_o;

enum {
  TXN_VOTE_COMMIT = 1,
  TXN_VOTE_ABORT = 2,
  TXN_REASON_CLIENT_ABORT = 3,  // what the transaction list sends when it aborts
  RC_TXN_ABORTED = 157,         // aborted by the vote; also a confirm answered no
};

extern "C" {

int cuBeginTxn(Sess_o* session);
int cuBeginTxnEnhanced(Sess_o* session, uint32_t high, uint32_t low);
// Sends the caller's vote and reason and reads the server's EndTxn into
// them. A reply of another code is 136 and leaves them as they were.
int cuEndTxn(Sess_o* session, uint8_t* vote, uint8_t* reason);
// 0 when the server answered yes (1), 157 for any other answer.
int cuConfirm(Sess_o* session);
int cuConfirmResp(Sess_o* session, uint8_t reply);
int cuConfirmRespNum(Sess_o* session, uint8_t reply, uint16_t number);
int cuMediaMountResp(Sess_o* session, uint8_t reply);
int cuEndTxnResp(Sess_o* session, uint8_t vote, uint8_t reason);
// Reads the EndTxn that ends a stream.
int cuGetEndTxn(Sess_o* session, uint8_t* vote, uint8_t* reason);

// The result of a transaction by the server's vote: 0 unless it aborted;
// then its reason, or 157 when it gave none (a 0 would read as success).
int cuTxnVerdict(uint8_t vote, uint8_t reason);
// The end of a single change: EndTxn with vote commit, and the verdict.
int cuEndTxnCommit(Sess_o* session);

}
