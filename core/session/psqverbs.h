// The policy-set query: the client asks for a node's policy set and the
// server answers with one record of typed items (read by the policy
// object) and ends the exchange with its EndTxn.
//
//   verb        code  fixed  after the header
//   PSQry       160   8      4/6 node name (upper-cased, server code set)
//   PSQryResp   161   8      4/6 the policy-set record
#pragma once

#include <cstdint>

struct Sess_o;

extern "C" {

// BeginTxn, then PSQry for the node. No EndTxn follows from the client:
// the server ends the exchange. 0 or the failing code (logged).
int cuPSQry(Sess_o* session, const char* nodeName);
// Reads the answer up to the server's EndTxn. 0 with the record (pointing
// into the session's verb buffer, valid until the next verb is received)
// and its length; both stay empty when the server sent no record. 136 for
// a second record, a verb out of turn or a record outside its verb; 188
// when the server holds no set for the node; the server's abort reason
// (157 when it gave none); a receive failure as it came.
int cuGetPSQryResp(Sess_o* session, const unsigned char** record, uint32_t* length);

}
