// Masking the passwords that commands carry.
#include "admmask.h"

#include <vector>

#include "admparse.h"

namespace {

// Hides the password operands of a command so that its text can be shown. The command is cut into
// token ranges, which are positions in the caller's text and not copies. admMaskCommand then
// rebuilds the text from them, copying the gaps between tokens unchanged and putting the mask in
// place of each operand picked by position or by keyword.
struct Token {
  size_t begin, end;
};

// Blank-separated tokens; a quoted stretch belongs to its token.
std::vector<Token> tokens(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    if (i >= s.size()) break;
    size_t b = i;
    char quote = 0;
    while (i < s.size() && (quote || (s[i] != ' ' && s[i] != '\t'))) {
      if (quote && s[i] == quote) quote = 0;
      else if (!quote && (s[i] == '\'' || s[i] == '"')) quote = s[i];
      i++;
    }
    out.push_back({b, i});
  }
  return out;
}

bool abbrev(std::string_view word, const char* keyword, unsigned minimum) { return admAbbrev(word, keyword, minimum); }

}  // namespace

std::string admMaskCommand(std::string_view command) {
  std::vector<Token> t = tokens(command);
  std::vector<bool> masked(t.size(), false);
  auto word = [&](size_t i) { return command.substr(t[i].begin, t[i].end - t[i].begin); };
  // In "reg n alpha secret" the mask falls on index 3; with fewer than four tokens there is no
  // such operand.
  if (t.size() >= 4 && (abbrev(word(0), "REGISTER", 3) || abbrev(word(0), "UPDATE", 3)) &&
      (abbrev(word(1), "NODE", 1) || abbrev(word(1), "ADMIN", 1)))
    masked[3] = true;
  std::string out;
  size_t at = 0;
  for (size_t i = 0; i < t.size(); i++) {
    out.append(command.substr(at, t[i].begin - at));
    std::string_view w = word(i);
    size_t eq = w.find('=');
    if (masked[i]) {
      out += ADM_MASK;
    } else if (eq != std::string_view::npos && eq >= 5 && abbrev(w.substr(0, eq), "PASSWORD", 5)) {
      // The keyword and "=" stay readable: "passw=x" becomes "passw=********".
      out.append(w.substr(0, eq + 1));
      out += ADM_MASK;
    } else {
      out.append(w);
    }
    at = t[i].end;
  }
  out.append(command.substr(at));
  return out;
}
