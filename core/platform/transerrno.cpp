// errno translation, by errno name so that the table follows this system's
// own numbering.
#include "transerrno.h"

#include <cerrno>
#include <utility>

#include "fdutil.h"
#include "trace.h"
#include "zqtypes.h"

// Turns an errno value into the client's return code by a linear search of a fixed table, and
// reports the failure under the name of the call that met it. A value not in the table becomes
// RC_UNEXPECTED.
static const char trSrcFile[] = "transerrno.cpp";

namespace {

// Several errno values share one code, so a caller cannot separate them afterwards: ENOTDIR and
// EACCES both give RC_ACCESS_DENIED. Callers branch on these codes, as fioMkDirPath does in its
// walk, so moving an entry to another code changes their behaviour. The first match wins.
constexpr std::pair<int, int> errnoTable[] = {
    {0, RC_OK},
    {EPERM, RC_ACCESS_DENIED},
    {EACCES, RC_ACCESS_DENIED},
    {ENOTDIR, RC_ACCESS_DENIED},
    {EISDIR, RC_ACCESS_DENIED},
    {EROFS, RC_ACCESS_DENIED},
    {EDEADLK, RC_ACCESS_DENIED},  // EDEADLOCK is the same value here
    {ETOOMANYREFS, RC_ACCESS_DENIED},
    {ETIMEDOUT, RC_ACCESS_DENIED},
    {ENOENT, RC_NOT_FOUND},
    {ENODEV, RC_NOT_FOUND},
    {EIO, RC_FIO_IO_ERROR},
    {ENFILE, RC_FIO_IO_ERROR},
    {EMFILE, RC_FIO_IO_ERROR},
    {ENOTEMPTY, RC_FIO_IO_ERROR},
    {ECONNREFUSED, RC_FIO_IO_ERROR},
    {EHOSTDOWN, RC_FIO_IO_ERROR},
    {EHOSTUNREACH, RC_FIO_IO_ERROR},
    {E2BIG, RC_NO_MEMORY},
    {ENOMEM, RC_NO_MEMORY},
    {EAGAIN, RC_FIO_BUSY},
    {EEXIST, RC_FIO_EXISTS},
    {ETXTBSY, RC_FIO_IN_USE},
    {EFBIG, RC_FIO_TOO_LARGE},
    {EOVERFLOW, RC_FIO_TOO_LARGE},  // a size or number too large for its field
    {ENOSPC, RC_FIO_NO_SPACE},
    {EREMOTE, RC_FIO_REMOTE},
    {ENAMETOOLONG, RC_FIO_NAME_TOO_LONG},
    {ENOSYS, RC_FIO_NOT_SUPPORTED},
    {ELOOP, RC_FIO_TOO_MANY_LINKS},
    {ESTALE, RC_FIO_STAT_TIMEOUT},  // a remote file handle gone stale
    {ZQV_ESTATTIMEDOUT, RC_FIO_STAT_TIMEOUT},
};

}  // namespace

int TransErrno(int errnoValue, const char* operation) {
  const fdutil::ErrnoGuard keepErrno;
  if (!operation) operation = "";
  int rc = RC_UNEXPECTED;
  bool known = false;
  if (errnoValue >= 0) {
    for (const auto& [e, r] : errnoTable) {
      if (e == errnoValue) {
        rc = r;
        known = true;
        break;
      }
    }
  }
  // An unlisted value is logged whatever the trace flags say; a listed one is reported only when
  // file or error tracing is on. Zero is listed and gives RC_OK.
  if (!known)
    trLogPrintf(trSrcFile, __LINE__, TR_FILEOPS, "TransErrno: Unexpected error from %s, errno = %d\n",
                operation, errnoValue);
  if (Trace[TR_FILEOPS] || Trace[TR_ERROR])
    trPrintf(trSrcFile, __LINE__, "TransErrno: Received error from %s, errno = %d, rc = %d\n", operation,
             errnoValue, rc);
  return rc;
}
