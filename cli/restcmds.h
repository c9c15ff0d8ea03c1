// RESTORE, RETRIEVE and DELETE ARCHIVE (their entries are declared in
// zqccmds.h), and the step they share: the engine's restore request
// made from the control block and the options.
#pragma once

#include "restoreobj.h"

extern "C" {

// Sets the request's switches from zqvcCB and the options; nameBuffer is the
// file-space name the operand parser found.
void InitRestSpec(RestSpec* spec, const char* nameBuffer);

}
