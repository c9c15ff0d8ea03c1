// The command tables of the command-line client.
#include "cmdtable.h"

#include <cstring>
#include <iterator>
#include <string>

#include "browse.h"
#include "clcparse.h"
#include "clcprompt.h"
#include "nls.h"
#include "strutil.h"
#include "zqccmds.h"
#include "zqvccb.h"

// Appends the 0 that cmdOptCount and inList stop at, so no option id in a list may itself be 0. A
// row without options of its own holds nullptr instead of a list.
#define OPTS(name, ...) const uint16_t name[] = {__VA_ARGS__, 0}

// cmdOptionAllowed looks here first, whatever the command, so an id in this list is accepted even
// where the row names no options. An id repeated in a command's own list, such as OID_DOMAIN for
// INCREMENTAL, changes nothing for that test but still counts in cmdOptCount.
OPTS(commonOpts, OID_ACTIVATEKEY, OID_BACKUPEVENTLOG, OID_BACKUPREGISTRY, OID_CLUSTERNODE, OID_COMMMETHOD,
     OID_COMPORT, OID_COMPRESSION, OID_COMPRESSALWAYS, OID_CPICBUFFERSIZE, OID_CPICMODENAME, OID_DATEFORMAT,
     OID_DOMAIN, OID_ERRORLOGNAME, OID_EDITOR, OID_ERRORLOGRETENTION, OID_EVENTLOGGING, OID_FILESPACE,
     OID_FOLLOWSYMBOLIC, OID_ARCHSYMLINKASFILE, OID_IPXBUFFERSIZE, OID_IPXSERVERADDRESS, OID_IPXSOCKET,
     OID_LANADAPTER, OID_LANGUAGE, OID_LARGECOMMBUFFERS, OID_MACHINENAME, OID_MAXCMDRETRIES, OID_NAMEDPIPENAME,
     OID_NETBIOSBUFFERSIZE, OID_NETBIOSNAME, OID_NETBIOSSERVERNAME, OID_NETBIOSTIMEOUT, OID_NFSTIMEOUT,
     OID_NODENAME, OID_NOTRACE, OID_NUMBERFORMAT, OID_NWPWFILE, OID_NWUSER, OID_OPTFILE, OID_PARTNERLUNAME,
     OID_PASSWORD, OID_PASSWORDACCESS, OID_POSTNSCHEDULECMD, OID_POSTSCHEDULECMD, OID_PRENSCHEDULECMD,
     OID_PRESCHEDULECMD, OID_QUERYSCHEDPERIOD, OID_QUIET, OID_RETRYPERIOD, OID_RUNASSERVICE,
     OID_SCHEDCOMPLETEACTION, OID_SCHEDLOGNAME, OID_SCHEDLOGRETENTION, OID_SCHEDMODE, OID_SCHEDRUNS,
     OID_SCROLLLINES, OID_SCROLLPROMPT, OID_SERVERNAME, OID_SKIPNTPERMISSIONS, OID_SKIPNTSECURITYCRC,
     OID_SYMBOLICDESTINATION, OID_TAPEPROMPT, OID_TCPBUFFSIZE, OID_TCPCLIENTADDRESS, OID_TCPCLIENTPORT,
     OID_TCPPORT, OID_TCPSERVERADDRESS, OID_TCPWINDOWSIZE, OID_TESTFLAGS, OID_TIMEFORMAT, OID_TFLAGS, OID_TPNAME,
     OID_TRACEFILE, OID_TRACEFLAGS, OID_TRACEMAX, OID_TXNBYTELIMIT, OID_USELARGEBUFFERS, OID_USEUNCNAMES,
     OID_VERBOSE, OID_VIRTUALMOUNTPOINT, OID_VIRTUALNODENAME, OID_VIRTUALROOTUSER, OID_USEUNICODEFILENAMES);
OPTS(incrementalOpts, OID_CHANGINGRETRIES, OID_DOMAIN, OID_DIRSONLY, OID_FILESONLY, OID_INCRBYDATE,
     OID_MEMORYEFFICIENTBACKUP, OID_SKIPNTPERMISSIONS, OID_SKIPNTSECURITYCRC, OID_SLOWINCREMENTAL, OID_SUBDIR,
     OID_TAPEPROMPT, OID_VOLINFORMATION);
OPTS(selectiveOpts, OID_CHANGINGRETRIES, OID_DIRSONLY, OID_FILESONLY, OID_SKIPNTPERMISSIONS, OID_SKIPNTSECURITYCRC,
     OID_SUBDIR, OID_TAPEPROMPT, OID_VOLINFORMATION);
OPTS(archiveOpts, OID_ARCHMC, OID_CHANGINGRETRIES, OID_DELETEFILES, OID_DESCRIPTION, OID_DIRSONLY, OID_FILESONLY,
     OID_SKIPNTPERMISSIONS, OID_SKIPNTSECURITYCRC, OID_SUBDIR, OID_TAPEPROMPT, OID_VOLINFORMATION);
OPTS(restoreOpts, OID_DIRSONLY, OID_FILESONLY, OID_FROMDATE, OID_FROMNODE, OID_FROMOWNER, OID_FROMTIME,
     OID_IFNEWER, OID_INACTIVE, OID_LATEST, OID_PICK, OID_PITDATE, OID_PITTIME, OID_PRESERVEPATH, OID_REPLACE,
     OID_RESTOREMIGSTATE, OID_SKIPNTPERMISSIONS, OID_SKIPNTSECURITYCRC, OID_SUBDIR, OID_TAPEPROMPT, OID_TODATE,
     OID_TOTIME, OID_VOLINFORMATION);
OPTS(retrieveOpts, OID_DESCRIPTION, OID_DIRSONLY, OID_FILESONLY, OID_FROMNODE, OID_FROMOWNER, OID_FROMDATE,
     OID_FROMTIME, OID_IFNEWER, OID_PICK, OID_PRESERVEPATH, OID_REPLACE, OID_RESTOREMIGSTATE, OID_SKIPNTPERMISSIONS,
     OID_SKIPNTSECURITYCRC, OID_SUBDIR, OID_TAPEPROMPT, OID_TODATE, OID_TOTIME, OID_VOLINFORMATION);
// OID_NOPROMPT stands in this list alone, so cmdOptionAllowed accepts it for DELETE ARCHIVE and
// for no other command.
OPTS(deleteArchiveOpts, OID_DESCRIPTION, OID_PICK, OID_SUBDIR, OID_NOPROMPT);
OPTS(queryArchiveOpts, OID_DESCRIPTION, OID_DIRSONLY, OID_FILESONLY, OID_FROMDATE, OID_FROMNODE, OID_FROMOWNER,
     OID_FROMTIME, OID_SUBDIR, OID_TODATE, OID_TOTIME);
OPTS(queryBackupOpts, OID_DIRSONLY, OID_FILESONLY, OID_FROMDATE, OID_FROMNODE, OID_FROMOWNER, OID_FROMTIME,
     OID_PITDATE, OID_PITTIME, OID_SUBDIR, OID_TODATE, OID_TOTIME, OID_INACTIVE);
OPTS(queryFilespaceOpts, OID_FROMNODE);
OPTS(queryMgmtclassOpts, OID_FROMNODE, OID_DETAIL);
OPTS(queryTracestatusOpts, OID_ALL, OID_OFF, OID_ON);
OPTS(regrestOpts, OID_ACTIVATEKEY);

#undef OPTS

// The ending 0 is not counted: queryMgmtclassOpts, with OID_FROMNODE and OID_DETAIL, gives 2. A
// null list gives 0.
int cmdOptCount(const uint16_t* list) {
  int n = 0;
  while (list && list[n] != 0) ++n;
  return n;
}

namespace {

enum : unsigned { kMsgLeaveLoop = 11325, kMsgLeaveLoopDone = 11326 };

// The handlers, by command.
int runArchive(zqvcCB_t& cb) { return ZqcArchive(cb.session); }
int runHelp(zqvcCB_t&) { return Help(1); }
int runIncremental(zqvcCB_t& cb) { return ZqcIncrBack(cb.session); }
int runRestore(zqvcCB_t& cb) {
  // The browse queries' upper date bound holds for this command only.
  if (cb.toDateGiven) hlSettoDate(&cb.toDate);
  int rc = ZqcRestore(cb.session);
  // Runs whatever ZqcRestore returned, and before rc is handed back; an early return on failure
  // would leave this command's date bound in force for later browse queries.
  hlResettoDate();
  return rc;
}
int runRetrieve(zqvcCB_t& cb) { return ZqcRetrieve(cb.session); }
int runSelective(zqvcCB_t& cb) { return ZqcSelBack(cb.session); }
int runQuery(zqvcCB_t&) { return ZqcQueryTop(); }
// Only raises the flag and runs no loop itself; runQuit clears the flag again, and so does
// runEscape after a confirming answer.
int runLoop(zqvcCB_t& cb) {
  cb.loopMode = 1;
  return 0;
}
int runDelete(zqvcCB_t&) { return ZqcDeleteTop(); }
int runSet(zqvcCB_t&) { return ZqcSetTop(); }
int runMacro(zqvcCB_t&) { return ZqcMacro(); }
int runCancel(zqvcCB_t&) { return ZqcCancelTop(); }
int runRestart(zqvcCB_t&) { return ZqcRestartTop(); }
// Loop mode ends only when CheckResp gives 1. Any other answer leaves cb.loopMode as it was, and
// the command returns 0 either way.
int runEscape(zqvcCB_t& cb) {
  nlprintf(kMsgLeaveLoop);
  if (CheckResp(kMsgLeaveLoop) == 1) cb.loopMode = 0;
  nlprintf(kMsgLeaveLoopDone);
  return 0;
}
int runQuit(zqvcCB_t& cb) {
  cb.loopMode = 0;
  return 0;
}

// ARCHIVE shares the backup flags and RETRIEVE the restore flags. The two sets must not be joined
// in one row, since commandRowsSound refuses a row with both summary bits.
constexpr uint8_t kBackup = CMD_BACKUP_SUMMARY | CMD_SCHEDULE_LOG;
constexpr uint8_t kRestore = CMD_RESTORE_SUMMARY | CMD_SCHEDULE_LOG;

}  // namespace

// A sub-command row: keyword, minimum, code, options, operands, whether
// the session is checked before them.
constexpr cmdEntry_t qrysubcmdtab[16] = {
    {"ACCESS", 2, ZQC_SUB_ACCESS, nullptr, 0, false},
    {"ARCHIVE", 2, ZQC_SUB_ARCHIVE, queryArchiveOpts, 1, true},
    {"BACKUP", 1, ZQC_SUB_BACKUP, queryBackupOpts, 1, true},
    {"DEVELOPERS", 10, ZQC_SUB_DEVELOPERS, nullptr, 1, true},
    {"FILESPACE", 1, ZQC_SUB_FILESPACE, queryFilespaceOpts, 0, false},
    {"FILESYSTEM", 1, ZQC_SUB_FILESPACE, queryFilespaceOpts, 0, false},
    {"INCLEXCL", 8, ZQC_SUB_INCLEXCL, nullptr, 1, true},
    {"DRIVE", 1, ZQC_SUB_FILESPACE, queryFilespaceOpts, 0, false},
    {"VOLUME", 1, ZQC_SUB_FILESPACE, queryFilespaceOpts, 0, false},
    {"MGMTCLASS", 1, ZQC_SUB_MGMTCLASS, queryMgmtclassOpts, 0, false},
    {"OPTIONS", 1, ZQC_SUB_OPTIONS, nullptr, 0, false},
    {"RESTORE", 1, ZQC_SUB_RESTORE, nullptr, 0, false},
    {"SCHEDULE", 2, ZQC_SUB_SCHEDULE, nullptr, 0, false},
    {"SESSION", 2, ZQC_SUB_SESSION, nullptr, 1, true},
    {"TSA", 3, ZQC_SUB_TSA, nullptr, 1, true},
    {"TRACESTATUS", 1, ZQC_SUB_TRACESTATUS, queryTracestatusOpts, 0, false},
};

// DELETE ARCHIVE stores its operand without a session check.
constexpr cmdEntry_t delsubcmdtab[6] = {
    {"ACCESS", 2, ZQC_SUB_ACCESS, nullptr, 0, false},
    {"ARCHIVE", 2, ZQC_SUB_ARCHIVE, deleteArchiveOpts, 1, false},
    {"FILESPACE", 1, ZQC_SUB_FILESPACE, nullptr, 0, false},
    {"FILESYSTEM", 1, ZQC_SUB_FILESPACE, nullptr, 0, false},
    {"DRIVE", 1, ZQC_SUB_FILESPACE, nullptr, 0, false},
    {"VOLUME", 1, ZQC_SUB_FILESPACE, nullptr, 0, false},
};

// The keywords differ in their first letter, so one letter is enough for either. The numbers 5 and
// 3 are what cmdOperandLimit reports for SET ACCESS and SET PASSWORD.
constexpr cmdEntry_t setsubcmdtab[2] = {
    {"ACCESS", 1, ZQC_SUB_ACCESS, nullptr, 5, false},
    {"PASSWORD", 1, ZQC_SUB_PASSWORD, nullptr, 3, false},
};

constexpr cmdEntry_t cancelsubcmdtab[1] = {{"RESTORE", 1, ZQC_SUB_RESTORE, nullptr, 0, false}};
constexpr cmdEntry_t restartsubcmdtab[1] = {{"RESTORE", 1, ZQC_SUB_RESTORE, nullptr, 0, false}};

// Fills options, operands and the session check with null, 0 and false, as commandRowsSound
// demands of a command with sub-commands, and takes the row count from the array, so that table
// and count cannot disagree.
#define SUB(table) nullptr, 0, false, table, static_cast<int>(std::size(table))

// Rows are searched in this order: the first one a word abbreviates wins.
// A command row: keyword, minimum, code, options, operands, whether the
// session is checked before them (or SUB: its sub-command table), the
// driver's flags, the handler.
constexpr cmdEntry_t cmdTable[CMD_TABLE_ROWS] = {
    {"INCREMENTAL", 1, ZQC_CMD_INCREMENTAL, incrementalOpts, 20, true, nullptr, 0, kBackup, runIncremental},
    {"SELECTIVE", 1, ZQC_CMD_SELECTIVE, selectiveOpts, 20, true, nullptr, 0, kBackup, runSelective},
    {"RESTORE", 3, ZQC_CMD_RESTORE, restoreOpts, 2, true, nullptr, 0, kRestore, runRestore},
    {"RESTART", 5, ZQC_CMD_RESTART, SUB(restartsubcmdtab), 0, runRestart},
    {"ARCHIVE", 1, ZQC_CMD_ARCHIVE, archiveOpts, 20, true, nullptr, 0, kBackup, runArchive},
    {"RETRIEVE", 3, ZQC_CMD_RETRIEVE, retrieveOpts, 2, true, nullptr, 0, kRestore, runRetrieve},
    {"HELP", 1, ZQC_CMD_HELP, nullptr, 0, false, nullptr, 0, 0, runHelp},
    {"QUERY", 1, ZQC_CMD_QUERY, SUB(qrysubcmdtab), 0, runQuery},
    {"MACRO", 2, ZQC_CMD_MACRO, nullptr, 1, false, nullptr, 0, 0, runMacro},
    {"?", 1, ZQC_CMD_HELP, nullptr, 0, false, nullptr, 0, 0, runHelp},
    {"QUIT", 3, ZQC_CMD_QUIT, nullptr, 20, true, nullptr, 0, CMD_NO_INSTR_DETAIL, runQuit},
    {"LOOP", 4, ZQC_CMD_LOOP, nullptr, 0, false, nullptr, 0, CMD_NO_INSTR_DETAIL, runLoop},
    {"DELETE", 1, ZQC_CMD_DELETE, SUB(delsubcmdtab), 0, runDelete},
    {"SET", 3, ZQC_CMD_SET, SUB(setsubcmdtab), 0, runSet},
    // The driver's loop hands over to the scheduler itself: no handler.
    {"SCHEDULE", 3, ZQC_CMD_SCHEDULE, nullptr, 1, false, nullptr, 0, CMD_NO_INSTR_DETAIL, nullptr},
    {"CANCEL", 3, ZQC_CMD_CANCEL, SUB(cancelsubcmdtab), 0, runCancel},
};

#undef SUB

namespace {

// The escape command is no row of the table: the escape character that
// begins a word gives it.
constexpr cmdEntry_t escapeRow = {"", 0, ZQC_CMD_ESCAPE, nullptr, -1, false, nullptr, 0, 0, runEscape};

// The checks the tables are compiled with.
constexpr bool sameCommand(const cmdEntry_t& a, const cmdEntry_t& b) {
  // Compares everything but keyword, minimum and code. The lookups by code return the first row
  // that has it, so synonyms such as HELP and ?, or FILESPACE and DRIVE, must agree in the rest;
  // otherwise the facts of the word typed would be lost.
  return a.options == b.options && a.operands == b.operands && a.operandsNeedSession == b.operandsNeedSession &&
         a.subRows == b.subRows && a.subCount == b.subCount && a.flags == b.flags && a.run == b.run;
}

// Rows with one code agree; a session check is made only before an
// operand that may be given.
template <size_t N>
constexpr bool rowsAgree(const cmdEntry_t (&rows)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (rows[i].operandsNeedSession && rows[i].operands <= 0) return false;
    // Compares each row with those before it, so every pair is checked once.
    for (size_t j = 0; j < i; ++j)
      if (rows[i].code == rows[j].code && !sameCommand(rows[i], rows[j])) return false;
  }
  return true;
}

// A sub-command row names no table of its own and carries none of the
// driver's facts.
template <size_t N>
constexpr bool subRowsOnly(const cmdEntry_t (&rows)[N]) {
  for (const cmdEntry_t& r : rows)
    if (r.subRows || r.flags || r.run) return false;
  return rowsAgree(rows);
}

// A command with sub-commands leaves options, operands and the session
// check to their rows; every command but SCHEDULE has a handler; a
// command is followed by one summary at most.
constexpr bool commandRowsSound() {
  for (const cmdEntry_t& r : cmdTable) {
    if (r.subRows && (r.options || r.operands || r.operandsNeedSession)) return false;
    // SCHEDULE is let through with a null handler, so whoever calls run from a row must deal with
    // that command beforehand.
    if (!r.run && r.code != ZQC_CMD_SCHEDULE) return false;
    if ((r.flags & CMD_BACKUP_SUMMARY) && (r.flags & CMD_RESTORE_SUMMARY)) return false;
  }
  return rowsAgree(cmdTable);
}

static_assert(std::size(cmdTable) == CMD_TABLE_ROWS);
// These checks run at compile time: a new row that breaks a rule stops the build instead of
// misbehaving when its command is typed.
static_assert(commandRowsSound());
static_assert(subRowsOnly(qrysubcmdtab) && subRowsOnly(delsubcmdtab) && subRowsOnly(setsubcmdtab) &&
              subRowsOnly(cancelsubcmdtab) && subRowsOnly(restartsubcmdtab));

}  // namespace

namespace {

// Works on a copy, so the caller's word keeps its case. A null word becomes an empty string, which
// findRow turns down.
std::string upper(const char* word) {
  std::string w(word ? word : "");
  StrUpper(w.data());
  return w;
}

// The first row of the table that word (upper case) abbreviates.
int findRow(const std::string& w, const cmdEntry_t* rows, int count) {
  if (w.empty()) return -1;
  // Order and minimum length settle ambiguous words together. In cmdTable S gives SELECTIVE,
  // because SET and SCHEDULE need three letters; RES gives RESTORE, while RESTA no longer fits it
  // and reaches RESTART; RE is too short for all three RE commands and gives -1. A word longer
  // than the keyword is refused before Abbrev is asked.
  for (int i = 0; i < count; ++i)
    if (w.size() <= std::strlen(rows[i].keyword) && Abbrev(w.c_str(), rows[i].keyword, rows[i].minLen)) return i;
  return -1;
}

bool inList(const uint16_t* list, int id) {
  for (const uint16_t* p = list; p && *p; ++p)
    if (*p == id) return true;
  return false;
}

}  // namespace

// Gives the command's code and puts its row in *index. An index of -1 alone does not mean failure:
// the escape command has a valid code but no row in cmdTable, so callers must go by the returned
// code.
int ParseCommand(const char* word, int* index, int inCommand) {
  *index = -1;
  // Only the first character counts; whatever follows it in the word is not looked at here.
  if (word && word[0] == CMD_ESCAPE_CHAR) return ZQC_CMD_ESCAPE;
  int row = findRow(upper(word), cmdTable, CMD_TABLE_ROWS);
  if (row < 0) return ZQC_CMD_NONE;
  // With inCommand set, a word that finds SCHEDULE is no command at all; the search does not go on
  // to later rows, and *index stays -1.
  if (cmdTable[row].code == ZQC_CMD_SCHEDULE && inCommand) return ZQC_CMD_NONE;
  *index = row;
  return cmdTable[row].code;
}

// Returns 0 and sets *index to -1 when nothing matches. The null table with count 0 that
// cmdSubTable gives for a command without sub-commands may be passed, since findRow then reads no
// row. In the QUERY table D gives DRIVE, because DEVELOPERS must be typed in full.
int ParseSubCommand(const char* word, const cmdEntry_t* table, int rows, int* index) {
  *index = findRow(upper(word), table, rows);
  return *index < 0 ? 0 : table[*index].code;
}

// Looks up by code, not by table index, and gives the first row with that code: for ZQC_CMD_HELP
// the HELP row, even if ? was typed. Null when no row has the code, which the callers below turn
// into 0, false or an empty table.
const cmdEntry_t* cmdRowOf(int command) {
  // escapeRow lies outside cmdTable, so the loop below would not find it.
  if (command == ZQC_CMD_ESCAPE) return &escapeRow;
  for (const cmdEntry_t& row : cmdTable)
    if (row.code == command) return &row;
  return nullptr;
}

uint8_t cmdFlags(int command) {
  const cmdEntry_t* row = cmdRowOf(command);
  return row ? row->flags : 0;
}

subCmdTable_t cmdSubTable(int command) {
  const cmdEntry_t* row = cmdRowOf(command);
  return row ? subCmdTable_t{row->subRows, row->subCount} : subCmdTable_t{nullptr, 0};
}

// Takes the row indexes set by ParseCommand and ParseSubCommand, unlike cmdFlags and
// cmdOperandLimit, which take codes. The -1 of an unmatched word or of the escape command gives
// null.
const uint16_t* cmdOptionList(int cmdIndex, int subIndex) {
  if (cmdIndex < 0 || cmdIndex >= CMD_TABLE_ROWS) return nullptr;
  const cmdEntry_t& row = cmdTable[cmdIndex];
  subCmdTable_t sub = cmdSubTable(row.code);
  // A command with sub-commands never falls back on a list of its own: until a sub-command is
  // matched, subIndex is -1, the result is null, and cmdOptionAllowed accepts the common options
  // only.
  if (sub.rows) return subIndex >= 0 && subIndex < sub.count ? sub.rows[subIndex].options : nullptr;
  return row.options;
}

bool cmdOptionAllowed(int id, int cmdIndex, int subIndex) {
  return inList(commonOpts, id) || inList(cmdOptionList(cmdIndex, subIndex), id);
}

namespace {

// The row that holds a command's operand facts: the sub-command's, for a
// command that has them; null when there is none.
const cmdEntry_t* operandRow(int command, int sub) {
  const cmdEntry_t* row = cmdRowOf(command);
  if (!row || !row->subRows) return row;
  // The first row with the code stands for all its synonyms; rowsAgree makes their operand facts
  // equal.
  for (int i = 0; i < row->subCount; ++i)
    if (row->subRows[i].code == sub) return &row->subRows[i];
  // Reached when the command needs a sub-command but sub is not in its table, as with the 0
  // ParseSubCommand returns for an unknown word; the limit is then 0 and no session is asked for.
  return nullptr;
}

}  // namespace

// Takes codes. QUERY ARCHIVE gives 1 from its sub-command row and SELECTIVE gives 20 from its own.
// The escape command gives -1, so the result can be negative.
int cmdOperandLimit(int command, int sub) {
  const cmdEntry_t* row = operandRow(command, sub);
  return row ? row->operands : 0;
}

// Where this is true the operand limit is at least 1, which rowsAgree enforces for the command and
// sub-command tables.
bool cmdOperandsNeedSession(int command, int sub) {
  const cmdEntry_t* row = operandRow(command, sub);
  return row && row->operandsNeedSession;
}
