// The command tables of the command-line client: every command and
// sub-command keyword with its shortest abbreviation and code, the options
// each allows beside the common ones, how many operands each takes, and
// what the driver runs for each command.
#pragma once

#include <cstdint>

// Option identifiers of the option table that the tables and the parser
// name (the option object's keyword table gives the same numbers).
enum zqcOptId : uint16_t {
  OID_BACKUPEVENTLOG = 130, OID_BACKUPREGISTRY = 131, OID_CHANGINGRETRIES = 141, OID_COMMMETHOD = 144,
  OID_COMPORT = 147, OID_COMPRESSALWAYS = 148, OID_COMPRESSION = 149, OID_CPICBUFFERSIZE = 152,
  OID_CPICMODENAME = 153, OID_DATEFORMAT = 161, OID_DOMAIN = 167, OID_EDITOR = 181, OID_ERRORLOGNAME = 183,
  OID_ERRORLOGRETENTION = 184, OID_EVENTLOGGING = 186, OID_FILESPACE = 201, OID_FOLLOWSYMBOLIC = 203,
  OID_ARCHSYMLINKASFILE = 205, OID_IPXBUFFERSIZE = 225, OID_IPXSERVERADDRESS = 226, OID_IPXSOCKET = 227,
  OID_LANADAPTER = 241, OID_LANGUAGE = 242, OID_LARGECOMMBUFFERS = 244, OID_MACHINENAME = 251,
  OID_MAXCMDRETRIES = 256, OID_MEMORYEFFICIENTBACKUP = 264, OID_NAMEDPIPENAME = 271,
  OID_NETBIOSBUFFERSIZE = 272, OID_NETBIOSNAME = 273, OID_NETBIOSSERVERNAME = 274, OID_NETBIOSTIMEOUT = 275,
  OID_NODENAME = 276, OID_NUMBERFORMAT = 277, OID_NWPWFILE = 278, OID_NWUSER = 279, OID_NFSTIMEOUT = 282,
  OID_OPTFILE = 292, OID_PARTNERLUNAME = 301, OID_PASSWORD = 302, OID_PASSWORDACCESS = 303,
  OID_POSTNSCHEDULECMD = 306, OID_POSTSCHEDULECMD = 307, OID_PRENSCHEDULECMD = 308, OID_PRESCHEDULECMD = 309,
  OID_QUERYSCHEDPERIOD = 321, OID_QUIET = 322, OID_REPLACE = 334, OID_RESTOREMIGSTATE = 335,
  OID_RETRYPERIOD = 336, OID_RUNASSERVICE = 337, OID_SCHEDCOMPLETEACTION = 341, OID_SCHEDLOGNAME = 342,
  OID_SCHEDLOGRETENTION = 343, OID_SCHEDMODE = 344, OID_SCHEDRUNS = 345, OID_SCROLLLINES = 346,
  OID_SCROLLPROMPT = 347, OID_SERVERNAME = 348, OID_SLOWINCREMENTAL = 355, OID_SUBDIR = 356,
  OID_SYMBOLICDESTINATION = 357, OID_TAPEPROMPT = 361, OID_TCPBUFFSIZE = 362, OID_TCPCLIENTADDRESS = 363,
  OID_TCPCLIENTPORT = 364, OID_TCPDEBUG = 365, OID_TCPPORT = 367, OID_TCPSERVERADDRESS = 368,
  OID_TCPWINDOWSIZE = 369, OID_TESTFLAGS = 370, OID_TFLAGS = 371, OID_TIMEFORMAT = 372, OID_TPNAME = 373,
  OID_TRACEFILE = 374, OID_TRACEFLAGS = 375, OID_TRACEMAX = 376, OID_TXNBYTELIMIT = 377,
  OID_USELARGEBUFFERS = 381, OID_USEUNCNAMES = 383, OID_VERBOSE = 391, OID_VIRTUALMOUNTPOINT = 393,
  OID_VIRTUALROOTUSER = 394, OID_VIRTUALNODENAME = 395, OID_USEUNICODEFILENAMES = 428,
  OID_SKIPNTPERMISSIONS = 429, OID_SKIPNTSECURITYCRC = 430, OID_ACTIVATEKEY = 438, OID_CLUSTERNODE = 440,
  // The command-local options, which the parser handles itself.
  OID_ALL = 401, OID_ARCHMC = 402, OID_DELETEFILES = 403, OID_DESCRIPTION = 404, OID_DETAIL = 405,
  OID_DIRSONLY = 406, OID_FILESONLY = 407, OID_FROMDATE = 408, OID_FROMNODE = 409, OID_FROMOWNER = 410,
  OID_FROMTIME = 411, OID_IFNEWER = 412, OID_INACTIVE = 413, OID_INCRBYDATE = 414, OID_LATEST = 415,
  OID_NOPROMPT = 416, OID_NOTRACE = 417, OID_OFF = 418, OID_ON = 419, OID_PICK = 420, OID_PRESERVEPATH = 421,
  OID_TODATE = 423, OID_TOTIME = 424, OID_VOLINFORMATION = 425, OID_PITDATE = 426, OID_PITTIME = 427,
  OID_NONE = 999,
};

struct zqvcCB_t;

// What DoFunc runs for a command: its return code.
typedef int (*cmdHandler_t)(zqvcCB_t& cb);

// What the driver does around a command's handler (cmdEntry_t.flags).
enum : uint8_t {
  CMD_BACKUP_SUMMARY = 0x01,   // the backup summary follows it
  CMD_RESTORE_SUMMARY = 0x02,  // the restore summary follows it
  CMD_SCHEDULE_LOG = 0x04,     // run by the scheduler, its start and end go to the schedule log
  CMD_NO_INSTR_DETAIL = 0x08,  // the instrumentation detail is not printed after it
};

// One row of a command or sub-command table, all a command's facts: its
// keyword, shortest abbreviation and code; the options it allows beside
// the common ones (ended by 0) or null for none; how many operands it takes
// after the sub-command word (-1: the rest of the line is not parsed) and
// whether the session is checked before the first is stored. A command
// with sub-commands names their table, whose rows then hold those three.
// Command rows alone have the driver's flags and the handler. Rows that
// share a code (HELP and ?, the file-space synonyms) agree in all but the
// keyword; the tables check that, and the rest, as they are compiled.
struct cmdEntry_t {
  const char* keyword;
  uint16_t minLen;
  int code;
  const uint16_t* options;
  int operands = 0;
  bool operandsNeedSession = false;
  const cmdEntry_t* subRows = nullptr;
  int subCount = 0;
  uint8_t flags = 0;
  cmdHandler_t run = nullptr;  // null: nothing runs, the code is 0
};

struct subCmdTable_t {
  const cmdEntry_t* rows;
  int count;
};

enum { CMD_TABLE_ROWS = 16, CMD_ESCAPE_CHAR = 27 };

extern const cmdEntry_t cmdTable[CMD_TABLE_ROWS];
extern const cmdEntry_t qrysubcmdtab[16];
extern const cmdEntry_t delsubcmdtab[6];
extern const cmdEntry_t setsubcmdtab[2];
extern const cmdEntry_t cancelsubcmdtab[1];
extern const cmdEntry_t restartsubcmdtab[1];

extern const uint16_t commonOpts[];
extern const uint16_t incrementalOpts[], selectiveOpts[], archiveOpts[], restoreOpts[], retrieveOpts[];
extern const uint16_t deleteArchiveOpts[], queryArchiveOpts[], queryBackupOpts[], queryFilespaceOpts[];
extern const uint16_t queryMgmtclassOpts[], queryTracestatusOpts[], regrestOpts[];

// Number of identifiers in a list (its ending 0 not counted).
int cmdOptCount(const uint16_t* list);

extern "C" {

// The command code of word (upper-cased here in a copy): 98 for a word that
// begins with the escape character, else the first row of cmdTable it
// abbreviates; 0 and *index -1 when none. SCHEDULE is refused while
// inCommand, so that a macro or scheduled action cannot start the scheduler.
int ParseCommand(const char* word, int* index, int inCommand);

// The code of word in a sub-command table; 0 and *index -1 when none.
int ParseSubCommand(const char* word, const cmdEntry_t* table, int rows, int* index);

}

// The row of a command code: the first in cmdTable, or the escape
// command's own (it has no keyword); null for any other code.
const cmdEntry_t* cmdRowOf(int command);
// The driver's flags of a command; 0 for a code without a row.
uint8_t cmdFlags(int command);

// The sub-command table of a command; rows 0 for commands without one.
subCmdTable_t cmdSubTable(int command);

// Whether option id is allowed for the command row (and sub-command row,
// or -1): in commonOpts or in the row's own list.
bool cmdOptionAllowed(int id, int cmdIndex, int subIndex);
// The list that decides beside commonOpts (null when none).
const uint16_t* cmdOptionList(int cmdIndex, int subIndex);

// How many operands the command takes after its sub-command word; -1 for
// the escape command, whose rest of line is not parsed.
int cmdOperandLimit(int command, int subCommand);

// Whether the operands of the command need the session checked first, so
// that options the server forces are in force when they are read.
bool cmdOperandsNeedSession(int command, int subCommand);
