// The commands that look at or change what the server keeps for the node:
// the QUERY, DELETE, SET, CANCEL and RESTART dispatchers, the listings of
// the query sub-commands with the pager every listing line goes through,
// the access-rule commands, DELETE FILESPACE, SET PASSWORD, and HELP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "int64.h"

struct Sess_o;
struct fileSpec_t;
struct corrSTable_t;
struct _CorrSInfo;
struct RestartList_t;
struct RestartEntry_t;
struct pmMgmtClass;

// Listing kinds the pager is told (the paging prompt does not use them).
enum { ZQC_LIST_BACKUP = 1, ZQC_LIST_ARCHIVE = 2, ZQC_LIST_RESTORE = 3, ZQC_LIST_DELETE = 4 };

// The pager's answer for an empty line.
enum { ZQC_RC_EMPTY_LINE = 999 };

extern "C" {

// One listing line: cut to the screen width, paged with the paging prompt
// and headed by the current command's headings. 0; 101 when the user
// stopped the listing; 999 for an empty line. lines counts the lines shown
// since the last heading.
int ZqcDisplayResp(const char* line, int kind, int* lines);

int QueryBA(int kind);
int QueryFilespace(void);
int PrintFilespaceTable(corrSTable_t* table, _CorrSInfo** index);
int QueryMC(void);
int DisplayMC(const pmMgmtClass* mc);
int QueryRE(void);
void ZqcPrintRestQryResp(RestartList_t* list);
// Lists the restartable restores and asks for one (mode 1: to cancel it).
// 0 with *out; 101 when the user quit; -1 when the entry is missing.
int ChooseRestartSession(RestartList_t* list, RestartEntry_t** out, int mode);
int CancelRestore(void);
int QuerySched(void);
void QueryDevelopers(void);

int PrintAccess(int deleting);
// 1 when the last character of name is the directory delimiter of the names.
int isADirectory(const char* name, const fileSpec_t* spec);
int SetAccess(void);
int DeleteFilespace(void);
int SetPassword(int first, char** operands, int count, Sess_o* session);

}

// The query node of the session (its own node when none is set).
const char* zqcQueryNode(Sess_o* session);
// Reports a failed return code through the one reporting routine.
void zqcReport(int rc, const char* name);
// The text of a message, for use as an insert or a column.
std::string zqcMessageText(unsigned msg);
// Signs the session on when it is not: 0, or the failure, reported.
int zqcCheckSession(int sendOptions);

// The 17-character size column of a backup or archive line of a directory:
// "API", the scaled number right-aligned in 11 characters and a unit letter.
std::string zqcScaledSize(zqUint64_t size);

// The text as the terminal may show it: control bytes other than newline
// and tab become \xNN, so that a name from the server cannot move the
// cursor or change the terminal's state.
std::string zqcVisibleText(const char* text, size_t length);

// The pieces a line of length characters is printed in on a screen of
// width columns: full-width pieces and the rest, never an empty last one.
int zqcPieceCount(size_t length, int width);

// The screen size the pager uses: read once, and again after the window
// changed size (SIGWINCH).
void zqcPagerScreenSize(int* rows, int* columns);
