// The interface library's login callback: it never prompts. The password
// comes from the copy that zqvInit took, or from the stored password file
// through the session layer; what would need a person is refused.
#include <cstring>

#include "anchor.h"
#include "login.h"
#include "logon.h"
#include "zqtypes.h"

namespace {

// The handle's password into a buffer of capacity characters; false when
// the handle has none.
bool givePassword(void* clientUse, char* buffer, uint16_t capacity) {
  ApiAnchor* a = anFromClientUse(clientUse);
  const char* password = a ? a->info->password : nullptr;
  if (!password || !buffer) return false;
  size_t n = strnlen(password, capacity);
  std::memcpy(buffer, password, n);
  buffer[n] = '\0';
  return true;
}

}  // namespace

int gsLoginCallback(unsigned type, loginStruct_t* rec) {
  if (!rec) return 0;
  switch (type) {
    case LOGIN_TYPE_LOGIN:
      givePassword(rec->login.clientUse, rec->login.password, rec->login.passwordCapacity);
      return 0;
    case LOGIN_TYPE_PASSWORD_EXPIRED: return RC_SIGNON_EXPIRED;
    case LOGIN_TYPE_PASSWORD_PROMPT:
      return givePassword(rec->prompt.clientUse, rec->prompt.password, rec->prompt.capacity) ? 0 : RC_AUTH_FAILED;
    case LOGIN_TYPE_REGISTRATION: return RC_SIGNON_NODE_UNKNOWN;
    default: return 0;  // the new-password call and the notices ask nothing
  }
}
