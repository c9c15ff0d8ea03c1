// The command parser, the line reader, macros and the paging prompt of the
// command-line client.
#include "clcparse.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "clcprompt.h"
#include "clientoptions.h"
#include "clutlunx.h"
#include "cmdtable.h"
#include "heap.h"
#include "nls.h"
#include "optobject.h"
#include "rcmsg.h"
#include "sesscheck.h"
#include "session.h"
#include "strutil.h"
#include "trace.h"
#include "zqcdriver.h"
#include "zqeditor.h"

// Turns one line of client input into settings of the shared control block zqvcCB: a command, a
// sub-command, flags, and operands. clcParseCmdLine takes the line from the process arguments, the
// scheduler, or argSetup, which reads the prompt or the innermost macro. parseLine then finds the
// command word and hands each further token to parseOption or storeOperand. Operands are cut out
// of the line in place, so their pointers hold only until the line buffer is filled again.
// ZqcMacro only opens a file and makes it the input; later argSetup calls read it and close it at
// its end.
static const char trSrcFile[] = "clcparse.cpp";

preScanEntry_t clcLocalOptions[CLC_LOCAL_OPTIONS + 1] = {
    {"OPTFILE", nullptr, 7},     {"USELARGEBUFFERS", nullptr, 6}, {"LARGECOMMBUFFERS", nullptr, 8},
    {"TRACEMAX", nullptr, 6},    {"TRACEFILE", nullptr, 7},       {"CLUSTERNODE", nullptr, 7},
    {"NODENAME", nullptr, 3},    {nullptr, nullptr, 0},
};

namespace {

enum : unsigned {
  kMsgNoMemory = 1075,
  kMsgQuote = 1125,
  kMsgUnknownCommand = 1141,
  kMsgNeedsSubCommand = 1138,
  kMsgUnknownSubCommand = 1139,
  kMsgLatestPick = 1117,
  kMsgDirsFiles = 1143,
  kMsgOptionNotValid = 1038,
  kMsgNoOperands = 1820,
  kMsgTooManyOperands = 1102,
  kMsgFewerOperands = 1133,
  kMsgBadOption = 1107,
  kMsgWhereHelpIs = 1162,
  kMsgSessionOption = 1808,
  kMsgOptionNotAllowed = 1108,
  kMsgMcNoMemory = 1085,
  kMsgEndOfInput = 1116,
  kMsgMacroDepth = 1145,
  kMsgMacroNoFile = 1079,
  kMsgMacroOpen = 1146,
  kMsgLineTooLong = 1147,
  kMsgInputLineTooLong = 1822,
  kMsgPrompt = 11001,
  kMsgPage = 11320,
  kMsgPageNoMore = 11322,
};

constexpr const char kPasswordKeyword[] = "PASSWORD";
// Passed to Abbrev as the shortest abbreviation, so -PAS=x counts as a password option and -PA=x
// does not.
constexpr unsigned kPasswordMin = 3;
constexpr int kVerboseMode = 4;
// applyOption copies a name of up to this length plus its terminator, so fromNode and fromOwner
// must each hold at least 65 bytes.
constexpr size_t kFromNameMax = 64;

// The four option values each command may change for itself only.
struct persistent_t {
  // False until the first save; clcParseCmdLine then saves the current option values instead of
  // restoring ones that were never taken.
  bool saved;
  int32_t replace, subdir, scrollPrompt, scrollLines;
};
persistent_t persistent;

// Null while there is no option object, so callers test the result before using it.
clientOptions* block() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char* skipBlanks(char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

// The text of a token up to the next blank, for messages.
std::string tokenText(const char* p) {
  const char* e = p;
  while (*e && !isBlank(*e)) ++e;
  return std::string(p, static_cast<size_t>(e - p));
}

// Whether an option name (without its dash) abbreviates PASSWORD.
bool namesPassword(std::string_view name) {
  std::string n(name);
  StrUpper(n.data());
  // The size test turns away names longer than the keyword, such as PASSWORDX, before Abbrev
  // compares them. The upper-casing is done on a copy, so the caller's text stays as typed.
  return !n.empty() && n.size() <= sizeof kPasswordKeyword - 1 && Abbrev(n.c_str(), kPasswordKeyword, kPasswordMin);
}

// Clears what one command may leave behind for the next. The days in the three dates are not
// touched; the cleared given flags say that they do not count. The times start at 00:00:00 for the
// from date and 23:59:59 for the other two, until a time option replaces them.
void resetPerCommand(zqvcCB_t& cb) {
  cb.command = ZQC_CMD_NONE;
  cb.subCommand = 0;
  cb.fromDateGiven = cb.toDateGiven = cb.pitDateGiven = 0;
  cb.inactive = cb.dirsOnly = cb.filesOnly = cb.latest = cb.pick = cb.restart = cb.detail = 0;
  cb.ifNewer = cb.deleteFiles = cb.incrByDate = cb.volInformation = cb.noPrompt = 0;
  cb.fromDate.hour = cb.fromDate.min = cb.fromDate.sec = 0;
  for (nfDate* d : {&cb.toDate, &cb.pitDate}) {
    d->hour = 23;
    d->min = 59;
    d->sec = 59;
  }
  cb.traceStatusMode = 'g';
  cb.preservePath = ZQC_PP_SUBTREE;
  cb.fromNode[0] = cb.fromOwner[0] = '\0';
  if (clientOptions* o = block()) {
    // The name is a heap copy made by applyOption and owned by the option block. It is freed and
    // cleared here so that one archive's management class does not carry over to the next command.
    if (o->archMC.mcName) ZQV_FREE(o->archMC.mcName);
    o->archMC.mcName = nullptr;
    o->archMC.mcP = nullptr;
  }
}

int copyLine(char* line, const char* text) {
  size_t n = std::strlen(text);
  // The buffer holds ZQC_LINE_SIZE bytes with the terminator, so a text of exactly that length is
  // already too long. A refused text leaves an empty line, not a cut one that might still run.
  if (n >= ZQC_LINE_SIZE) {
    line[0] = '\0';
    nlfprintf(stderr, kMsgLineTooLong, ZQC_LINE_SIZE - 1);
    return CLC_RC_SYNTAX;
  }
  std::memcpy(line, text, n + 1);
  return 0;
}

// Call this before each write to operands[operandCount]. The array pointer is passed by address
// and may change, so keep no pointer to a slot across the call.
int operandRoom(zqvcCB_t& cb) {
  if (getParsingSpace(&cb.operands, &cb.operandCount, &cb.operandCapacity) != 0) {
    nlprintf(kMsgNoMemory);
    return RC_NO_MEMORY;
  }
  return 0;
}

// One token at cursor, copied into out: a double-quoted word whole, else
// up to the next blank. 0, or the quoted-token failure (reported).
int readWord(char*& cursor, char* out, size_t outSize) {
  // Reads through a copy and moves the caller's cursor only on success, so the quote message can
  // show the token from its start.
  const char* c = cursor;
  int rc = *c == '"' ? GetQuotedToken(&c, out, outSize) : GetToken(&c, out, outSize);
  if (rc == UT_RC_QUOTE) {
    nlprintf(kMsgQuote, tokenText(cursor).c_str());
    return rc;
  }
  cursor = const_cast<char*>(c);
  return 0;
}

// Cuts the operand at cursor out of the line in place: its slot points at
// its first character, a quoted operand loses its quotes. 0, or the
// quoted-token failure (reported).
int cutOperand(char*& cursor, char** start) {
  char* p = cursor;
  if (*p == '"' || *p == '\'') {
    // The closing quote must be of the same kind as the opening one, so the other kind may stand
    // inside: "it's here" gives the operand it's here.
    char* close = std::strchr(p + 1, *p);
    if (!close) {
      nlprintf(kMsgQuote, tokenText(p).c_str());
      return UT_RC_QUOTE;
    }
    *close = '\0';
    *start = p + 1;
    cursor = close + 1;
    return 0;
  }
  char* e = p;
  while (*e && !isBlank(*e)) ++e;
  *start = p;
  // The blank is about to become the operand's terminator, so the cursor steps past it, or
  // parseLine would take it for the end of the line. At the real end the cursor stays put, since
  // one step more would leave the line. The test must come before the write below, which destroys
  // the character it looks at.
  cursor = *e ? e + 1 : e;
  *e = '\0';
  return 0;
}

// The flag of a command-local option that only sets a flag; null for others.
int* flagOf(zqvcCB_t& cb, int id) {
  // A flag added here must also be cleared in resetPerCommand, or it would stay set for the
  // commands that follow.
  switch (id) {
    case OID_DELETEFILES: return &cb.deleteFiles;
    case OID_DETAIL: return &cb.detail;
    case OID_DIRSONLY: return &cb.dirsOnly;
    case OID_FILESONLY: return &cb.filesOnly;
    case OID_IFNEWER: return &cb.ifNewer;
    case OID_INACTIVE: return &cb.inactive;
    case OID_INCRBYDATE: return &cb.incrByDate;
    case OID_LATEST: return &cb.latest;
    case OID_NOPROMPT: return &cb.noPrompt;
    case OID_PICK: return &cb.pick;
    case OID_VOLINFORMATION: return &cb.volInformation;
    default: return nullptr;
  }
}

// PRESERVEPATH's value (upper case): its number, or -1.
int preservePathValue(const std::string& v) {
  struct Word {
    const char* keyword;
    unsigned minLen;
    int value;
  };
  // The first matching row wins, and several words share one value. NO is taken as NONE, while
  // NOBASE must be written in full: it is too long for NONE and reaches its own row, but NOB
  // matches neither and gives -1.
  static constexpr Word kWords[] = {
      {"COMPLETE", 1, ZQC_PP_COMPLETE}, {"ALL", 3, ZQC_PP_COMPLETE}, {"PARTIAL", 1, ZQC_PP_SUBTREE},
      {"SUBTREE", 3, ZQC_PP_SUBTREE},   {"NONE", 1, ZQC_PP_NONE},    {"FLATTEN", 4, ZQC_PP_NONE},
      {"NOBASE", 6, ZQC_PP_NOBASE},
  };
  if (v.empty()) return -1;
  for (const Word& w : kWords)
    if (v.size() <= std::strlen(w.keyword) && Abbrev(v.c_str(), w.keyword, w.minLen)) return w.value;
  return -1;
}

// One option as parseOption takes it apart. The value is kept twice: unquoted in a static buffer
// that the next option overwrites, and as its span in the line, quotes included, so that a
// password can be masked there.
struct Option {
  std::string name;  // upper case, without the dash
  std::string token; // as typed, up to the next blank
  char* value;       // in the caller's buffer
  char* valueInLine; // where the value stands in the line (null when none)
  size_t valueLen;   // of the value's text in the line
  int id;
};

// An option asking for help, as other programs take it.
bool asksForHelp(const std::string& upperName) {
  // Only the first dash is removed from an option, so --help arrives here as -HELP.
  return upperName == "HELP" || upperName == "-HELP" || upperName == "H" || upperName == "?";
}

// The parser's refusal of an option; one asking for help also learns where
// help is.
void refuseOption(const Option& opt) {
  nlfprintf(stderr, kMsgBadOption, opt.token.c_str());
  if (asksForHelp(opt.name)) nlfprintf(stderr, kMsgWhereHelpIs);
}

// The effect of an allowed option. 0, or the code to end the parse with.
int applyOption(zqvcCB_t& cb, Option& opt) {
  // Works on a copy, so upper-casing a value leaves opt.value as typed. Options with a case below
  // return from the switch; the others are tried as a plain flag through flagOf, and what is left
  // goes to optValidateOption.
  std::string value = opt.value;
  switch (opt.id) {
    // The pre-scan has applied these; OPTFILE names the file already read.
    case OID_NODENAME:
    case OID_OPTFILE:
    case OID_PRESCHEDULECMD:
    case OID_PRENSCHEDULECMD:
    case OID_POSTSCHEDULECMD:
    case OID_POSTNSCHEDULECMD: return 0;
    case OID_ALL: cb.traceStatusMode = 'g'; return 0;
    case OID_OFF: cb.traceStatusMode = 'f'; return 0;
    case OID_ON: cb.traceStatusMode = 'e'; return 0;
    case OID_ARCHMC: {
      clientOptions* o = block();
      if (value.empty() || !o) {
        nlfprintf(stderr, kMsgBadOption, value.c_str());
        return CLC_RC_SYNTAX;
      }
      StrUpper(value.data());
      char* copy = ZQV_STRDUP(value.c_str());
      if (!copy) {
        nlfprintf(stderr, kMsgMcNoMemory);
        return CLC_RC_SYNTAX;
      }
      // The old name is freed only once the new copy exists, so running out of memory leaves the
      // earlier setting whole.
      if (o->archMC.mcName) ZQV_FREE(o->archMC.mcName);
      o->archMC.mcName = copy;
      return 0;
    }
    case OID_DESCRIPTION:
      // A description longer than the field is cut to fit, not refused.
      std::snprintf(cb.description, sizeof cb.description, "%.*s", static_cast<int>(sizeof cb.description - 1),
                    value.c_str());
      return 0;
    case OID_FROMDATE:
    case OID_TODATE:
    case OID_PITDATE:
    case OID_FROMTIME:
    case OID_TOTIME:
    case OID_PITTIME: {
      bool fromD = opt.id == OID_FROMDATE || opt.id == OID_FROMTIME;
      bool toD = opt.id == OID_TODATE || opt.id == OID_TOTIME;
      nfDate* d = fromD ? &cb.fromDate : toD ? &cb.toDate : &cb.pitDate;
      bool isDate = opt.id == OID_FROMDATE || opt.id == OID_TODATE || opt.id == OID_PITDATE;
      if ((isDate ? dateParse(value.c_str(), d) : timeParse(value.c_str(), d)) != 0) {
        nlfprintf(stderr, kMsgBadOption, opt.token.c_str());
        return CLC_RC_SYNTAX;
      }
      // Only a date option marks its date as given. A time option alone changes the time of day
      // and leaves the flag at 0.
      if (isDate) (fromD ? cb.fromDateGiven : toD ? cb.toDateGiven : cb.pitDateGiven) = 1;
      return 0;
    }
    case OID_FROMNODE:
    case OID_FROMOWNER: {
      if (value.empty() || value.size() > kFromNameMax) {
        nlfprintf(stderr, kMsgBadOption, value.c_str());
        return CLC_RC_SYNTAX;
      }
      char* field = opt.id == OID_FROMNODE ? cb.fromNode : cb.fromOwner;
      std::memcpy(field, value.c_str(), value.size() + 1);
      return 0;
    }
    case OID_NOTRACE: trReset(); return 0;
    case OID_PRESERVEPATH: {
      StrUpper(value.data());
      int pp = preservePathValue(value);
      if (pp < 0) {
        nlfprintf(stderr, kMsgOptionNotValid);
        return OPT_RC_INVALID;
      }
      cb.preservePath = static_cast<uint16_t>(pp);
      return 0;
    }
    default: break;
  }
  if (int* flag = flagOf(cb, opt.id)) {
    *flag = 1;
    return 0;
  }
  int rc = optionObjectP ? optValidateOption(optionObjectP, opt.value, opt.name.c_str(), 0, 1, SRC_APPL)
                         : RC_UNEXPECTED;
  if (rc != 0) refuseOption(opt);
  return rc;
}

bool sessionOption(int id) {
  return id == OID_COMMMETHOD || id == OID_MACHINENAME || id == OID_NODENAME || id == OID_SERVERNAME ||
         id == OID_TCPPORT || id == OID_TCPSERVERADDRESS;
}

// An option token at cursor ('-' first). 0, or the code to end with.
int parseOption(zqvcCB_t& cb, char*& cursor, int cmdIndex, int subIndex) {
  // Static, so opt.value is good only until the next call, and a password put here has to be wiped
  // before returning.
  static char valueBuf[ZQC_LINE_SIZE];
  Option opt{};
  opt.token = tokenText(cursor);
  char* p = cursor + 1;
  char* nameEnd = p;
  while (*nameEnd && !isBlank(*nameEnd) && *nameEnd != '=') ++nameEnd;
  opt.name.assign(p, static_cast<size_t>(nameEnd - p));
  valueBuf[0] = '\0';
  opt.value = valueBuf;
  cursor = nameEnd;
  if (*nameEnd == '=') {
    // A blank right after the equals sign means an empty value: in "-DESCRIPTION= x" the value is
    // empty and x becomes an operand.
    char* v = nameEnd + 1;
    cursor = v;
    if (*v && !isBlank(*v)) {
      const char* c = v;
      int rc = GetQuotedToken(&c, valueBuf, sizeof valueBuf);
      if (rc == UT_RC_QUOTE) {
        nlprintf(kMsgQuote, tokenText(v).c_str());
        return rc;
      }
      opt.valueInLine = v;
      // Counts the characters consumed in the line, quotes included, which can be more than the
      // length of the value in the buffer.
      opt.valueLen = static_cast<size_t>(c - v);
      cursor = const_cast<char*>(c);
    }
  }
  StrUpper(opt.name.data());
  bool secret = namesPassword(opt.name);
  if (Trace[TR_GENERAL])
    trPrintf(trSrcFile, __LINE__, "Argument is: '%s', value: '%s'\n", opt.name.c_str(),
             secret ? "********" : valueBuf[0] ? valueBuf : "No value supplied");
  // From here on messages show the option in this form: -pass=abc becomes -PASS=********. It must
  // happen before the checks below, as each of them may print the token.
  if (secret) opt.token = "-" + opt.name + (opt.valueInLine ? "=********" : "");

  // The order of the checks decides the message: first an unknown name, with LANGUAGE refused the
  // same way, then a session option in loop mode, then one the command does not take. Only an
  // option that passes all three reaches applyOption.
  opt.id = opt.name.empty() ? OID_NONE : optGetOptionId(opt.name.c_str());
  int rc = 0;
  if (opt.id == OID_NONE || opt.id == OID_LANGUAGE) {
    refuseOption(opt);
    rc = OPT_RC_INVALID;
  } else if (cb.loopMode && sessionOption(opt.id)) {
    nlprintf(kMsgSessionOption, opt.token.c_str());
    rc = OPT_RC_INVALID;
  } else if (!cmdOptionAllowed(opt.id, cmdIndex, subIndex)) {
    nlfprintf(stderr, kMsgOptionNotAllowed, opt.token.c_str(), cmdTable[cmdIndex].keyword);
    rc = cmdOptionList(cmdIndex, subIndex) ? static_cast<int>(CLC_RC_SYNTAX) : static_cast<int>(OPT_RC_INVALID);
  } else {
    rc = applyOption(cb, opt);
  }
  // Once taken, a password stays neither in the line nor in this buffer.
  if (secret) {
    // explicit_bzero is used because the compiler may drop a plain memset of a buffer that is not
    // read again. The stars in the line cover exactly the old span, so the line keeps its length
    // and the cursor stays right.
    explicit_bzero(valueBuf, sizeof valueBuf);
    if (opt.valueInLine) std::memset(opt.valueInLine, '*', opt.valueLen);
  }
  return rc;
}

// The command word and, for commands that need one, the sub-command.
// 0 with *cmdIndex and *subIndex, or the code to end with.
int parseCommandWord(zqvcCB_t& cb, char*& cursor, int* cmdIndex, int* subIndex) {
  // The command word is copied out, not cut, so the line is still whole if it turns out to belong
  // to the default command.
  char word[ZQC_LINE_SIZE];
  char* start = skipBlanks(cb.commandLine);
  char* c = start;
  int rc = readWord(c, word, sizeof word);
  if (rc != 0) return rc;
  // Neither a macro nor a scheduled action may start the scheduler.
  bool noScheduler = cb.inCommand || cb.macroDepth > 0 || cb.scheduler;
  int code = ParseCommand(word, cmdIndex, noScheduler);
  if (code == ZQC_CMD_NONE) {
    clientOptions* o = block();
    // The default command applies only outside loop mode and macros; there an unknown word is an
    // error.
    if (cb.loopMode || cb.macroDepth > 0 || !o) {
      nlprintf(kMsgUnknownCommand, word);
      return CLC_RC_SYNTAX;
    }
    // The whole line belongs to the default command.
    code = ParseCommand(o->zqvcDefaultCommand, cmdIndex, noScheduler);
    if (code == ZQC_CMD_NONE) {
      nlprintf(kMsgUnknownCommand, o->zqvcDefaultCommand);
      return CLC_RC_SYNTAX;
    }
    // Goes back to the first word, which the failed lookup had passed, so that it is parsed as the
    // default command's first option or operand.
    c = start;
  }
  cb.command = code;
  *subIndex = -1;
  cursor = c;
  subCmdTable_t sub = cmdSubTable(code);
  if (!sub.rows) return 0;
  const char* keyword = cmdTable[*cmdIndex].keyword;
  cursor = skipBlanks(cursor);
  if (*cursor == '-' || *cursor == '"') {
    nlprintf(kMsgNeedsSubCommand, keyword);
    return CLC_RC_SYNTAX;
  }
  if ((rc = operandRoom(cb)) != 0) return rc;
  char* operand = nullptr;
  cutOperand(cursor, &operand);
  StrUpper(operand);
  // The sub-command takes slot 0, so the real operands of such a command start at slot 1.
  // storeOperand allows for this when it counts.
  cb.operands[cb.operandCount++] = operand;
  cb.subCommand = ParseSubCommand(operand, sub.rows, sub.count, subIndex);
  if (cb.subCommand == 0) {
    nlprintf(kMsgUnknownSubCommand, operand, keyword);
    return CLC_RC_SYNTAX;
  }
  return 0;
}

int storeOperand(zqvcCB_t& cb, char*& cursor, bool& sessionChecked) {
  int limit = cmdOperandLimit(cb.command, cb.subCommand);
  if (limit == 0) {
    nlprintf(kMsgOptionNotValid);
    nlprintf(kMsgNoOperands, tokenText(cursor).c_str());
    return CLC_RC_SYNTAX;
  }
  // Leaves the sub-command out of the count. With a limit of 1 and only the sub-command stored,
  // given is 0 and one operand still fits.
  int given = cb.operandCount - (cmdSubTable(cb.command).rows ? 1 : 0);
  if (given >= limit) {
    nlfprintf(stderr, kMsgTooManyOperands);
    nlfprintf(stderr, kMsgFewerOperands);
    return CLC_RC_SYNTAX;
  }
  // Options the server forces must be in force before an operand is read;
  // once a line is enough.
  if (!sessionChecked && cmdOperandsNeedSession(cb.command, cb.subCommand)) {
    // A failed check is reported inside the call but does not stop the parse. The flag is set
    // either way, so a line with several operands gives one report, not one for each.
    clcParseCheckSession();
    sessionChecked = true;
  }
  int rc = operandRoom(cb);
  if (rc != 0) return rc;
  char* operand = nullptr;
  if ((rc = cutOperand(cursor, &operand)) != 0) return rc;
  // The count goes up only after the cut has succeeded, so a failed operand leaves no half-filled
  // slot inside the count.
  cb.operands[cb.operandCount++] = operand;
  return 0;
}

// These conflicts can be judged only when the whole line has been read, since the two options may
// come in either order. The same holds for verbose, which follows a message mode that an option on
// this line may have changed.
int endOfLine(zqvcCB_t& cb) {
  if (cb.latest && cb.pick) {
    nlfprintf(stderr, kMsgLatestPick);
    return CLC_RC_CONFLICT;
  }
  if (cb.dirsOnly && cb.filesOnly) {
    nlprintf(kMsgDirsFiles);
    return CLC_RC_CONFLICT;
  }
  clientOptions* o = block();
  cb.verbose = o && o->msgMode == kVerboseMode ? 1 : 0;
  return 0;
}

int parseLine(zqvcCB_t& cb) {
  int cmdIndex = -1, subIndex = -1;
  char* cursor = nullptr;
  int rc = parseCommandWord(cb, cursor, &cmdIndex, &subIndex);
  if (rc != 0) return rc;
  bool sessionChecked = false;
  for (;;) {
    cursor = skipBlanks(cursor);
    if (*cursor == '\0') return endOfLine(cb);
    // The rest of an escape line stays uncut in commandLine, with its dashes and quotes. This test
    // must come before the token is examined, or the text would be parsed as options and operands.
    if (cb.command == ZQC_CMD_ESCAPE) return 0;
    // Only a bare dash starts an option. A quoted "-x" begins with the quote and is stored as the
    // operand -x.
    rc = *cursor == '-' ? parseOption(cb, cursor, cmdIndex, subIndex) : storeOperand(cb, cursor, sessionChecked);
    if (rc != 0) return rc;
  }
}

bool schedulerMode() {
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  return g && g->scheduleMode == 1;
}

// Drops the rest of a line that did not fit; true when there was a rest.
bool dropRest(FILE* in, const char* line) {
  size_t n = std::strlen(line);
  // fgets stores at most ZQC_LINE_SIZE - 1 characters, so a line was cut only if it fills that
  // space without a newline. A shorter line without one is just the last of its file. A rest left
  // unread would come back as the next command.
  if (n == 0 || line[n - 1] == '\n' || n + 1 < ZQC_LINE_SIZE) return false;
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
  }
  return true;
}

// Needs a macroDepth of at least 1. Input returns to the macro that called this one, or to stdin
// after the outermost.
void closeInnermostMacro(zqvcCB_t& cb) {
  FILE*& f = cb.macroFiles[cb.macroDepth - 1];
  if (f) std::fclose(f);
  f = nullptr;
  cb.macroDepth--;
  cb.input = cb.macroDepth > 0 ? cb.macroFiles[cb.macroDepth - 1] : stdin;
}

}  // namespace

// Also forgets that values were saved, so the next full parse takes the current option values as
// its new starting point.
void clcResetParser(void) { persistent = persistent_t{}; }

void clcMaskPasswords(const char* line, char* out, int outSize) {
  if (outSize <= 0) return;
  std::string s(line ? line : "");
  for (size_t i = 0; i < s.size(); ++i) {
    // A dash counts only at the start of the line or after a blank, so one inside a word, as in
    // my-password=x, does not start an option.
    if (s[i] != '-' || (i > 0 && !isBlank(s[i - 1]))) continue;
    size_t eq = s.find('=', i);
    size_t blank = s.find_first_of(" \t", i);
    // Without an equals sign before the next blank, this option has no value to hide.
    if (eq == std::string::npos || (blank != std::string::npos && blank < eq)) continue;
    if (!namesPassword(std::string_view(s).substr(i + 1, eq - i - 1))) continue;
    size_t end = eq + 1;
    if (end < s.size() && (s[end] == '"' || s[end] == '\'')) {
      size_t close = s.find(s[end], end + 1);
      // A quoted value is hidden up to its closing quote, so -password="a b" x becomes
      // -password=******** x. If the quote is never closed, everything to the end of the line is
      // hidden.
      end = close == std::string::npos ? s.size() : close + 1;
    } else {
      while (end < s.size() && !isBlank(s[end])) ++end;
    }
    s.replace(eq + 1, end - eq - 1, "********");
  }
  std::snprintf(out, static_cast<size_t>(outSize), "%s", s.c_str());
}

int remakeCmdLine(int argc, char** argv, char* line) {
  std::string built;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i] ? argv[i] : "";
    bool spaced = std::strpbrk(a, " \t") != nullptr;
    // The shell has already removed the quotes, so they are put back around the value alone: the
    // argument -desc=my files becomes -desc="my files", the form parseOption can read.
    const char* eq = a[0] == '-' ? std::strchr(a, '=') : nullptr;
    if (spaced && eq) {
      built.append(a, static_cast<size_t>(eq - a + 1));
      built += '"';
      built += eq + 1;
      built += '"';
    } else if (spaced || a[0] == '\0') {
      // An empty argument (a script's unset variable) stays an operand, an
      // empty one, for the command to refuse: dropped, it would leave a
      // command without operands, which means something else.
      built += '"';
      built += a;
      built += '"';
    } else {
      built += a;
    }
    built += ' ';
  }
  bool fits = built.size() < ZQC_LINE_SIZE;
  if (fits) std::memcpy(line, built.c_str(), built.size() + 1);
  else line[0] = '\0';
  // This wipe and those below come after the copy into line, as they destroy its sources. They
  // also run when the line did not fit.
  explicit_bzero(built.data(), built.size());
  // The value of a password goes from the process's own argument list as
  // soon as it has been read: /proc shows that list to every user.
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    char* eq = a && a[0] == '-' ? std::strchr(a, '=') : nullptr;
    if (eq && namesPassword(std::string_view(a + 1, static_cast<size_t>(eq - a - 1))))
      explicit_bzero(eq + 1, std::strlen(eq + 1));
  }
  // So do the passwords of SET PASSWORD, which are its operands.
  if (argc >= 3 && argv[1] && argv[2] && argv[1][0] != '-' && argv[2][0] != '-' &&
      edLineCarriesPassword((std::string(argv[1]) + " " + argv[2]).c_str()))
    for (int i = 3; i < argc; ++i)
      if (argv[i] && argv[i][0] != '-') explicit_bzero(argv[i], std::strlen(argv[i]));
  return fits ? 0 : CLC_RC_SYNTAX;
}

// Works in two modes. With a pre-scan table it only obtains the line, lets clPreScan look through
// it and leaves it in commandLine; without one it resets the per-command settings and parses in
// full. The result 1 means there was nothing to run, such as a blank line.
int clcParseCmdLine(int argc, char** argv, preScanEntry_t* preScanTable) {
  zqvcCB_t& cb = zqvcCB;
  if (!preScanTable) resetPerCommand(cb);
  if (cb.loopMode || cb.macroDepth > 0) {
    int r = argSetup(cb.commandLine);
    // A macro has ended. The result is 0, and in a full parse the command is still ZQC_CMD_NONE
    // from the reset above.
    if (r == -1) return 0;
    if (r == 1) return 1;
  } else if (schedulerMode() && argv && argv[0]) {
    // In scheduler mode argv[0] holds the whole command line, not a program name.
    if (copyLine(cb.commandLine, argv[0]) != 0) return CLC_RC_SYNTAX;
  } else if (cb.commandLine[0] == '\0') {
    // Reached only while commandLine is empty. A line kept from the pre-scan must be used again,
    // not rebuilt, because remakeCmdLine has wiped the passwords from argv.
    if (remakeCmdLine(argc, argv, cb.commandLine) != 0) {
      nlfprintf(stderr, kMsgLineTooLong, ZQC_LINE_SIZE - 1);
      return CLC_RC_SYNTAX;
    }
  }
  if (preScanTable) return clPreScan(preScanTable, cb.commandLine);

  // Each command starts from the saved values (saved on the first parse).
  SetPersistentOptionBlock(persistent.saved ? 1 : 0);
  cb.operandCount = 0;
  int rc = operandRoom(cb);
  if (rc != 0) return rc;
  return parseLine(cb);
}

// Reads the next line into line and trims it. Returns 0 with a line to parse, 1 for a blank or
// overlong one, and -1 when a macro ended and was closed. The end of standard input cleans up and
// ends the program.
int argSetup(char* line) {
  zqvcCB_t& cb = zqvcCB;
  bool fromMacro = cb.macroDepth > 0;
  int promptLen = 0;
  if (!fromMacro && !clUtIsStdinRedirected()) {
    char prompt[128] = "";
    nlMessage(kMsgPrompt, prompt, sizeof prompt);
    promptLen = static_cast<int>(std::strlen(prompt));
    nlprintf(kMsgPrompt);
    std::fflush(stdout);
  }
  char* got = fromMacro ? std::fgets(line, ZQC_LINE_SIZE, cb.input) : Edit(cb.editor, line, ZQC_LINE_SIZE, promptLen);
  // A signal that ended the read ends the program here.
  zqcCheckSignal();
  if (!got) {
    line[0] = '\0';
    if (fromMacro) {
      closeInnermostMacro(cb);
      return -1;
    }
    if (!clUtIsStdinRedirected()) nlprintf(kMsgEndOfInput);
    ZqcNormalCleanUp(&cb);
    clUtExit(0);
  }
  // Only a plain read can leave the tail of an overlong line waiting in the stream; the check is
  // skipped for a line taken by the editor itself.
  bool plain = fromMacro || !cb.editor || cb.editor->term.plainRead;
  if (plain && dropRest(fromMacro ? cb.input : stdin, line)) {
    // The stated limit is two below the buffer size because the newline and the terminator each
    // take a place.
    nlfprintf(stderr, kMsgInputLineTooLong, ZQC_LINE_SIZE - 2);
    line[0] = '\0';
    return 1;
  }
  if (fromMacro && cb.verbose) {
    char shown[ZQC_LINE_SIZE];
    clcMaskPasswords(line, shown, sizeof shown);
    std::fputs(shown, stdout);
    // The last line of a macro file may lack its newline.
    if (!std::strchr(shown, '\n')) std::fputc('\n', stdout);
  }
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  char* start = skipBlanks(line);
  // Leading blanks are moved out so that a line of blanks ends up empty and the test below sees
  // it. The two regions overlap, hence memmove.
  if (start != line) std::memmove(line, start, std::strlen(start) + 1);
  return line[0] == '\0' ? 1 : 0;
}

int ZqcMacro(void) {
  zqvcCB_t& cb = zqvcCB;
  // Checked before the file is opened, since macroDepth is the index of the next free slot in
  // macroFiles.
  if (cb.macroDepth >= ZQC_MACRO_DEPTH) {
    nlfprintf(stderr, kMsgMacroDepth);
    return CLC_RC_SYNTAX;
  }
  if (cb.operandCount < 1 || !cb.operands || !cb.operands[0]) {
    nlprintf(kMsgMacroNoFile);
    return CLC_RC_SYNTAX;
  }
  // The e in the mode closes the file on exec, so programs started by the client do not inherit
  // it.
  FILE* f = std::fopen(cb.operands[0], "re");
  if (!f) {
    nlprintf(kMsgMacroOpen, cb.operands[0]);
    return CLC_RC_SYNTAX;
  }
  cb.macroFiles[cb.macroDepth++] = f;
  cb.input = f;
  return 0;
}

int CheckPrompt(int* lines, int* answer, int* noMore, int) {
  clientOptions* o = block();
  // With ScrollLines at 20, a count of 19 passes without a prompt and 20 asks. Answer 1 or a user
  // abort stops the listing, 2 turns paging off for the callers that follow too, and other answers
  // show the next page.
  if (!o || !o->PromptOnScroll || zqvcCB.noMorePaging || (noMore && *noMore) || !lines || *lines < o->ScrollLines)
    return 0;
  if (answer) *answer = 0;
  nlprintf(kMsgPage);
  int r = CheckResp(kMsgPage);
  *lines = 0;
  if (r == 1 || r == RC_ABORT_BY_USER) return RC_ABORT_BY_USER;
  if (r == 2) {
    nlprintf(kMsgPageNoMore);
    zqvcCB.noMorePaging = 1;
    if (noMore) *noMore = 1;
  }
  return 0;
}

void SetPersistentOptionBlock(int mode) {
  clientOptions* o = block();
  if (!o) return;
  // Mode 1 puts the saved values back; other modes save the current ones.
  if (mode == 1) {
    o->replace = persistent.replace;
    o->subdir = persistent.subdir;
    o->PromptOnScroll = persistent.scrollPrompt;
    o->ScrollLines = persistent.scrollLines;
    return;
  }
  persistent.saved = true;
  persistent.replace = o->replace;
  persistent.subdir = o->subdir;
  persistent.scrollPrompt = o->PromptOnScroll;
  persistent.scrollLines = o->ScrollLines;
}

void clcParseCheckSession(void) {
  Sess_o* s = zqvcCB.session;
  if (!s) return;
  int rc = CheckSession(s, 1);
  if (rc != 0) {
    ProcessError2(rc, s, "", "", "", 0, trSrcFile, __LINE__);
    return;
  }
  // Signing on may have changed options by the server's rule. Saving them now makes them the
  // starting values of later commands; otherwise the restore in the next parse would undo them.
  // After a failed check nothing is saved.
  SetPersistentOptionBlock(0);
}
