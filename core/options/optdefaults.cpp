// Built-in defaults of the option block.
#include <cstring>

#include "optobject.h"

int optSetOptionDefaults(optionObject* obj, int first) {
  if (!obj || !obj->optP || !obj->privateData) return RC_BAD_ARG;
  clientOptions* b = obj->optP;
  optPrivateData* pd = obj->privateData;

  if (first) {
    // A block handed in by the caller may hold anything: clear it without
    // following its pointers.
    memset(b, 0, sizeof(*b));
    strcpy(b->language, "zqcameng.txt");
    b->date_format = b->time_format = b->number_format = 0;
  } else {
    // Lists and texts from before go, rather than being lost.
    optFreeOptions(obj);
  }

  b->ownerObject = obj;
  optApplyRowDefaults(b, pd->clitype);

  b->waitforPreCmd = b->waitforPostCmd = b->blockCmd = 0;
  b->S_preScheduleCmd = b->S_postScheduleCmd = nullptr;
  b->S_waitforPreCmd = b->S_waitforPostCmd = b->S_PreCmd = b->S_PostCmd = 0;
  b->virtualMachine = b->allLocal = b->allLofs = 0;
  b->tcpOverSLIP = b->migfsck = b->recalldSlave = 0;
  b->mfsDevFd = b->mfsDataSize = b->stubNotify = -1;
  b->schedLogDisposition = b->errorLogDisposition = 'D';
  b->schedLogRetDays = b->errorLogRetDays = 10000;
  b->ipxServerSock0[0] = 0x85;
  b->ipxServerSock0[1] = 0x22;

  // What the command line's pre-scan set survives the defaulting that
  // precedes the client options file.
  if (!pd->preparsedNodename) b->machineName[0] = '\0';
  if (!pd->preparsedClusterNode) b->bClusterNode = 0;
  return 0;
}
