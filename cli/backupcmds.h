// The commands that send data to the server: INCREMENTAL, SELECTIVE and
// ARCHIVE (their entries are declared in zqccmds.h), and the step they
// share, which checks an operand's file system and registers its file
// space on the server.
#pragma once

#include <cstddef>

#include "backupobj.h"

struct Sess_o;
struct corrCTable_t;
struct corrSTable_t;
struct fileSpec_t;

extern "C" {

// Finds the operand's local file system in the client table, checks it
// against the cluster rules, registers or updates its file space on the
// server (the session's own node) and completes the names with the file-space
// number, the client table entry and a last part of one name. 0 with the
// registered file-space name in fsNameOut, or -1 once the reason is
// reported.
int PrepareFilespace(Sess_o* session, corrCTable_t* clientTable, corrSTable_t* serverTable, fileSpec_t* spec,
                     char* fsNameOut, size_t fsNameSize, const char* operand);

}

// The backup request the command builds for an operand of kind
// (BACK_TYPE_INCREMENTAL, _SELECTIVE or _ARCHIVE) from the control block
// and the options; exposed for the tests.
BackupSpec zqcBuildBackupSpec(fileSpec_t* spec, zqBackType_t kind);
