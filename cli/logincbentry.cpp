// The command-line client's login callback: the dialogues of logincb.cpp by
// kind, and the sign-on notices. Kept apart so that another program can
// use the dialogues under a callback of its own.
#include <cstdio>

#include "identity.h"
#include "logincb.h"
#include "nls.h"
#include "optobject.h"

namespace {

const char* text(const char* s) { return s ? s : ""; }

const char* serverName() {
  clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  return o ? o->serverName : "";
}

void reasonNotice(const loginReason_s& r) {
  switch (r.reason) {
    case LOGIN_REASON_NO_REGISTRATION:
      nlfprintf(stderr, 1801);
      nlfprintf(stderr, 1507);
      break;
    case LOGIN_REASON_REGISTRATION_FAILED: nlfprintf(stderr, 1801); break;
    case LOGIN_REASON_CHANGE_FAILED: nlfprintf(stderr, 11312); break;
    case LOGIN_REASON_CHANGED: nlfprintf(stderr, 11313); break;
    case LOGIN_REASON_CHANGED_NO_AUTH: nlfprintf(stderr, 1144); break;
    case LOGIN_REASON_REJECTED:
      if (psCanPrompt() == 0) nlfprintf(stderr, 1051);
      break;
    case 11: nlfprintf(stderr, 1502); break;
    // The notice names the server it has no stored password for.
    case 12: nlfprintf(stderr, 1503, serverName()); break;
    case LOGIN_REASON_MAY_NOT_CHANGE: nlfprintf(stderr, 1507); break;
    case LOGIN_REASON_FILE_NOT_WRITTEN: nlfprintf(stderr, 1834, text(r.path)); break;
    default: break;
  }
}

}  // namespace

int gsLoginCallback(unsigned type, loginStruct_t* rec) {
  if (!rec) return 0;
  switch (type) {
    case LOGIN_TYPE_LOGIN: return DoLoginDialog(&rec->login);
    case LOGIN_TYPE_PASSWORD_EXPIRED: return DoPasswordExpDialog(&rec->expired);
    case LOGIN_TYPE_PASSWORD_PROMPT: return DoPassword(rec->prompt.nodeName, rec->prompt.password, rec->prompt.capacity);
    case LOGIN_TYPE_NEW_PASSWORD: return DoNewPassword(&rec->newPassword);
    case LOGIN_TYPE_REGISTRATION: return DoOpenRegDialog(&rec->registration);
    case LOGIN_TYPE_REASON: reasonNotice(rec->reason); return 0;
    case LOGIN_TYPE_SUCCESS: return DoLoginSuccessful(&rec->success);
    case LOGIN_TYPE_CONNECTION_INFO: return DoConnectionInfo(&rec->info);
    default: return 0;
  }
}
