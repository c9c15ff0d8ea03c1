// The routines each program supplies to the core, as the agent has them:
// it never prompts and never yields to anything.
#include "login.h"
#include "switchprocess.h"
#include "trace.h"
#include "zqtypes.h"

static const char trSrcFile[] = "tcahooks.cpp";

extern "C" int gsLoginCallback(unsigned type, loginStruct_t*) {
  // Nobody would answer: the caller takes it as a password not given.
  trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "TCA: login callback type %u asked; the agent asks nobody.\n", type);
  return RC_AUTH_FAILED;
}

extern "C" void SwitchProcess(int) {}
