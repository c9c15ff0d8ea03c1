// The command tables of the command-line client: every command and
// sub-command keyword with its shortest abbreviation and code, the options
// each allows beside the common ones, how many operands each takes, and
// what the driver runs for each command.
#pragma once

#include <cstdint>

#include "optids.h"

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
