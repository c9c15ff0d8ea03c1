// The codes of one object's failure after which a restore goes on with the
// next object: one set for each path, as each sorts a result in its own way.
// Where the sets differ, the path's own handling decides: a code that a path
// answers with a callback (an existing target, a full disk, a refused
// directory) or returns is no member of its set, and only a batch falls
// back on the server's reasons and a retry.
#pragma once

#include "attrib.h"
#include "dirlist.h"
#include "fileobj.h"
#include "lowio.h"
#include "lzw.h"
#include "restoreobj.h"
#include "restpath.h"
#include "transerrno.h"
#include "zqtypes.h"

// The no-query stream: the writer has reported the object, the stream goes
// on (a busy target, 112, ends it). A path that leads through a link fails
// that object alone.
constexpr bool rcNqrObjectFailed(int rc) {
  switch (rc) {
    case RC_NOT_FOUND: case RC_FIO_NO_DIR: case RC_ACCESS_DENIED: case 107: case RC_FIO_EXISTS: case RC_FIO_NOT_A_DIR:
    case RC_BAD_ARG: case RC_WRONG_HANDLE: case RC_FIO_IN_USE: case 117: case RC_FIO_TOO_MANY_LINKS:
    case RC_FIO_NAME_TOO_LONG: case RC_ATTR_UNKNOWN_FORM: case RC_PATH_TOO_LONG: case CM_BAD_MAGIC:
    case CM_TOO_WIDE: case RC_AUTH_FAILED: case RC_FIO_BAD_VERSION: case RC_FIO_IO_ERROR:
    case RC_FIO_WRITE_IO: case RC_FIO_TOO_LARGE: case RC_FIO_MKDIR_DENIED: case RC_FIO_SOCKET: case 935:
    case -250:
      return true;
    default:
      return false;
  }
}

// A batch of the query-driven restore: the object failed, or the server
// refused it for a reason of its own, and the rest of the batch is asked
// for one object at a time, where each meets its own verdict.
constexpr bool rcBatchGoesOneByOne(int rc) {
  switch (rc) {
    case 2: case 4: case RC_NO_DATA: case RC_VOLUME_MOUNT: case 10: case RC_DATA_UNAVAILABLE: case 15:
    case RC_FIO_NO_DIR: case RC_ACCESS_DENIED: case 107: case RC_FIO_EXISTS: case RC_BAD_ARG:
    case RC_WRONG_HANDLE: case RC_FIO_NO_SPACE: case RC_FIO_BUSY: case RC_FIO_IN_USE: case 117:
    case RC_FIO_TOO_MANY_LINKS: case RC_FIO_NAME_TOO_LONG: case RC_ATTR_UNKNOWN_FORM: case 127:
    case RC_PATH_TOO_LONG: case CM_BAD_MAGIC: case CM_TOO_WIDE: case RC_AUTH_FAILED: case RC_RETRY:
    case RC_FIO_BAD_VERSION: case RC_FIO_IO_ERROR: case RC_FIO_WRITE_IO: case RC_FIO_TOO_LARGE:
    case -250:
      return true;
    default:
      return false;
  }
}

// One entry of the query-driven restore: the writer has reported the
// object, the restore goes on.
constexpr bool rcReportedWhileWriting(int rc) {
  switch (rc) {
    case RC_FIO_NO_DIR: case RC_ACCESS_DENIED: case 107: case RC_BAD_ARG: case RC_WRONG_HANDLE:
    case RC_FIO_BUSY: case RC_FIO_IN_USE: case 117: case RC_FIO_TOO_MANY_LINKS: case RC_FIO_NAME_TOO_LONG:
    case RC_ATTR_UNKNOWN_FORM: case RC_PATH_TOO_LONG: case CM_BAD_MAGIC: case CM_TOO_WIDE:
    case RC_AUTH_FAILED: case RC_FIO_BAD_VERSION: case RC_FIO_IO_ERROR: case RC_FIO_WRITE_IO:
    case RC_FIO_TOO_LARGE: case -250:
      return true;
    default:
      return false;
  }
}
