// The QUERY, DELETE, SET, CANCEL and RESTART commands: their dispatchers,
// the backup, archive, file-space, management-class and restartable-restore
// listings, and the pager every listing line goes through.
#include "zqcquery.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "archiveverbs.h"
#include "backupverbs.h"
#include "clcparse.h"
#include "clcprompt.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "date.h"
#include "heap.h"
#include "login.h"
#include "msgrepo.h"
#include "nls.h"
#include "numfmt.h"
#include "objectname.h"
#include "operands.h"
#include "optinclexcl.h"
#include "optobject.h"
#include "platsvc.h"
#include "policyobject.h"
#include "queryresp.h"
#include "rcmsg.h"
#include "restoreobj.h"
#include "restoreverbs.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "zqccmds.h"
#include "zqvccb.h"

// Takes the parsed command from the shared control block zqvcCB, asks the server or the option
// object, and prints the answers. A dispatcher picks a handler by subcommand; the query and cancel
// dispatchers first check the session and store in it the node that the handlers later read back
// through zqcQueryNode. Backup, archive and restart listings go through ZqcDisplayResp, which
// wraps, pages and repeats headings using a line count owned by the caller, while file spaces are
// paged by their own loop. Text from the server has its control characters made visible on these
// paths. Lists and file specifications that a handler obtains are released in that same handler.
static const char trSrcFile[] = "zqcquery.cpp";

namespace {

// kMsgCgSerial1, kMsgCgMode1 and kMsgSpaceAuto are the first numbers of consecutive runs; the code
// adds an offset to them, so the messages of a run must stay adjacent and in order.
enum : unsigned {
  kMsgNoOperand = 1079,
  kMsgBadOperand = 1081,
  kMsgNoArchiveFs = 1083,
  kMsgNoBackupFs = 1084,
  kMsgQueryFailed = 1091,
  kMsgNothingFound = 1092,
  kMsgNoPitSupport = 1093,
  kMsgNoClass = 1103,
  kMsgUserStopped = 1074,
  kMsgBadChoice = 1511,
  kMsgFsHead1 = 11002,
  kMsgFsHead2 = 11003,
  kMsgNoExpiry = 11040,
  kMsgNoRestarts = 11046,
  kMsgYes = 11088,
  kMsgNo = 11089,
  kMsgClassName = 11175,
  kMsgClassDesc = 11176,
  kMsgCopyGroups = 11177,
  kMsgCgName = 11178,
  kMsgCgBackup = 11179,
  kMsgCgFrequency = 11180,
  kMsgCgSerial1 = 11189,
  kMsgCgMode1 = 11193,
  kMsgCgDest = 11195,
  kMsgCgArchive = 11196,
  kMsgCgArchFrequency = 11197,
  kMsgCgRetain = 11198,
  kMsgCgRetainNoLimit = 11199,
  kMsgDomain = 11200,
  kMsgPolicySet = 11201,
  kMsgActivated = 11202,
  kMsgDefaultClass = 11203,
  kMsgSetValue1 = 11204,
  kMsgSetValue2 = 11205,
  kMsgNoLimit = 11206,
  kMsgSpaceMgmt = 11207,
  kMsgClassNumber = 11208,
  kMsgClassFlag = 11209,
  kMsgClassDest = 11210,
  kMsgSpaceAuto = 11211,
  kMsgSpaceUnsupported = 11214,
  kMsgNoFileSpaces = 11318,
  kMsgPage = 11320,
  kMsgPageNoMore = 11322,
  kMsgListStopped = 11323,
  kMsgListDrained = 11324,
  kMsgChooseRestart = 11327,
  kMsgChooseCancel = 11328,
  kMsgRestartHead = 11560,
  kMsgRestartNumber = 11561,
  kMsgRestartDate = 11562,
  kMsgRestartNode = 11563,
  kMsgRestartSource = 11564,
  kMsgRestartDest = 11565,
  kMsgRestartNoDest = 11566,
  kMsgNoTsa = 11567,
};

// The most bytes of one line the pager reads; whatever follows is cut.
constexpr int kLineMax = 2046;
// A policy limit of this value is shown as the "no limit" text instead of as a number.
constexpr uint16_t kNoLimit = 10000;

zqvcCB_t& cb() { return zqvcCB; }
clientOptions* options() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }
const char* queryNode(Sess_o* s) { return zqcQueryNode(s); }
// The owner set for the query, or an empty string when the session returns none, so that callers
// never pass on a null pointer.
const char* queryOwner(Sess_o* s) {
  const char* o = s->sessGetString(s, sfQueryOwner);
  return o ? o : "";
}
void report(int rc, const char* name = "") { zqcReport(rc, name); }
std::string messageText(unsigned msg) { return zqcMessageText(msg); }

// ---------------------------------------------------------------- pager

volatile sig_atomic_t windowChanged = 0;
// The size is kept between lines and measured again only when windowChanged is set, so a long
// listing does not ask the terminal for every line.
bool sizeKnown = false;
int pagerRows = 23, pagerColumns = 79;

// Only the flag is set, because little else may be done inside a signal handler;
// zqcPagerScreenSize does the measuring at the next line.
void onWindowChange(int) { windowChanged = 1; }

// Runs its body once per process, however often the pager asks for the size.
void watchWindow() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction old{};
  // A handler, or an ignored signal, that is already in place is left alone; only the default
  // disposition is replaced.
  if (sigaction(SIGWINCH, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction sa{};
  sa.sa_handler = onWindowChange;
  sigemptyset(&sa.sa_mask);
  // Without this flag a resize during a blocking read, at a prompt for instance, could make that
  // read fail with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
}

// The headings of the command running, or none.
void printHeadings() {
  const zqvcCB_t& c = cb();
  unsigned first = 0, second = 0;
  switch (c.command) {
    // RESTART RESTORE ends up here as well, since ZqcRestartTop changes the command to RESTORE
    // before it calls the handler.
    case ZQC_CMD_RESTORE: first = kMsgRestartHead; break;
    case ZQC_CMD_QUERY:
      switch (c.subCommand) {
        case ZQC_SUB_ACCESS: first = 11009, second = 11010; break;
        case ZQC_SUB_ARCHIVE: first = 11015, second = 11016; break;
        case ZQC_SUB_BACKUP: first = 11017, second = 11018; break;
        case ZQC_SUB_RESTORE: first = kMsgRestartHead; break;
        default: break;
      }
      break;
    case ZQC_CMD_DELETE:
      if (c.subCommand == ZQC_SUB_ACCESS) first = 11011, second = 11012;
      break;
    case ZQC_CMD_CANCEL:
      if (c.subCommand == ZQC_SUB_RESTORE) first = kMsgRestartHead;
      break;
    default: break;
  }
  // Zero stands for no heading; the restart list has a first heading and no second.
  if (first) nlprintf(first);
  if (second) nlprintf(second);
}

}  // namespace

// Falls back to the session's own node name when no query node is set or it is empty. The result
// is never null.
const char* zqcQueryNode(Sess_o* s) {
  const char* n = s->sessGetString(s, sfQueryNode);
  if (!n || !n[0]) n = s->sessGetString(s, sfNodeName);
  return n ? n : "";
}

// The source position passed on is that of this line, so it does not tell which caller reported
// the error.
void zqcReport(int rc, const char* name) { ProcessError2(rc, zqvcCB.session, name, "", "", 0, trSrcFile, __LINE__); }

std::string zqcMessageText(unsigned msg) {
  char text[kNlsMsgBufSize] = "";
  nlMessage(msg, text, sizeof text);
  return text;
}

// The error is already reported when this returns non-zero, so callers just return and print
// nothing more about it.
int zqcCheckSession(int sendOptions) {
  int rc = CheckSession(zqvcCB.session, sendOptions);
  if (rc != 0) zqcReport(rc, "");
  return rc;
}

namespace {

// Control bytes become a backslash, an x and two hex digits, so a name holding 0x1B prints as \x1B
// and cannot steer the terminal. Newline and tab stay, and bytes from 0x80 up pass unchanged so
// that multi-byte characters survive.
void appendVisible(std::string& out, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // Plain char may be signed; without the cast a byte such as 0xC3 would be negative, compare
    // below 0x20 and be escaped.
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if ((ch < 0x20 && ch != '\n' && ch != '\t') || ch == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(kHex[ch >> 4]);
      out.push_back(kHex[ch & 0xF]);
    } else {
      out.push_back(static_cast<char>(ch));
    }
  }
}

}  // namespace

std::string zqcVisibleText(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  appendVisible(out, text, length);
  return out;
}

// The number of screen rows a text takes, rounded up: at width 80, lengths 80, 81 and 161 give 1,
// 2 and 3. Length 0 gives 1, so an empty text still prints as one blank row.
int zqcPieceCount(size_t length, int width) {
  if (width < 1) width = 1;
  size_t w = static_cast<size_t>(width);
  return length <= w ? 1 : static_cast<int>((length + w - 1) / w);
}

void zqcPagerScreenSize(int* rows, int* columns) {
  watchWindow();
  if (!sizeKnown || windowChanged) {
    // Cleared before measuring, so that a resize arriving during the measurement sets it again and
    // is picked up by the next call.
    windowChanged = 0;
    clcGetScreenSize(&pagerRows, &pagerColumns);
    // The width is used as a divisor by PrintFilespaceTable and must therefore not be 0.
    if (pagerColumns < 1) pagerColumns = 1;
    sizeKnown = true;
  }
  if (rows) *rows = pagerRows;
  if (columns) *columns = pagerColumns;
}

// The lines argument is both input and output: it holds the rows on the current page, starts at 0
// for a new listing, and is carried by the caller from line to line. A null or empty line is
// refused with ZQC_RC_EMPTY_LINE and leaves the count alone.
int ZqcDisplayResp(const char* line, int kind, int* lines) {
  if (!line || !line[0]) return ZQC_RC_EMPTY_LINE;
  int rows, width;
  zqcPagerScreenSize(&rows, &width);
  // The cut is made on the raw bytes; escaping afterwards can lengthen the text again.
  size_t n = strnlen(line, kLineMax);
  // One buffer for every line of a listing.
  static std::string text;
  text.clear();
  // Escaping comes before the split into pieces, so that the widths are counted on what is really
  // printed.
  appendVisible(text, line, n);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  // Kept across the pieces of one line and handed to CheckPrompt, then tested below to decide
  // whether the screen has to be cleared.
  int promptNotShown = 1;
  int pieces = zqcPieceCount(text.size(), width);
  for (int p = 0; p < pieces; ++p) {
    // Asked before every piece rather than every line, because a wrapped line uses several rows; a
    // page may therefore end in the middle of a line.
    if (CheckPrompt(lines, &promptNotShown, &cb().noMorePaging, kind) == RC_ABORT_BY_USER) return RC_ABORT_BY_USER;
    // A count of 0 marks the top of a page. Once paging is switched off no headings are printed
    // here, as there are no pages left to head.
    if (*lines == 0 && !cb().noMorePaging) {
      if (!promptNotShown) ClearScrn();
      printHeadings();
    }
    size_t at = static_cast<size_t>(p) * static_cast<size_t>(width);
    // With 200 characters at width 80 the pieces are 80, 80 and 40 long. The start never passes
    // the end of the text, because zqcPieceCount rounds up from the same length.
    size_t len = std::min(text.size() - at, static_cast<size_t>(width));
    std::fwrite(text.data() + at, 1, len, stdout);
    std::putchar('\n');
    ++*lines;
  }
  return 0;
}

// ---------------------------------------------------------------- sizes

std::string zqcScaledSize(zqUint64_t size) {
  uint64_t s = I64toU64(size);
  char number[32] = "UNKNOWN";
  char unit = ' ';
  // The largest 32-bit and the largest 64-bit value are not shown as sizes; both leave the text at
  // UNKNOWN with a blank unit.
  if (s != 4294967295ULL && s != UINT64_MAX) {
    // The thresholds lie far above the divisors, so a scaled figure keeps at least five digits.
    // For example 200,000,000 is above 99,614,720 and becomes 200000 with unit K, while 50,000,000
    // stays in bytes. The division drops the remainder.
    uint64_t v = s;
    if (s > (1ULL << 56)) v = s / 999999999968ULL, unit = 'T';
    else if (s > (1ULL << 46)) v = s / 1000000000ULL, unit = 'G';
    else if (s > (1ULL << 40)) v = s / 1000000ULL, unit = 'M';
    else if (s > 99614720ULL) v = s / 1000ULL, unit = 'K';
    else unit = 'B';
    // The structure takes the high 32 bits first, then the low ones.
    zqUint64_t z{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
    if (!itoca64(z, number, sizeof number)) std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(v));
  }
  // A K value above 10^11 bytes is wider than the field: it is shown
  // whole, a column wider, rather than cut.
  char out[48];
  // Four characters of prefix, eleven of number and two for the unit make 17, the width of the
  // size column in PrintQryResp.
  std::snprintf(out, sizeof out, "API %11s %c", number, unit);
  return out;
}

namespace {

std::string plainSize(zqUint64_t size) {
  char number[32] = "";
  if (!itoca64(size, number, sizeof number)) std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(I64toU64(size)));
  return number;
}

// Objects of type 2 get the scaled form with the API prefix, the others the full number of bytes.
std::string sizeColumn(const Attrib& a, const ServerAttrib& sa) {
  return sa.objType == 2 ? zqcScaledSize(a.size) : plainSize(a.size);
}

// Reads and prints the answers of a backup or archive query. The dates of
// QUERY BACKUP are filtered here: the server is asked for every version.
int PrintQryResp(fileSpec_t* spec, int kind, int* lines, int* shown) {
  zqvcCB_t& c = cb();
  Sess_o* s = c.session;
  PolicyObject* policy = s->sessGetPolicy(s);
  // Static because of their size; each answer overwrites the one before, so nothing may keep a
  // pointer into them across the loop, and the function must not be entered twice at once.
  static char hl[4096], ll[4096], desc[ZQC_DESCRIPTION_SIZE + 1];
  char line[16384];
  for (;;) {
    // Fresh for each answer, so that no field left unset by the reader shows a value of the
    // previous object.
    Attrib attrib{};
    ServerAttrib sa{};
    uint32_t fsID = 0;
    int rc = kind == ZQC_LIST_BACKUP
                 ? cuGetBackQryResp(s, &fsID, hl, sizeof hl, ll, sizeof ll, &attrib, &sa)
                 : cuGetArchQryResp(s, &fsID, hl, sizeof hl, ll, sizeof ll, &attrib, &sa, desc, sizeof desc);
    if (rc == RC_FINISHED) return 0;
    if (rc != 0) return rc;
    char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
    dateFmt(&sa.insDate, date, time);
    std::string size = sizeColumn(attrib, sa);
    if (kind == ZQC_LIST_BACKUP) {
      // Both bounds are inclusive: an object dated exactly at a bound is listed. A skipped object
      // is not counted in shown, so QueryBA still says that nothing was found when the dates
      // exclude everything.
      if (c.fromDateGiven && dateCmp(&sa.insDate, &c.fromDate) < 0) continue;
      if (c.toDateGiven && dateCmp(&sa.insDate, &c.toDate) > 0) continue;
      // Without a policy object, or when the class number is not found, the class column stays
      // blank and the object is listed all the same.
      const char* mc = policy ? policy->psqGetMCName(policy, attrib.classNumber, 1) : nullptr;
      std::snprintf(line, sizeof line, "%17s  %10s %-10s  %-10.10s  %c  %s%s%s", size.c_str(), date, time,
                    mc ? mc : "", sa.objState == 1 ? 'A' : 'I', spec->fs, hl, ll);
    } else {
      std::string expiry;
      // Two year bytes of 0xFF mark an object that does not expire; it gets a text instead of a
      // formatted date.
      if (sa.expDate.year[0] == 0xFF && sa.expDate.year[1] == 0xFF) {
        expiry = messageText(kMsgNoExpiry);
      } else {
        char e[DATE_TEXT_SIZE] = "";
        dateFmt(&sa.expDate, e, nullptr);
        expiry = e;
      }
      std::snprintf(line, sizeof line, "%17s  %10s %-10s  %s%s%s %s %s", size.c_str(), date, time, spec->fs, hl, ll,
                    expiry.c_str(), desc);
    }
    ++*shown;
    int r = ZqcDisplayResp(line, kind, lines);
    if (r != 0) {
      nlprintf(kMsgListStopped);
      // The server is still sending. The remaining answers must be read away here, or the next
      // command on this session would take them for its own.
      cuFlushServerStream(s);
      nlprintf(kMsgListDrained);
      return r;
    }
  }
}

}  // namespace

// Checks the operand, then the session, builds the file specification, starts a transaction with
// the query and leaves the reading to PrintQryResp. Returns 0 also when nothing matched, 1 when
// the session check failed and -1 for other failures, each of them having been announced to the
// user before.
int QueryBA(int kind) {
  zqvcCB_t& c = cb();
  Sess_o* s = c.session;
  if (c.operandCount < 2 || !c.operands[1]) {
    nlfprintf(stderr, kMsgNoOperand);
    return -1;
  }
  if (zqcCheckSession(1) != 0) return 1;
  // Tested after the session check, because the function map belongs to the session.
  if (c.pitDateGiven && !s->sessTestFuncMap(s, 6)) {
    nlfprintf(stderr, kMsgNoPitSupport);
    return -1;
  }
  const char* operand = c.operands[1];
  static char fsName[4096];
  // The buffer is static and would otherwise still hold the name from an earlier query.
  fsName[0] = '\0';
  fileSpec_t* spec = parseRestOperand(operand, queryNode(s), fsName, c.fsTable, s);
  if (!spec) {
    nlfprintf(stderr, kMsgBadOperand, operand);
    return -1;
  }
  // Frees the specification on every way out from here on, the early error returns included.
  struct Release {
    fileSpec_t* spec;
    ~Release() { fmDeleteFileSpec(spec); }
  } release{spec};
  // The operand could be parsed but its file space has no ID; the message depends on which of the
  // two listings was asked for.
  if (spec->fsID == 0) {
    nlfprintf(stderr, kind == ZQC_LIST_BACKUP ? kMsgNoBackupFs : kMsgNoArchiveFs, operand);
    return -1;
  }
  // The filter sent to the server: 1 for files, 2 for directories, 255 for both. If both flags are
  // set, files win.
  uint8_t objects = c.filesOnly ? 1 : c.dirsOnly ? 2 : 255;
  clientOptions* o = options();
  if (o && o->subdir == 1) {  // yes
    // One level further down: everything below what the operand names.
    std::string pattern = std::string(spec->dirDelimiterStr) + "*";
    if (fmConCat(spec, spec->ll, FM_PART_HL) != 0 || fmSetFileName(spec, pattern.c_str()) != 0) {
      report(RC_NO_MEMORY);
      return -1;
    }
  }
  // These two stand in for dates the user did not give, so the server needs no separate form of
  // the query for an open range.
  nfDate minus{}, plus{};
  dateSetMinusInfinite(&minus);
  dateSetPlusInfinite(&plus);
  int rc = cuBeginTxn(s);
  if (rc == 0) {
    if (kind == ZQC_LIST_BACKUP) {
      rc = cuBackQry(s, queryNode(s), spec, objects, 0, 0, queryOwner(s), c.inactive ? BACK_STATE_ANY : BACK_STATE_ACTIVE,
                     ARCH_QRY_LIST, c.pitDateGiven ? &c.pitDate : &minus);
    } else {
      // Without a description the wildcard is sent, which leaves the archives unrestricted by
      // description.
      const char* d = c.description[0] ? c.description : "*";
      rc = cuArchQry(s, queryNode(s), spec, objects, 0, 0, queryOwner(s), ARCH_QRY_LIST, c.fromDateGiven ? &c.fromDate : &minus,
                     c.toDateGiven ? &c.toDate : &plus, &minus, &plus, d);
    }
  }
  // Reached for a failed start of the transaction as well as for a failed query.
  if (rc != 0) {
    nlfprintf(stderr, kMsgQueryFailed);
    return -1;
  }
  int lines = 0, shown = 0;
  rc = PrintQryResp(spec, kind, &lines, &shown);
  // Code 2 is treated like the normal end of the answers. A stop by the user also returns -1, but
  // without an error report, since PrintQryResp has already told of it.
  if (rc != 0 && rc != 2) {
    if (rc != RC_ABORT_BY_USER) report(rc, fsName);
    return -1;
  }
  if (shown == 0) nlfprintf(stderr, kMsgNothingFound);
  return 0;
}

// ---------------------------------------------------------------- file spaces

int PrintFilespaceTable(corrSTable_t* table, _CorrSInfo** index) {
  if (!table || !index) return 124;
  clientOptions* o = options();
  int rows, columns;
  zqcPagerScreenSize(&rows, &columns);
  // The extra rows the prompt takes when it wraps: 100 characters on 80 columns give 1, a prompt
  // shorter than the width gives 0.
  int promptRows = static_cast<int>(messageText(kMsgPage).size()) / columns;
  nlprintf(kMsgFsHead1);
  nlprintf(kMsgFsHead2);
  int count = table->ctGetNumEntries(table);
  int lines = 0, noMore = 0;
  // The number shown counts from 1 while the array counts from 0, so row n is index[n - 1].
  for (int n = 1; n <= count; ++n) {
    _CorrSInfo* e = index[n - 1];
    nfDate complete = table->ctGetBackCompleteDate(table, e);
    char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
    dateFmt(&complete, date, time);
    const char* type = table->ctGetFilespaceType(table, e);
    const char* name = table->ctGetFilespaceName(table, e);
    char line[4096];
    int len = std::snprintf(line, sizeof line, "%3d   %s %s  %-6s   %-12s", n, date, time, type ? type : "",
                            name ? name : "");
    if (Trace[TR_GENERAL] || Trace[TR_FILEOPS])
      std::snprintf(line + len, sizeof line - static_cast<size_t>(len), " fsID: %d",
                    static_cast<int>(table->ctGetfsID(table, e)));
    std::string text = zqcVisibleText(line, std::strlen(line));
    int pieces = zqcPieceCount(text.size(), columns);
    for (int p = 0; p < pieces; ++p) {
      // A page ends at the ScrollLines option or at the screen's height, whichever comes first. On
      // 24 rows with an unwrapped prompt that is after 20 lines, which leaves room for the two
      // headings and the prompt.
      if (o && o->PromptOnScroll && !noMore && (lines >= o->ScrollLines || lines >= rows - promptRows - 4)) {
        nlprintf(kMsgPage);
        int r = CheckResp(kMsgPage);
        // Leaving early needs no draining as in PrintQryResp: the table was loaded completely
        // before printing began.
        if (r == 1 || r == RC_ABORT_BY_USER) return 0;
        if (r == 2) {
          nlprintf(kMsgPageNoMore);
          // Holds for the rest of this listing only; the control block's noMorePaging is not
          // touched.
          noMore = 1;
        }
        ClearScrn();
        nlprintf(kMsgFsHead1);
        nlprintf(kMsgFsHead2);
        lines = 0;
      }
      size_t at = static_cast<size_t>(p) * static_cast<size_t>(columns);
      std::printf("%s\n", text.substr(at, static_cast<size_t>(columns)).c_str());
      ++lines;
    }
  }
  return 0;
}

int QueryFilespace(void) {
  zqvcCB_t& c = cb();
  Sess_o* s = c.session;
  int rc = zqcCheckSession(0);
  if (rc != 0) return rc;
  // The node is set before the table is fetched, so that the list is for the node asked about,
  // which may differ from the session's own.
  ctTempSetFromNode(c.fsTable, s, queryNode(s));
  if (c.fsTable->ctGetTable(c.fsTable) != 0) return -1;
  if (c.fsTable->ctGetNumEntries(c.fsTable) == 0) {
    nlprintf(kMsgNoFileSpaces, queryNode(s));
    return 0;
  }
  _CorrSInfo** index = c.fsTable->ctMakeIndexArray(c.fsTable);
  if (!index) return -1;
  PrintFilespaceTable(c.fsTable, index);
  // The array belongs to this function and is released here; the table itself stays in the control
  // block.
  ZQV_FREE(index);
  return 0;
}

// ---------------------------------------------------------------- classes

namespace {

void printLimit(unsigned withValue, unsigned noLimit, uint16_t value, const std::string& noLimitText) {
  if (value == kNoLimit) nlprintf(noLimit, noLimitText.c_str());
  else nlprintf(withValue, static_cast<int>(value));
}

void printSerialAndMode(uint8_t serialization, uint8_t mode) {
  // Values outside the known range print nothing instead of reaching into a neighbouring message:
  // serialization 1 to 4 gives 11189 to 11192, mode 1 or 2 gives 11193 or 11194.
  if (serialization >= 1 && serialization <= 4) nlprintf(kMsgCgSerial1 + serialization - 1);
  if (mode == 1 || mode == 2) nlprintf(kMsgCgMode1 + mode - 1);
}

}  // namespace

namespace {

// A text of the server's policy set as the terminal may show it.
std::string shown(const char* text) { return text ? zqcVisibleText(text, std::strlen(text)) : std::string(); }

}  // namespace

// Prints one class; the copy groups follow only when detail was asked for. A null class, as from a
// failed lookup, gives a message and -1, which ends the loop in QueryMC.
int DisplayMC(const pmMgmtClass* mc) {
  if (!mc) {
    // The message names an object by its parts; a class lookup has none.
    nlfprintf(stderr, kMsgNoClass, "", "", "");
    return -1;
  }
  // The temporary string lives until the end of the statement, long enough for the pointer taken
  // from it.
  nlprintf(kMsgClassName, shown(mc->name).c_str());
  nlprintf(kMsgClassDesc, shown(mc->description).c_str());
  if (!cb().detail) return 0;
  // Techniques 1 to 3 map to messages 11211 to 11213; any other value is shown as unsupported.
  unsigned technique = mc->spaceMgmtTechnique >= 1 && mc->spaceMgmtTechnique <= 3
                           ? kMsgSpaceAuto + mc->spaceMgmtTechnique - 1
                           : kMsgSpaceUnsupported;
  nlprintf(kMsgSpaceMgmt, messageText(technique).c_str());
  nlprintf(kMsgClassNumber, static_cast<int>(mc->value3050));
  nlprintf(kMsgClassFlag, messageText(mc->flag3060 ? kMsgYes : kMsgNo).c_str());
  nlprintf(kMsgClassDest, mc->text3070 ? shown(mc->text3070).c_str() : "<NULL>");
  std::string noLimit = messageText(kMsgNoLimit);
  nlprintf(kMsgCopyGroups);
  for (const pmBackupCopyGroup* g = mc->backupCG; g; g = g->next) {
    nlprintf(kMsgCgName, shown(g->name).c_str());
    nlprintf(kMsgCgBackup);
    nlprintf(kMsgCgFrequency, static_cast<int>(g->frequency));
    const uint16_t limits[4] = {g->value4040, g->value4050, g->value4060, g->value4070};
    // The messages come in pairs, with a value and without a limit: 11181 and 11182 for the first
    // field, up to 11187 and 11188 for the fourth. The order of the array must match that of the
    // messages.
    for (unsigned i = 0; i < 4; ++i) printLimit(11181 + 2 * i, 11182 + 2 * i, limits[i], noLimit);
    printSerialAndMode(g->serialization, g->mode);
    nlprintf(kMsgCgDest, shown(g->destination).c_str());
  }
  for (const pmArchiveCopyGroup* g = mc->archiveCG; g; g = g->next) {
    nlprintf(kMsgCgName, shown(g->name).c_str());
    nlprintf(kMsgCgArchive);
    nlprintf(kMsgCgArchFrequency);
    printLimit(kMsgCgRetain, kMsgCgRetainNoLimit, g->value4080, noLimit);
    printSerialAndMode(g->serialization, g->mode);
    nlprintf(kMsgCgDest, shown(g->destination).c_str());
  }
  return 0;
}

int QueryMC(void) {
  Sess_o* s = cb().session;
  int rc = zqcCheckSession(1);
  if (rc != 0) return rc;
  PolicyObject* policy = s->sessGetPolicy(s);
  if (!policy) return RC_NO_MEMORY;
  // Without a policy set header these lines are left out and the classes are still listed.
  if (PolicySet* set = policy->psqGetPolHdr(policy, 1)) {
    char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
    dateFmt(&set->activationDate, date, time);
    nlprintf(kMsgDomain, shown(set->domainName).c_str());
    nlprintf(kMsgPolicySet, shown(set->policySetName).c_str());
    nlprintf(kMsgActivated, date, time);
    nlprintf(kMsgDefaultClass, shown(set->defaultMCName).c_str());
    nlprintf(kMsgSetValue1, static_cast<int>(set->value2070));
    nlprintf(kMsgSetValue2, static_cast<int>(set->value2080));
  }
  char** names = policy->psqGetMCList(policy, 1);
  if (!names) return RC_NO_MEMORY;
  rc = 0;
  // The list ends with a null pointer. The first class that cannot be shown stops the loop, and
  // its code becomes the result.
  for (char** n = names; *n && rc == 0; ++n) rc = DisplayMC(policy->psqGetMC(policy, *n, 1));
  zqvFree(names, trSrcFile, __LINE__);
  return rc;
}

// ---------------------------------------------------------------- restartable restores

void ZqcPrintRestQryResp(RestartList_t* list) {
  if (!list) return;
  int count = list->GetNumEntries(list);
  int lines = 0;
  for (int i = 0; i < count; ++i) {
    RestartEntry_t* e = list->GetItemAt(list, i);
    // A gap is skipped without renumbering, so the number printed stays the position that
    // ChooseRestartSession turns back into an index.
    if (!e) continue;
    char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
    dateFmt(&e->restoreDate, date, time);
    char text[5][4096];
    nlsnprintf(text[0], sizeof text[0], kMsgRestartNumber, i + 1);
    nlsnprintf(text[1], sizeof text[1], kMsgRestartDate, date, time);
    nlsnprintf(text[2], sizeof text[2], kMsgRestartNode, e->nodeName);
    nlsnprintf(text[3], sizeof text[3], kMsgRestartSource, e->sourceName);
    if (e->destName[0]) nlsnprintf(text[4], sizeof text[4], kMsgRestartDest, e->destName);
    else nlsnprintf(text[4], sizeof text[4], kMsgRestartNoDest);
    // The count is carried from entry to entry, so a page can end between the five lines of one
    // entry.
    for (int k = 0; k < 5; ++k)
      if (ZqcDisplayResp(text[k], ZQC_LIST_RESTORE, &lines) == RC_ABORT_BY_USER) return;
    std::putchar('\n');
    // The blank line does not go through the pager, which refuses empty lines, so its row is
    // counted by hand to keep the page length right.
    ++lines;
  }
}

namespace {

// The node's restartable restores into a new list; 0 with *out, or the
// result to return (the list is then gone).
int fetchRestarts(Sess_o* s, RestartList_t** out) {
  *out = nullptr;
  RestartList_t* list = new_RestartList();
  if (!list) return RC_NO_MEMORY;
  int rc = rmGetRestartList(s, queryNode(s), queryOwner(s), list);
  if (rc == 0) {
    *out = list;
    return 0;
  }
  delete_RestartList(list);
  // Code 2 means there are no restartable restores; the user is told so, and callers get
  // RC_FINISHED instead of a list.
  if (rc == 2) {
    nlprintf(kMsgNoRestarts);
    return RC_FINISHED;
  }
  return rc;
}

}  // namespace

int QueryRE(void) {
  Sess_o* s = cb().session;
  if (zqcCheckSession(1) != 0) return 1;
  RestartList_t* list = nullptr;
  int rc = fetchRestarts(s, &list);
  if (rc != 0) return rc;
  ZqcPrintRestQryResp(list);
  delete_RestartList(list);
  return 0;
}

// Shows the list and asks until the answer is valid or the user stops. The entry returned still
// belongs to the list and must not be used after the list is deleted.
int ChooseRestartSession(RestartList_t* list, RestartEntry_t** out, int mode) {
  ZqcPrintRestQryResp(list);
  int count = list->GetNumEntries(list);
  unsigned msg = mode == 1 ? kMsgChooseCancel : kMsgChooseRestart;
  for (;;) {
    nlprintf(msg, count);
    int r = CheckResp(static_cast<int>(msg));
    if (r == 1 || r == RC_ABORT_BY_USER) {
      nlprintf(kMsgUserStopped);
      return RC_ABORT_BY_USER;
    }
    // CheckResp gives a typed number as a negative value, which keeps it apart from the command
    // answers: entry 3 comes as -3 and is taken from index 2. A number of 0 or beyond the count
    // leads to another prompt.
    if (r < 0 && -r >= 1 && -r <= count) {
      *out = list->GetItemAt(list, -r - 1);
      return *out ? 0 : -1;
    }
    nlprintf(kMsgBadChoice);
  }
}

int CancelRestore(void) {
  Sess_o* s = cb().session;
  int rc = zqcCheckSession(1);
  if (rc != 0) return rc;
  RestartList_t* list = nullptr;
  rc = fetchRestarts(s, &list);
  if (rc != 0) return rc;
  RestartEntry_t* entry = nullptr;
  rc = ChooseRestartSession(list, &entry, 1);
  // Must come before the list is deleted, because entry points into it.
  if (rc == 0) rc = cuCancelRestore(s, entry->restoreId, &entry->pitDate);
  delete_RestartList(list);
  return rc;
}

// ---------------------------------------------------------------- schedules, developers

int QuerySched(void) {
  int rc = zqcQuerySchedules(cb().session);
  if (rc == 0) return 0;
  report(rc);
  // The caller sees just success or failure; the original code appears only in the report.
  return 1;
}

void QueryDevelopers(void) {
  // The delay between two steps of the ticker, in milliseconds; it keeps
  // what the user made of it for the life of the process.
  static int delay = 300;
  // The area starts at column 35 and is 41 wide, so it ends at column 76, the width of the title.
  constexpr int kArea = 41, kAreaStart = 35;
  static const char* const kEntries[] = {"The client of the backup and archive service was written by its team. ",
                                         "Thanks to everyone who tested it. ", ""};
  char title[80];
  std::snprintf(title, sizeof title, "%-76s", "  Written by:");
  std::printf("\n\n%s ", title);
  doBackSpace(1, 0);
  // After the title and its space the cursor is at column 77; one step back and another 41 bring
  // it to column 35.
  doBackSpace(76 - kAreaStart, 1);
  std::string area;
  // Without a terminal no key can end the ticker: it runs through once.
  bool keys = isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
  auto finish = [&] {
    doBackSpace(static_cast<int>(area.size()), 1);
    std::printf("\n  Thank you.\n\n\n");
    std::fflush(stdout);
  };
  for (int entry = 0;; entry = kEntries[entry + 1][0] ? entry + 1 : 0) {
    // The area is empty only at the very first entry, so coming back to entry 0 with text in it
    // means one full pass is done.
    if (entry == 0 && !area.empty() && !keys) return finish();
    for (const char* p = kEntries[entry]; *p; ++p) {
      // Until the area is full, characters are simply added; from then on each new one pushes out
      // the leftmost and the area is drawn again.
      if (static_cast<int>(area.size()) < kArea) {
        area.push_back(*p);
        std::putchar(*p);
      } else {
        area.erase(0, 1);
        area.push_back(*p);
        doBackSpace(kArea - 1, 1);
        std::fputs(area.c_str(), stdout);
      }
      char key = 0;
      if (psKeyhit(&key)) {
        // Minus slows the ticker by 20 milliseconds a step and plus speeds it up, down to 0; any
        // other key ends it.
        if (key == '-') {
          delay += 20;
        } else if (key == '+') {
          delay = delay > 20 ? delay - 20 : 0;
        } else {
          return finish();
        }
      }
      if (static_cast<int>(area.size()) == kArea) {
        // The delay is passed in microseconds and kept below one second: 300 becomes 300000, while
        // 1000 or more becomes 999999. There is no pause while the area is still filling.
        if (delay > 0 && keys) psDelay(delay * 1000 < 1000000 ? delay * 1000 : 999999);
        std::fflush(stdout);
      }
    }
  }
}

// ---------------------------------------------------------------- dispatchers

int ZqcQueryTop(void) {
  zqvcCB_t& c = cb();
  Sess_o* s = c.session;
  int rc = zqcCheckSession(1);
  if (rc != 0) return rc;
  // Stored before the dispatch because the handlers read node and owner from the session. An empty
  // node makes zqcQueryNode fall back to the session's own.
  s->sessSetString(s, sfQueryNode, c.fromNode);
  s->sessSetString(s, sfQueryOwner, c.fromOwner);
  switch (c.subCommand) {
    case ZQC_SUB_ACCESS: return PrintAccess(0);
    case ZQC_SUB_ARCHIVE: return QueryBA(ZQC_LIST_ARCHIVE);
    case ZQC_SUB_BACKUP: return QueryBA(ZQC_LIST_BACKUP);
    case ZQC_SUB_FILESPACE: return QueryFilespace();
    case ZQC_SUB_MGMTCLASS: return QueryMC();
    case ZQC_SUB_OPTIONS: optDisplay(optionObjectP); return 0;
    case ZQC_SUB_RESTORE: return QueryRE();
    case ZQC_SUB_SCHEDULE: return QuerySched();
    case ZQC_SUB_TRACESTATUS: trStatus(c.traceStatusMode); return 0;
    case ZQC_SUB_SESSION: ConnectionInfo(s); return 0;
    case ZQC_SUB_DEVELOPERS: QueryDevelopers(); return 0;
    case ZQC_SUB_INCLEXCL:
      // The operand is optional; without one a null pointer is passed.
      optDispInclExclList(optionObjectP, c.operandCount > 1 && c.operands[1] ? c.operands[1] : nullptr);
      return 0;
    case ZQC_SUB_TSA: nlprintf(kMsgNoTsa); return 0;
    // An unknown subcommand counts as success here, whereas the other dispatchers return 1.
    default: return 0;
  }
}

int ZqcDeleteTop(void) {
  switch (cb().subCommand) {
    // The same function serves both commands: argument 1 here for DELETE ACCESS, 0 in ZqcQueryTop
    // for QUERY ACCESS.
    case ZQC_SUB_ACCESS: return PrintAccess(1);
    case ZQC_SUB_ARCHIVE: return ZqcDeleteArchive(cb().session);
    case ZQC_SUB_FILESPACE: return DeleteFilespace();
    default: return 1;
  }
}

int ZqcSetTop(void) {
  zqvcCB_t& c = cb();
  switch (c.subCommand) {
    case ZQC_SUB_ACCESS: return SetAccess();
    case ZQC_SUB_PASSWORD: return SetPassword(0, c.operands, c.operandCount, c.session);
    default: return 1;
  }
}

int ZqcCancelTop(void) {
  zqvcCB_t& c = cb();
  Sess_o* s = c.session;
  int rc = zqcCheckSession(0);
  if (rc != 0) return rc;
  // Needed before CancelRestore, which fetches the list of restartable restores by this node.
  s->sessSetString(s, sfQueryNode, c.fromNode);
  return c.subCommand == ZQC_SUB_RESTORE ? CancelRestore() : 1;
}

int ZqcRestartTop(void) {
  zqvcCB_t& c = cb();
  if (c.subCommand != ZQC_SUB_RESTORE) return 1;
  c.restart = 1;
  // The command is rewritten in the control block, so that code looking at it, such as the pager's
  // headings, treats the rest as a RESTORE; the restart flag tells the two apart. Neither is set
  // back here.
  c.command = ZQC_CMD_RESTORE;
  return ZqcRestore(c.session);
}
