// The graphical client's start-up and shut-down sequences.
#include "appinitandcleanup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aboutdialog.h"
#include "appstate.h"
#include "basedataserver.h"
#include "commfailure.h"
#include "cursor.h"
#include "filesubsys.h"
#include "heap.h"
#include "help.h"
#include "identity.h"
#include "login.h"
#include "memalloc.h"
#include "messagebox.h"
#include "msgrepo.h"
#include "nfsstat.h"
#include "nls.h"
#include "optobject.h"
#include "optfiles.h"
#include "optrc.h"
#include "optspecial.h"
#include "platsvc.h"
#include "psinit.h"
#include "rcmap.h"
#include "sesscheck.h"
#include "session.h"
#include "soup.h"
#include "statusbar.h"
#include "strutil.h"
#include "switchprocess.h"
#include "trace.h"
#include "tracecontroller.h"
#include "windowmakers.h"
#include "zqvapplication.h"

static const char trSrcFile[] = "appinitandcleanup.cpp";

short is_Opt_File_Specified = 0;
char User_Opt_File_Path[optPathSize] = "";

namespace {

enum : unsigned short {
  kMsgBadArgument = 11314,  // a command-line argument that is refused, with the argument
  kMsgNoSession = 1030,
  kMsgConnecting = 15123,   // the start-up box while the session is made
};

constexpr int kStyleWarning = 1, kStyleQuestion = 4;
constexpr int kArgBuffer = 104;  // the longest argument taken is one less
constexpr int kSmallCache = 10, kCache = 30;
constexpr int kMsgModeVerbose = 4;
constexpr uint8_t kSessTypeGeneral = 4;
constexpr int kExitNoSession = -1;

bool shuttingDown = false;
DAboutDialog* startUpBox = nullptr;
// The command line's password between the two passes over the arguments:
// the first pass takes it out of the process's arguments, the second
// applies it again over what the options file said.
char* keptPassword = nullptr;

void dropKeptPassword() {
  if (!keptPassword) return;
  std::memset(keptPassword, 0, std::strlen(keptPassword));
  ZQV_FREE(keptPassword);
  keptPassword = nullptr;
}

clientOptions* block() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }

DCursor* cursor() { return static_cast<DCursor*>(gSoup[SOUP_CURSOR]); }

void spin(zqBool_t on) {
  if (DCursor* c = cursor()) c->ciSpinCursor(on);
}

void boxLine(const char* text) {
  if (startUpBox) startUpBox->ciChangeMsgLine(const_cast<char*>(text));
}

void alertMapped(int rc, Sess_o* session = nullptr) {
  // A failed connection names the server and why.
  char text[kNlsMsgBufSize] = "";
  if (session && sessCommFailureText(session, rc, text, sizeof text) != 0) {
    msgAlertBoxString(text, kStyleWarning, nullptr);
    return;
  }
  msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), kStyleWarning, nullptr);
}

[[noreturn]] void exitApplication(int status) {
  if (DZqvApplication* app = soupApplication()) app->ciExitApplication(status);
  DcgAppInitAndCleanup::cgPrepareToExitApplication();
  std::exit(status);
}

int openRepository(int cache) {
  clientOptions* o = block();
  if (!o) return RC_NLS_OPEN;
  return nlinit(o->language, cache, o->error_log[0] ? o->error_log : nullptr);
}

// One option file (1 the client's, 2 the system's); a failure is reported
// and ends the program with the option code.
void processOptionFile(int type, char* buffer, optError* error) {
  int rc = optProcessOptions(optionObjectP, type, buffer, SRC_FILE_LINE, error);
  if (rc == 0) return;
  if (!error->fileName[0]) std::snprintf(error->fileName, sizeof error->fileName, "%s", buffer);
  if (error->rc == 0) error->rc = rc;
  DcgAppInitAndCleanup::cgReportOptionError(error);
  int status = error->rc;
  delete_optError(error);
  exitApplication(status);
}

// Refuses one argument: message 11314 with the whole argument.
int refuse(const char* argument, int rc) {
  nlfprintf(stderr, kMsgBadArgument, argument);
  return rc;
}

void traceArgument(int position, const char* name, const char* value) {
  if (!Trace[TR_GENERAL]) return;
  trPrintf(trSrcFile, __LINE__, "Argument %d is: '%s'", position, name);
  if (value[0])
    trPrintf(trSrcFile, __LINE__, "   value: %s\n", value);
  else
    trPrintf(trSrcFile, __LINE__, "\n");
}

// The password option's value leaves the process's own arguments, so
// that it cannot be read from the process list; the parsed copy goes on.
void blankValue(char* argument) {
  if (char* eq = std::strchr(argument, '=')) std::memset(eq + 1, 0, std::strlen(eq + 1));
}

int parseOne(int position, char* argument) {
  if (std::strlen(argument) >= kArgBuffer) return refuse(argument, OPT_RC_INVALID);
  char buf[kArgBuffer];
  std::snprintf(buf, sizeof buf, "%s", argument);
  char* value = buf + std::strlen(buf);
  if (char* eq = std::strchr(buf, '=')) {
    *eq = '\0';
    value = eq + 1;
  }
  StrUpper(buf);
  bool secret = buf[0] == '-' && Abbrev(buf + 1, "PASSWORD", 3);
  // A password's value is never traced.
  traceArgument(position, buf, secret && value[0] ? "********" : value);
  if (buf[0] != '-') return refuse(argument, OPT_RC_INVALID);
  const char* name = buf + 1;
  if (Abbrev(name, "NOTRACE", 3)) {
    trReset();
    return 0;
  }
  // The graphical client takes no node name from its command line.
  if (std::strncmp(name, "NOD", 3) == 0) return refuse(argument, OPT_RC_INVALID);
  if (secret && value[0]) {
    blankValue(argument);
    dropKeptPassword();
    keptPassword = ZQV_STRDUP(value);
  } else if (secret && keptPassword && std::strchr(argument, '=')) {
    value = keptPassword;
  }
  int rc = optValidateOption(optionObjectP, value, name, 0, 1, SRC_APPL);
  if (rc == OPT_RC_OPTFILE) {
    is_Opt_File_Specified = 1;
    std::snprintf(User_Opt_File_Path, sizeof User_Opt_File_Path, "%s", value);
    rc = 0;
  }
  if (rc != 0 && rc != OPT_RC_VIRTUAL_IS_HOST) return refuse(secret ? buf : argument, rc);
  if (std::strncmp(name, "CLUSTER", 7) == 0) optSetPreparsedClusterNode(optionObjectP);
  return 0;
}

void installOutputCallbacks() {
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  if (!g) return;
  for (int sev = 0; sev < NLS_NUM_SEVERITIES; ++sev) g->outputCallbacks[sev] = sev <= 3 ? msgInfoString : msgAlertString;
}

// The session object for the general session, with the real user as owner
// (the super-user acts with an empty owner).
Sess_o* makeSession() {
  Sess_o* s = new_SessionObject(block());
  if (!s) {
    spin(0);
    msgAlertBoxNLS(kMsgNoSession, kStyleWarning, nullptr);
    exitApplication(kExitNoSession);
  }
  s->sessSetUint8(s, sfSessType, kSessTypeGeneral);
  char owner[256] = "";
  psGetOwner(owner);
  if (std::strcmp(owner, "root") == 0) owner[0] = '\0';
  s->sessSetString(s, sfOwner, owner);
  return s;
}

}  // namespace

int DcgAppInitAndCleanup::cgInitializeApplication(int argc, char** argv, char* optionsFileName) {
  auto* state = new DcgAppState;
  gSoup[SOUP_APP_STATE] = state;
  gSoup[SOUP_CURSOR] = new DCursor;
  DcgStatusBar::cgInstallTreeHooks();
  zqvSetNoMemHandler(cgNoMemAlertHandler);
  zqvSetAbortHandler(cgNoMemAbortHandler);
  installOutputCallbacks();
  startUpBox = DAboutDialog::ciDoAboutBox(0);
  SwitchProcess(0);
  boxLine("Starting Up...");
  psInitialization(argv);
  spin(1);
  FileSubsystemInit();
  DpsAppInitAndCleanup::ciPreInitialize();
  boxLine("Reading Options...");
  spin(1);
  cgInitializeOptions(ctGUIBackup, optionsFileName, argc, argv);
  block()->msgMode = kMsgModeVerbose;
  DpsAppInitAndCleanup::ciPostInitialize();
  char text[kNlsMsgBufSize] = "";
  nlMessage(kMsgConnecting, text, sizeof text);
  boxLine(text);
  spin(1);
  Sess_o* s = makeSession();
  state->cgSetCurrentSession(s);
  int rc = CheckSession(s, 1);
  if (rc != 0) alertMapped(rc, s);
  state->cgSetFromNodeOwner(s->sessGetString(s, sfNodeName), s->sessGetString(s, sfOwner));
  if (startUpBox) DAboutDialog::ciDestroyAboutDialog(startUpBox);
  startUpBox = nullptr;
  spin(0);
  return rc;
}

int DcgAppInitAndCleanup::cgInitializeOptions(int clientType, char* optionsFileName, int argc, char** argv) {
  optionObjectP = new_optionObject(clientType, nullptr);
  if (!optionObjectP) cgAbend(RC_NO_MEMORY);
  // A refused variable is reported once the repository is open.
  int envRc = optEnvVarInit(optionObjectP);
  if (envRc != 0 && envRc != OPT_RC_ENV_TOO_LONG) cgAbend(envRc);
  int rc = new_TraceObject();
  if (rc != 0) cgAbend(rc);
  auto* traceController = new ("cgInitializeOptions", "DcgTraceController", "trace console") DcgTraceController(nullptr);
  if (!traceController) cgAbend(RC_NO_MEMORY);
  gSoup[SOUP_TRACE] = traceController;
  trInstallConsoleCallback(DcgTraceController::cgTraceCallbackInterface, traceController);
  trReset();
  rc = openRepository(kSmallCache);
  if (rc != 0) cgAbend(rc);
  if (optReportEnvVarError(envRc, stderr)) cgAbend(envRc);
  optError* error = new_optError();
  if (!error) cgAbend(RC_NO_MEMORY);
  char buffer[optPathSize] = "";
  if (optionsFileName && optionsFileName[0]) std::snprintf(buffer, sizeof buffer, "%s", optionsFileName);
  rc = cgParseCommandLine(argc, argv);
  if (rc != 0) {
    delete_optError(error);
    cgAbend(rc);
  }
  if (is_Opt_File_Specified) {
    std::snprintf(buffer, sizeof buffer, "%s", User_Opt_File_Path);
    std::snprintf(block()->optFileName, sizeof block()->optFileName, "%s", User_Opt_File_Path);
  }
  processOptionFile(OPT_FILE_USER, buffer, error);
  zqGetSystemInfo();
  nlterm();
  rc = openRepository(kCache);
  if (rc != 0) {
    delete_optError(error);
    cgAbend(rc);
  }
  rc = cgParseCommandLine(argc, argv);
  dropKeptPassword();
  if (rc != 0) {
    delete_optError(error);
    cgAbend(rc);
  }
  std::memset(buffer, 0, sizeof buffer);
  error->reset(error);
  processOptionFile(OPT_FILE_SYSTEM, buffer, error);
  delete_optError(error);
  if (optCheckUser(optionObjectP) != OPT_RC_USER_AUTHORISED) {
    alertMapped(OPT_RC_USER_REFUSED);
    exitApplication(OPT_RC_USER_REFUSED);
  }
  return 0;
}

int DcgAppInitAndCleanup::cgParseCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    int rc = parseOne(i, argv[i]);
    if (rc != 0) return rc;
  }
  return 0;
}

bool DcgAppInitAndCleanup::cgIsShuttingDown() { return shuttingDown; }

int DcgAppInitAndCleanup::cgPrepareToExitApplication() {
  if (shuttingDown) return 0;
  shuttingDown = true;
  if (DcgHelp* h = soupHelp()) h->cgQuitHelp();
  if (auto* state = soupAppState()) {
    if (Sess_o* s = state->cgGetCurrentSession()) {
      state->cgSetCurrentSession(nullptr);
      s->sessClose(s);
      s->sessTerminate(s);
      delete_SessionObject(s);
    }
  }
  FileSubsystemTerm();
  psCleanUpatExit();
  delete_TraceObject();
  delete soupAppState();
  gSoup[SOUP_APP_STATE] = nullptr;
  delete cursor();
  gSoup[SOUP_CURSOR] = nullptr;
  delete static_cast<DcgTraceController*>(gSoup[SOUP_TRACE]);
  gSoup[SOUP_TRACE] = nullptr;
  shuttingDown = false;
  return 0;
}

void DcgAppInitAndCleanup::cgAbend(int rc) {
  // Without a repository no message can be shown: its layer has said why.
  if (rc != RC_NLS_OPEN && rc != RC_NLS_READ_HEADER && rc != RC_NLS_BAD_CONTROL) alertMapped(rc);
  exitApplication(rc);
}

int DcgAppInitAndCleanup::cgReportOptionError(optError* error) {
  spin(0);
  char text[kNlsMsgBufSize] = "";
  int msg = DpsRCMap::ciMap(error->rc);
  switch (error->rc) {
    case OPT_RC_FILE_NOT_FOUND:
    case OPT_RC_INCLEXCL_FILE:
      nlsnprintf(text, sizeof text, static_cast<unsigned>(msg), error->fileName);
      return msgAlertBoxString(text, kStyleWarning, nullptr);
    case OPT_RC_CLUSTER_421:
    case OPT_RC_CLUSTER_422:
      nlsnprintf(text, sizeof text, static_cast<unsigned>(msg));
      return msgAlertBoxString(text, kStyleWarning, nullptr);
    default: {
      nlsnprintf(text, sizeof text, static_cast<unsigned>(msg));
      char lineNumber[16];
      std::snprintf(lineNumber, sizeof lineNumber, "%d", static_cast<int>(error->lineNumber));
      return cgWinPreferencesError(error->fileName, error->token, error->line, text, lineNumber, ciSoupApplication());
    }
  }
}

int DcgAppInitAndCleanup::cgNoMemAlertHandler() {
  char text[] = "Memory is running low (allocation failure).  Do you wish to abort the program?";
  return msgAlertBoxString(text, kStyleQuestion, nullptr) == 1 ? 2 : 1;
}

void DcgAppInitAndCleanup::cgNoMemAbortHandler() { exitApplication(RC_NO_MEMORY); }

// The help object is made before the options are read, from ZQV_DIR, and
// follows the options' installation directory after.
int DpsAppInitAndCleanup::ciPreInitialize() {
  if (!gSoup[SOUP_HELP]) gSoup[SOUP_HELP] = new ("ciPreInitialize", "DNoCdeHelp", "help") DNoCdeHelp("%s/zqvhelp", "");
  return 0;
}
int DpsAppInitAndCleanup::ciPostInitialize() {
  if (DcgHelp* h = soupHelp()) h->cgReInitialize();
  return 0;
}

// The session layer's questions during sign-on, answered by the sign-on
// dialogs through the window makers. Defined here, in an object the
// program always links, so that the session library finds it.
int gsLoginCallback(unsigned type, loginStruct_t* rec) { return cgWinLoginDialogs(type, rec); }
