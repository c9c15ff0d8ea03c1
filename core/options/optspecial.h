// Helpers of the special option callbacks.
#pragma once

#include <cstdint>

#include "clientoptions.h"
#include "opttable.h"

struct optionObject;

// Size of the buffer optGetEnvString fills.
constexpr int optEnvStringSize = 1024;

// Appends name to the list unless it is there already; 1 on success or
// duplicate, 0 when memory runs out.
int optAddDomainEntry(optionObject* obj, const char* name, DomainEntry** head);
// Copies text into out (optEnvStringSize bytes), expanding ${NAME}.
// 0; OPT_RC_ENV_UNDEFINED for an undefined variable; OPT_RC_INVALID for a
// missing '}' or a result that does not fit.
int optGetEnvString(optionObject* obj, const char* text, char* out);

int optGetLocalFS(optionObject* obj);
// Whether the calling user may run this program, by USERS and GROUPS:
// OPT_RC_USER_AUTHORISED or OPT_RC_USER_REFUSED; RC_BAD_ARG for a bad
// object or an environment that does not check users.
int optCheckUser(optionObject* obj);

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
