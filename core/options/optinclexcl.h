// Include/exclude statements compiled into the lists of the option block.
#pragma once

#include <cstdint>

#include "clientoptions.h"
#include "match.h"
#include "opttable.h"

// A file statement (INCLUDE, EXCLUDE and their function variants).
struct OptInclExcl {
  OptInclExcl* nextP;      // toward older statements
  ::mcInfo mcInfo;          // class of an INCLUDE, upper-cased; "" when none
  int32_t lineNumber;      // line of an INCLUDE; 0 for excludes
  int32_t mode;            // 1 include, 2 exclude
  int32_t func;            // 1 all, 2 archive, 3 backup, 4 HSM, 5 HSM implicit
  uint8_t source;
  char* rawForm;           // the pattern as written
  mxPattern pattern[1];    // compiled pattern, allocated to its length
};

// A directory or file-space exclude.
struct OptDirExcl {
  OptDirExcl* nextP;
  int32_t lineNumber;      // always 0 here
  uint8_t source;
  char* rawForm;           // kept only by the graphical administration build
  mxPattern pattern[1];
};

enum { OPT_IE_INCLUDE = 1, OPT_IE_EXCLUDE = 2 };
enum {
  OPT_IE_ALL = 1,
  OPT_IE_ARCHIVE = 2,
  OPT_IE_BACKUP = 3,
  OPT_IE_HSM = 4,
  OPT_IE_HSM_IMPLICIT = 5
};

struct optionObject;

// The platform's pattern characters, filled into the private data on first
// use (again after gotSpecChars is cleared).
mxSpecialChars optSpecialChars(optionObject* obj);

int optAddExcludeEntry(optionObject* obj, const char* pattern, int dir);
// optAddIncludeExcludeEntry on the program's object (setFlag 1).
int AddIncludeExcludeEntry(const char* pattern, int mode, int func);
// The display name of a function code ("All      ", ...).
const char* optIEFunctionName(int func);

int optAddIncludeExcludeEntry(optionObject* obj, int setFlag,
                              const char* pattern, int mode, int func);
int optAddDirExcludeEntry(optionObject* obj, const char* pattern);
int optAddFsExcludeEntry(optionObject* obj, const char* pattern);
// 0 when the file-space name matches an EXCLUDE.FS pattern, else 3.
int optCheckFsExclude(optionObject* obj, const char* fsName);
// Removes the entries whose source shares a bit with mask.
int optTypeFreeOptions(optionObject* obj, int mask);
// Frees the include/exclude lists of the block (entries, class names, raw
// texts).
void optFreeInclExclLists(clientOptions* block);
// Traces the lists, or the compiled form of text.
int optDispInclExclList(optionObject* obj, const char* text);
// ruleIncludeExclude of the generic callback.
int optRuleIncludeExclude(optionObject* obj, const char* value,
                          char* tokenBuffer, int line,
                          const optionTableEntry* row, int setFlag,
                          uint8_t source);
