// The test program's login callback, scripted by each test: every call is
// recorded (its type and the texts of its record), and the answer comes
// from the test's function (0 when there is none).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "login.h"

namespace sesstest {

struct LoginCall {
  unsigned type = 0;
  std::vector<std::string> texts;  // the record's texts, in field order
};

struct LoginScript {
  std::function<int(unsigned type, loginStruct_t* record)> answer;
  std::vector<LoginCall> calls;

  static LoginScript& get() {
    static LoginScript script;
    return script;
  }
  void reset() {
    answer = nullptr;
    calls.clear();
  }
  int count(unsigned type) const {
    int n = 0;
    for (const auto& c : calls) n += c.type == type;
    return n;
  }
};

// An answer that fills the prompt's password buffer (type 3) with text.
inline std::function<int(unsigned, loginStruct_t*)> answerPassword(const std::string& text, int rc = 0) {
  return [text, rc](unsigned type, loginStruct_t* r) {
    if (type == LOGIN_TYPE_PASSWORD_PROMPT) text.copy(r->prompt.password, r->prompt.capacity);
    return rc;
  };
}

}  // namespace sesstest
