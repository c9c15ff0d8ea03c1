// The login callback of this test program (every program supplies its own).
#include "loginscript.h"

namespace {

std::string text(const char* s) { return s ? s : "(none)"; }

std::vector<std::string> textsOf(unsigned type, const loginStruct_t* r) {
  switch (type) {
    case LOGIN_TYPE_PASSWORD_PROMPT: return {text(r->prompt.nodeName)};
    case LOGIN_TYPE_CONNECTION_INFO: {
      const loginConnectionInfo_t& i = r->info;
      return {text(i.serverName), text(i.serverType),     text(i.levelText), text(i.dateText),
              text(i.backDeleteText), text(i.archDeleteText), text(i.nodeName),  text(i.owner),
              text(i.queryNode),  text(i.queryOwner)};
    }
    default: return {};
  }
}

}  // namespace

extern "C" int gsLoginCallback(unsigned type, loginStruct_t* record) {
  auto& script = sesstest::LoginScript::get();
  script.calls.push_back({type, textsOf(type, record)});
  return script.answer ? script.answer(type, record) : 0;
}
