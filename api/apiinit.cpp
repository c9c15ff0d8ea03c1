// Opening and ending a handle's session: zqvInit, zqvTerminate and the
// routines behind them.
#include <signal.h>

#include <cstring>
#include <string>

#include "anchor.h"
#include "apiopts.h"
#include "apisetup.h"
#include "apitrace.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "heap.h"
#include "logon.h"
#include "optobject.h"
#include "session.h"
#include "sesscheck.h"
#include "strutil.h"
#include "trace.h"

// Opens a session for a handle and ends it again. zqvInit sets up the process state if zqvSetUp
// did not, makes the handle, applies the options, creates the session, checks the node and owner
// names, signs on and loads the file-space table; only then is the handle marked idle. The order
// matters, because the later steps read what the earlier ones stored in the handle. A failing step
// after the set-up goes through ApiCleanUp, except an expired password, which keeps the handle.
static const char trSrcFile[] = "apiinit.cpp";

namespace {

constexpr size_t kNameMax = ZQV_NAME_SIZE - 1;
// The interface version whose callers do not take the default class's
// choice of archive directories.
constexpr uint16_t kNoDefaultClassVersion = 2;

bool given(const char* text) { return text && text[0]; }
const char* orNull(const char* text) { return text ? text : "<NULL>"; }

// A failing step after the handle exists: the handle goes (and, without
// zqvSetUp, the process state), the caller gets the step's code.
int16_t fail(uint32_t* handle, int rc) {
  ApiCleanUp(handle, static_cast<int16_t>(rc));
  return apiExit("zqvInit", rc);
}

int copyPassword(ApiHandleInfo* info, const char* password) {
  auto* copy = static_cast<char*>(ZQV_CALLOC(1, ZQV_PASSWORD_MAX + 1));
  if (!copy) return RC_NO_MEMORY;
  // The terminator comes from the zeroed extra byte. The caller must have checked that the text
  // has at most ZQV_PASSWORD_MAX characters.
  std::memcpy(copy, password, std::strlen(password));
  info->password = copy;
  return 0;
}

int traceEntry(const ApiVersion* v, const char* node, const char* owner, const char* applicationType,
               const char* configFile, const char* options) {
  if (!Trace[TR_API]) return 0;
  // The password is never traced; the option string only with its
  // password values masked.
  std::string masked = apiMaskOptionString(options);
  return API_ENTRY("zqvInit ENTRY: apiVersion=%d.%d.%d node='%s' owner='%s' applType='%s' configFile='%s' "
                   "options='%s'\n",
                   v->version, v->release, v->level, orNull(node), orNull(owner), orNull(applicationType),
                   orNull(configFile), options ? masked.c_str() : "<NULL>");
}

void traceStarted(Sess_o* s, const char* node, const char* owner) {
  if (!Trace[TR_API]) return;
  trPrintf(trSrcFile, __LINE__, "zqvInit Session started. Use TrustedAgent = %s.\n",
           s->sessGetBool(s, sfUseTca) ? "true" : "false");
  if (node)
    trPrintf(trSrcFile, __LINE__, "zqvInit: node parm = %s.\n", node);
  else
    trPrintf(trSrcFile, __LINE__, "zqvInit: node parm = <NULL>.\n");
  if (owner)
    trPrintf(trSrcFile, __LINE__, "         owner parm = %s.\n", owner);
  else
    trPrintf(trSrcFile, __LINE__, "         owner parm = <NULL>.\n");
}

}  // namespace

extern "C" {

void apiSaveChildSignal(ApiHandleInfo* info) {
  // A second save would take the already changed mask for the program's own, so the first one
  // counts until apiRestoreChildSignal clears the flag.
  if (info->childSignalSaved) return;
  sigaction(SIGCHLD, nullptr, &info->savedChildAction);
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  // The mask from before the unblocking goes to savedMask, where the restore looks up whether
  // SIGCHLD had been blocked.
  sigprocmask(SIG_UNBLOCK, &child, &info->savedMask);
  info->childSignalSaved = 1;
}

void apiRestoreChildSignal(ApiHandleInfo* info) {
  if (!info->childSignalSaved) return;
  sigaction(SIGCHLD, &info->savedChildAction, nullptr);
  // Only SIGCHLD goes back: what the program did to the rest of its mask
  // meanwhile is its own.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(sigismember(&info->savedMask, SIGCHLD) ? SIG_BLOCK : SIG_UNBLOCK, &child, nullptr);
  info->childSignalSaved = 0;
}

int CheckNodeName(ApiAnchor* anchor, const char* node, const char* owner) {
  // Every refusal comes before the first write to the options, so a failing call changes none of
  // them. With a generated password neither name may be given, and the owner is tested first: with
  // both given the caller gets ZQV_RC_GENERATE_WITH_OWNER.
  clientOptions* o = optGetOptionP(anchor->info->options);
  const bool hasNode = given(node), hasOwner = given(owner);
  // strnlen stops one character past the limit, so an overlong text is refused without being read
  // to its end.
  if ((hasNode && strnlen(node, kNameMax + 1) > kNameMax) || (hasOwner && strnlen(owner, kNameMax + 1) > kNameMax))
    return OPT_RC_INVALID;
  const bool generated = o->passwordAccess == 1;
  if (hasOwner && generated) return ZQV_RC_GENERATE_WITH_OWNER;
  // A node refused here must not become the node of a later zqvInit.
  if (hasNode && generated) return ZQV_RC_GENERATE_WITH_NODE;
  if (hasNode) {
    if (o->virtualMachine == 1) o->virtualMachine = 0;
    std::memcpy(o->machineName, node, std::strlen(node) + 1);
    StrUpper(o->machineName);
  }
  return 0;
}

int apiSessionPrep(ApiAnchor* anchor, const char* owner, const char* applicationType) {
  // Has to run before CheckSession, so that the owner and the platform name are in the session
  // when it signs on.
  ApiHandleInfo* info = anchor->info;
  Sess_o* s = info->session;
  s->sessSetClientUseP(s, anchor);
  if (s->sessGetBool(s, sfUseTca)) apiSaveChildSignal(info);
  const clientOptions* o = optGetOptionP(info->options);
  if (given(owner) && o->passwordAccess != 1) s->sessSetString(s, sfOwner, owner);
  if (given(applicationType)) s->sessSetString(s, sfPlatformName, applicationType);
  return 0;
}

int GetMyFSTable(ApiHandleInfo* info) {
  Sess_o* s = info->session;
  if (!info->fsTable) {
    info->fsTable = new_CorrSTable(s, s->sessGetString(s, sfNodeName));
    if (!info->fsTable) return RC_NO_MEMORY;
  }
  const clientOptions* o = optGetOptionP(info->options);
  // The table is made once, for the session's own node. With FROMNODE set it is turned to that
  // node before ctGetTable is called, so the order of these steps decides whose file spaces it
  // holds.
  if (o->fromNode[0] && s->sessSetString(s, sfQueryNode, o->fromNode) == 0)
    ctTempSetFromNode(info->fsTable, s, s->sessGetString(s, sfQueryNode));
  return info->fsTable->ctGetTable(info->fsTable);
}

int16_t zqvInit(uint32_t* handle, const ApiVersion* apiVersion, const char* node, const char* owner,
                const char* password, const char* applicationType, const char* configFile, const char* options) {
  static const char kName[] = "zqvInit";
  if (!handle || !apiVersion) return apiExit(kName, ZQV_RC_INVALID_PARM);
  *handle = 0;
  if (!globalSetup) {
    // Without zqvSetUp, an option object that already exists means that the process state is in
    // use, and a second set-up over it is refused. Nothing has been made yet that needs undoing.
    if (optionObjectP) return apiExit(kName, ZQV_RC_BAD_CALL_SEQUENCE);
    int rc = ApiSetUp(0, nullptr, configFile, options);
    if (rc != 0) return apiExit(kName, rc);
  }
  if (traceEntry(apiVersion, node, owner, applicationType, configFile, options) != 0) return fail(handle, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anCreateAnchor(&a);
  if (rc != 0) {
    // Only an implicit set-up of this call is undone; a handle that exists
    // keeps everything.
    uint32_t none = 0;
    ApiCleanUp(&none, static_cast<int16_t>(rc));
    return apiExit(kName, rc);
  }
  *handle = a->handle;
  ApiHandleInfo* info = a->info;
  if (given(password)) {
    if (strnlen(password, ZQV_PASSWORD_MAX + 1) > ZQV_PASSWORD_MAX) return fail(handle, ZQV_RC_PASSWD_TOOLONG);
    if ((rc = copyPassword(info, password)) != 0) return fail(handle, rc);
  }
  // The handle shares the process's option object and has no copy, so a node name that
  // CheckNodeName writes there outlives a failure of this call as long as the object does.
  info->options = optionObjectP;
  if ((rc = SetAPIConfigOptions(info->options, configFile, options)) != 0) return fail(handle, rc);
  Sess_o* s = new_SessionObject(optGetOptionP(info->options));
  if (!s) return fail(handle, RC_NO_MEMORY);
  info->session = s;
  s->sessSetUint8(s, sfSessType, SESS_TYPE_BACKUP);
  if (apiVersion->version == kNoDefaultClassVersion) s->sessResetClientFuncMap(s, FM_DEFAULT_CLASS);
  trPrintInstrAPI(0);
  if ((rc = CheckNodeName(a, node, owner)) != 0) return fail(handle, rc);
  TRACE(TR_API, "caller's ver/rel/lev = %d/%d/%d  library's ver/rel/lev = %d/%d/%d. \n", apiVersion->version,
        apiVersion->release, apiVersion->level, ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL);
  apiSessionPrep(a, owner, applicationType);
  rc = CheckSession(s, 1);
  // An expired password keeps the handle, so that it can be changed.
  if (rc == RC_SIGNON_EXPIRED) return apiExit(kName, rc);
  if (rc != 0) return fail(handle, rc);
  traceStarted(s, node, owner);
  if ((rc = GetMyFSTable(info)) != 0) return fail(handle, rc);
  info->state = API_ST_IDLE;
  return apiExit(kName, 0);
}

int16_t zqvTerminate(uint32_t handle) {
  static const char kName[] = "zqvTerminate";
  if (API_ENTRY("zqvTerminate ENTRY: zqvHandle=%u\n", handle) != 0) return apiExit(kName, RC_NO_MEMORY);
  uint32_t h = handle;
  // Without an anchor there is no handle to end: only the process state is cleaned up, and the
  // call succeeds whatever number was passed.
  if (!globalAnchor) {
    uint32_t none = 0;
    ApiCleanUp(&none, 0);
    return apiExit(kName, 0);
  }
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc == 0) rc = anRunStateMachine(a, API_EV_TERMINATE);
  // An unknown handle or a refused event ends nothing; the clean-up below is reached only when the
  // call order allows it.
  if (rc != 0) return apiExit(kName, rc);
  TRACE(TR_API, "zqvTerminate: call ApiCleanUp . rc = %d\n", rc);
  ApiCleanUp(&h, 0);
  return apiExit(kName, 0);
}

}
