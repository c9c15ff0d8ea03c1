// The login callback of this test program (every program supplies its own).
#include <string>

#include "loginscript.h"

namespace {

// A null pointer becomes "(none)", since a std::string must not be built from null.
std::string text(const char* s) { return s ? s : "(none)"; }

// What a test may look at of each record; never a password.
std::vector<std::string> textsOf(unsigned type, const loginStruct_t* r) {
  // The strings are copied here, so a recorded call stays readable after the record's buffers are
  // gone.
  switch (type) {
    case LOGIN_TYPE_LOGIN: return {text(r->login.nodeName), std::to_string(r->login.mayAskPassword)};
    case LOGIN_TYPE_PASSWORD_EXPIRED: return {text(r->expired.nodeName)};
    case LOGIN_TYPE_PASSWORD_PROMPT: return {text(r->prompt.nodeName)};
    case LOGIN_TYPE_NEW_PASSWORD: return {text(r->newPassword.nodeName)};
    case LOGIN_TYPE_REGISTRATION:
      return {text(r->registration.nodeName), std::to_string(r->registration.contactCapacity)};
    // The reason must stay first: LoginScript::sequence() parses texts[0] as a number, so reason 3
    // becomes 603.
    case LOGIN_TYPE_REASON: return {std::to_string(r->reason.reason), text(r->reason.path)};
    case LOGIN_TYPE_SUCCESS: return {text(r->success.serverName), std::to_string(r->success.version)};
    case LOGIN_TYPE_CONNECTION_INFO: {
      const loginConnectionInfo_t& i = r->info;
      return {text(i.serverName), text(i.serverType),     text(i.levelText), text(i.dateText),
              text(i.backDeleteText), text(i.archDeleteText), text(i.nodeName),  text(i.owner),
              text(i.queryNode),  text(i.queryOwner)};
    }
    // A type without a case is still recorded, with no texts.
    default: return {};
  }
}

}  // namespace

extern "C" int gsLoginCallback(unsigned type, loginStruct_t* record) {
  auto& script = sesstest::LoginScript::get();
  // Recorded before the answer runs, so the texts show the record as it arrived, and the answer
  // already finds its own call in the list.
  script.calls.push_back({type, textsOf(type, record)});
  return script.answer ? script.answer(type, record) : 0;
}
