// Interim body of the seam in optinterim.h; it goes when the server's option
// set lands.
#include "optinterim.h"

#include "optobject.h"

int optApplyServerOption(optionObject*, int, const char*, int) {
  return OPT_RC_NOT_SERVER_SETTABLE;
}
