// The two records that the restore and retrieve controllers keep and their
// windows and dialogs edit: which objects are restored and how existing
// ones are replaced, and where the restored objects go. Both are plain
// words so that a dialog can work on a copy and hand it back whole.
#pragma once

#include <cstdint>

#include "basetree.h"
#include "zqtypes.h"

struct fileSpec_t;

// Bits of DcgRestOptions::forcedMask: options the server forces.
enum : uint32_t {
  REST_FORCED_SKIPNTPERMISSIONS = 8,
  REST_FORCED_SKIPNTSECURITYCRC = 16,
  REST_FORCED_REPLACE = 512,
  REST_FORCED_IFNEWER = 1024,
};

struct DcgRestOptions {
  cliFuncState_t operation;  // cliRestore or cliRetrieve
  uint32_t forcedMask;
  // Exactly one of the three is 1.
  zqBool_t filesOnly;
  zqBool_t directoriesOnly;
  zqBool_t filesAndDirectories;
  // The REPLACE option: Prompt is prompt 1 (the options dialog stores
  // replace 1 beside it), Yes replace 1, All replace and replaceAll 1,
  // No all three 0.
  zqBool_t replace;
  zqBool_t prompt;
  zqBool_t replaceAll;
  zqBool_t ifNewer;
  zqBool_t skipPermissions;  // SKIPNTPERMISSIONS, restore only
  zqBool_t skipSecurityCrc;  // SKIPNTSECURITYCRC, restore only
};
static_assert(sizeof(DcgRestOptions) == 11 * 4);

// Room of the destination directory, terminator included.
enum { REST_DEST_DIR_ROOM = 1024 };

struct DcgRestoreDestOptions {
  cliFuncState_t operation;
  zqBool_t originalLocation;  // 1: where the objects came from
  char directory[REST_DEST_DIR_ROOM];
  // At most one of the four path-structure choices is 1.
  zqBool_t completePath;  // mode 2
  zqBool_t partialPath;   // mode 1, the default
  zqBool_t noPath;        // mode 0
  zqBool_t noBase;        // mode 3
};
static_assert(sizeof(DcgRestoreDestOptions) == 2 * 4 + REST_DEST_DIR_ROOM + 4 * 4);

class DRestoreUtil {
 public:
  // The engine's replace state (the REPLACE values 1 Prompt, 2 Yes, 3 No,
  // 4 All) and replace-all byte (1 for Yes, 2 for All, else 0) of a record.
  static void cgMapReplaceOption(const DcgRestOptions* options, unsigned char& replaceState, char& replaceAllState);
  // The record as the options give it for operation: every kind of object,
  // REPLACE spread over the three fields, the skip options, and the bits
  // of those the server forces. The sum of the failed forced-option
  // queries, 0 when all answered (the caller reports it).
  static int cgDefaultOptions(DcgRestOptions* options, cliFuncState_t operation);
  // Back to where the objects came from, partial paths, no directory.
  static void cgDefaultDestination(DcgRestoreDestOptions* destination, cliFuncState_t operation);
  // The engine's path-structure mode of a record: 2 complete, 1 partial,
  // 3 no base (only where noBaseAllowed, else partial), 0 none.
  static int cgPathStructureMode(const DcgRestoreDestOptions* destination, zqBool_t noBaseAllowed);
  // The destination directory of a run that does not go back to the
  // objects' own place, parsed against source, in *dest (the caller
  // deletes it). 0; RC_PATH_TOO_LONG when the directory cannot be one;
  // RC_DEST_IS_LINK (*dest set) when FOLLOWSYMBOLIC is NO and the
  // directory is a symbolic link, which the run must not write through.
  static int cgDestinationSpec(const DcgRestoreDestOptions* destination, const fileSpec_t* source, fileSpec_t** dest);
};

// A destination refused because it is a symbolic link.
enum { RC_DEST_IS_LINK = 126 };
