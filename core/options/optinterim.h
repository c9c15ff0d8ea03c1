// Interim seams of the option layer.
//
// The option-file component (files, environment, include/exclude,
// communication methods, the special callbacks) is built elsewhere.  Until it
// lands, the option layer calls it through the names below; each interim
// body goes when the real routine is available.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "opttable.h"

struct optionObject;
struct optError;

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
