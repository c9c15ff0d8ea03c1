// The option-set query: the client asks for the node's option set, the
// server answers with any number of OptQryResp verbs and ends with its
// EndTxn.
//
//   verb         code  fixed  after the header
//   OptQry       162   16     4-15 zero
//   OptQryResp   163   20     4/6 the item data; 8-19 not read
#pragma once

#include <cstdint>

struct Sess_o;

extern "C" {

// BeginTxn, then OptQry in the session's verb buffer. 0 or the failing
// code (logged).
int cuOptQry(Sess_o* session);
// Receives one verb: 140 with the item data of an OptQryResp (in the
// session's verb buffer, valid until the next verb); 0 for the server's
// EndTxn with commit; its abort reason (2: no option set for the node;
// 157 when it gave none); 136 for a verb out of turn or item data outside
// its verb; a receive failure as it came.
int cuGetOptQryResp(Sess_o* session, const unsigned char** data, uint32_t* length);

}
