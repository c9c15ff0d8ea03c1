// The command tables of the command-line client.
#include "cmdtable.h"

#include <cstring>
#include <string>

#include "strutil.h"
#include "zqvccb.h"

#define OPTS(name, ...) const uint16_t name[] = {__VA_ARGS__, 0}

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

int cmdOptCount(const uint16_t* list) {
  int n = 0;
  while (list && list[n] != 0) ++n;
  return n;
}

// Rows are searched in this order: the first one a word abbreviates wins.
const cmdEntry_t cmdTable[CMD_TABLE_ROWS] = {
    {"INCREMENTAL", 1, ZQC_CMD_INCREMENTAL, incrementalOpts},
    {"SELECTIVE", 1, ZQC_CMD_SELECTIVE, selectiveOpts},
    {"RESTORE", 3, ZQC_CMD_RESTORE, restoreOpts},
    {"RESTART", 5, ZQC_CMD_RESTART, nullptr},
    {"ARCHIVE", 1, ZQC_CMD_ARCHIVE, archiveOpts},
    {"RETRIEVE", 3, ZQC_CMD_RETRIEVE, retrieveOpts},
    {"HELP", 1, ZQC_CMD_HELP, nullptr},
    {"QUERY", 1, ZQC_CMD_QUERY, nullptr},
    {"MACRO", 2, ZQC_CMD_MACRO, nullptr},
    {"?", 1, ZQC_CMD_HELP, nullptr},
    {"QUIT", 3, ZQC_CMD_QUIT, nullptr},
    {"LOOP", 4, ZQC_CMD_LOOP, nullptr},
    {"DELETE", 1, ZQC_CMD_DELETE, nullptr},
    {"SET", 3, ZQC_CMD_SET, nullptr},
    {"SCHEDULE", 3, ZQC_CMD_SCHEDULE, nullptr},
    {"CANCEL", 3, ZQC_CMD_CANCEL, nullptr},
};

const cmdEntry_t qrysubcmdtab[16] = {
    {"ACCESS", 2, ZQC_SUB_ACCESS, nullptr},
    {"ARCHIVE", 2, ZQC_SUB_ARCHIVE, queryArchiveOpts},
    {"BACKUP", 1, ZQC_SUB_BACKUP, queryBackupOpts},
    {"DEVELOPERS", 10, ZQC_SUB_DEVELOPERS, nullptr},
    {"FILESPACE", 1, ZQC_SUB_FILESPACE, queryFilespaceOpts},
    {"FILESYSTEM", 1, ZQC_SUB_FILESPACE, queryFilespaceOpts},
    {"INCLEXCL", 8, ZQC_SUB_INCLEXCL, nullptr},
    {"DRIVE", 1, ZQC_SUB_FILESPACE, queryFilespaceOpts},
    {"VOLUME", 1, ZQC_SUB_FILESPACE, queryFilespaceOpts},
    {"MGMTCLASS", 1, ZQC_SUB_MGMTCLASS, queryMgmtclassOpts},
    {"OPTIONS", 1, ZQC_SUB_OPTIONS, nullptr},
    {"RESTORE", 1, ZQC_SUB_RESTORE, nullptr},
    {"SCHEDULE", 2, ZQC_SUB_SCHEDULE, nullptr},
    {"SESSION", 2, ZQC_SUB_SESSION, nullptr},
    {"TSA", 3, ZQC_SUB_TSA, nullptr},
    {"TRACESTATUS", 1, ZQC_SUB_TRACESTATUS, queryTracestatusOpts},
};

const cmdEntry_t delsubcmdtab[6] = {
    {"ACCESS", 2, ZQC_SUB_ACCESS, nullptr},     {"ARCHIVE", 2, ZQC_SUB_ARCHIVE, deleteArchiveOpts},
    {"FILESPACE", 1, ZQC_SUB_FILESPACE, nullptr}, {"FILESYSTEM", 1, ZQC_SUB_FILESPACE, nullptr},
    {"DRIVE", 1, ZQC_SUB_FILESPACE, nullptr},   {"VOLUME", 1, ZQC_SUB_FILESPACE, nullptr},
};

const cmdEntry_t setsubcmdtab[2] = {
    {"ACCESS", 1, ZQC_SUB_ACCESS, nullptr},
    {"PASSWORD", 1, ZQC_SUB_PASSWORD, nullptr},
};

const cmdEntry_t cancelsubcmdtab[1] = {{"RESTORE", 1, ZQC_SUB_RESTORE, nullptr}};
const cmdEntry_t restartsubcmdtab[1] = {{"RESTORE", 1, ZQC_SUB_RESTORE, nullptr}};

static_assert(sizeof(cmdTable) / sizeof(cmdTable[0]) == CMD_TABLE_ROWS);

namespace {

std::string upper(const char* word) {
  std::string w(word ? word : "");
  StrUpper(w.data());
  return w;
}

// The first row of the table that word (upper case) abbreviates.
int findRow(const std::string& w, const cmdEntry_t* rows, int count) {
  if (w.empty()) return -1;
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

int ParseCommand(const char* word, int* index, int inCommand) {
  *index = -1;
  if (word && word[0] == CMD_ESCAPE_CHAR) return ZQC_CMD_ESCAPE;
  int row = findRow(upper(word), cmdTable, CMD_TABLE_ROWS);
  if (row < 0) return ZQC_CMD_NONE;
  if (cmdTable[row].code == ZQC_CMD_SCHEDULE && inCommand) return ZQC_CMD_NONE;
  *index = row;
  return cmdTable[row].code;
}

int ParseSubCommand(const char* word, const cmdEntry_t* table, int rows, int* index) {
  *index = findRow(upper(word), table, rows);
  return *index < 0 ? 0 : table[*index].code;
}

subCmdTable_t cmdSubTable(int command) {
  switch (command) {
    case ZQC_CMD_QUERY: return {qrysubcmdtab, 16};
    case ZQC_CMD_DELETE: return {delsubcmdtab, 6};
    case ZQC_CMD_SET: return {setsubcmdtab, 2};
    case ZQC_CMD_CANCEL: return {cancelsubcmdtab, 1};
    case ZQC_CMD_RESTART: return {restartsubcmdtab, 1};
    default: return {nullptr, 0};
  }
}

const uint16_t* cmdOptionList(int cmdIndex, int subIndex) {
  if (cmdIndex < 0 || cmdIndex >= CMD_TABLE_ROWS) return nullptr;
  const cmdEntry_t& row = cmdTable[cmdIndex];
  subCmdTable_t sub = cmdSubTable(row.code);
  if (sub.rows) return subIndex >= 0 && subIndex < sub.count ? sub.rows[subIndex].options : nullptr;
  return row.options;
}

bool cmdOptionAllowed(int id, int cmdIndex, int subIndex) {
  return inList(commonOpts, id) || inList(cmdOptionList(cmdIndex, subIndex), id);
}

int cmdOperandLimit(int command, int sub) {
  switch (command) {
    case ZQC_CMD_HELP:
    case ZQC_CMD_LOOP: return 0;
    case ZQC_CMD_SCHEDULE:
    case ZQC_CMD_MACRO: return 1;
    case ZQC_CMD_RESTORE:
    case ZQC_CMD_RETRIEVE: return 2;
    case ZQC_CMD_QUERY:
      return sub == ZQC_SUB_ARCHIVE || sub == ZQC_SUB_BACKUP || sub == ZQC_SUB_SESSION || sub == ZQC_SUB_DEVELOPERS ||
                     sub == ZQC_SUB_INCLEXCL || sub == ZQC_SUB_TSA
                 ? 1
                 : 0;
    case ZQC_CMD_DELETE: return sub == ZQC_SUB_ARCHIVE ? 1 : 0;
    case ZQC_CMD_SET: return sub == ZQC_SUB_ACCESS ? 5 : 3;
    case ZQC_CMD_CANCEL:
    case ZQC_CMD_RESTART: return 0;
    case ZQC_CMD_ESCAPE: return -1;
    default: return 20;  // INCREMENTAL, SELECTIVE, ARCHIVE, QUIT
  }
}

bool cmdOperandsNeedSession(int command, int sub) {
  switch (command) {
    case ZQC_CMD_RESTORE:
    case ZQC_CMD_RETRIEVE:
    case ZQC_CMD_INCREMENTAL:
    case ZQC_CMD_SELECTIVE:
    case ZQC_CMD_ARCHIVE:
    case ZQC_CMD_QUIT: return true;
    case ZQC_CMD_QUERY: return cmdOperandLimit(command, sub) == 1;
    default: return false;
  }
}
