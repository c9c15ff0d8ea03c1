// The password change of the interface library: zqvChangePW.
#include <cstring>

#include "anchor.h"
#include "apisetup.h"
#include "apitrace.h"
#include "clientoptions.h"
#include "heap.h"
#include "identity.h"
#include "logon.h"
#include "optobject.h"
#include "policyobject.h"
#include "session.h"
#include "trace.h"

static const char trSrcFile[] = "apipassword.cpp";

namespace {

int checkPasswords(const char* oldPassword, const char* newPassword) {
  if (!oldPassword || !oldPassword[0]) return ZQV_RC_OLDPW_REQD;
  if (!newPassword || !newPassword[0]) return ZQV_RC_NEWPW_REQD;
  if (strnlen(oldPassword, ZQV_PASSWORD_MAX + 1) > ZQV_PASSWORD_MAX ||
      strnlen(newPassword, ZQV_PASSWORD_MAX + 1) > ZQV_PASSWORD_MAX)
    return ZQV_RC_PASSWD_TOOLONG;
  return 0;
}

// The handle signs on with the new password from now on: a reconnection
// with the old one would be refused. A generated password lives in the
// password file, never in the handle.
int keepNewPassword(ApiHandleInfo* info, const char* newPassword) {
  const clientOptions* o = optGetOptionP(info->options);
  if (!info->password) {
    if (o->passwordAccess == 1) return 0;
    info->password = static_cast<char*>(ZQV_CALLOC(1, ZQV_PASSWORD_MAX + 1));
    if (!info->password) return RC_NO_MEMORY;
  }
  explicit_bzero(info->password, ZQV_PASSWORD_MAX + 1);
  std::memcpy(info->password, newPassword, std::strlen(newPassword));
  return 0;
}

int changePassword(ApiAnchor* a, const char* oldPassword, const char* newPassword) {
  int rc = checkPasswords(oldPassword, newPassword);
  if (rc != 0) return rc;
  ApiHandleInfo* info = a->info;
  if (!psGetpswdA() && optGetOptionP(info->options)->virtualMachine != 1) return ZQV_RC_NEED_ROOT;
  Sess_o* s = info->session;
  if ((rc = NewPassword(s, oldPassword, newPassword)) != 0) return rc;
  if ((rc = keepNewPassword(info, newPassword)) != 0) return rc;
  // After an expired-password zqvInit the session is completed here.
  if (!info->fsTable && (rc = GetMyFSTable(info)) != 0) return rc;
  PolicyObject* p = s->sessGetPolicy(s);
  if (!p) return ZQV_RC_NO_POLICY_BLK;
  if ((rc = p->psqSendQuery(p, s, s->sessGetString(s, sfQueryNode))) != 0) return rc;
  return anFinishStateMachine(a);
}

}  // namespace

extern "C" {

int16_t zqvChangePW(uint32_t handle, char* oldPassword, char* newPassword) {
  static const char kName[] = "zqvChangePW";
  if (API_ENTRY("zqvChangePW ENTRY: zqvHandle=%d\n", static_cast<int>(handle)) != 0)
    return apiExit(kName, ZQV_RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc == 0) rc = anRunStateMachine(a, API_EV_CHANGEPW);
  if (rc == 0) rc = changePassword(a, oldPassword, newPassword);
  return apiExit(kName, rc);
}

}
