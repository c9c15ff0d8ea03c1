// Writing one restored object.
#include "restwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lzw.h"
#include "restpath.h"
#include "restrelink.h"
#include "reststream.h"
#include "resttarget.h"
#include "session.h"
#include "sesscheck.h"
#include "strutil.h"
#include "trace.h"
#include "transerrno.h"
#include "verbframe.h"

// Takes the data verbs of one restored object and turns them into a file or directory at its
// target. State lives in RestData: rcSetupRestData clears it, rcTakeVerb reads a verb's header,
// and rcWriteFile opens the target on the first data verb, then writes plain or expanded bytes to
// a private file. Refusals go through callbacks whose answers change the open mode and may repeat
// the open. rcCloseFileHandle renames the private file over the target if receiving is set and
// writeFailed is not; rcDeletePartialFile drops it, and rcFreeRestData releases what is still
// held.
static const char trSrcFile[] = "restwrite.cpp";

namespace {


int closeTarget(RestData* rd, bool empty);

int kindOf(const Attrib& a) { return a.typeFlags & ATTR_KIND_MASK; }

// The record borrows the pointers of rd->dest and rd->attrib, so it is filled again before each
// callback made through callback().
void fillRecord(RestoreObj_t* obj, RestData* rd) {
  rCallBackData* cb = obj->cbData;
  fileSpec_t* t = rd->dest;
  cb->fsID = t ? t->fsID : 0;
  cb->hl = t ? t->hl : nullptr;
  cb->ll = t ? t->ll : nullptr;
  cb->destFs = t ? t->fs : nullptr;
  cb->destHl = t ? t->hl : nullptr;
  cb->destLl = t ? t->ll : nullptr;
  cb->attrib = &rd->attrib;
  cb->destSpec = t;
  cb->destGiven = rd->spec && rd->spec->dest ? 1 : 0;
  cb->session = obj->session;
}

// With callbacks off the answer is RC_CONTINUE. Handlers must therefore give that answer a meaning
// that ends their retry loop; the access handler, for one, treats it as a skip.
int callback(RestoreObj_t* obj, RestData* rd, int msg, int rc, uint64_t count = 0, double seconds = 0.0,
             int stage = 0) {
  if (!rd->callbacks) return RC_CONTINUE;
  fillRecord(obj, rd);
  return rmCallback(obj, msg, rc, count, seconds, stage);
}

// The trusted root of a target: the destination the user gave, else the
// file space's mount point.
std::string rootOf(const RestSpec* spec, const fileSpec_t* target) {
  // The destination's ll is left out: fs "/" and hl "/out" give the root "/out".
  if (spec && spec->dest) return rtJoin(spec->dest->fs, spec->dest->hl, "");
  std::string fs = target->fs;
  return fs.empty() ? "/" : fs;
}

// Sets the caller's variable to -1, so closing twice does nothing and cannot hit a descriptor
// number that was reused meanwhile.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Removes the private file if it still has a name. After a commit tempName is already empty, so
// just the lock and the spec are released.
void forgetTemp(RestData* rd) {
  if (rd->dirFd >= 0 && rd->tempName[0]) unlinkat(rd->dirFd, rd->tempName, 0);
  rd->tempName[0] = 0;
  closeFd(rd->tempLockFd);  // after the unlink or rename: never a name of ours unlocked
  if (rd->tempSpec) fmDeleteFileSpec(rd->tempSpec);
  rd->tempSpec = nullptr;
}

// The remembered parent: its descriptor and its times before any write.
void rememberParent(RestData* rd, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  // A descriptor of its own is needed, because the caller's rtDir closes or hands on the one
  // passed in.
  rd->parentFd = dup(fd);
  if (rd->parentFd < 0) return;
  std::memset(&rd->parentAttrib, 0, sizeof rd->parentAttrib);
  rd->parentAttrib.dep.atime = st.st_atim.tv_sec;
  rd->parentAttrib.dep.mtime = st.st_mtim.tv_sec;
  rd->parentAttrib.dep.mode = st.st_mode;
}

bool sameParent(const RestData* rd) {
  // The ll is not compared: two objects with equal fs and hl are entries of one directory.
  return rd->parent && rd->dest && std::strcmp(rd->parent->fs, rd->dest->fs) == 0 &&
         std::strcmp(rd->parent->hl, rd->dest->hl) == 0;
}

// May the existing entry last of dir be replaced in this open mode?
int checkExisting(const RestSpec* spec, int dirFd, const char* last, const Attrib& attrib, bool* exists,
                  int32_t* linked, struct stat* status) {
  // The status goes back to the caller, since closeTarget needs to know what the target was before
  // it was replaced.
  struct stat& st = *status;
  *exists = fstatat(dirFd, last, &st, AT_SYMLINK_NOFOLLOW) == 0;
  *linked = *exists && S_ISREG(st.st_mode) && st.st_nlink > 1;
  if (!*exists) {
    // A zeroed mode fails S_ISREG, so closeTarget does not take a missing target, or the one of an
    // earlier object, for a replaced file.
    std::memset(&st, 0, sizeof st);
    return 0;
  }
  if (spec->openMode == OPEN_CREATE) return RC_FIO_EXISTS;
  // A directory is not replaced by an object of another kind.
  if (S_ISDIR(st.st_mode) && kindOf(attrib) != ATTR_KIND_DIR) return RC_ACCESS_DENIED;
  // Links, devices and the like need no permission check of their own: the rename replaces the
  // entry and does not write through it.
  if (!S_ISREG(st.st_mode)) return 0;
  uid_t euid = geteuid();
  // Mode bits are ignored here. A file of mode 0444 is refused under OPEN_REPLACE, even for the
  // superuser, by the S_IWUSR test below; once the access callback answers RC_RETRY, this line
  // lets its owner or the superuser through.
  if (spec->openMode == OPEN_REPLACE_READONLY) return euid == 0 || euid == st.st_uid ? 0 : RC_ACCESS_DENIED;
  // A read-only file is only replaced when the user said so.
  if (!(st.st_mode & S_IWUSR)) return RC_ACCESS_DENIED;
  if (euid != 0 && faccessat(dirFd, last, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) return RC_ACCESS_DENIED;
  return 0;
}

// Switches the remembered parent to dirFd's directory when the target
// lies in another one, before anything is made in it.
void switchParent(RestData* rd, int dirFd) {
  if (sameParent(rd) && rd->parentFd >= 0) return;
  // Puts the old parent's times back and closes it first, which leaves parentFd at -1 so that the
  // new directory is remembered below.
  rcSetupParentFileSpec(rd);
  if (rd->parentFd < 0) rememberParent(rd, dirFd);
  if (!rd->parent) rd->parent = fmNewFileSpec(rd->dest->fs, rd->dest->hl, "");
}

int openDirectory(RestData* rd, const std::string& root, const std::string& rel, const std::string& last) {
  rtDir dir;
  int rc = rtWalk(root, rel, true, &dir);
  if (rc != 0) return rc;
  // Must come before mkdirat, which changes the parent's modification time.
  switchParent(rd, dir.fd);
  int fd = openat(dir.fd, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // Mode 0700 keeps others out until closeTarget sets the real attributes. EEXIST means someone
    // else made the entry first; the second openat then decides whether it is a real directory.
    if (mkdirat(dir.fd, last.c_str(), 0700) != 0 && errno != EEXIST) return TransErrno(errno, "mkdirat");
    fd = openat(dir.fd, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? int{RC_FIO_NOT_A_DIR} : TransErrno(errno, "openat");
  closeFd(rd->objFd);
  // Kept open so that the attributes are applied when the object is closed, through the descriptor
  // and not through a name.
  rd->objFd = fd;
  return 0;
}

int openFile(RestSpec* spec, RestData* rd, const std::string& root, const std::string& rel, const std::string& last) {
  rtDir dir;
  int rc = rtWalk(root, rel, true, &dir);
  if (rc != 0) return rc;
  switchParent(rd, dir.fd);
  bool exists = false;
  if ((rc = checkExisting(spec, dir.fd, last.c_str(), rd->attrib, &exists, &rd->targetLinked, &rd->targetStatus)) != 0)
    return rc;
  std::string name, path;
  // A lock left from an earlier object is closed here, as rtCreateTemp overwrites the variable
  // without looking at it.
  closeFd(rd->tempLockFd);
  rc = rtCreateTemp(dir.fd, last, &name, &path, &rd->tempLockFd);
  if (rc == RC_NOT_FOUND) {
    // The directory held from an earlier object is gone: walked afresh.
    rtForgetWalks();
    if ((rc = rtWalk(root, rel, true, &dir)) != 0) return rc;
    // Checked again because the directory reached now may be a different one with other entries.
    if ((rc = checkExisting(spec, dir.fd, last.c_str(), rd->attrib, &exists, &rd->targetLinked, &rd->targetStatus)) != 0)
      return rc;
    rc = rtCreateTemp(dir.fd, last, &name, &path, &rd->tempLockFd);
  }
  if (rc != 0) return rc;
  closeFd(rd->dirFd);
  // The path of the private file contains this descriptor's number, so dirFd must stay open under
  // the same number while tempSpec is in use. release() keeps rtDir from closing it.
  rd->dirFd = dir.release();
  std::snprintf(rd->tempName, sizeof rd->tempName, "%s", name.c_str());
  std::snprintf(rd->lastComponent, sizeof rd->lastComponent, "%s", last.c_str());
  // With OPEN_CREATE the commit refuses to replace, so a target that appears after checkExisting
  // is still not overwritten.
  rd->replaceTarget = spec->openMode != OPEN_CREATE;
  // Splits at the last slash: with descriptor 7, fs becomes "/proc/self/fd/7" and ll the slash
  // followed by the private file's name.
  std::string fs = path.substr(0, path.rfind('/'));
  std::string ll = path.substr(path.rfind('/'));
  rd->tempSpec = fmNewFileSpec(fs.c_str(), "", ll.c_str());
  if (!rd->tempSpec) {
    forgetTemp(rd);
    return RC_NO_MEMORY;
  }
  if (kindOf(rd->attrib) == ATTR_KIND_FILE) {
    // The private file is written through a copy of the descriptor that
    // made it; the lock stays on the other until the rename.
    int fd = fcntl(rd->tempLockFd, F_DUPFD_CLOEXEC, 0);
    rc = fd < 0 ? TransErrno(errno, "fcntl") : fioOpenFd(rd->tempSpec, &rd->attrib, fd, &rd->file);
  } else {
    rc = fioOpen(rd->tempSpec, &rd->attrib, FIO_MODE_WRITE, 0, &rd->file);
  }
  if (rc != 0) {
    // Cleared so that a later rcDeletePartialFile does not close a handle that was not opened.
    rd->file = nullptr;
    forgetTemp(rd);
  }
  return rc;
}

// Writes n bytes of the object data stream.
int writeOut(RestoreObj_t* obj, RestSpec* spec, RestData* rd, const unsigned char* p, uint32_t n) {
  if (!rd->file) {  // a directory object: its stream has nothing to write here
    rd->written = n;
    return 0;
  }
  uint32_t used = 0;
  int rc = fioWrite(rd->file, p, n, &used);
  rd->written = used;
  // Other errors go back as they are and are dealt with in afterFailure; a denied write is asked
  // about here.
  if (rc != RC_ACCESS_DENIED) return rc;
  rc = rcHandleAccessCallBack(obj, spec, rd);
  if (rc == RC_RETRY) {
    // The file cannot go on from the middle of its stream: it is dropped
    // and the object must come again from its start.
    rcDeletePartialFile(rd);
    rd->receiving = 0;
    rd->writeFailed = 1;
  }
  return rc;
}

// Runs the expander until it has no full buffer left. The same in and inLen are passed each round,
// so progress through the input is not tracked here. A flush passes null and 0, as it brings no
// verb data.
int expandAndWrite(RestoreObj_t* obj, RestSpec* spec, RestData* rd, const unsigned char* in, uint32_t inLen) {
  cmExpansion* ex = obj->expander;
  for (;;) {
    unsigned got = 0;
    int status = 0;
    int rc = ex->expand(ex, rd->flushExpander ? nullptr : in, rd->flushExpander ? 0 : inLen, obj->recvBuf,
                        obj->recvBufSize, &got, &status);
    rd->expandStatus = status;
    rd->outCount = got;
    if (rc != 0) return rc;
    // CM_STATUS_DONE becomes RC_FINISHED, which rcWriteFile counts as success; another status here
    // means that the next verb is needed.
    if (status != CM_STATUS_OUTPUT_READY) return status == CM_STATUS_DONE ? RC_FINISHED : 0;
    int reply = callback(obj, rd, REST_CB_PROGRESS, 0, got, 0.0, 2);
    if (reply != RC_CONTINUE) return reply == RC_OBJ_SKIPPED ? RC_SKIP_DENIED : reply;
    if ((rc = writeOut(obj, spec, rd, obj->recvBuf, got)) != 0) return rc;
  }
}

// The first data verb: progress, then the open, asking while it says retry.
int beginObject(RestoreObj_t* obj, RestSpec* spec, RestData* rd) {
  // Until the open succeeds the object counts as failed, so a return before that point leaves
  // nothing for closeTarget to commit.
  rd->writeFailed = 1;
  rd->receiving = 0;
  int reply = callback(obj, rd, REST_CB_PROGRESS, 0, 0, 0.0, 0);
  if (reply != RC_CONTINUE) return reply;
  int rc;
  do {
    // Asked in each round, so a retry can still be stopped here.
    reply = callback(obj, rd, REST_CB_BEFORE_WRITE, 0);
    if (reply != RC_CONTINUE) return reply;
    rc = rcOpenForRestore(obj, spec, rd);
    switch (rc) {
      case RC_FIO_EXISTS:
        // RC_REPLACE from the user sets OPEN_REPLACE and gives 0, which turns into RC_RETRY below;
        // the next round then passes checkExisting. Without a prompt the error is reported and
        // ends the loop.
        if (spec->openMode == OPEN_CREATE && spec->replace == REPLACE_PROMPT) rc = rcHandleFileExistsCallBack(obj, spec, rd);
        else callback(obj, rd, REST_CB_FAILED, rc);
        if (rc == 0) rc = RC_RETRY;  // replace this one: open again
        break;
      case RC_ACCESS_DENIED:
      case 120:
        rc = rcHandleAccessCallBack(obj, spec, rd);
        break;
      case RC_FIO_NO_SPACE:
      case RC_FIO_TOO_LARGE:
        rc = rcHandleDiskFullCallBack(obj, spec, rd);
        break;
      case RC_FIO_IN_USE:
      case RC_FIO_NAME_TOO_LONG:
      case RC_FIO_MKDIR_DENIED:
        callback(obj, rd, REST_CB_FAILED, rc);
        // These errors were just reported, so they end the loop as a denial without a second
        // question to the user.
        rc = RC_ACCESS_DENIED;
        break;
      case RC_FIO_NOT_A_DIR:
      case 264:
      case RC_PROTOCOL_ERROR:
        trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14051, strCheckRoot(rd->dest->fs, rd->dest->hl), rd->dest->hl, rd->dest->ll);
        callback(obj, rd, REST_CB_FAILED, rc);
        break;
      default:
        break;
    }
  } while (rc == RC_RETRY);
  // Comes after the loop because each retry depends on the openMode that the callback handlers
  // have set.
  rcSetOverWrite(spec);
  if (rc != 0) {
    if (rc == RC_SKIP_DENIED) rd->skipped = 1;
    return rc;
  }
  rd->writeFailed = 0;
  rd->receiving = 1;
  rd->firstData = 0;
  // The first data byte is the marker read below and not content: 10 data bytes in the first verb
  // leave 9 to write. rcWriteFile sets the offset back to 0 afterwards.
  rd->dataOffset = 1;
  rd->compressed = rd->data[0] != 0;
  if (rd->compressed) {
    rc = obj->expander->init(obj->expander, CM_LZW_MAX_EXP_BITS);
    if (rc != 0 && rc != RC_CONTINUE) return rc;
    rd->flushExpander = 0;
  }
  return 0;
}

// What follows a write or expansion that did not end well.
int afterFailure(RestoreObj_t* obj, RestSpec* spec, RestData* rd, int rc) {
  if (Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, 22209, rc);
  switch (rc) {
    case RC_FIO_NO_SPACE:
      return rcHandleDiskFullCallBack(obj, spec, rd);
    case RC_SKIP_DENIED:
    // Both skip codes become RC_OBJ_SKIPPED, so callers see one code whichever step the skip came
    // from.
    case RC_OBJ_SKIPPED:
      rcDeletePartialFile(rd);
      rd->receiving = 0;
      return RC_OBJ_SKIPPED;
    case RC_RETRY:
    case RC_ABORT_BY_USER:
      rcDeletePartialFile(rd);
      rd->receiving = 0;
      return rc;
    default: {
      rcDeletePartialFile(rd);
      rd->receiving = 0;
      rd->writeFailed = 1;
      // The callback's answer wins unless it is RC_CONTINUE, in which case the original error is
      // returned.
      int reply = callback(obj, rd, REST_CB_FAILED, rc);
      return reply != RC_CONTINUE ? reply : rc;
    }
  }
}

}  // namespace

extern "C" {

int rcSetupRestData(RestoreObj_t* obj, RestSpec* spec, RestData* rd) {
  // rd must hold nothing yet: descriptors or specs left in it would be lost. firstData also
  // becomes 0, and while it and receiving are 0, rcWriteFile ignores data verbs.
  std::memset(rd, 0, sizeof *rd);
  rd->findRestart = spec->restartable;
  rd->callbacks = 1;
  rd->noQuery = spec->noQuery;
  rd->owner = obj;
  rd->spec = spec;
  // Zero is a valid descriptor, so after the memset these need -1, or closeFd would close
  // descriptor 0.
  rd->dirFd = rd->objFd = rd->parentFd = rd->tempLockFd = -1;
  if (obj->session) rd->verb = obj->session->sessGetBufferP(obj->session);
  obj->cbData->replaceState = spec->replace;
  obj->cbData->session = obj->session;
  return 0;
}

// Runs before rcWriteFile for each received verb, since that relies on the verbLen and headerLen
// set here.
int rcTakeVerb(RestData* rd) {
  verbHeader_t h{};
  if (!rd->verb || cuVerbInfo(rd->verb, &h) != 0) return RC_PROTOCOL_ERROR;
  rd->verbCode = h.code;
  rd->verbLen = h.length;
  rd->headerLen = h.headerLen;
  rd->extended = h.headerLen == 12;
  return 0;
}

int rcWriteFile(RestoreObj_t* obj, RestSpec* spec, RestData* rd) {
  // Guards the unsigned subtraction below: a length of 3 with a header of 4 would wrap to
  // 4294967295. A flush has no verb to measure.
  if (!rd->flushExpander && rd->verbLen < rd->headerLen) return RC_PROTOCOL_ERROR;
  rd->data = rd->verb + rd->headerLen;
  const uint32_t dataLen = rd->flushExpander ? 0 : rd->verbLen - rd->headerLen;
  int rc = 0;
  if (rd->firstData && !rd->flushExpander) {
    if (dataLen == 0) return RC_PROTOCOL_ERROR;  // the marker byte must be there
    // Returned directly and not through afterFailure, because beginObject has already asked or
    // reported.
    if ((rc = beginObject(obj, spec, rd)) != 0) return rc;
  } else if (!rd->receiving) {
    return 0;  // the rest of an object that is not written
  }
  if (!rd->flushExpander) {
    rd->elapsed = rd->recvEnd - rd->recvStart;
    int reply = callback(obj, rd, REST_CB_PROGRESS, 0, rd->verbLen, rd->elapsed, rd->compressed ? 3 : 1);
    if (reply == RC_OBJ_SKIPPED) return afterFailure(obj, spec, rd, RC_OBJ_SKIPPED);
    if (reply != RC_CONTINUE) {
      rcDeletePartialFile(rd);
      rd->receiving = 0;
      return reply;
    }
  }
  const unsigned char* in = rd->data + rd->dataOffset;
  // A first verb with just the marker has dataLen 1 and dataOffset 1, which gives 0 and not a
  // wrapped value.
  const uint32_t inLen = dataLen > rd->dataOffset ? dataLen - rd->dataOffset : 0;
  if (!rd->compressed) {
    rc = inLen ? writeOut(obj, spec, rd, in, inLen) : 0;
  } else {
    rc = expandAndWrite(obj, spec, rd, in, inLen);
    if (rc == CM_BAD_MAGIC) {
      trNlsPrintf(trSrcFile, __LINE__, 22207, rd->dest ? rd->dest->ll : "");
      // The error code stays set, so the object still fails and its private file is dropped in
      // afterFailure.
      rd->compressed = 0;
    } else if (rc == CM_TOO_WIDE) {
      trNlsPrintf(trSrcFile, __LINE__, 22208, rd->dest ? rd->dest->ll : "");
    }
  }
  rd->dataOffset = 0;
  if (rc == 0 || rc == RC_FINISHED) return 0;
  return afterFailure(obj, spec, rd, rc);
}

int rcOpenForRestore(RestoreObj_t* obj, RestSpec* spec, RestData* rd) {
  (void)obj;
  rd->spec = spec;
  fileSpec_t* t = rd->dest;
  if (!t) return RC_BAD_ARG;
  std::string root, rel, last;
  int rc = rcTargetPlace(spec, t, &root, &rel, &last);
  // An empty last is how rcTargetPlace says that the target is the root itself.
  if (rc == 0 && last.empty()) {
    // Only a directory object may be the trusted root itself.
    if (kindOf(rd->attrib) != ATTR_KIND_DIR) return RC_PROTOCOL_ERROR;
    rtDir dir;
    rc = rtWalk(root, "", true, &dir);
    if (rc == 0) {
      closeFd(rd->objFd);
      rd->objFd = dir.fd;
      // Ownership has moved to rd->objFd; without this the destructor of dir would close it.
      dir.fd = -1;
    }
    return rc;
  }
  if (rc != 0) return rc;
  if (kindOf(rd->attrib) == ATTR_KIND_DIR) return openDirectory(rd, root, rel, last);
  rc = openFile(spec, rd, root, rel, last);
  return rc == RC_CONTINUE ? 0 : rc;
}

// Handles an object without a data stream: it opens and closes the target in one call, using the
// same callbacks for a denied or existing target. Success is reported as RC_CONTINUE, not 0.
int rcCreateZeroLengthFile(RestoreObj_t* obj, RestSpec* spec, RestData* rd) {
  int reply = callback(obj, rd, REST_CB_BEFORE_WRITE, 0);
  if (reply != RC_CONTINUE) return reply;
  int rc;
  do {
    rc = rcOpenForRestore(obj, spec, rd);
    if (rc == RC_ACCESS_DENIED) rc = rcHandleAccessCallBack(obj, spec, rd);
    else if (rc == RC_FIO_EXISTS && spec->replace == REPLACE_PROMPT && (rc = rcHandleFileExistsCallBack(obj, spec, rd)) == 0)
      rc = RC_RETRY;
  } while (rc == RC_RETRY);
  rcSetOverWrite(spec);
  if (rc == 0) {
    // closeTarget renames the private file only with receiving set and writeFailed clear, so both
    // are set as if data had arrived.
    rd->receiving = 1;
    rd->writeFailed = 0;
    if (rd->objFd >= 0) {
      rtApplyAttrib(rd->objFd, &rd->attrib);
      closeFd(rd->objFd);
    } else {
      // fioClose makes the empty file and puts its attributes on it.
      rc = closeTarget(rd, true);
    }
  }
  if ((spec->function == REST_FUNC_RESTORE && !spec->pick) || spec->function == REST_FUNC_RETRIEVE)
    rcPutParentTimes(rd);
  return rc == 0 ? RC_CONTINUE : rc;
}

int rcSetupParentFileSpec(RestData* rd) {
  if (!rd->parent) return 0;
  if (sameParent(rd)) return 0;
  // The times are applied through parentFd, so this must precede the close.
  rcPutParentTimes(rd);
  closeFd(rd->parentFd);
  fmDeleteFileSpec(rd->parent);
  rd->parent = nullptr;
  return 0;
}

void rcPutParentTimes(RestData* rd) {
  // Making and renaming entries changes the directory's times, so the remembered ones are put
  // back. Calling it again is harmless, and with no parent held it does nothing.
  if (rd->parentFd >= 0) rtApplyTimes(rd->parentFd, &rd->parentAttrib);
}

// Returns 0 when the target may be replaced; the caller turns that into another open.
int rcHandleFileExistsCallBack(RestoreObj_t* obj, RestSpec* spec, RestData* rd) {
  int reply = callback(obj, rd, REST_CB_EXISTS, RC_FIO_EXISTS);
  switch (reply) {
    case RC_REPLACE:
      spec->openMode = OPEN_REPLACE;
      return 0;
    case RC_REPLACE_ALL:
      spec->openMode = OPEN_REPLACE;
      // With replace no longer REPLACE_PROMPT, later existing targets do not lead to this
      // question.
      spec->replace = REPLACE_YES;
      obj->cbData->replaceState = REPLACE_YES;
      return 0;
    case RC_SKIP_ALL:
      spec->openMode = OPEN_CREATE;
      spec->replace = REPLACE_NO;
      obj->cbData->replaceState = 0;
      rd->skipped = 1;
      rd->receiving = 0;
      return RC_OBJ_SKIPPED;
    case RC_ABORT_BY_USER:
      rd->receiving = 0;
      return RC_ABORT_BY_USER;
    default:  // 142 and anything else skip this one
      rd->skipped = 1;
      rd->receiving = 0;
      return RC_OBJ_SKIPPED;
  }
}

int rcHandleAccessCallBack(RestoreObj_t* obj, RestSpec* spec, RestData* rd) {
  int reply = callback(obj, rd, REST_CB_ACCESS, RC_ACCESS_DENIED);
  switch (reply) {
    // RC_CONTINUE does not grant access. It is also the answer when callbacks are off, so a denied
    // object is skipped instead of being opened over and over.
    case RC_CONTINUE:
    case RC_SKIP_DENIED:
      rd->receiving = 0;
      rd->writeFailed = 1;
      return RC_OBJ_SKIPPED;
    case RC_RETRY:
      // Lets checkExisting accept a read-only target on the next open. If that is denied too, the
      // user is asked again.
      spec->openMode = OPEN_REPLACE_READONLY;
      return RC_RETRY;
    case RC_REPLACE_ALL:
      spec->replace = REPLACE_ALL;
      spec->openMode = OPEN_REPLACE_READONLY;
      return RC_RETRY;
    case RC_SKIP_ALL:
      obj->cbData->skipAllDenied = 1;
      spec->openMode = OPEN_CREATE;
      rd->receiving = 0;
      return RC_OBJ_SKIPPED;
    case RC_ABORT_BY_USER:
      rd->receiving = 0;
      return RC_ABORT_BY_USER;
    default:
      return reply;
  }
}

int rcHandleDiskFullCallBack(RestoreObj_t* obj, RestSpec* spec, RestData* rd) {
  (void)spec;
  // Tested here because callback() would answer RC_CONTINUE, which the switch below would turn
  // into a skip and so hide the full disk.
  if (!rd->callbacks) return RC_FIO_NO_SPACE;
  int reply = callback(obj, rd, REST_CB_DISK_FULL, RC_FIO_NO_SPACE);
  // Whatever the answer, a partly written file is never kept.
  rcDeletePartialFile(rd);
  rd->receiving = 0;
  switch (reply) {
    case RC_FIO_NO_SPACE:
    case RC_RETRY:
      return reply;
    case RC_SKIP_DENIED:
      return RC_OBJ_SKIPPED;
    case RC_ABORT_BY_USER:
      return RC_ABORT_BY_USER;
    default:
      return RC_SKIP_DENIED;
  }
}

int rcIsTooLarge(const Attrib* a) {
  const uint64_t size = (uint64_t{a->size.hi} << 32) | a->size.lo;
  // The values with 32 or 64 one bits are exempt and never count as too large. For comparison, hi
  // 1 and lo 0 give 4294967296, which is tested.
  return a->layout == 2 && size != 0xFFFFFFFFull && size != ~uint64_t{0} && !fioIsFilesizeSupported(a);
}

int rcHandleReopenCallBack(Sess_o* session, unsigned char kind, void* owner, char* text) {
  (void)session;
  auto* obj = static_cast<RestoreObj_t*>(owner);
  if (!obj || kind < 1 || kind > 5) return RC_CONTINUE;
  // No object is current while the session is reopened: the record names none.
  rCallBackData* cb = obj->cbData;
  // The record may still point at the names of the previous object, so they are cleared before the
  // callback reads it.
  cb->hl = cb->ll = cb->destFs = cb->destHl = cb->destLl = nullptr;
  cb->attrib = nullptr;
  cb->destSpec = nullptr;
  cb->reopenText = text;
  // Kinds 1 to 5 map to five consecutive codes: kind 3 gives REST_CB_REOPEN_START + 2.
  return rmCallback(obj, REST_CB_REOPEN_START + kind - 1, 0);
}

int rcCloseFileHandle(RestData* rd) { return closeTarget(rd, false); }

}  // extern "C"

// Splits the target into root, rel and last: root "/out" and target "/out/a/b" give rel "a" and
// last "b". Success with an empty last means the root itself, which callers must check for.
int rcTargetPlace(const RestSpec* spec, const fileSpec_t* t, std::string* root, std::string* rel, std::string* last) {
  *root = rootOf(spec, t);
  const char d = t->dirDelimiter ? t->dirDelimiter : '/';
  // The file-space root's name is the delimiter alone: it is its path.
  const bool rootObject = t->ll[0] == d && t->ll[1] == 0;
  // Leaving out the lone delimiter gives "/home" and not "/home/", so the comparison with the root
  // below can match.
  std::string full = rtJoin(t->fs, t->hl, rootObject ? "" : t->ll);
  if (full.empty()) full.push_back('/');
  if (full.size() > FIO_MAX_PATH) return RC_PATH_TOO_LONG;
  rel->clear();
  last->clear();
  if (full == *root) return 0;
  // rtSplit checks the joined path, and rtCheckServerName the hl and ll on their own. The
  // file-space root is exempt from the second check.
  if (rtSplit(*root, full, rel, last) != 0 || (!rootObject && rtCheckServerName(d, t->hl, t->ll)))
    return RC_PROTOCOL_ERROR;
  return 0;
}

// Callers use last relative to dir->fd. With make false a missing directory is an error and
// nothing is created.
int rcReachTargetDir(const RestSpec* spec, const fileSpec_t* target, bool make, rtDir* dir, std::string* last) {
  std::string root, rel;
  int rc = rcTargetPlace(spec, target, &root, &rel, last);
  if (rc != 0) return rc;
  if (last->empty()) return RC_PROTOCOL_ERROR;  // links and files are never the root itself
  return rtWalk(root, rel, make, dir);
}

int rcTargetStat(const RestSpec* spec, const fileSpec_t* target, struct stat* st) {
  std::string root, rel, last;
  int rc = rcTargetPlace(spec, target, &root, &rel, &last);
  if (rc != 0) return rc;
  if (last.empty()) return RC_PROTOCOL_ERROR;
  return rtStatBelow(root, rel, last, st);
}

namespace {

// An empty object has no stream at all; any other must be whole.
int closeTarget(RestData* rd, bool empty) {
  int rc = 0;
  if (rd->objFd >= 0) {  // a directory object gets its attributes now
    rtApplyAttrib(rd->objFd, &rd->attrib);
    closeFd(rd->objFd);
    return 0;
  }
  // Nothing is open, for instance after rcDeletePartialFile, so there is nothing to commit.
  if (!rd->file) return 0;
  // A stream cut short would leave a file without its end: never kept.
  const fioHandle_t* f = rd->file;
  // Whole means that the end was seen, or that the version part is done with no header completed
  // or partly held. It is worked out before fioClose, which ends the handle f points to.
  bool whole = empty || (f->state & FIO_ST_END_SEEN) ||
               ((f->state & FIO_ST_VERSION_DONE) && !(f->state & FIO_ST_HEADER_DONE) && f->headerHeld == 0);
  rc = fioClose(rd->file);
  rd->file = nullptr;
  if (rc == 0 && !whole) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14028, strCheckRoot(rd->dest->fs, rd->dest->hl), rd->dest->hl, rd->dest->ll);
    // Setting an error skips the commit below, so the old target stays and forgetTemp removes the
    // private file.
    rc = RC_FIO_WRITE_IO;
  }
  if (rc == 0 && rd->receiving && !rd->writeFailed && rd->tempName[0]) {
    // A name of a hard-linked file whose other name this run restored
    // already, as the same stored file, is linked to it: one file again.
    const bool overFile = rd->replaceTarget && S_ISREG(rd->targetStatus.st_mode);
    const fileSpec_t* join = overFile ? rlFindJoin(rd->owner, rd->targetStatus, rd->attrib, rd->dest->fsID) : nullptr;
    // If the link succeeds the private file is not needed, and forgetTemp unlinks it because
    // tempName is still set. If it fails, the private file is renamed as usual.
    if (!join || rpLinkTarget(rd->spec, join, rd->dest, true) != 0) {
      rc = rtCommit(rd->dirFd, rd->tempName, rd->lastComponent, rd->replaceTarget != 0);
      // Cleared after a failed commit as well, since rtCommit has then unlinked the private file
      // itself.
      rd->tempName[0] = 0;
    }
    // Passes the status from before the replacement, so that further names of the old file can be
    // matched to this one.
    if (rc == 0 && overFile) rlNoteReplaced(rd->owner, rd->targetStatus, rd->attrib, rd->dest->fsID, rd->dest);
  }
  forgetTemp(rd);
  return rc;
}

}  // namespace

extern "C" {

// May be called repeatedly, as each step clears what it released. The target itself was not
// written to, and dirFd and the remembered parent stay for the next object.
int rcDeletePartialFile(RestData* rd) {
  if (rd->file) fioClose(rd->file);
  rd->file = nullptr;
  closeFd(rd->objFd);
  forgetTemp(rd);
  return 0;
}

void rcFreeRestData(RestData* rd) {
  // Must come before dirFd is closed, because the private file is unlinked through it.
  rcDeletePartialFile(rd);
  closeFd(rd->dirFd);
  // The parent's times are not put back here, and after this rcPutParentTimes has no descriptor to
  // work on, so it has to be called earlier.
  closeFd(rd->parentFd);
  if (rd->parent) fmDeleteFileSpec(rd->parent);
  rd->parent = nullptr;
}

}  // extern "C"
