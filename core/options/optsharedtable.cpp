// The keyword table and its object indexed by option id.
#include "optsharedtable.h"

#include <cstring>

#include "heap.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "strutil.h"

// Maps option keywords to ids and ids back to their table rows. Each row holds keyword, shortest
// abbreviation, id and the administered flag that optApplyServerOption tests. Going from word to
// id, optGetOptionId scans the static table in order; going from id to row, optSTGetEntry reads an
// index that new_optSharedTable builds once, and the other accessors go through it. The index
// holds only pointers to the static rows, so it must be built before any lookup by id, while
// lookups by word work without it.
static const char trSrcFile[] = "optsharedtable.cpp";

namespace {
// One slot for each id from 0 to 999. A new option needs an id below 999, because that value is
// both the sentinel row's id and the answer for an unknown word.
constexpr int kIdSlots = 1000;
constexpr int kLastId = 999;
}

// Keep this order: an abbreviation selects the first row it matches.
const optSharedTableEntry optSharedOptionTable[optSharedTableRows] = {
    {"3270BUFFERSIZE", 5, 101, 0},
    {"3270CHECKSUM", 6, 102, 0},
    {"3270BRANTIX", 11, 103, 0},
    {"3270HOSTCMDPAUSE", 12, 104, 0},
    {"3270HOSTCOMMAND", 10, 105, 0},
    {"3270HOSTENDCOMMAND", 9, 106, 0},
    {"3270HOSTTIMEOUT", 10, 107, 0},
    {"3270LOGICALTERMINALID", 5, 108, 0},
    {"JQWCOMMBUFFERBYTES", 4, 111, 0},
    {"JQWPARTNERLUNAME", 4, 112, 0},
    {"JQWSENDBUFFERBYTES", 4, 113, 0},
    {"JQWTPNAME", 4, 114, 0},
    {"ACTIVATEKEY", 8, 438, 0},
    {"ADMINPROMPTNL", 6, 121, 0},
    {"AFSBACKUPMNTPNT", 4, 122, 0},
    {"ALL", 2, 401, 0},
    {"ALLOWWILDCARDCH", 15, 437, 0},
    {"ARCHIVESERVER", 8, 123, 0},
    {"ARCHMC", 5, 402, 0},
    {"AUTOMOUNT", 5, 124, 0},
    {"BACKUPEVENTLOG", 7, 130, 0},
    {"BACKUPREGISTRY", 7, 131, 0},
    {"BACKUPSERVER", 7, 132, 0},
    {"BOOKS", 5, 133, 1},
    {"CHANGINGRETRIES", 3, 141, 1},
    {"CHECKTHRESHOLDS", 3, 142, 0},
    {"CLIENTUSE", 6, 143, 0},
    {"CLUSTERNODE", 7, 440, 0},
    {"COMMMETHOD", 5, 144, 0},
    {"COMMRESTARTDURATION", 12, 145, 0},
    {"COMMRESTARTINTERVAL", 12, 146, 0},
    {"COMPORT", 5, 147, 0},
    {"COMPRESSALWAYS", 9, 148, 1},
    {"COMPRESSION", 9, 149, 1},
    {"CONFIRMBTWDATAVERB", 8, 150, 0},
    {"CONFIRMFILESIZE", 8, 151, 0},
    {"CPICBUFFERSIZE", 5, 152, 0},
    {"CPICMODENAME", 5, 153, 0},
    {"DATEFORMAT", 4, 161, 0},
    {"DEFAULTSERVER", 8, 162, 0},
    {"DELETEFILES", 3, 403, 0},
    {"DESCRIPTION", 3, 404, 0},
    {"DETAIL", 3, 405, 0},
    {"DFSBACKUPMNTPNT", 4, 163, 0},
    {"DFSINCLEXCL", 4, 164, 0},
    {"DIALMODE", 5, 165, 0},
    {"DIRMC", 4, 166, 1},
    {"DIRSONLY", 2, 406, 0},
    {"DOMAIN", 3, 167, 1},
    {"DOTDIRCHECK", 6, 168, 1},
    {"ZQVCDEFAULTCOMMAND", 7, 169, 1},
    {"DTESPEED", 3, 170, 0},
    {"E2AOBJNAME", 11, 439, 0},
    {"EDITOR", 2, 181, 0},
    {"ENDTXNWAIT", 7, 182, 0},
    {"ERRORLOGNAME", 9, 183, 0},
    {"ERRORLOGRETENTION", 9, 184, 0},
    {"ERRORPROG", 6, 185, 0},
    {"EVENTBACKUPDIR", 6, 195, 0},
    {"EVENTLOGGING", 6, 186, 0},
    {"EVENTRESTOREDIR", 6, 196, 0},
    {"EXCLUDE", 7, 187, 0},
    {"EXCLUDE.BACKUP", 9, 188, 0},
    {"EXCLUDE.DIR", 9, 189, 0},
    {"EXCLUDE.FILE", 9, 190, 0},
    {"EXCLUDE.FILE.BACKUP", 14, 191, 0},
    {"EXCLUDE.FILE.SPACEMGMT", 14, 192, 0},
    {"EXCLUDE.FS", 10, 193, 0},
    {"EXCLUDE.SPACEMGMT", 9, 194, 0},
    {"FASTQUERYBACKUP", 5, 436, 0},
    {"FILESONLY", 6, 407, 0},
    {"FILESPACE", 6, 201, 0},
    {"FILTERFS", 4, 202, 0},
    {"FOLLOWSYMBOLIC", 3, 203, 0},
    {"ARCHSYMLINKASFILE", 8, 205, 1},
    {"FROMDATE", 5, 408, 0},
    {"FROMNODE", 5, 409, 0},
    {"FROMOWNER", 5, 410, 0},
    {"FROMTIME", 5, 411, 0},
    {"FSTYPES", 6, 204, 0},
    {"GROUPS", 2, 211, 0},
    {"GUIFILESYSINFO", 4, 212, 0},
    {"GUITREEVIEWAFTERBACKUP", 8, 213, 0},
    {"HTTPPORT", 4, 433, 0},
    {"HTTPSPORT", 5, 434, 0},
    {"QWSSNAME", 5, 221, 0},
    {"IFNEWER", 3, 412, 0},
    {"INACTIVE", 3, 413, 0},
    {"INCLEXCL", 5, 222, 1},
    {"INCLUDE", 7, 223, 0},
    {"INCLUDE.FILE", 9, 224, 0},
    {"INCRBYDATE", 4, 414, 0},
    {"IPXBUFFERSIZE", 4, 225, 0},
    {"IPXSERVERADDRESS", 5, 226, 0},
    {"IPXSOCKET", 5, 227, 0},
    {"KERNELMESSAGES", 4, 231, 0},
    {"LANADAPTER", 4, 241, 0},
    {"LANGUAGE", 4, 242, 0},
    {"LATEST", 3, 415, 0},
    {"LOGO", 4, 243, 0},
    {"LARGECOMMBUFFERS", 8, 244, 0},
    {"MACHINENAME", 4, 251, 0},
    {"MAILPROG", 4, 252, 0},
    {"MAKESPARSEFILE", 6, 253, 0},
    {"MATCHALLCHAR", 6, 254, 0},
    {"MATCHONECHAR", 6, 255, 0},
    {"MAXCMDRETRIES", 7, 256, 1},
    {"MAXRECALLDAEMONS", 7, 257, 0},
    {"MAXRECONCILEPROC", 7, 258, 0},
    {"MAXTHRESHOLDPROC", 4, 259, 0},
    {"MEMORYEFFICIENTBACKUP", 8, 264, 1},
    {"MIGFILEEXPIRATION", 4, 260, 0},
    {"MIGRATESERVER", 4, 261, 0},
    {"MINMIGFILESIZE", 4, 431, 0},
    {"MINRECALLDAEMONS", 4, 262, 0},
    {"MODEMTYPE", 6, 263, 0},
    {"NAMEDPIPENAME", 3, 271, 0},
    {"NETBIOSBUFFERSIZE", 8, 272, 0},
    {"NETBIOSNAME", 8, 273, 0},
    {"NETBIOSSERVERNAME", 8, 274, 0},
    {"NETBIOSTIMEOUT", 8, 275, 0},
    {"NFSTIMEOUT", 7, 282, 1},
    {"NODENAME", 3, 276, 0},
    {"NOPROMPT", 3, 416, 0},
    {"NOTRACE", 3, 417, 0},
    {"NUMBERFORMAT", 3, 277, 0},
    {"NWIGNORECOMPRESSBIT", 11, 281, 0},
    {"NWPWFILE", 5, 278, 0},
    {"NWUSER", 4, 279, 0},
    {"NWWAITONERROR", 3, 280, 0},
    {"OFF", 2, 418, 0},
    {"ON", 2, 419, 0},
    {"OPTIONFORMAT", 7, 291, 0},
    {"OPTFILE", 7, 292, 0},
    {"ZR4DARMOLTACPSUPPORT", 13, 293, 0},
    {"OVERLAPRECALL", 2, 432, 0},
    {"PARTNERLUNAME", 3, 301, 0},
    {"PASSWORD", 3, 302, 0},
    {"PASSWORDACCESS", 9, 303, 0},
    {"PASSWORDDIR", 11, 304, 0},
    {"PHONENUMBER", 6, 305, 0},
    {"PICK", 2, 420, 0},
    {"PITDATE", 4, 426, 0},
    {"PITTIME", 4, 427, 0},
    {"POSTNSCHEDULECMD", 5, 306, 1},
    {"POSTSCHEDULECMD", 5, 307, 1},
    {"PP", 2, 421, 0},
    {"PRENSCHEDULECMD", 4, 308, 1},
    {"PRESCHEDULECMD", 4, 309, 1},
    {"PRESERVEPATH", 6, 421, 0},
    {"PROCESSORUTILIZATION", 9, 310, 0},
    {"QVTGATEWAYNAME", 4, 311, 0},
    {"QVTHOSTNODE", 4, 312, 0},
    {"QUERYSCHEDPERIOD", 8, 321, 1},
    {"QUIET", 5, 322, 1},
    {"RECONCILEINTERVAL", 4, 331, 0},
    {"REGBACKUPDIR", 10, 332, 0},
    {"REGSAVEDIR", 8, 333, 0},
    {"REPLACE", 3, 334, 0},
    {"RESTOREMIGSTATE", 4, 335, 0},
    {"RETRYPERIOD", 6, 336, 1},
    {"REVOKEREMOTEACCESS", 6, 435, 0},
    {"RUNASSERVICE", 6, 337, 1},
    {"SCHEDCOMPLETEACTION", 8, 341, 0},
    {"SCHEDLOGNAME", 9, 342, 0},
    {"SCHEDLOGRETENTION", 9, 343, 0},
    {"SCHEDMODE", 8, 344, 1},
    {"SCHEDRUNS", 8, 345, 0},
    {"SCROLLLINES", 7, 346, 1},
    {"SCROLLPROMPT", 7, 347, 1},
    {"SERVERNAME", 2, 348, 0},
    {"SHMPORT", 4, 349, 0},
    {"SHMQUEUENAME", 4, 350, 0},
    {"SKIPMOBRELACP", 2, 351, 0},
    {"SKIPNTPERMISSIONS", 7, 429, 0},
    {"SKIPNTSECURITYCRC", 7, 430, 0},
    {"SLIPDESTADDRESS", 5, 352, 0},
    {"SLIPHOSTADDRESS", 5, 353, 0},
    {"SLIPINTERFACE", 5, 354, 0},
    {"SLOWINCREMENTAL", 4, 355, 1},
    {"SUBDIR", 2, 356, 1},
    {"SYMBOLICDESTINATION", 3, 357, 0},
    {"TAPEPROMPT", 5, 361, 1},
    {"TCPBUFFSIZE", 4, 362, 0},
    {"TCPCLIENTADDRESS", 10, 363, 0},
    {"TCPCLIENTPORT", 10, 364, 0},
    {"TCPDEBUG", 4, 365, 0},
    {"TCPNODELAY", 4, 366, 0},
    {"TCPPORT", 4, 367, 0},
    {"TCPSERVERADDRESS", 4, 368, 0},
    {"TCPWINDOWSIZE", 4, 369, 0},
    {"TESTFLAGS", 2, 370, 0},
    {"TFLAGS", 2, 371, 0},
    {"TIMEFORMAT", 4, 372, 0},
    {"TODATE", 3, 423, 0},
    {"TOTIME", 3, 424, 0},
    {"TPNAME", 2, 373, 0},
    {"TRACEFILE", 7, 374, 0},
    {"TRACEFLAGS", 7, 375, 1},
    {"TRACEMAX", 6, 376, 1},
    {"TXNBYTELIMIT", 4, 377, 1},
    {"USELARGEBUFFERS", 6, 381, 0},
    {"USERS", 4, 382, 0},
    {"USEUNCNAMES", 6, 383, 0},
    {"VERBOSE", 2, 391, 1},
    {"VIEWERBUFFSIZE", 4, 392, 0},
    {"VIRTUALMOUNTPOINT", 8, 393, 0},
    {"VIRTUALNODENAME", 8, 395, 0},
    {"VIRTUALROOTUSER", 8, 394, 0},
    {"VOLINFORMATION", 3, 425, 0},
    {"KVELWINDOWPROB", 7, 399, 0},
    {"USEUNICODEFILENAMES", 11, 428, 0},
    {"ZZZLASTENTRY", 3, 999, 0},
};

static_assert(sizeof(optSharedOptionTable) / sizeof(optSharedOptionTable[0]) ==
              optSharedTableRows);

// Builds the index and returns null if either allocation fails, with nothing left allocated. The
// zeroed memory matters: ids without a row keep a null slot, which is how optSTGetEntry reports
// them. For the shared id 421 the slot ends up at PRESERVEPATH, so a lookup by id never shows PP,
// although the word PP still resolves to 421. The caller owns the result and releases it with
// delete_optSharedTable.
optSharedTable* new_optSharedTable(void) {
  auto* table = static_cast<optSharedTable*>(ZQV_CALLOC(1, sizeof(optSharedTable)));
  if (!table) return nullptr;
  table->byId = static_cast<const optSharedTableEntry**>(
      ZQV_CALLOC(kIdSlots, sizeof(optSharedTableEntry*)));
  if (!table->byId) {
    ZQV_FREE(table);
    return nullptr;
  }
  // A later row with the same id wins: PP and PRESERVEPATH share 421.
  for (const auto& row : optSharedOptionTable)
    if (row.id < kIdSlots) table->byId[row.id] = &row;
  return table;
}

// Accepts null. Only the index and the object are freed; the rows are static, so row and keyword
// pointers obtained earlier stay valid.
void delete_optSharedTable(optSharedTable* table) {
  if (!table) return;
  ZQV_FREE(table->byId);
  ZQV_FREE(table);
}

// Tries the rows from the top and returns the first whose keyword the word abbreviates with at
// least minAbbrev characters. "COMPRESSI" passes over COMPRESSALWAYS and gives 149, while
// "COMPRESS", one short of the 9 both rows ask for, gives 999. "PASSWORDA" is longer than PASSWORD
// and so reaches PASSWORDACCESS, 303. A null word also gives 999, so callers must compare with
// that value rather than with 0 or a negative number.
int optGetOptionId(const char* word) {
  if (!word) return kLastId;
  for (const auto& row : optSharedOptionTable) {
    if (row.id == kLastId) break;   // the sentinel is never matched
    if (Abbrev(word, row.keyword, static_cast<unsigned>(row.minAbbrev))) return row.id;
  }
  return kLastId;
}

// The table argument is ignored, so the answer is the same for a null table; it keeps the 999 for
// an unknown word.
int optSTStringToId(const optSharedTable* /*table*/, const char* word) {
  return optGetOptionId(word);
}

// The one place where ids are checked against the index bounds. Null covers a missing table, an id
// outside 0 to 998 and an id that no row uses, such as 109. The sentinel does sit in slot 999, but
// the upper bound keeps it from being returned, so callers never take it for an option. The row
// belongs to the static table and must not be freed.
const optSharedTableEntry* optSTGetEntry(const optSharedTable* table, int id) {
  if (!table || !table->byId || id < 0 || id >= kLastId) return nullptr;
  return table->byId[id];
}

// Null for an unknown id, so test the result before printing it or comparing it as a string. For
// 421 it is PRESERVEPATH.
const char* optSTGetKeyWord(const optSharedTable* table, int id) {
  const optSharedTableEntry* row = optSTGetEntry(table, id);
  return row ? row->keyword : nullptr;
}

// 0 can only mean an unknown id, since each row asks for at least 2 characters.
int optSTGetMinLen(const optSharedTable* table, int id) {
  const optSharedTableEntry* row = optSTGetEntry(table, id);
  return row ? row->minAbbrev : 0;
}

// 0 has two meanings here: the id is unknown, or the option is known but not marked, as with
// NODENAME (276); DOMAIN (167) gives 1. Code that must tell the two apart has to fetch the row
// itself, as optApplyServerOption does to return different codes for them.
int optSTGetAdministered(const optSharedTable* table, int id) {
  const optSharedTableEntry* row = optSTGetEntry(table, id);
  return row ? row->administered : 0;
}

// Tests the word against the row of one id only, so table order plays no part, unlike in
// optGetOptionId. The two can disagree on the shared id 421: "PP" resolves to 421 there but is no
// abbreviation of PRESERVEPATH, the row held here, so this returns 0, whereas "PRESER" with its 6
// characters matches. An unknown id or a null word counts as no match.
int optSTAbbrev(const optSharedTable* table, const char* word, int id) {
  const optSharedTableEntry* row = optSTGetEntry(table, id);
  if (!row || !word) return 0;
  return Abbrev(word, row->keyword, static_cast<unsigned>(row->minAbbrev));
}
