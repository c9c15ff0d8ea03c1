// The login callback of this test program, which signs on to no server:
// every prompt is refused.
#include "login.h"
#include "zqtypes.h"

int gsLoginCallback(unsigned, loginStruct_t*) { return RC_ABORT_BY_USER; }
