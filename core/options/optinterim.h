// Interim seams of the option layer.
//
// The string utilities (word scanning, abbreviation, yes/no words, case
// conversion) and the routines that the option-file component provides (files, environment, include/exclude,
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

constexpr int optInterimRcQuote = 177;     // a quote is missing or inside a word
constexpr int optInterimRcTooLong = 113;   // the word was cut to the buffer

// Skips white space, copies the next word into out (at most outSize - 1
// characters and a terminator) and leaves the cursor behind the whole word.
inline int optInterimGetToken(const char** cursor, char* out, size_t outSize) {
  const char* p = *cursor;
  size_t n = 0;
  int rc = 0;
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  for (; *p && !isspace(static_cast<unsigned char>(*p)); ++p) {
    if (n + 1 < outSize) out[n++] = *p;
    else rc = optInterimRcTooLong;
  }
  if (outSize) out[n] = '\0';
  *cursor = p;
  return rc;
}

// As optInterimGetToken, but a word may be enclosed in single or double quotes
// and then hold blanks.  optInterimRcQuote for an unterminated quote or a quote
// inside an unquoted word.
inline int optInterimGetQuotedToken(const char** cursor, char* out,
                                 size_t outSize) {
  const char* p = *cursor;
  size_t n = 0;
  int rc = 0;
  auto put = [&](char c) {
    if (n + 1 < outSize) out[n++] = c;
    else if (rc == 0) rc = optInterimRcTooLong;
  };
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '"' || *p == '\'') {
    char q = *p++;
    while (*p && *p != q) put(*p++);
    if (*p == q) ++p;
    else rc = optInterimRcQuote;
  } else {
    for (; *p && !isspace(static_cast<unsigned char>(*p)); ++p) {
      if (*p == '"' || *p == '\'') rc = optInterimRcQuote;
      else put(*p);
    }
  }
  if (outSize) out[n] = '\0';
  *cursor = p;
  return rc;
}

// 1 when word is a prefix of name at least min characters long, or the
// whole name; case-sensitive.
inline int optInterimAbbrev(const char* word, const char* name, int min) {
  size_t wl = strlen(word), nl = strlen(name);
  if (wl == 0 || wl > nl || strncmp(word, name, wl) != 0) return 0;
  return (static_cast<int>(wl) >= min || wl == nl) ? 1 : 0;
}

inline void optInterimStrUpper(char* s) {
  for (; s && *s; ++s) *s = static_cast<char>(toupper(static_cast<unsigned char>(*s)));
}
inline void optInterimStrLower(char* s) {
  for (; s && *s; ++s) *s = static_cast<char>(tolower(static_cast<unsigned char>(*s)));
}

constexpr int optInterimToggleNoMatch = -9999;
// Upper-cases word in place; the yes value for a yes-word, the no value for a
// no-word, else -9999.
int optInterimParseToggle(char* word, int yesValue, int noValue);

// ---- Communication methods (interim) ----------------------------------

// Looks the upper-cased word up by abbreviation in the method table; 1 with
// the method number and its environment mask, 0 when unknown.
int optInterimFindCommMethod(const char* word, int* method, uint32_t* env);

// ---- Option-file component (interim bodies in optinterim.cpp) ------------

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
