// Console prompts and answer readers of the command-line client.
#include "clcprompt.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clutlunx.h"
#include "msgrepo.h"
#include "nls.h"
#include "switchprocess.h"
#include "zqtypes.h"

// Last: terminfo defines macros named like ordinary words (lines, columns).
#include <term.h>

namespace {

constexpr unsigned kInvalidAnswerMsg = 11165;
constexpr unsigned kNewlineNameMsg = 11292;
constexpr unsigned kYesNoMsg = 11166;
constexpr unsigned kMountChoiceMsg = 11423;

std::string skipBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b);
}

// "Y, N" from the letters, a newline letter by its name.
std::string answerList(const std::string& letters) {
  std::string list;
  for (char l : letters) {
    if (!list.empty()) list += ", ";
    if (l == '\n') {
      char name[64] = "";
      nlMessage(kNewlineNameMsg, name, sizeof name);
      list += name;
    } else {
      list.push_back(l);
    }
  }
  return list;
}

}  // namespace

bool clcReadLine(std::string& line, size_t keep) {
  line.clear();
  bool any = false;
  for (;;) {
    errno = 0;
    int c = std::fgetc(stdin);
    if (c == EOF) {
      if (!std::ferror(stdin) || errno != EINTR) break;
      // A signal came while the program waited here: the program's yield
      // ends it when the signal asks for that, else the wait goes on.
      std::clearerr(stdin);
      SwitchProcess(0);
      continue;
    }
    any = true;
    if (c == '\n') break;
    if (line.size() < keep) line.push_back(static_cast<char>(c));
  }
  return any;
}

bool clcMatchAnswer(const char* letters, const char* answer, int* result) {
  char first = static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
  if (letters[0] != '\0' && first == letters[0]) {
    *result = 1;
    return true;
  }
  for (int n = 1; letters[n - 1] != '\0'; ++n) {
    char l = letters[n - 1];
    if (l == '\n' && answer[0] == '\0') {
      *result = n;
      return true;
    }
    if (l == '*') {
      *result = 256 + static_cast<unsigned char>(answer[0]);
      return true;
    }
    if (l == '#' && std::isdigit(static_cast<unsigned char>(answer[0]))) {
      int v;
      if (Num2Int(answer, &v) != 0) return false;  // a digit answer must be a number
      *result = -v;
      return true;
    }
    if (l == first && first != '\0') {
      *result = n;
      return true;
    }
  }
  return false;
}

int CheckResp(int msgNum) {
  std::fflush(stdout);
  char raw[8] = "";
  if (nlresponse(msgNum, raw) < 0 || raw[0] == '\0') return RC_ABORT_BY_USER;
  std::string letters(raw);
  for (char& c : letters) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string list = answerList(letters);
  for (;;) {
    std::string line;
    if (!clcReadLine(line, CLC_ANSWER_LINE)) {
      // Nothing ended the prompt's line: what follows starts on its own.
      std::fputc('\n', stdout);
      std::fflush(stdout);
      return RC_ABORT_BY_USER;
    }
    std::string answer = skipBlanks(line).substr(0, CLC_ANSWER_KEPT);
    int result;
    if (clcMatchAnswer(letters.c_str(), answer.c_str(), &result)) return result;
    nlprintf(kInvalidAnswerMsg, list.c_str());
    std::fflush(stdout);
  }
}

int PromptYN(void) {
  nlprintf(kYesNoMsg);
  std::fflush(stdout);
  return CheckResp(kYesNoMsg) == 1 ? 1 : 0;
}

char* ReadAnswer(char* buffer, int length) {
  if (!buffer || length < 0) return buffer;
  std::string line;
  clcReadLine(line, CLC_ANSWER_LINE);
  std::string answer = skipBlanks(line).substr(0, static_cast<size_t>(length));
  std::memcpy(buffer, answer.c_str(), answer.size() + 1);
  return buffer;
}

int Num2Int(const char* text, int* value) {
  if (!text || !*text || !value) return 1;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || v < 0 || v > INT_MAX) return 1;
  // A floating reading of the same text must agree: it tells an overflow
  // that strtol's limit hides.
  char* fend = nullptr;
  double d = std::strtod(text, &fend);
  if (*fend != '\0' || d != static_cast<double>(v)) return 1;
  *value = static_cast<int>(v);
  return 0;
}

int ClearScrn(void) {
  // The terminal's own sequence, with no shell and no program found on the
  // caller's PATH. The entry is read each time: TERM may have changed.
  std::fflush(stdout);
  TERMINAL* before = cur_term;
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != 0) {
    set_curterm(before);
    return 1;
  }
  char* clear = tigetstr(const_cast<char*>("clear"));
  bool have = clear && clear != reinterpret_cast<char*>(-1);
  if (have) tputs(clear, 1, [](int c) { return std::putchar(c); });
  std::fflush(stdout);
  del_curterm(set_curterm(before));
  return have ? 0 : 1;
}

void clcGetScreenSize(int* r, int* c) { clUtGetScreenSize(r, c); }

void doBackSpace(int count, int erase) {
  int n = count & 0xFF;
  for (int i = 0; i < n; ++i) std::fputs(erase ? "\b \b" : "\b", stdout);
}

int putString(const char* text) {
  unsigned char n = 0;
  for (const char* p = text ? text : ""; *p; ++p, ++n) std::putchar(*p);
  return n;
}

int ciDoMountPrompt(const char* name, const char* volume, const char* device, int third, int fourth) {
  nlprintf(11381);
  nlprintf(11382);
  nlprintf(11383, name ? name : "");
  nlprintf(11384, volume ? volume : "");
  nlprintf(11385, device ? device : "");
  nlprintf(11401);
  nlprintf(11387, 1);
  nlprintf(11388, 2);
  nlprintf(third == 1 ? 11406 : 11393, 3);
  nlprintf(fourth == 1 ? 11390 : 11394, 4);
  nlprintf(11391, 5);
  nlprintf(11410, 6);
  for (;;) {
    nlprintf(kMountChoiceMsg);
    switch (CheckResp(kMountChoiceMsg)) {
      case 1: return 908;
      case 2: return 909;
      case 3: if (third) return 910; break;
      case 4: if (fourth) return 911; break;
      case 5: return 912;
      case 6:
      case RC_ABORT_BY_USER: return RC_ABORT_BY_USER;
      default: break;
    }
  }
}
