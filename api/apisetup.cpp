// The process state of the interface library: set-up, clean-up, and their
// entry points.
#include "apisetup.h"

#include <cstdio>
#include <cstring>

#include "anchor.h"
#include "apidata.h"
#include "apiopts.h"
#include "apitrace.h"
#include "clientoptions.h"
#include "filesubsys.h"
#include "heap.h"
#include "log.h"
#include "msgrepo.h"
#include "nfsstat.h"
#include "nls.h"
#include "optfiles.h"
#include "optobject.h"
#include "platsvc.h"
#include "psinit.h"
#include "session.h"
#include "trace.h"

static const char trSrcFile[] = "apisetup.cpp";

int globalSetup = 0;

namespace {

constexpr int kCachedMessages = 10;
constexpr unsigned kMsgEnvTooLong = 1160;

// The argument vector of a program that gave none: the library's
// directory with a '/' behind it. The system information record keeps
// the vector, so it outlives the set-up.
char defaultArg0[sizeof(clientOptions::zq_dir) + 1];
char* defaultArgv[] = {defaultArg0, nullptr};

// Every message of the library goes to its error log, none to the display.
void logText(char* text) { LogMsg(text); }

// A non-empty text of the set-up record into an option field; 400 when it
// does not fit there.
int takeText(char* field, size_t fieldSize, const char* text, size_t textSize) {
  size_t n = strnlen(text, textSize);
  if (n == 0) return 0;
  if (n >= fieldSize) return OPT_RC_INVALID;
  std::memcpy(field, text, n);
  field[n] = '\0';
  return 0;
}

// The set-up record's texts win over the environment, which fills only
// what they leave empty.
int takeSetUpBlock(clientOptions* o, const ApiSetUpBlock* s) {
  int rc = takeText(o->zq_dir, sizeof o->zq_dir, s->zqviDir, sizeof s->zqviDir);
  if (rc == 0) rc = takeText(o->zq_config, sizeof o->zq_config, s->zqviConfig, sizeof s->zqviConfig);
  if (rc == 0) rc = takeText(o->zq_log, sizeof o->zq_log, s->zqviLog, sizeof s->zqviLog);
  if (rc == 0 && s->version > 1) rc = takeText(o->error_log, sizeof o->error_log, s->logName, sizeof s->logName);
  return rc;
}

void platformStartUp(const ApiSetUpBlock* setup, const clientOptions* o) {
  char** argv = setup && setup->argv ? setup->argv : defaultArgv;
  if (argv == defaultArgv) std::snprintf(defaultArg0, sizeof defaultArg0, "%s/", o->zq_dir);
  int rc = psInitialization(argv);
  if (rc != 0) TRACE(TR_API, "ApiSetUp: psInitialization rc = %d\n", rc);
}

void traceSetUp(int mtFlag, const ApiSetUpBlock* setup) {
  if (!Trace[TR_API]) return;
  const clientOptions* o = optGetOptionP(optionObjectP);
  trPrintf(trSrcFile, __LINE__, "ApiSetUp entered mtFlag is %d \n", mtFlag);
  trPrintf(trSrcFile, __LINE__, "zqviDir is    >%s< \n", o->zq_dir);
  trPrintf(trSrcFile, __LINE__, "zqviConfig is >%s< \n", o->zq_config);
  trPrintf(trSrcFile, __LINE__, "zqviLog is    >%s< \n", o->zq_log);
  trPrintf(trSrcFile, __LINE__, "logName is    >%s< \n", o->error_log);
  if (setup && setup->argv && setup->argv[0]) trPrintf(trSrcFile, __LINE__, "argv[0] is >%s< \n", setup->argv[0]);
}

const char* reasonText(int rc) {
  switch (rc) {
    case RC_NO_MEMORY: return "Not enough memory on system\n";
    case RC_AUTH_FAILED: return "Authentication failure - you have entered an incorrect password\n";
    case ZQV_RC_GENERATE_WITH_OWNER:
    case ZQV_RC_GENERATE_WITH_NODE: return "User has Passwordaccess=generate, but appl supplied node or owner.\n";
    case ZQV_RC_PASSWD_TOOLONG: return "Password length is too long.\n";
    default: return nullptr;
  }
}

// Signs the handle's session off and frees the handle.
int endHandle(uint32_t* handle) {
  TRACE(TR_API, "ApiCleanUp : handle is = %d \n", static_cast<int>(*handle));
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(*handle, &a);
  if (rc != 0) return rc;
  // An open transaction is aborted on the server before the sign-off.
  apiFreeDataBlocks(a);
  if (Sess_o* s = a->info->session) {
    if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) s->sessClose(s);
    if (!s->sessIsUninit(s)) s->sessTerminate(s);
  }
  apiRestoreChildSignal(a->info);
  rc = anDeleteAnchor(*handle);
  if (rc != 0) return rc;
  *handle = 0;
  return 0;
}

// The final clean-up: everything the set-up made, in reverse.
void tearDown() {
  TRACE(TR_API, "ApiCleanUp : Final exit \n");
  trPrintInstrAPI(11);
  psCleanUpatExit();
  psUnInitialization();
  trClose();
  nlterm();
  FileSubsystemTerm();
  delete_optionObject(optionObjectP);
  optionObjectP = nullptr;
  delete_TraceObject();
  anMutexDestroy();
  zqCoreCleanUp();
}

}  // namespace

extern "C" {

int apiStartCore(void) {
  int rc = zqCoreInit();
  if (rc != 0) return rc;
  anMutexInit();
  if (new_TraceObject() != 0) {
    zqCoreCleanUp();
    return RC_NO_MEMORY;
  }
  trReset();
  trSetNoStdout();
  optionObjectP = new_optionObject(ctCLAPI, nullptr);
  if (!optionObjectP) {
    delete_TraceObject();
    zqCoreCleanUp();
    return RC_NO_MEMORY;
  }
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  for (auto& cb : g->outputCallbacks) cb = logText;
  return 0;
}

int apiOpenRepository(void) {
  clientOptions* o = optGetOptionP(optionObjectP);
  return nlinit(o->language, kCachedMessages, o->error_log);
}

int ApiSetUp(int mtFlag, const ApiSetUpBlock* setup, const char* configFile, const char* options) {
  int rc = apiStartCore();
  if (rc != 0) return rc;
  FileSubsystemInit();
  clientOptions* o = optGetOptionP(optionObjectP);
  uint32_t none = 0;
  if (setup && (rc = takeSetUpBlock(o, setup)) != 0) {
    ApiCleanUp(&none, static_cast<int16_t>(rc));
    return rc;
  }
  int envRc = optionObjectP->envVarInit(optionObjectP);
  zqGetSystemInfo();
  platformStartUp(setup, o);
  if ((rc = apiOpenRepository()) == 0 && envRc != 0) {
    // A variable too long for its field is refused, in the error log.
    int limit = 0;
    const char* variable = optEnvVarRefused(&limit);
    trNlsLogPrintf(trSrcFile, __LINE__, TR_API, kMsgEnvTooLong, variable ? variable : "", limit);
    rc = envRc;
  }
  if (rc != 0 || (rc = SetAPIConfigOptions(optionObjectP, configFile, options)) != 0) {
    ApiCleanUp(&none, static_cast<int16_t>(rc));
    return rc;
  }
  traceSetUp(mtFlag, setup);
  // The options may have named another repository or error log.
  if ((rc = apiOpenRepository()) != 0) {
    ApiCleanUp(&none, static_cast<int16_t>(rc));
    return rc;
  }
  TRACE(TR_API, "ApiSetUp : completed successfully\n");
  return 0;
}

int ApiCleanUp(uint32_t* handle, int16_t rc) {
  if (!optionObjectP) return 0;
  if (rc != 0 && Trace[TR_API]) {
    trPrintf(trSrcFile, __LINE__, "ApiCleanUp was called because of rc = %d \n", rc);
    if (const char* why = reasonText(rc)) trPrintf(trSrcFile, __LINE__, "%s", why);
  }
  if (handle && *handle != 0) {
    int found = endHandle(handle);
    if (found != 0) return found;
  }
  // The process state stays for the next zqvInit after zqvSetUp, and for
  // a handle that is still open.
  if (globalSetup || globalAnchor) return 0;
  tearDown();
  return 0;
}

int16_t zqvSetUp(int mtFlag, const ApiSetUpBlock* setup) {
  static const char kName[] = "zqvSetUp";
  if (API_ENTRY("zqvSetUp ENTRY: mtFlag=%d setup=%p\n", mtFlag, static_cast<const void*>(setup)) != 0)
    return apiExit(kName, RC_NO_MEMORY);
  if (globalSetup || optionObjectP) return apiExit(kName, ZQV_RC_BAD_CALL_SEQUENCE);
  int rc = ApiSetUp(mtFlag, setup, nullptr, nullptr);
  if (rc != 0) return apiExit(kName, rc);
  globalSetup = 1;
  TRACE(TR_API, "zqvSetup : completed successfully\n");
  return apiExit(kName, 0);
}

int16_t zqvCleanUp(int mtFlag) {
  static const char kName[] = "zqvCleanUp";
  TRACE(TR_API, "zqvCleanUp ENTRY: mtFlag = %d. \n", mtFlag);
  if (globalAnchor) return apiExit(kName, ZQV_RC_BAD_CALL_SEQUENCE);
  globalSetup = 0;
  TRACE(TR_API, "zqvCleanUp entered. \n");
  uint32_t none = 0;
  ApiCleanUp(&none, 0);
  return 0;
}

}
