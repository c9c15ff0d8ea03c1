// Interim bodies of the seams in optinterim.h.  Each goes when the component
// that owns it lands; none of them keeps state the real one must take over.
#include "optinterim.h"

#include "optobject.h"
#include "strutil.h"


int optInterimFindCommMethod(const char* word, int* method, uint32_t* env) {
  // Only the methods of this platform until the method table lands.
  struct M { const char* kw; int min; int method; uint32_t env; };
  static const M methods[] = {{"TCPIP", 3, 1, 0x8000ADC}, {"TREMS", 4, 12, 0x10}};
  for (const M& m : methods) {
    if (Abbrev(word, m.kw, static_cast<unsigned>(m.min))) {
      *method = m.method;
      *env = m.env;
      return 1;
    }
  }
  return 0;
}

int optEnvVarInit(optionObject* obj) { return obj ? 0 : OPT_RC_BAD_ARG; }
int optNwEnvVarInit(optionObject* obj, const char*) { return obj ? 0 : OPT_RC_BAD_ARG; }
int optDispInclExclList(optionObject*, const char*) { return 0; }
FILE* optOpenUserOptionFile(optionObject*, const char*, const char*) { return nullptr; }
FILE* optOpenSystemOptionFile(optionObject*, const char*, const char*) { return nullptr; }
int optProcessOptions(optionObject*, int, const char*, uint8_t, optError*) {
  return OPT_RC_FILE_NOT_FOUND;
}
int optAddIncludeExcludeEntry(optionObject*, int, const char*, int, int) { return 0; }
int optGetLocalFS(optionObject* obj) { return obj ? 0 : OPT_RC_BAD_ARG; }
int optApplyServerOption(optionObject*, int, const char*, int) {
  return OPT_RC_NOT_SERVER_SETTABLE;
}
int optAddDirExcludeEntry(optionObject*, const char*) { return 0; }
int optAddFsExcludeEntry(optionObject*, const char*) { return 0; }
int optCheckFsExclude(optionObject*, const char*) { return 1; }
int optCheckUser(optionObject*) { return 403; }
int optTypeFreeOptions(optionObject*, int) { return 0; }
// Nothing adds include/exclude entries before the option files land.
void optFreeInclExclLists(clientOptions*) {}

int optRuleIncludeExclude(optionObject*, const char*, char*, int,
                          const optionTableEntry*, int, uint8_t) {
  return 0;
}

#define OPT_INTERIM_CALLBACK(name)                                        \
  int name(optionObject* obj, const char*, char*, int,                    \
           const optionTableEntry* row, int, uint8_t) {                   \
    return (obj && row) ? 0 : OPT_RC_BAD_ARG;                             \
  }
OPT_INTERIM_CALLBACK(optDomainCallBack)
OPT_INTERIM_CALLBACK(optMountPointCallBack)
OPT_INTERIM_CALLBACK(optFsTypeCallBack)
OPT_INTERIM_CALLBACK(optMachineNameCallBack)
OPT_INTERIM_CALLBACK(optLogRetentionCallBack)
OPT_INTERIM_CALLBACK(optSchedRunsCallBack)
OPT_INTERIM_CALLBACK(optFlagCallBack)
OPT_INTERIM_CALLBACK(optRevokeAccessCallBack)
OPT_INTERIM_CALLBACK(optZR4LSACPCallBack)
OPT_INTERIM_CALLBACK(optMatchCharCallBack)
OPT_INTERIM_CALLBACK(optNWUserCallBack)
OPT_INTERIM_CALLBACK(optUserGroupCallBack)
#undef OPT_INTERIM_CALLBACK
