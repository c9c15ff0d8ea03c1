// Output routing and paging of the administrative client.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "admstate.h"
#include "clcprompt.h"
#include "msgrepo.h"
#include "nls.h"

// Holds the client's shared state and routes its output by it. Messages go through OutMsg to
// OutText, which chooses between the redirection file, the screen and the output file.
// CheckPageScroll counts the caller's screen lines and sets the caller's stop flag when the user
// ends a listing, while admRaiseRc keeps the highest return codes.
admState_t admState;

namespace {

enum : unsigned { kNewLine = 11281, kPagePrompt = 18025, kOutputStopped = 18027 };
constexpr size_t kPageAnswer = 19;

}  // namespace

void admRaiseRc(int rc) {
  // Codes can be negative, so they are compared by size: -57 outranks 16.
  int a = std::abs(rc);
  if (a > admState.maxrc) admState.maxrc = a;
  if (admState.macrolevel > 0 && a > admState.macrorc) admState.macrorc = a;
}

bool admRedirected() { return admState.redirectlevel >= 0; }

void OutText(const std::string& text, bool toRedirection) {
  admState_t& a = admState;
  if (toRedirection && admRedirected() && a.redirectfileout) {
    // Redirected text goes to that file alone, neither to the screen nor to the output file.
    std::fputs(text.c_str(), a.redirectfileout);
    return;
  }
  if (!a.quietmode) {
    if (a.mode != ADM_MODE_BATCH || !a.outlist) std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
  // The output file keeps the session's record, quiet or not.
  if (a.outlist) std::fputs(text.c_str(), a.outlist);
}

void OutMsg(unsigned msgNum, int toRedirection, ...) {
  // Empty when the message is missing: the formatter leaves the buffer then.
  char buf[kNlsMsgBufSize] = "";
  va_list args;
  va_start(args, toRedirection);
  nlvsnprintf(buf, sizeof buf, msgNum, args);
  va_end(args);
  OutText(buf, toRedirection != 0);
}

void CheckPageScroll(int& lines, int rows, bool& stop) {
  admState_t& a = admState;
  if (rows <= 0 || admRedirected() || a.quietmode || (a.mode == ADM_MODE_BATCH && a.outlist)) return;
  if (++lines < rows - 1) return;
  stop = false;
  if (!a.stdinRedirected && !a.stdoutRedirected) {
    OutMsg(kPagePrompt, false);
    std::string answer;
    if (clcReadLine(answer, kPageAnswer) && !answer.empty() && (answer[0] == 'c' || answer[0] == 'C')) {
      stop = true;
      OutMsg(kNewLine, false);
      OutMsg(kOutputStopped, false);
    }
  }
  OutMsg(kNewLine, false);
  lines = 0;
}

FILE* admOpenOutput(const std::string& name, bool append) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, append ? "a" : "w");
  if (!f) {
    // A failed fdopen does not take over the descriptor, so it is closed here.
    close(fd);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}
