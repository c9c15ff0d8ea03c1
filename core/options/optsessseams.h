// What the option layer needs of the session layer above it: sending the
// option-set and policy-set queries, reading their answers, and a few of
// the session's settings. The session layer installs its routines with one
// call when it makes a session object; until then the defaults answer (no
// query can be sent, code set ASCII, no function-map bit, no conversion).
#pragma once

#include <cstdint>

struct Sess_o;

extern "C" {

struct optSessionSeams {
  int (*optQry)(Sess_o*);
  // 140 with the item data of one OptQryResp, 0 at the end, the abort
  // reason, or a failure code.
  int (*getOptQryResp)(Sess_o*, const unsigned char** data, uint32_t* length);
  int (*psQry)(Sess_o*, const char* nodeName);
  // 0 with the policy-set record (valid until the next verb), or a failure.
  int (*getPSQryResp)(Sess_o*, const unsigned char** record, uint32_t* length);
  int (*serverCodeSet)(Sess_o*);
  int (*testFuncMap)(Sess_o*, int bit);
  // The node the session signed on for.
  const char* (*nodeName)(Sess_o*);
  // In place, towards the client's code set; returns the length.
  int (*cvt2ClientCS)(int codeSet, unsigned char* buffer, int length);
};

// Installs the routines (NULL, or a null slot: the default).
void optSetSessionSeams(const optSessionSeams* seams);

int optSeamOptQry(Sess_o* session);
int optSeamGetOptQryResp(Sess_o* session, const unsigned char** data, uint32_t* length);
int optSeamPSQry(Sess_o* session, const char* nodeName);
int optSeamGetPSQryResp(Sess_o* session, const unsigned char** record, uint32_t* length);
int optSeamServerCodeSet(Sess_o* session);
int optSeamTestFuncMap(Sess_o* session, int bit);
const char* optSeamNodeName(Sess_o* session);
int optSeamCvt2ClientCS(int codeSet, unsigned char* buffer, int length);

}
