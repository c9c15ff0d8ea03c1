// DELETE ARCHIVE: the archive copies that match the operand are listed
// with the restore engine, picked from with -PICK, confirmed unless
// -NOPROMPT, and deleted on the server.
#include <cstdio>
#include <cstring>

#include "backprogress.h"
#include "clcprompt.h"
#include "corrstable.h"
#include "fsinfo.h"
#include "nls.h"
#include "objectname.h"
#include "operands.h"
#include "picklist.h"
#include "rcmsg.h"
#include "restcmds.h"
#include "restlist.h"
#include "restrun.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"
#include "zqccmds.h"
#include "zqcquery.h"
#include "zqtypes.h"
#include "zqvccb.h"

// Deletes archive copies by running the restore engine with an archive-delete function. The
// operand becomes a file specification, that becomes a restore specification, and rpBuildRestList
// gathers the matches. Picking and confirmation can still call the deletion off before rpDoArDel
// acts on the list. The objects made on the way belong to one DeleteState, whose destructor
// releases them on every return.
static const char trSrcFile[] = "zqcdelarch.cpp";

namespace {

enum : unsigned {
  kMsgNeedsOperand = 1079,
  kMsgBadOperand = 1081,
  kMsgNoArchiveFs = 1083,
  kMsgNothingFound = 1092,
  kMsgNotAllowed = 1127,
  kMsgUserStopped = 1074,
  kMsgConfirm = 11316,
  kMsgOperation = 11154,
  kMsgDone = 11160,
  kMsgFailed = 11161,
  kMsgTraceNames = 21953,
  kMsgTraceNode = 21955,
};

constexpr uint8_t kArchDeleteRefused = 2;

void report(int rc, Sess_o* s, const char* name) { ProcessError2(rc, s, name, "", "", 0, trSrcFile, __LINE__); }

// The specification goes before the restore object it was set up with. The status is cleaned up
// only if it was initialised, which happens just before the deletion.
struct DeleteState {
  RestoreObj_t* obj = nullptr;
  RestSpec spec{};
  fileSpec_t* source = nullptr;
  CgBackupStatus status{};
  bool statusMade = false;
  ~DeleteState() {
    rmDestroyRestSpec(&spec);
    fmDeleteFileSpec(source);
    delete_RestoreObj(obj);
    if (statusMade) cgCleanupBackupStatus(&status);
  }
};

}  // namespace

int ZqcDeleteArchive(Sess_o* s) {
  zqvcCB_t& cb = zqvcCB;
  if (cb.operandCount < 2 || !cb.operands[1]) {
    nlfprintf(stderr, kMsgNeedsOperand);
    return -1;
  }
  int rc = CheckSession(s, 1);
  if (rc != 0) {
    report(rc, s, "");
    return 1;
  }
  // The session's own setting can rule out archive deletion, so this is tested before any list is
  // built.
  if (s->sessGetUint8(s, sfArchDelete) == kArchDeleteRefused) {
    nlfprintf(stderr, kMsgNotAllowed);
    return 1;
  }
  DeleteState d;
  d.obj = new_RestoreObj(s, REST_TYPE_ARCHIVE, nullptr, nullptr);
  if (!d.obj) {
    report(RC_NO_MEMORY, s, "");
    return -1;
  }
  const char* operand = cb.operands[1];
  static char fsName[FS_NAME_SIZE];
  // The buffer is static and keeps the name from an earlier command in loop mode, so it is emptied
  // first.
  fsName[0] = '\0';
  d.source = parseRestOperand(operand, zqcQueryNode(s), fsName, cb.fsTable, s);
  if (!d.source) {
    nlfprintf(stderr, kMsgBadOperand, operand);
    return -1;
  }
  // File-space id 0 means that the operand named no file space known for the node.
  if (d.source->fsID == 0) {
    nlfprintf(stderr, kMsgNoArchiveFs, fmGetFullName(d.source));
    return -1;
  }
  if (Trace[TR_GENERAL]) {
    trNlsPrintf(trSrcFile, __LINE__, kMsgTraceNames, operand, d.source->fs, d.source->hl, d.source->ll);
    trNlsPrintf(trSrcFile, __LINE__, kMsgTraceNode, zqcQueryNode(s), d.source->fsID);
  }
  if (rmInitDefaultSpec(d.obj, &d.spec, d.source, nullptr, REST_FUNC_ARCH_DELETE) != 0) {
    report(RC_NO_MEMORY, s, "");
    return -1;
  }
  InitRestSpec(&d.spec, fsName);
  // An empty description becomes "*" before the final specification is built from it.
  if (d.spec.description[0] == '\0') d.spec.description[0] = '*';
  if (rmInitFinalSpec(d.obj, &d.spec) != 0) {
    report(RC_NO_MEMORY, s, "");
    return -1;
  }
  rc = rpBuildRestList(d.obj, &d.spec);
  if (rc != 0) {
    report(rc, s, fsName);
    return -1;
  }
  if (!d.spec.found) {
    nlfprintf(stderr, kMsgNothingFound);
    s->sessFlushEvent(s);
    return 0;
  }
  // A pick result of 0 abandons the built list and ends with 0, as does declining the
  // confirmation; nothing has been deleted by then.
  if (d.spec.pick && pkPickHandler(d.obj, &d.spec, fsName, 2) == 0) {
    rpAbort(d.obj, &d.spec);
    return 0;
  }
  if (!cb.noPrompt) {
    nlprintf(kMsgConfirm);
    if (!PromptYN()) {
      rpAbort(d.obj, &d.spec);
      nlprintf(kMsgUserStopped);
      return 0;
    }
  }
  // The flag follows the initialisation at once, so the destructor cleans up the status exactly
  // when it exists.
  cgInitBackupStatus(&d.status);
  d.statusMade = true;
  rc = rpDoArDel(d.obj, &d.spec, BackNotifyFunc, &d.status);
  char operation[256] = "";
  nlMessage(kMsgOperation, operation, sizeof operation);
  nlprintf(rc == 0 ? kMsgDone : kMsgFailed, operation);
  if (rc != 0) {
    // A failed delete is the command's failure, not a success.
    report(rc, s, fsName);
    return rc;
  }
  s->sessFlushEvent(s);
  return 0;
}
