// The option layer's session seams and their defaults.
#include "optsessseams.h"

#include "zqtypes.h"

namespace {

// Without a session layer there is nothing to query.
constexpr int kNoSession = RC_COMM_NOT_AVAILABLE;
constexpr int kAscii = 21;

// Static storage starts every slot null, so the defaults answer until routines are installed. The
// one table serves all sessions.
optSessionSeams seams;

}  // namespace

// Copies the structure, so the caller's may go away afterwards. The whole table is replaced: a
// slot left null returns to its default even if an earlier call had filled it.
void optSetSessionSeams(const optSessionSeams* s) { seams = s ? *s : optSessionSeams{}; }

int optSeamOptQry(Sess_o* s) { return seams.optQry ? seams.optQry(s) : kNoSession; }

// The default clears both outputs, so a caller never sees a stale pointer or length beside the
// failure code.
int optSeamGetOptQryResp(Sess_o* s, const unsigned char** data, uint32_t* length) {
  if (seams.getOptQryResp) return seams.getOptQryResp(s, data, length);
  if (data) *data = nullptr;
  if (length) *length = 0;
  return kNoSession;
}

int optSeamPSQry(Sess_o* s, const char* nodeName) { return seams.psQry ? seams.psQry(s, nodeName) : kNoSession; }

int optSeamGetPSQryResp(Sess_o* s, const unsigned char** record, uint32_t* length) {
  if (seams.getPSQryResp) return seams.getPSQryResp(s, record, length);
  if (record) *record = nullptr;
  if (length) *length = 0;
  return kNoSession;
}

int optSeamServerCodeSet(Sess_o* s) { return seams.serverCodeSet ? seams.serverCodeSet(s) : kAscii; }
int optSeamTestFuncMap(Sess_o* s, int bit) { return seams.testFuncMap ? seams.testFuncMap(s, bit) : 0; }
// A missing routine and a null answer both become an empty string, so the result can be used
// without a null test.
const char* optSeamNodeName(Sess_o* s) {
  const char* name = seams.nodeName ? seams.nodeName(s) : nullptr;
  return name ? name : "";
}
// By default the buffer stays as it is and its length is returned unchanged.
int optSeamCvt2ClientCS(int codeSet, unsigned char* buffer, int length) {
  return seams.cvt2ClientCS ? seams.cvt2ClientCS(codeSet, buffer, length) : length;
}
