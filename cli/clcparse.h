// The command parser of the command-line client: turns the program's
// arguments, an interactive or macro line, or a scheduled command into the
// control block (command, sub-command, operands, command-local options);
// every other dash option goes to the option object. It also reads loop and
// macro lines, keeps the macro stack, and holds the paging prompt of long
// listings and the four options each command may change for itself only.
#pragma once

#include "operandtext.h"
#include "zqvccb.h"

// The options wanted before the option files are read: OPTFILE,
// USELARGEBUFFERS, LARGECOMMBUFFERS, TRACEMAX, TRACEFILE, CLUSTERNODE,
// NODENAME, then the row that ends the table.
enum { CLC_LOCAL_OPTIONS = 7 };
enum { CLC_PRE_OPTFILE, CLC_PRE_USELARGEBUFFERS, CLC_PRE_LARGECOMMBUFFERS, CLC_PRE_TRACEMAX, CLC_PRE_TRACEFILE,
       CLC_PRE_CLUSTERNODE, CLC_PRE_NODENAME };
extern preScanEntry_t clcLocalOptions[CLC_LOCAL_OPTIONS + 1];

// Return codes of the parser beside 0 and the option layer's codes.
enum { CLC_RC_CONFLICT = 1, CLC_RC_SYNTAX = -1 };

extern "C" {

// With a pre-scan table: fills the table's values from the command line
// (the pre-scan's result). Without one: parses the next command into
// zqvcCB: 0 on success (also when a macro file ended: the command is then
// 0), 1 for an empty loop line or conflicting options, -1 or 400 for a
// syntax error, 102 when memory runs out, or the code of a failing option
// validation or quoted word. Every error is reported here. In scheduler
// mode argv[0] is the scheduled command text.
int clcParseCmdLine(int argc, char** argv, preScanEntry_t* preScanTable);

// Joins the arguments after the program name into line (ZQC_LINE_SIZE
// bytes), quoting those that hold a blank or tab, and wipes the value of
// a PASSWORD option in argv, so that the process list does not show it.
// 0, or -1 when the line does not fit (line is then empty).
int remakeCmdLine(int argc, char** argv, char* line);

// Reads the next loop or macro line into line (ZQC_LINE_SIZE bytes):
// 0 a line is ready, 1 the line is empty, -1 a macro file ended. At the
// end of standard input the program ends (status 0).
int argSetup(char* line);

// The MACRO command: opens the first operand as the innermost macro file.
// 0, or -1 (reported) at the nesting limit, without an operand or when
// the file cannot be opened.
int ZqcMacro(void);

// The paging prompt of long listings: once *lines reaches SCROLLLINES (and
// SCROLLPROMPT is on and the user did not choose to go on) asks whether to
// go on. 101 when the user stops; else 0, with *lines set back to 0 after
// a prompt and *noMore 1 when the user chose to go on without prompts.
int CheckPrompt(int* lines, int* answer, int* noMore, int unused);

// Mode 1 puts back the saved REPLACE, SUBDIR, SCROLLPROMPT and SCROLLLINES
// values; any other mode saves them.
void SetPersistentOptionBlock(int mode);

// Signs the session on when it is not, before an operand that needs the
// server; a failure is reported and parsing goes on.
void clcParseCheckSession(void);

}

// Forgets the saved option values (the next parse saves them again).
void clcResetParser(void);

// A copy of line with the value of every PASSWORD option replaced by
// asterisks, for traces and echoes.
void clcMaskPasswords(const char* line, char* out, int outSize);
