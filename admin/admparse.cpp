// Tokens, quotes, comments and keywords of the administrative client.
#include "admparse.h"

#include <cctype>
#include <cstring>

#include "nls.h"

namespace {

// Takes command text apart: keywords, quotes, comments, tokens and options. admAbbrev is the
// comparison beneath both message keywords and options. The scans that track quotes remember which
// quote character is open, so the other kind inside it is plain text. ValidateParam builds on
// these helpers to test one command-line argument.
constexpr size_t kMaxArgument = 1000;

bool isQuote(char c) { return c == '\'' || c == '"'; }
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// True when every quote opened is closed again.
bool balanced(std::string_view s) {
  char quote = 0;
  for (char c : s) {
    if (quote && c == quote) quote = 0;
    else if (!quote && isQuote(c)) quote = c;
  }
  return quote == 0;
}

}  // namespace

bool admAbbrev(std::string_view word, std::string_view keyword, size_t minimum) {
  if (word.empty() || word.size() < minimum || word.size() > keyword.size()) return false;
  for (size_t i = 0; i < word.size(); i++)
    if (std::toupper(static_cast<unsigned char>(word[i])) != std::toupper(static_cast<unsigned char>(keyword[i])))
      return false;
  return true;
}

std::string admMsgText(unsigned msgNum) {
  char buf[kNlsMsgBufSize];
  // A message that cannot be had gives an empty keyword, which admAbbrev matches with no word.
  if (nlMessage(msgNum, buf, sizeof buf) != 0) return {};
  std::string s = buf;
  // The identifier "QRVnnnnX " of a user message comes first.
  if (s.size() >= kNlsIdLen && s.compare(0, 3, "QRV") == 0) s.erase(0, kNlsIdLen);
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool admMatchesMsg(std::string_view word, unsigned msgNum, size_t minimum) {
  return admAbbrev(word, admMsgText(msgNum), minimum);
}

void UpperCase(std::string& text) {
  char quote = 0;
  for (char& c : text) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c)) {
      quote = c;
    } else {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
}

int ParseString(std::string& out, std::string_view in, bool comments) {
  out.clear();
  char quote = 0;
  for (size_t i = 0; i < in.size(); i++) {
    char c = in[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c)) {
      quote = c;
    } else if (comments && c == '/' && i + 1 < in.size() && in[i + 1] == '*' && (i == 0 || isWhite(in[i - 1]))) {
      size_t close = in.find("*/", i + 2);
      if (close == std::string_view::npos) return ADM_PARSE_COMMENT;
      i = close + 1;
      continue;
    }
    out += c;
  }
  return quote ? ADM_PARSE_QUOTE : 0;
}

std::string GetAToken(std::string_view text, int n, size_t maximum) {
  size_t i = 0;
  std::string token;
  for (int k = 1; k <= n; k++) {
    while (i < text.size() && isWhite(text[i])) i++;
    if (i >= text.size()) return {};
    size_t b = i;
    bool closed = true;
    if (isQuote(text[i])) {
      size_t close = text.find(text[i], i + 1);
      closed = close != std::string_view::npos;
      // An open quote swallows the rest of the text, so no later token is found.
      i = closed ? close + 1 : text.size();
    } else {
      while (i < text.size() && !isWhite(text[i]) && !isQuote(text[i])) i++;
    }
    if (k == n) {
      if (!closed) return {};
      token.assign(text.substr(b, i - b));
    }
  }
  // A maximum of 0 means no cut; 30 keeps 29 characters.
  if (maximum > 0 && token.size() > maximum - 1) token.resize(maximum - 1);
  return token;
}

bool ValidateParam(std::string_view argument, std::string_view keyword, size_t minimum, bool needsValue,
                   size_t maximumValue, std::string* value) {
  if (argument.size() >= kMaxArgument || !balanced(argument)) return false;
  if (!argument.empty() && (argument[0] == '-' || argument[0] == '/')) argument.remove_prefix(1);
  std::string upper(argument);
  UpperCase(upper);
  size_t eq = upper.find('=');
  std::string_view name = std::string_view(upper).substr(0, eq);
  if (eq != std::string::npos) {
    // The value is cut from argument, since upper has lost its case. Both have the same length, so
    // eq fits either.
    std::string_view v = argument.substr(eq + 1);
    if (v.size() >= 2 && isQuote(v.front()) && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    if (!needsValue || v.empty() || v.size() > maximumValue) return false;
    // The value is stored before the keyword is compared, so it may be changed even when the
    // result is false.
    if (value) value->assign(v);
  } else if (needsValue) {
    return false;
  }
  return admAbbrev(name, keyword, minimum) && name.size() >= minimum;
}
