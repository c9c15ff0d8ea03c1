// zqvadmc: the administrative client's start-up, command line and end.
#include <strings.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "admdriver.h"
#include "admmask.h"
#include "admparse.h"
#include "admresp.h"
#include "admsession.h"
#include "admstate.h"
#include "clientoptions.h"
#include "clutlunx.h"
#include "heap.h"
#include "identity.h"
#include "msgrepo.h"
#include "nls.h"
#include "optfiles.h"
#include "optobject.h"
#include "optrc.h"
#include "platsvc.h"
#include "psinit.h"
#include "session.h"
#include "trace.h"

namespace {

// Starts the administrative client, gathers its settings, runs one mode and ends with the highest
// return code. The user options file, the arguments and the system options file are processed in
// that order, filling the option block and admState, from which the session is then created and
// signed on. Failures leave through ExitClient when the message repository is open and through
// ExitClient2 when it is not. Batch and interactive runs go to command processing, console and
// mount runs to console processing.
constexpr const char* kRepository = "zqcameng.txt";
// The repository is opened with the first value for start-up and again with the second once the
// options are known.
constexpr int kStartCache = 10, kCache = 50;
constexpr size_t kMaxArgument = 1000;
constexpr size_t kIdMax = 32, kPasswordMax = 64, kModeMax = 6;

enum : unsigned {
  kNewLine = 11281,
  kBanner = 18000,
  kCommit = 18001,
  kRollback = 18002,
  kOptId = 18007, kOptPassword = 18008, kOptNoConfirm = 18009, kOptNoTrace = 18010, kOptConsole = 18011,
  kOptItemCommit = 18012, kOptOutFile = 18013, kOptQuiet = 18014, kOptEcho = 18015, kOptMount = 18016,
  kOptComma = 18018, kOptTab = 18019, kOptDisplay = 18052, kDisplayTable = 18050, kDisplayList = 18051,
  kArgTooLong = 8016, kBadOption = 8017, kWhereHelpIs = 1163, kConsoleCommand = 8018, kMountCommand = 8036, kNeedsId = 8019,
  kCommandTooLong = 8028, kOutFileFailed = 8020, kOutFileBatch = 8021, kOutFileNotUsed = 8022,
  kNoSession = 8023, kInterrupted = 8035,
};

// Return codes of the command line.
constexpr int kRcArgument = 8, kRcOption = 9, kRcMode = 10, kRcNeedsId = 11;

optionObject* options = nullptr;

// Usable only after main has set optionObjectP.
clientOptions* block() { return optGetOptionP(optionObjectP); }

// A value too long for the field is cut to size - 1 characters and still terminated, which is what
// ends the loop below. The cast to unsigned char matters because toupper is undefined for negative
// values.
void copyUpper(char* field, size_t size, const std::string& value) {
  std::snprintf(field, size, "%s", value.c_str());
  for (char* p = field; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

// The password given as an argument is taken and overwritten there at
// once, so that the process list does not show it.
void hidePassword(char* arg) {
  char* eq = std::strchr(arg, '=');
  if (!eq) return;
  // Everything behind the first equals sign is replaced one for one, so a value of abc becomes
  // ***, and the terminator stays where it was.
  for (char* p = eq + 1; *p; ++p) *p = '*';
}

// An option asking for help, as other programs take it.
bool asksForHelp(const char* arg) {
  // The whole argument must match, in upper or lower case.
  for (const char* h : {"-help", "--help", "-h", "-?", "/?"})
    if (strcasecmp(arg, h) == 0) return true;
  return false;
}

bool clientOption(const char* arg) {
  if (arg[0] != '-') return false;
  std::string text = arg + 1;
  // The split is at the first equals sign, so a value may contain more of them: -a=b=c gives the
  // keyword a and the value b=c.
  size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  std::string keyword = text.substr(0, eq), value = text.substr(eq + 1);
  // This keyword is turned down here, so the caller reports it as a bad option.
  if (admAbbrev(keyword, "LANGUAGE", 4)) return false;
  return optValidateOption(optionObjectP, value.c_str(), keyword.c_str(), 0, 1, SRC_FILE) == 0;
}

// One option argument; false with rc set when it is refused.
bool option(char* arg, int number, int& rc) {
  admState_t& a = admState;
  std::string value;
  std::string_view v = arg;
  // The first match wins, and the general client options are tried last, so an option of this
  // program takes precedence over one of theirs. The keywords are message texts, so the repository
  // must be open.
  if (ValidateParam(v, admMsgText(kOptId), 2, true, kIdMax, &value)) {
    copyUpper(block()->machineName, sizeof block()->machineName, value);
  } else if (ValidateParam(v, admMsgText(kOptPassword), 2, true, kPasswordMax, &value)) {
    copyUpper(block()->curVerifier, sizeof block()->curVerifier, value);
    // Wiped once the option block has its copy; unlike a plain memset, this call is not dropped by
    // the optimizer.
    explicit_bzero(value.data(), value.size());
    hidePassword(arg);
  } else if (ValidateParam(v, admMsgText(kOptNoConfirm), 3, false, 0)) {
    a.justdoit = true;
  } else if (ValidateParam(v, admMsgText(kOptNoTrace), 3, false, 0)) {
    trReset();
  } else if (ValidateParam(v, admMsgText(kOptConsole), 3, false, 0)) {
    a.mode = ADM_MODE_CONSOLE;
  } else if (ValidateParam(v, admMsgText(kOptMount), 5, false, 0)) {
    a.mode = ADM_MODE_MOUNT;
  } else if (ValidateParam(v, admMsgText(kOptItemCommit), 1, false, 0)) {
    a.itemcommit = true;
  } else if (ValidateParam(v, admMsgText(kOptOutFile), 3, true, ADM_FILE_NAME_MAX, &value)) {
    // The same keyword has two forms: with a value it names the output file, without one it only
    // sets batchRedirectOutput. The form with a value is tried first.
    a.outfile = value;
    a.fileout = true;
  } else if (ValidateParam(v, admMsgText(kOptOutFile), 3, false, 0)) {
    a.batchRedirectOutput = true;
  } else if (ValidateParam(v, admMsgText(kOptQuiet), 1, false, 0)) {
    a.quietmode = true;
  } else if (ValidateParam(v, admMsgText(kOptEcho), 4, false, 0)) {
    a.echoall = true;
  } else if (ValidateParam(v, admMsgText(kOptComma), 5, false, 0)) {
    a.commadelim = true;
  } else if (ValidateParam(v, admMsgText(kOptTab), 3, false, 0)) {
    a.tabdelim = true;
  } else if (ValidateParam(v, admMsgText(kOptDisplay), 5, true, kModeMax, &value) &&
             (admMatchesMsg(value, kDisplayTable, 3) || admMatchesMsg(value, kDisplayList, 3))) {
    // 1 stands for the table form and 2 for the list form; 0 remains when the option is not given.
    // Any other word fails the condition above and is tried as a client option.
    a.displayMode = admMatchesMsg(value, kDisplayTable, 3) ? 1 : 2;
  } else if (arg[0] == '/' || !clientOption(arg)) {
    // An argument with a slash that matched nothing above is refused directly, as client options
    // need a dash.
    OutMsg(kBadOption, false, number, arg);
    if (asksForHelp(arg)) OutMsg(kWhereHelpIs, false);
    rc = kRcOption;
    return false;
  }
  return true;
}

// The command line: options, then the batch command. 0 or the code to end with.
int commandLine(int argc, char** argv) {
  admState_t& a = admState;
  for (int i = 1; i < argc; i++) {
    if (std::strlen(argv[i]) > kMaxArgument) {
      OutMsg(kArgTooLong, false, i, argv[i]);
      return kRcArgument;
    }
    if (argv[i][0] == '-' || argv[i][0] == '/') {
      int rc = 0;
      if (!option(argv[i], i, rc)) return rc;
      continue;
    }
    // Options come before the command, so the mode is settled by the time the first plain word is
    // met.
    if (a.mode == ADM_MODE_CONSOLE || a.mode == ADM_MODE_MOUNT) {
      OutMsg(a.mode == ADM_MODE_CONSOLE ? kConsoleCommand : kMountCommand, false);
      return kRcMode;
    }
    // From the first plain word on, all arguments belong to the command, even those that begin
    // with a dash.
    for (; i < argc; i++) {
      // Counts the separating blank and the terminator. With 700 characters collected, an argument
      // of 800 gives 700 + 1 + 800 + 1 = 1502, which is over the 1500 allowed.
      size_t grown = a.batchCommand.size() + (a.batchCommand.empty() ? 0 : 1) + std::strlen(argv[i]) + 1;
      if (grown > ADM_COMMAND_MAX) {
        OutMsg(kCommandTooLong, false, static_cast<int>(ADM_COMMAND_MAX));
        return kRcArgument;
      }
      if (!a.batchCommand.empty()) a.batchCommand += ' ';
      a.batchCommand += argv[i];
    }
    // The inner loop has moved i to argc, so the outer loop ends as well.
    a.mode = ADM_MODE_BATCH;
  }
  // Without a password the sign-on asks for it without echo; the id
  // cannot be asked for once a command is under way.
  if (a.mode == ADM_MODE_BATCH && !block()->machineName[0]) {
    OutMsg(kNeedsId, false);
    return kRcNeedsId;
  }
  return 0;
}

void showOptionError(int rc, const optError* e) {
  switch (rc) {
    case 102: OutMsg(8012, false); break;
    case 148: OutMsg(1042, false); break;
    case 149: OutMsg(1041, false); break;
    case 400: OutMsg(1038, false); break;
    case 405: OutMsg(8014, false); break;
    case 406: OutMsg(1035, false, e->token); break;
    case 409: OutMsg(1217, false); break;
    case 410: OutMsg(1036, false, e->token, e->fileName, e->lineNumber, e->line); break;
    case 411: OutMsg(1039, false); break;
    case 412: OutMsg(1040, false); break;
    case OPT_RC_NOT_A_FILE:
      // A token selects the message that names it beside the file; without one only the file is
      // named.
      if (e->token[0]) OutMsg(1161, false, e->fileName, e->token);
      else OutMsg(1164, false, e->fileName);
      break;
    // A code with no case of its own is shown as a number, together with the token.
    default: OutMsg(8015, false, e->token, rc); break;
  }
}

// The user options file, the command line, the system options file.
int processAllOptions(int argc, char** argv) {
  optError* e = new_optError();
  if (!e) return RC_NO_MEMORY;
  char path[optPathSize] = "";
  int rc = optProcessOptions(optionObjectP, OPT_FILE_USER, path, SRC_FILE_LINE, e);
  if (rc == 0) {
    rc = commandLine(argc, argv);
    if (rc != 0) {
      delete_optError(e);
      // commandLine has already shown its own message, so its codes 8 to 11 must not reach
      // showOptionError, which would add a second one.
      return rc;
    }
    path[0] = '\0';
    rc = optProcessOptions(optionObjectP, OPT_FILE_SYSTEM, path, SRC_FILE_LINE, e);
  }
  if (rc != 0) showOptionError(rc, e);
  delete_optError(e);
  return rc;
}

int openRepository(int cache) {
  clientOptions* o = block();
  // Without a directory in the options the bare file name is used, which means the current
  // directory.
  std::string path = o && o->zq_dir[0] ? std::string(o->zq_dir) + "/" + kRepository : kRepository;
  return nlinit(path.c_str(), cache, o && o->error_log[0] ? o->error_log : nullptr);
}

void BreakHandler(int) {
  OutMsg(kNewLine, false);
  OutMsg(kInterrupted, false);
  // The program ends with the highest return code reached so far. The session pointer is null
  // until main has created one, and the exit then skips closing it.
  ExitClient(admState.staticSessP, admState.maxrc);
}

void showProcessingOptions() {
  admState_t& a = admState;
  unsigned modeText = a.mode == ADM_MODE_BATCH ? 18037 : a.mode == ADM_MODE_INTERACTIVE ? 18039
                      : a.mode == ADM_MODE_CONSOLE ? 18038 : 18048;
  auto text = [](unsigned n) { return admMsgText(n); };
  OutMsg(18036, false, text(modeText).c_str());
  OutMsg(18040, false, text(a.itemcommit ? 18041 : 18042).c_str());
  OutMsg(18043, false, text(a.justdoit ? 11089 : 11088).c_str());
  // The two texts are the other way round from the line above: a set flag picks 11088 here and
  // 11089 there.
  OutMsg(18044, false, text(a.quietmode ? 11088 : 11089).c_str());
  OutMsg(18045, false, a.outfile.c_str());
  // The command may contain passwords, so it is masked before it is echoed.
  OutMsg(18046, false, admMaskCommand(a.batchCommand).c_str());
  OutMsg(kNewLine, false);
}

void openOutputFile() {
  admState_t& a = admState;
  if (!a.fileout) return;
  FILE* f = admOpenOutput(a.outfile, false);
  if (!f) {
    OutMsg(kOutFileFailed, false, a.outfile.c_str());
    // A failure does not end the program here: it is kept in fileopenrc, and main decides by mode
    // after the banner.
    a.fileout = false;
    a.fileopenrc = kRcArgument;
    return;
  }
  a.outlist = f;
}

}  // namespace

int main(int argc, char** argv) {
  admState_t& a = admState;
  // Nothing has been set up yet, so this failure returns plainly instead of going through the exit
  // routines.
  if (zqCoreInit() != 0) return RC_NO_MEMORY;
  new_TraceObject();
  clUtPreInitialize(argc, argv, BreakHandler);
  options = new_optionObject(ctCLAdmin, nullptr);
  // No repository is open yet, so the exit without messages is used.
  if (!options) ExitClient2(nullptr, RC_NO_MEMORY);
  optionObjectP = options;
  // The result is kept and reported only after the repository is open, because ExitClient's
  // closing messages come from there.
  int envRc = optEnvVarInit(optionObjectP);
  trReset();
  int rc = openRepository(kStartCache);
  if (rc != 0) ExitClient2(nullptr, rc);
  if (optReportEnvVarError(envRc, stderr)) ExitClient(nullptr, envRc);
  rc = processAllOptions(argc, argv);
  if (rc != 0) ExitClient(nullptr, rc);
  // Has to precede nlterm, since a failure to open the file is reported with a message.
  openOutputFile();
  nlterm();
  // Opened afresh because the options processed since the first time may have changed the
  // directory or the error log that openRepository reads.
  if ((rc = openRepository(kCache)) != 0) ExitClient2(nullptr, rc);
  a.stdinRedirected = clUtIsStdinRedirected();
  a.stdoutRedirected = clUtIsStdoutRedirected();
  Sess_o* s = new_SessionObject(block());
  if (!s) ExitClient(nullptr, RC_NO_MEMORY);
  // From here on an interrupt closes this session too.
  a.staticSessP = s;
  // Must be set before EstablishServerSession, where the sign-on takes place.
  if (a.mode == ADM_MODE_BATCH) s->sessSetBool(s, sfNoPasswordRetry, 1);
  psSetpswdA();
  OutMsg(kBanner, false, 3, 1, 0, 8);
  // Batch mode ends here with code 8. The other modes carry on without the file, and the 8 becomes
  // their starting return code below.
  if (a.fileopenrc != 0) {
    if (a.mode == ADM_MODE_BATCH) {
      OutMsg(kOutFileBatch, false);
      ExitClient(s, a.fileopenrc);
    }
    OutMsg(kOutFileNotUsed, false);
    a.batchRedirectOutput = false;
  }
  if (a.echoall) showProcessingOptions();
  if ((rc = EstablishServerSession(s)) != 0) {
    // EstablishServerSession has already shown the reason; this line adds that there is no
    // session.
    OutMsg(kNoSession, false);
    ExitClient(s, rc);
  }
  // Return codes are only raised from here, so a run whose output file could not be opened ends
  // with at least 8 even if its commands succeed.
  a.maxrc = a.fileopenrc;
  a.CommitCmd = admMsgText(kCommit);
  a.RollbackCmd = admMsgText(kRollback);
  if (a.mode == ADM_MODE_CONSOLE || a.mode == ADM_MODE_MOUNT)
    ConsoleModeProcessing(s);
  else
    CommandModeProcessing(s);
  ExitClient(s, a.maxrc);
}
