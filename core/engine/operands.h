// File operands as the user types them (backup, archive, restore, retrieve,
// query and delete, and a restore's destination) turned into file name records:
// file space, high-level name (the directory path) and low-level name (the
// last component). Relative names are made absolute against the current
// directory, "." and ".." are resolved, and the file space is found among
// the local mount points or among the node's file spaces on the server.
// The text routines these build on live in core/base/operandtext.h; these
// need the file layer and the server file-space table, so they sit here.
#pragma once

struct Sess_o;
struct corrSTable_t;
struct fileSpec_t;

// Limits, in characters: the absolute form of a local or server operand
// and the current directory it is built on; the low-level name with its
// delimiter, and every component of a destination's path.
constexpr int OPERAND_MAX = 1023;
constexpr int OPERAND_CWD_MAX = 1024;
constexpr int OPERAND_COMPONENT_MAX = 256;
constexpr int OPERAND_DEST_HL_MAX = 1023;

extern "C" {

// A local object: the file space is the longest mount point that holds the
// name; wildcards only in the last component; an operand naming a file
// space's root with a trailing delimiter means everything in it ("/*").
// A new file name record (the caller deletes it), or null: no current
// directory, no memory, a name too long, a wildcard before the last component.
fileSpec_t* parseBackOperand(const char* operand);

// A server object of nodeName: the file space is the longest of the node's
// file spaces that the name begins with, or the one named in braces
// ("{/data}/x"); wildcards anywhere but in the file space. When the name
// goes on past its file space, the record gets that file space's number from
// the table (pointed at session and nodeName and loaded once for the
// operand), else 0. fsNameOut (FS_NAME_SIZE bytes, may be null) gets the
// file space found, empty when none. Null as for parseBackOperand, and for
// a "{" without "}".
fileSpec_t* parseRestOperand(const char* operand, const char* nodeName, char* fsNameOut, corrSTable_t* table,
                             Sess_o* session);

// Where a restore of source goes: a local name without any wildcard, with
// the name spaces of source; a trailing delimiter leaves the low-level name
// the delimiter alone. Null as for parseBackOperand, and for a path of
// OPERAND_DEST_HL_MAX characters or more or a component longer than
// OPERAND_COMPONENT_MAX.
fileSpec_t* parseDestOperand(const fileSpec_t* source, const char* destination);

}
