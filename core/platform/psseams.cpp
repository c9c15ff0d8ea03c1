// Default hooks: no options set, no session or file specification behind a
// handle, and an errno map of the common cases.
#include "psseams.h"

#include "trace.h"

#include <cerrno>

static const char trSrcFile[] = "psseams.cpp";

namespace {
const char* emptyText() { return ""; }
const char* const* noList() { return nullptr; }
int includeAll(const char*) { return 3; }
}  // namespace

extern "C" {

psOptionHooks_t psOptionHooks = {emptyText, emptyText, emptyText, noList, includeAll};
psSessionHooks_t psSessionHooks = {};
psFileSpecHooks_t psFileSpecHooks = {};

int psTransErrno(int e, const char* op) {
  int rc;
  switch (e) {
    case 0: rc = 0; break;
    case EPERM: case EACCES: case ENOTDIR: case EISDIR: case EROFS: rc = 106; break;
    case ENOENT: case ENODEV: rc = 104; break;
    case EIO: case ENFILE: case EMFILE: rc = 164; break;
    case ENOMEM: rc = 102; break;
    case ENAMETOOLONG: rc = 119; break;
    case ELOOP: rc = 118; break;
    default: rc = 131; break;
  }
  if (Trace[TR_FILEOPS] || Trace[TR_ERROR])
    trPrintf(trSrcFile, __LINE__, "TransErrno: Received error from %s, errno = %d, rc = %d\n", op, e, rc);
  return rc;
}

}
