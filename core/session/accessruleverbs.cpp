// Builders of the access-rule verbs and the reader of the rule listing.
#include "accessruleverbs.h"

#include <vector>

#include "objectname.h"
#include "objverbs.h"
#include "verbstring.h"

// Builds the verbs that define, delete and query access rules, and decodes the rules a query
// brings back. Definition and deletion each fill a verbBuilder_t and hand it to
// objverbs::singleChange. A listing takes several calls: cuAuthQry sends the query, then
// cuGetAuthQryResp is called once per rule until the end-of-transaction verb arrives. That
// receiver leaves the decoding to cuParseAuthQryResp, which works on a buffer alone and needs no
// session.
static const char trSrcFile[] = "accessruleverbs.cpp";

using objverbs::codeSet;

namespace {

// Byte offsets within the fixed part of each verb; the Fixed and Len values are its total length.
// The rule type takes one byte and the other entries four, so in a definition the node is at 5 and
// the user at 5 + 4 = 9. Changing one width moves everything behind it.
enum : uint32_t {
  kDefType = 4, kDefNode = 5, kDefUser = 9, kDefFsId = 13, kDefHl = 17, kDefLl = 21, kDefFixed = 25,
  kDelNumber = 4, kDelLen = 8,
  kRespNumber = 4, kRespType = 8, kRespNode = 9, kRespUser = 13, kRespFsId = 17, kRespHl = 21, kRespLl = 25,
  kRespFixed = 29,
};

// Any type other than AUTH_RULE_ARCHIVE shows as "Backup". The result goes only into trace
// messages, which print the type without checking it.
const char* ruleTypeName(int type) { return type == AUTH_RULE_ARCHIVE ? "Archive" : "Backup"; }

// The path and name of a listed rule: the high-level field less its last
// byte, that byte before the low-level field; markers turned back.
int ruleNames(const verbView_t* v, fileSpec_t* spec) {
  const unsigned char* hlField = nullptr;
  const unsigned char* llField = nullptr;
  uint32_t hlLen = 0, llLen = 0;
  if (cuGetField(v, kRespHl, &hlField, &hlLen) != 0 || cuGetField(v, kRespLl, &llField, &llLen) != 0)
    return RC_PROTOCOL_ERROR;
  // A field without its delimiter has no last byte to take off.
  if (hlLen == 0) return RC_PROTOCOL_ERROR;
  // Moving one byte from path to name fixes both sizes. Fields "/home/" (6) and "x" (1) become
  // "/home" and "/x", needing 6 and 3 bytes with their terminators: hlLen and llLen + 2. The sum
  // is taken in 64 bits so that a huge llLen cannot wrap to a tiny buffer.
  std::vector<char> path(hlLen), name(uint64_t{llLen} + 2);
  if (cuDecodeObjName(hlField, hlLen, llField, llLen, CU_OBJ_FILE, path.data(), path.size(), name.data(),
                      name.size()) != 0)
    return RC_PROTOCOL_ERROR;
  // A caller without a spec still has the name fields checked, so a malformed verb is refused
  // either way.
  if (!spec) return 0;
  DecodePattern(path.data(), static_cast<int>(hlLen - 1));
  DecodePattern(name.data(), static_cast<int>(llLen + 1));
  if (fmSetfsID(spec, GetFour(v->verb + kRespFsId)) != 0 || fmSetPathName(spec, path.data()) != 0 ||
      fmSetFileName(spec, name.data()) != 0)
    return RC_NO_MEMORY;
  return 0;
}

}  // namespace

extern "C" {

int cuAuthDef(Sess_o* s, uint8_t ruleType, const char* nodePattern, const char* userPattern,
              const fileSpec_t* spec) {
  if (!spec) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO])
    trNlsPrintf(trSrcFile, __LINE__, 20064, ruleTypeName(ruleType), nodePattern ? nodePattern : "",
                userPattern ? userPattern : "", static_cast<unsigned long>(spec->fsID), spec->hl ? spec->hl : "",
                spec->ll ? spec->ll : "");
  int cs = codeSet(s);
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_AuthDef, kDefFixed);
  b.buf[kDefType] = ruleType;
  // Only the node pattern carries CU_TEXT_UPPER; the user pattern is added without it.
  cuAddText(&b, kDefNode, nodePattern, -1, cs, CU_TEXT_UPPER | CU_TEXT_PATTERN);
  cuAddText(&b, kDefUser, userPattern, -1, cs, CU_TEXT_PATTERN);
  SetFour(b.buf + kDefFsId, spec->fsID);
  // The shift applies to every rule, so the names go as a file's would.
  cuAddObjName(&b, kDefHl, kDefLl, CU_OBJ_FILE, spec->hl, spec->ll, spec->dirDelimiter, CU_TEXT_PATTERN);
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20066, static_cast<unsigned>(b.fixedLen + b.varLen));
  return objverbs::singleChange(s, &b, trSrcFile, __LINE__, 20065, 20067, 20068);
}

int cuAuthDel(Sess_o* s, uint32_t ruleNumber) {
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20070, static_cast<unsigned long>(ruleNumber));
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_AuthDel, kDelLen);
  SetFour(b.buf + kDelNumber, ruleNumber);
  return objverbs::singleChange(s, &b, trSrcFile, __LINE__, 20069, 20071, 20072);
}

// Starts the listing and reads no rule itself. The verb is a bare header, so it carries no
// selection.
int cuAuthQry(Sess_o* s) {
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20074);
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_AuthQry, VERB_HDR_LEN);
  return objverbs::beginAndSend(s, &b, trSrcFile, __LINE__, 20073, 20075);
}

int cuParseAuthQryResp(const unsigned char* verb, uint32_t length, int cs, uint32_t* ruleNumber,
                       uint8_t* ruleType, char* node, size_t nodeSize, char* user, size_t userSize,
                       fileSpec_t* spec) {
  verbView_t v;
  const unsigned char* field = nullptr;
  uint32_t n = 0;
  if (objverbs::openResponse(verb, length, VB_AuthQryResp, kRespFixed, &v) != 0) return RC_PROTOCOL_ERROR;
  // Both fields are checked even when the caller passes null for node or user, so leaving out an
  // output does not loosen the check.
  if (cuGetField(&v, kRespNode, &field, &n) != 0 || cuGetField(&v, kRespUser, &field, &n) != 0)
    return RC_PROTOCOL_ERROR;
  if (node && cuGetText(&v, kRespNode, cs, node, nodeSize, CU_TEXT_PATTERN) != 0) return RC_PROTOCOL_ERROR;
  if (user && cuGetText(&v, kRespUser, cs, user, userSize, CU_TEXT_PATTERN) != 0) return RC_PROTOCOL_ERROR;
  int rc = ruleNames(&v, spec);
  if (rc != 0) return rc;
  // Number and type are written last and stay untouched on failure, whereas node, user and spec
  // may by then be partly filled.
  if (ruleNumber) *ruleNumber = GetFour(verb + kRespNumber);
  if (ruleType) *ruleType = verb[kRespType];
  return 0;
}

// Handles one received verb per call. The end-of-transaction verb is the normal end of the list,
// for which RC_FINISHED is passed on; a verb that is neither this nor a rule is treated as out of
// sequence.
int cuGetAuthQryResp(Sess_o* s, uint32_t* ruleNumber, uint8_t* ruleType, char* node, size_t nodeSize,
                     char* user, size_t userSize, fileSpec_t* spec) {
  verbHeader_t h{};
  const unsigned char* buf = nullptr;
  int rc = objverbs::receive(s, &buf, &h);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_VERBINFO, 20077, rc);
    return rc;
  }
  if (h.code == VB_EndTxn) return objverbs::endOfStream(buf, trSrcFile, __LINE__, 20078, RC_FINISHED);
  if (h.code != VB_AuthQryResp) return objverbs::outOfSequence(trSrcFile, __LINE__, 20079, buf, h.code);
  rc = cuParseAuthQryResp(buf, h.length, codeSet(s), ruleNumber, ruleType, node, nodeSize, user, userSize, spec);
  // Only a protocol error is reported as a malformed verb. RC_NO_MEMORY from storing the names
  // says nothing against the verb and goes back as it is.
  if (rc == RC_PROTOCOL_ERROR) return objverbs::malformed(trSrcFile, __LINE__, "cuGetAuthQryResp", buf, h.code);
  if (rc != 0) return rc;
  // Number and type are read from the buffer again because the caller's pointers for them may be
  // null.
  if (Trace[TR_VERBINFO])
    trNlsPrintf(trSrcFile, __LINE__, 20080, static_cast<unsigned long>(GetFour(buf + kRespNumber)),
                ruleTypeName(buf[kRespType]), node ? node : "", user ? user : "",
                static_cast<unsigned long>(spec ? spec->fsID : 0), spec && spec->hl ? spec->hl : "",
                spec && spec->ll ? spec->ll : "");
  return 0;
}

}
