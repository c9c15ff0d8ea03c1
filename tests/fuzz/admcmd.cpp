// The administrative client's reading of a command line: quotes and
// comments, tokens, upper-casing, its option test, the output redirection
// cut off a command, and the masking of the passwords a command carries
// before it is shown, traced or written to a file.
//
// Input: one parameter byte (the room given to a token, 1 to 256, its
// terminator included), then the command line.
// Oracles:
// - upper-casing changes no length, only letters outside quotes, and a
//   second time nothing;
// - without comments the line parses to itself exactly when its quotes are
//   balanced, and so it does with comments when it holds none;
// - the tokens, cut to their room, are the line's text outside blanks in
//   its order, a quoted one begins and ends with its quote;
// - the redirection cut off leaves a leading part of the line (each "\>"
//   made " >"), and a target is the token after a ">" or ">>" token;
// - an option the test takes is the keyword's abbreviation with its value
//   as typed after "=";
// - a password never shows: not as the fourth word of REGISTER or UPDATE
//   of a NODE or an ADMIN, nor after PASSWORD= (at least "PASSW"), with
//   the line's text around it; masking twice changes nothing more.
#include <cctype>
#include <string>
#include <vector>

#include "admdriver.h"
#include "admmask.h"
#include "admparse.h"
#include "admstate.h"
#include "fuzzsupport.h"
#include "login.h"

namespace {

bool isQuote(char c) { return c == '\'' || c == '"'; }
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool balanced(const std::string& s) {
  char quote = 0;
  for (char c : s)
    if (quote ? c == quote : isQuote(c)) quote = quote ? 0 : c;
  return quote == 0;
}

void upperCasing(const std::string& line) {
  std::string up = line;
  UpperCase(up);
  FUZZ_CHECK(up.size() == line.size(), "upper-casing changed the length");
  for (size_t i = 0; i < up.size(); ++i)
    FUZZ_CHECK(up[i] == line[i] || up[i] == std::toupper(static_cast<unsigned char>(line[i])), "byte %zu", i);
  std::string again = up;
  UpperCase(again);
  FUZZ_CHECK(again == up, "upper-casing twice changed more");
}

void parsing(const std::string& line) {
  std::string out;
  int rc = ParseString(out, line, false);
  FUZZ_CHECK((rc == 0) == balanced(line), "quotes: rc %d", rc);
  if (rc == 0) FUZZ_CHECK(out == line, "the line without comments parsed to another");
  rc = ParseString(out, line, true);
  FUZZ_CHECK(rc != 0 || out.size() <= line.size(), "comments made the line longer");
  if (rc == 0 && line.find("/*") == std::string::npos) FUZZ_CHECK(out == line, "a line without comments lost bytes");
}

void tokens(const std::string& line, size_t room) {
  if (room < 2) return;  // every token cut to nothing
  std::string joined, want;
  char quote = 0;
  for (char c : line) {
    if (quote ? c == quote : isQuote(c)) quote = quote ? 0 : c;
    if (quote || isQuote(c) || !isWhite(c)) want += c;
  }
  bool cut = false, open = false;
  for (int n = 1; n <= 200; ++n) {
    std::string t = GetAToken(line, n, room);
    if (t.empty()) break;
    FUZZ_CHECK(t.size() <= room - 1, "a token of %zu bytes in a room of %zu", t.size(), room);
    if (isQuote(t[0]) && t.size() < room - 1) FUZZ_CHECK(t.size() >= 2 && t.back() == t[0], "a quoted token unclosed");
    cut = cut || t.size() == room - 1;
    joined += t;
    if (n == 200) open = true;
  }
  if (!cut && !open && balanced(line)) FUZZ_CHECK(joined == want, "the tokens are not the line's words");
}

void redirection(const std::string& line) {
  std::string target;
  bool append = false, missing = false;
  const std::string text = admCutRedirection(line, target, append, missing);
  std::string plain = line;
  for (size_t i = 0; i + 1 < plain.size(); ++i)
    if (plain[i] == '\\' && plain[i + 1] == '>') plain[i] = ' ';
  // A "\" inside quotes stays: compare as far as quotes allow.
  FUZZ_CHECK(text.size() <= line.size(), "the command grew");
  if (line.find_first_of("'\"") == std::string::npos)
    FUZZ_CHECK(plain.compare(0, text.size(), text) == 0, "the command is not a leading part of the line");
  FUZZ_CHECK(!missing || target.empty(), "a missing target with a name");
  if (!target.empty()) {
    bool found = false;
    for (int n = 2; n <= static_cast<int>(line.size()) && !found; ++n) {
      std::string t = GetAToken(line, n, 0);
      if (t.empty()) break;
      if (t == ">" || t == ">>") found = (t == ">>") == append && GetAToken(line, n + 1, ADM_FILE_NAME_MAX + 1) == target;
    }
    FUZZ_CHECK(found, "a target that no redirection names");
  }
}

void option(const std::string& line) {
  std::string value;
  if (!ValidateParam(line, "PASSWORD", 5, true, 64, &value)) return;
  std::string arg = line;
  if (!arg.empty() && (arg[0] == '-' || arg[0] == '/')) arg.erase(0, 1);
  size_t eq = arg.find('=');
  FUZZ_CHECK(eq != std::string::npos && eq >= 5 && eq <= 8, "an option without its name");
  std::string name = arg.substr(0, eq);
  UpperCase(name);
  FUZZ_CHECK(std::string("PASSWORD").compare(0, name.size(), name) == 0, "'%s' is no abbreviation", name.c_str());
  FUZZ_CHECK(!value.empty() && value.size() <= 64, "a value of %zu bytes", value.size());
  FUZZ_CHECK(arg.find(value, eq + 1) != std::string::npos, "the value is not the one typed");
}

void masking(const std::string& line, const std::string& secret) {
  std::string masked = admMaskCommand(line);
  FUZZ_CHECK(admMaskCommand(masked) == masked, "masking twice changed more");
  // Commands that carry the secret, with the line's text around them.
  const std::string tail = line.substr(0, line.find_first_of("'\""));
  const std::string carriers[] = {
      "register node n1 " + secret + " " + tail,
      "UPD admin " + tail.substr(0, tail.find_first_of(" \t")) + "x " + secret,
      tail + " password=" + secret,
      "q " + tail + " PassW=" + secret + " more",
  };
  for (const std::string& c : carriers) {
    std::string shown = admMaskCommand(c);
    FUZZ_CHECK(shown.find(secret) == std::string::npos, "'%s' shows its password", c.c_str());
    FUZZ_CHECK(shown.find(ADM_MASK) != std::string::npos, "'%s' is not masked", c.c_str());
  }
}

}  // namespace

// Every program supplies the login callback; nothing here calls it.
extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const size_t room = size_t{in.byte()} + 1;
  std::string line(in.rest());
  line = line.substr(0, line.find_first_of(std::string("\n\0", 2)));
  // A password no line holds: its letters are not the line's.
  std::string secret = "Zq7";
  for (size_t i = 0; i < 8; ++i) secret += static_cast<char>('a' + (i * 7 + line.size()) % 26);
  if (line.find(secret) != std::string::npos) return 0;
  upperCasing(line);
  parsing(line);
  tokens(line, room);
  redirection(line);
  option(line);
  masking(line, secret);
  return 0;
}
