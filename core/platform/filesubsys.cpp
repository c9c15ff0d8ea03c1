// File-subsystem start and end and the platform's do-little hooks.
#include "filesubsys.h"

#include <unistd.h>

#include <cstring>

#include "objectname.h"
#include "heap.h"
#include "nlsinfo.h"
#include "trace.h"
#include "zqtypes.h"

// Keeps one process-wide cluster record and answers the platform hooks with fixed results.
// FileSubsystemInit zeroes the record before it runs the platform start, so a cluster flag set
// earlier is lost; the getters then read the record directly. The access-list and special-file
// transfers move no data and report the full length as done, so a caller that counts bytes sees a
// complete transfer.
static const char trSrcFile[] = "filesubsys.cpp";

fileSubsystemInfo_t gfileSubsystemInfo;

int FileSubsystemInit(void) {
  std::memset(&gfileSubsystemInfo, 0, sizeof gfileSubsystemInfo);
  return psFileSubsystemInit();
}

int FileSubsystemTerm(void) {
  psFileSubsystemTerm();
  return 0;
}

// Stops after 64 characters or at the first null, so the terminator lands at index 64 at the
// latest; "NodeA" gives "nodea" with the terminator at index 5.
void GetClusterName(char* buffer) {
  if (!buffer) return;
  std::size_t i = 0;
  for (; i + 1 < sizeof gfileSubsystemInfo.clusterName && gfileSubsystemInfo.clusterName[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(gfileSubsystemInfo.clusterName[i]);
    buffer[i] = static_cast<char>(nlsInfoOrDefault()->toLower(c));
  }
  buffer[i] = '\0';
}

int IsClusterEnabled(void) { return gfileSubsystemInfo.clusterEnabled; }
int IsClusterServerRunning(void) { return gfileSubsystemInfo.clusterServerRunning; }
void SetClusterEnabledFlag(int flag) { gfileSubsystemInfo.clusterEnabled = flag; }
int IsClusterDisk(const char*) { return 0; }

int fioStartKey(char* buffer) {
  if (!buffer) return -1;
  // gethostname may leave a truncated name unterminated; with 64 bytes offered, the 65th is kept
  // for the terminator set below.
  std::memset(buffer, 0, 65);
  int rc = gethostname(buffer, 64);
  buffer[64] = '\0';
  return rc;
}

void psGetApiPath(char*) {}
int fioPathCase(fileSpec_t*) { return 0; }
int fioUnixNumToName(unsigned, char*, int) { return 0; }
int fioGetName(fileSpec_t*, char*) { return 0; }
// The result is a string literal, which the caller must neither free nor modify.
const char* fioGetAltName(fileSpec_t*) { return ""; }

int smIsFileResident(fileSpec_t* spec) {
  if (Trace[TR_FILEOPS] || Trace[TR_SM]) {
    const char* name = spec ? fmGetFullName(spec) : nullptr;
    trPrintf(trSrcFile, __LINE__, "smIsFileResident for %s: %d\n", name ? name : "", 1);
  }
  return 1;
}

int psFileSubsystemInit(void) { return 0; }
int psFileSubsystemTerm(void) { return 0; }
int psIsClusterDisk(const char*) { return 0; }

int psACLOpen(fileSpec_t*, int, void** handle) {
  if (handle) *handle = nullptr;
  return 0;
}
int psACLClose(void*) { return 0; }
int psGetACLAttrib(fileSpec_t*, void*) { return 0; }
// The buffer stays untouched although *done equals length.
int psACLRead(void*, void*, int length, int* done) {
  if (done) *done = length;
  return 0;
}
int psACLWrite(void*, const void*, int length, int* done) {
  if (done) *done = length;
  return 0;
}

int psIsSpecialFile(fileSpec_t*) { return 0; }
// The four zeroed bytes only provide a non-null handle, which psSpecialClose must free.
int psSpecialOpen(fileSpec_t*, int, void** handle) {
  if (!handle) return 0;
  *handle = ZQV_CALLOC(1, 4);
  return *handle ? 0 : RC_NO_MEMORY;
}
int psSpecialRead(void*, void*, int length, int* done) {
  if (done) *done = length;
  return 0;
}
int psSpecialWrite(void*, const void*, int length, int* done) {
  if (done) *done = length;
  return 0;
}
int psSpecialClose(void* handle) {
  if (handle) ZQV_FREE(handle);
  return 0;
}

int psDmOpen(fileSpec_t*, int, void** handle) {
  if (handle) *handle = nullptr;
  return 0;
}
// Unlike the access-list and special-file hooks, this leaves *done as the caller set it.
int psDmRead(void*, void*, int, int*) { return 0; }
int psDmWrite(void*, const void*, int, int*) { return 0; }
int psDmClose(void*) { return 0; }
