// USERS and GROUPS: who may run the backup client on this machine.
#include <grp.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "heap.h"
#include "identity.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "optobject.h"
#include "optrc.h"
#include "trace.h"

// Collects the permitted users and groups from option lines and decides from them whether the
// process may run a backup client. The callback appends each value to a blank-padded text in the
// option block, and optCheckUser later searches those texts for the names of the real user and its
// groups. Both sides rely on the same padding.
static const char trSrcFile[] = "optusers.cpp";

namespace {

constexpr int kMaxSupplementary = 16;

// The blanks around the needle make this a whole-name test: "ann" is not found in " anna bob ".
bool listed(const char* list, const char* name) {
  if (!list || !name || !name[0]) return false;
  std::string needle = std::string(" ") + name + " ";
  return strstr(list, needle.c_str()) != nullptr;
}

bool authorisedKind(int clitype) {
  return clitype == ctCLBackup || clitype == ctGUIBackup || clitype == ctDIAGENT;
}

}  // namespace

int optUserGroupCallBack(optionObject* obj, const char* value, char*, int,
                         const optionTableEntry* row, int setFlag, uint8_t) {
  if (!obj || !obj->optP || !row) return RC_BAD_ARG;
  if (setFlag != 1) return 0;
  const char* p = value ? value : "";
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return 0;
  std::string text = std::string(" ") + p + " ";
  for (char& c : text)
    if (c == '\t') c = ' ';
  char** field = row->id == OID_USERS ? &obj->optP->users : &obj->optP->groups;
  size_t old = *field ? strlen(*field) : 0;
  // Room for the old text, the new piece and the terminator: " anna bob " (10) plus " carl " (6)
  // takes 17 bytes.
  auto* grown = static_cast<char*>(
      *field ? ZQV_REALLOC(*field, old + text.size() + 1)
             : ZQV_MALLOC(text.size() + 1));
  if (!grown) {
    if (Trace[TR_CONFIG])
      trNlsPrintf(trSrcFile, __LINE__, row->id == OID_USERS ? 21308 : 21309);
    return RC_NO_MEMORY;
  }
  // Each line brings its own blanks, so every name is found with one on
  // each side.
  memcpy(grown + old, text.c_str(), text.size() + 1);
  *field = grown;
  return 0;
}

int optCheckUser(optionObject* obj) {
  if (!obj || !obj->optP || !obj->privateData) return RC_BAD_ARG;
  if (!(obj->privateData->environment & ENV_SVR4)) return RC_BAD_ARG;
  const clientOptions* b = obj->optP;
  if (!authorisedKind(obj->privateData->clitype)) return OPT_RC_USER_AUTHORISED;
  uid_t uid = getuid();
  if (uid == 0) return OPT_RC_USER_AUTHORISED;
  // With neither list set nobody is restricted; once one exists, a user found in none is refused.
  if (!b->users && !b->groups) return OPT_RC_USER_AUTHORISED;
  char name[256];
  if (b->users && GetSingleIDName(uid, name, 0) == 0 && listed(b->users, name))
    return OPT_RC_USER_AUTHORISED;
  if (!b->groups) return OPT_RC_USER_REFUSED;
  gid_t groups[kMaxSupplementary + 1];
  groups[0] = getgid();
  int n = getgroups(kMaxSupplementary, groups + 1);
  if (n < 0) return OPT_RC_USER_REFUSED;
  // Slot 0 holds the real primary group and the supplementary ones fill 1 to n, so the bound is
  // inclusive.
  for (int i = 0; i <= n; ++i)
    if (GetSingleIDName(groups[i], name, 1) == 0 && listed(b->groups, name))
      return OPT_RC_USER_AUTHORISED;
  return OPT_RC_USER_REFUSED;
}
