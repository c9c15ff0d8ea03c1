// The session routines behind the option layer's seams.
#include "sessoptseams.h"

#include "optqryverbs.h"
#include "optsessseams.h"
#include "psqverbs.h"
#include "session.h"
#include "verbstring.h"

namespace {

// Gives the option layer a table of session routines. Three small adapters answer for a null
// session with ASCII, 0 or an empty name, and sessInstallOptionSeams hands optSetSessionSeams a
// static table that outlives the call.
int serverCodeSet(Sess_o* s) { return s ? s->sessGetUint8(s, sfServerCodeSet) : CU_CS_ASCII; }
int testFuncMap(Sess_o* s, int bit) { return s ? s->sessTestFuncMap(s, bit) : 0; }
const char* nodeName(Sess_o* s) { return s ? s->sessGetString(s, sfNodeName) : ""; }

}  // namespace

extern "C" {

void sessInstallOptionSeams(void) {
  static const optSessionSeams seams{cuOptQry, cuGetOptQryResp, cuPSQry, cuGetPSQryResp,
                                     serverCodeSet, testFuncMap, nodeName, Cvt2ClientCS};
  optSetSessionSeams(&seams);
}

}
