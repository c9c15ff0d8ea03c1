// The test program's login callback, scripted by each test: every call is
// recorded (its type and the texts of its record), and the answer comes
// from the test's function (0 when there is none).
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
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
  // The types in call order, a reason notice written as 600 + its reason.
  std::vector<unsigned> sequence() const {
    std::vector<unsigned> out;
    for (const auto& c : calls)
      out.push_back(c.type == LOGIN_TYPE_REASON ? 600 + static_cast<unsigned>(std::stoi(c.texts[0])) : c.type);
    return out;
  }
};

// An answer that fills the prompt's password buffer (type 3) with text.
inline std::function<int(unsigned, loginStruct_t*)> answerPassword(const std::string& text, int rc = 0) {
  return [text, rc](unsigned type, loginStruct_t* r) {
    if (type == LOGIN_TYPE_PASSWORD_PROMPT) text.copy(r->prompt.password, r->prompt.capacity);
    return rc;
  };
}

// Prompt answers (type 3) in turn, the last one again once they run out.
inline std::function<int(unsigned, loginStruct_t*)> answerPasswords(std::vector<std::string> texts) {
  auto next = std::make_shared<size_t>(0);
  return [texts, next](unsigned type, loginStruct_t* r) {
    if (type != LOGIN_TYPE_PASSWORD_PROMPT || texts.empty()) return 0;
    const std::string& t = texts[std::min(*next, texts.size() - 1)];
    ++*next;
    t.copy(r->prompt.password, r->prompt.capacity);
    return 0;
  };
}

}  // namespace sesstest
