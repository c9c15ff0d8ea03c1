// Identity facts of the system information record.
#include "psinit.h"

#include "heap.h"
#include "identity.h"
#include "platsvc.h"

static const char trSrcFile[] = "psinit.cpp";

// The zeroed record the system information held before start-up.
static void* zeroExtPriv;

int psInitialization(char** argv) {
  gosSystemInfo* info = zqGetSystemInfo();
  info->argv = argv;
  char* path = nullptr;
  int rc = psWhoAmI(argv && argv[0] ? argv[0] : "", &path);
  if (rc != 0 || !path) return rc;
  if (psExtPConstructor(path) != 0) {
    ZQV_FREE(path);
    return -1;
  }
  if (info->programPath) ZQV_FREE(info->programPath);
  info->programPath = path;  // cut to the program's directory by the constructor
  if (!zeroExtPriv) zeroExtPriv = info->extPriv;
  info->extPriv = psGetExtP();
  return 0;
}

void psUnInitialization(void) {
  gosSystemInfo* info = zqGetSystemInfo();
  if (info->programPath) ZQV_FREE(info->programPath);
  info->programPath = nullptr;
  if (zeroExtPriv && info->extPriv != zeroExtPriv) {
    psExtPDestructor();
    info->extPriv = zeroExtPriv;
  }
}
