// Interim seams of the option layer.
//
// The string utilities (word scanning, abbreviation, yes/no words, case
// conversion), the format settings of the national-language information
// object, the trace-length and error-log hooks, and the routines that the
// option-file component provides (files, environment, include/exclude,
// communication methods, the special callbacks) are built elsewhere.  Until
// they land, the option layer calls them through the names below; each is
// replaced by a call to the real routine when it is available.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "opttable.h"

struct optionObject;
struct optError;

// ---- String utilities (interim) ----------------------------------------

constexpr int optSeamRcQuote = 177;     // a quote is missing or inside a word
constexpr int optSeamRcTooLong = 113;   // the word was cut to the buffer

// Skips white space, copies the next word into out (at most outSize - 1
// characters and a terminator) and leaves the cursor behind the whole word.
inline int optSeamGetToken(const char** cursor, char* out, size_t outSize) {
  const char* p = *cursor;
  size_t n = 0;
  int rc = 0;
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  for (; *p && !isspace(static_cast<unsigned char>(*p)); ++p) {
    if (n + 1 < outSize) out[n++] = *p;
    else rc = optSeamRcTooLong;
  }
  if (outSize) out[n] = '\0';
  *cursor = p;
  return rc;
}

// As optSeamGetToken, but a word may be enclosed in single or double quotes
// and then hold blanks.  optSeamRcQuote for an unterminated quote or a quote
// inside an unquoted word.
inline int optSeamGetQuotedToken(const char** cursor, char* out,
                                 size_t outSize) {
  const char* p = *cursor;
  size_t n = 0;
  int rc = 0;
  auto put = [&](char c) {
    if (n + 1 < outSize) out[n++] = c;
    else if (rc == 0) rc = optSeamRcTooLong;
  };
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '"' || *p == '\'') {
    char q = *p++;
    while (*p && *p != q) put(*p++);
    if (*p == q) ++p;
    else rc = optSeamRcQuote;
  } else {
    for (; *p && !isspace(static_cast<unsigned char>(*p)); ++p) {
      if (*p == '"' || *p == '\'') rc = optSeamRcQuote;
      else put(*p);
    }
  }
  if (outSize) out[n] = '\0';
  *cursor = p;
  return rc;
}

// 1 when word is a prefix of name at least min characters long, or the
// whole name; case-sensitive.
inline int optSeamAbbrev(const char* word, const char* name, int min) {
  size_t wl = strlen(word), nl = strlen(name);
  if (wl == 0 || wl > nl || strncmp(word, name, wl) != 0) return 0;
  return (static_cast<int>(wl) >= min || wl == nl) ? 1 : 0;
}

inline void optSeamStrUpper(char* s) {
  for (; s && *s; ++s) *s = static_cast<char>(toupper(static_cast<unsigned char>(*s)));
}
inline void optSeamStrLower(char* s) {
  for (; s && *s; ++s) *s = static_cast<char>(tolower(static_cast<unsigned char>(*s)));
}

constexpr int optSeamToggleNoMatch = -9999;
// Upper-cases word in place; the yes value for a yes-word, the no value for a
// no-word, else -9999.
int optSeamParseToggle(char* word, int yesValue, int noValue);

// ---- Formats, trace and logs (interim) --------------------------------

// Re-apply the date, time or number format after the option changed, and
// raise the flag that the option was set.
void optSeamApplyDateFormat(int format);
void optSeamApplyTimeFormat(int format);
void optSeamApplyNumberFormat(char thousands, char decimal);
// The trace file's largest size in bytes.
void optSeamTraceMaxLen(int64_t bytes);
// Use this file as the error log from now on.
void optSeamResetErrorLogName(const char* name);

// ---- Communication methods (interim) ----------------------------------

// Looks the upper-cased word up by abbreviation in the method table; 1 with
// the method number and its environment mask, 0 when unknown.
int optSeamFindCommMethod(const char* word, int* method, uint32_t* env);

// ---- Option-file component (interim bodies in optseam.cpp) ------------

int optEnvVarInit(optionObject* obj);
int optNwEnvVarInit(optionObject* obj, const char* path);
int optDispInclExclList(optionObject* obj, const char* text);
FILE* optOpenUserOptionFile(optionObject* obj, const char* path,
                            const char* mode);
FILE* optOpenSystemOptionFile(optionObject* obj, const char* path,
                              const char* mode);
int optProcessOptions(optionObject* obj, int type, const char* path,
                      uint8_t source, optError* error);
int optAddIncludeExcludeEntry(optionObject* obj, int setFlag,
                              const char* pattern, int mode, int func);
int optGetLocalFS(optionObject* obj);
int optApplyServerOption(optionObject* obj, int id, const char* text,
                         int force);
int optAddDirExcludeEntry(optionObject* obj, const char* pattern);
int optAddFsExcludeEntry(optionObject* obj, const char* pattern);
int optCheckFsExclude(optionObject* obj, const char* fsName);
int optCheckUser(optionObject* obj);
int optTypeFreeOptions(optionObject* obj, int mask);
// Frees the include/exclude lists of the block (entries, class names, raw
// texts).
void optFreeInclExclLists(clientOptions* block);
// ruleIncludeExclude of the generic callback.
int optRuleIncludeExclude(optionObject* obj, const char* value,
                          char* tokenBuffer, int line,
                          const optionTableEntry* row, int setFlag,
                          uint8_t source);

// Special callbacks of the rows that keep lists, paths, node names, trace
// settings and the like.
int optDomainCallBack(optionObject*, const char*, char*, int,
                      const optionTableEntry*, int, uint8_t);
int optMountPointCallBack(optionObject*, const char*, char*, int,
                          const optionTableEntry*, int, uint8_t);
int optFsTypeCallBack(optionObject*, const char*, char*, int,
                      const optionTableEntry*, int, uint8_t);
int optMachineNameCallBack(optionObject*, const char*, char*, int,
                           const optionTableEntry*, int, uint8_t);
int optLogRetentionCallBack(optionObject*, const char*, char*, int,
                            const optionTableEntry*, int, uint8_t);
int optSchedRunsCallBack(optionObject*, const char*, char*, int,
                         const optionTableEntry*, int, uint8_t);
int optFlagCallBack(optionObject*, const char*, char*, int,
                    const optionTableEntry*, int, uint8_t);
int optRevokeAccessCallBack(optionObject*, const char*, char*, int,
                            const optionTableEntry*, int, uint8_t);
int optZR4LSACPCallBack(optionObject*, const char*, char*, int,
                        const optionTableEntry*, int, uint8_t);
int optMatchCharCallBack(optionObject*, const char*, char*, int,
                         const optionTableEntry*, int, uint8_t);
int optNWUserCallBack(optionObject*, const char*, char*, int,
                      const optionTableEntry*, int, uint8_t);
int optUserGroupCallBack(optionObject*, const char*, char*, int,
                         const optionTableEntry*, int, uint8_t);
