// Identity facts of the system information record.
#include "psinit.h"

#include "heap.h"
#include "platsvc.h"

// The identity component's entry points (who am I, the privilege record),
// weak until that component is part of the library.
struct psExtP_t;
extern "C" {
int psWhoAmI(const char* argv0, char** path) __attribute__((weak));
int psExtPConstructor(char* programPath) __attribute__((weak));
void psExtPDestructor(void) __attribute__((weak));
psExtP_t* psGetExtP(void) __attribute__((weak));
}

static const char trSrcFile[] = "psinit.cpp";

// The zeroed record the system information held before start-up.
static void* zeroExtPriv;

int psInitialization(char** argv) {
  gosSystemInfo* info = zqGetSystemInfo();
  info->argv = argv;
  if (!psWhoAmI || !psExtPConstructor || !psGetExtP) return -1;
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
    if (psExtPDestructor) psExtPDestructor();
    info->extPriv = zeroExtPriv;
  }
}
