// The command loop of the administrative client.
#include "admdriver.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "admmask.h"
#include "admparse.h"
#include "admresp.h"
#include "admsession.h"
#include "admstate.h"
#include "clcprompt.h"
#include "clientoptions.h"
#include "clutlunx.h"
#include "fsinfo.h"
#include "optobject.h"
#include "zqeditor.h"

namespace {

// Reads commands from a batch argument, the terminal, standard input or macro files and carries
// them out until QUIT or the end of input. CommandModeProcessing drives the loop: readCommand
// joins lines into one command, admCutRedirection and startRedirection split off an output file,
// and ProcessCommand sends the rest to the server or opens a macro. Opening a macro runs nothing
// by itself; it raises admState.macrolevel, and the next readCommand takes its lines from that
// file. The shared admState also holds the redirection and the macro's result code, so a level has
// to be closed through closeMacroLevel to keep them in step.
enum : unsigned {
  kNewLine = 11281,
  kPrompt = 18023,
  kContinuePrompt = 18024,
  kEndOfInput = 8025,
  kLineTooLong = 8026,
  kQuoteMissing = 1043,
  kCommentOpen = 8027,
  kCommandTooLong = 8028,
  kContinuationLeft = 8024,
  kMacrosClosed = 8029,
  kCommandFailed = 8001,
  kRedirectMissing = 8037,
  kRedirectOpenFailed = 8038,
  kRedirected = 18047,
  kAlreadyRedirected = 8008,
  kArgumentsTooLong = 8030,
  kMacroTooDeep = 1145,
  kMacroOpenFailed = 1146,
  kMacroNoFile = 8031,
  kMacroNoMemory = 8032,
  kQuit = 18003,
  kMacro = 18004,
  kConfirmWarning = 11005,
  kConfirmPrompt = 11166,
  kYes = 11088,
  kNo = 11089,
};

// The buffer in readLine is kLineRead + 2 = 260 bytes, so fgets can deliver 259 characters. That
// is more than the 256 that readCommand accepts, which lets a line of 257 be recognised as too
// long instead of being split in two.
constexpr size_t kLineRead = 258;
constexpr size_t kLineMax = 256;
constexpr size_t kTokenMax = 30;
constexpr size_t kMacroNameMax = 1000;
constexpr size_t kAnswerMax = 999;
constexpr int kRcContinuationLeft = 12;
constexpr int kRcArgumentsTooLong = 13;
constexpr int kRcMacro = 16;

bool isQuote(char c) { return c == '\'' || c == '"'; }

// isspace is undefined for negative values, so a byte above 127 has to be made unsigned first.
void rtrim(std::string& s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
}

// Ends the redirection if it was started at the given macro level or a deeper one. With
// redirectlevel 1, a call with 2 does nothing and a call with 1 closes the file; -1 means that
// none is active.
void endRedirection(int level) {
  admState_t& a = admState;
  if (a.redirectlevel < 0 || a.redirectlevel < level) return;
  // The level can be set without a file, as startRedirection does for batchRedirectOutput, so the
  // pointer is tested first.
  if (a.redirectfileout) std::fclose(a.redirectfileout);
  a.redirectfileout = nullptr;
  a.redirectfile.clear();
  a.redirectlevel = -1;
}

void closeMacroLevel() {
  admState_t& a = admState;
  if (a.macrolevel <= 0) return;
  int level = a.macrolevel - 1;
  if (a.inmacro[level]) std::fclose(a.inmacro[level]);
  a.inmacro[level] = nullptr;
  a.macrocmd[level].clear();
  // Done before the count drops, because a redirection started by a command of this macro carries
  // the present level, not the lower one.
  endRedirection(a.macrolevel);
  a.macrolevel--;
}

void closeAllMacros() {
  while (admState.macrolevel > 0) closeMacroLevel();
}

// One input line, without its line end; false at the end of input.
bool readLine(std::string& line) {
  admState_t& a = admState;
  char buf[kLineRead + 2];
  const char* got;
  if (a.macrolevel > 0) {
    got = std::fgets(buf, sizeof buf, a.inmacro[a.macrolevel - 1]);
  } else {
    int start = static_cast<int>(admMsgText(kPrompt).size()) + 1;
    got = Edit(a.editorHandle, buf, sizeof buf, start);
  }
  if (!got) return false;
  line = buf;
  // A missing line end means that the buffer was filled or that the input stopped without one. The
  // size tells them apart, so a last line of up to 256 characters is still accepted.
  bool whole = !line.empty() && line.back() == '\n';
  if (whole) line.pop_back();
  // A line longer than the buffer: its rest is read and dropped below.
  if (!whole && line.size() > kLineMax) {
    FILE* in = a.macrolevel > 0 ? a.inmacro[a.macrolevel - 1] : stdin;
    // Without reading up to the line end, the remainder would come back as the next command. The
    // length stays above kLineMax, which makes readCommand drop the line.
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line += 'x';
  }
  return true;
}

void prompt(bool continuation) {
  admState_t& a = admState;
  if (a.macrolevel > 0 || a.stdinRedirected) return;
  if (continuation) {
    OutMsg(kContinuePrompt, false);
  } else {
    OutMsg(kNewLine, false);
    OutMsg(kPrompt, false);
  }
  clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  if (o && o->adminPromptNl) OutMsg(kNewLine, false);
}

enum class Read { Command, Dropped, EndOfInput, MacroEnded };

// Reads lines until a command is complete.
Read readCommand(std::string& full) {
  admState_t& a = admState;
  full.clear();
  bool continuation = false;
  for (;;) {
    prompt(continuation);
    std::string line;
    if (!readLine(line)) {
      if (a.macrolevel == 0) {
        if (!a.stdinRedirected) OutMsg(kEndOfInput, false);
        return Read::EndOfInput;
      }
      closeMacroLevel();
      // The macro ended on a line that asked for more. The unfinished command is discarded, and
      // the raised macrorc keeps afterOutermostMacro from committing.
      if (continuation) {
        OutMsg(kContinuationLeft, false);
        if (kRcContinuationLeft > a.macrorc) a.macrorc = kRcContinuationLeft;
      }
      return Read::MacroEnded;
    }
    if (a.mode == ADM_MODE_INTERACTIVE && a.macrolevel == 0 && a.outlist)
      std::fprintf(a.outlist, "%s\n", admMaskCommand(line).c_str());
    if (line.size() > kLineMax) {
      OutMsg(kLineTooLong, false, static_cast<int>(kLineMax));
      return Read::Dropped;
    }
    std::string piece;
    int rc = ParseString(piece, line, a.macrolevel > 0);
    if (rc != 0) {
      OutMsg(rc == ADM_PARSE_QUOTE ? kQuoteMissing : kCommentOpen, false);
      return Read::Dropped;
    }
    // Trimmed first, so that blanks after a continuation character do not hide it.
    rtrim(piece);
    // Blanks before the continuation character are kept and those that start the next line are
    // removed. So "que-" and "  ry" join to "query", while "query -" and "  node" join to "query
    // node".
    continuation = !piece.empty() && (piece.back() == '-' || piece.back() == '\\');
    if (continuation) piece.pop_back();
    piece.erase(0, piece.find_first_not_of(" \t"));
    // A quoted text broken at the line end runs on into this line.
    std::string built = full;
    rtrim(built);
    // Closing and reopening quotes of the same kind cancel out: 'abc' - followed by 'def' becomes
    // 'abcdef'. Blanks between the two parts go as well, which is why the trimmed copy replaces
    // full only in this case.
    if (!piece.empty() && isQuote(piece[0]) && !built.empty() && built.back() == piece[0]) {
      built.pop_back();
      full = built;
      piece.erase(0, 1);
    }
    if (full.size() + piece.size() > ADM_COMMAND_MAX - 1) {
      OutMsg(kCommandTooLong, false, static_cast<int>(ADM_COMMAND_MAX));
      return Read::Dropped;
    }
    full += piece;
    if (!continuation) return Read::Command;
  }
}

// Starts the redirection the command asks for; false when the command is
// to be dropped.
bool startRedirection(const std::string& target, bool append, bool missing) {
  admState_t& a = admState;
  if (missing) {
    OutMsg(kRedirectMissing, false);
    return false;
  }
  if (!target.empty()) {
    if (a.redirectlevel >= 0) {
      OutMsg(kAlreadyRedirected, false);
    } else {
      FILE* f = admOpenOutput(target, append);
      if (!f) {
        OutMsg(kRedirectOpenFailed, false, target.c_str());
        return false;
      }
      a.redirectfileout = f;
      a.redirectfile = target;
      // Remembers the level so that endRedirection can tell whose redirection it is.
      a.redirectlevel = a.macrolevel;
      OutMsg(kRedirected, false, target.c_str());
    }
  }
  if (a.batchRedirectOutput && a.redirectlevel < 0) a.redirectlevel = a.macrolevel;
  return true;
}

// %n (n digits, outside quotes) becomes token n + 2 of the line that
// opened the macro level.
bool substituteArguments(std::string& cmd) {
  admState_t& a = admState;
  // The opener was stored after its own substitution, so a nested macro sees the outer macro's
  // arguments already filled in.
  const std::string& opener = a.macrocmd[a.macrolevel - 1];
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < cmd.size(); i++) {
    char c = cmd[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c)) {
      quote = c;
    } else if (c == '%' && i + 1 < cmd.size() && std::isdigit(static_cast<unsigned char>(cmd[i + 1]))) {
      size_t j = i + 1;
      // Reading stops once n reaches 100000, far from overflow: %1234567 is taken as 123456, and
      // the 7 is then copied as ordinary text.
      long n = 0;
      while (j < cmd.size() && std::isdigit(static_cast<unsigned char>(cmd[j])) && n < 100000) n = n * 10 + (cmd[j++] - '0');
      out += GetAToken(opener, static_cast<int>(n + 2), ADM_COMMAND_MAX);
      i = j - 1;
      continue;
    }
    out += c;
  }
  // On failure cmd is left as it was.
  if (out.size() >= ADM_COMMAND_MAX) return false;
  cmd = out;
  return true;
}

// Outside macros each token is passed through the file-space expansion.
std::string rebuild(const std::string& text) {
  std::string out;
  for (int n = 1;; n++) {
    std::string token = GetAToken(text, n, ADM_COMMAND_MAX);
    if (token.empty()) break;
    char expanded[PATH_MAX + ADM_COMMAND_MAX] = "";
    // The buffer starts out empty, so if nothing is written to it, or the token is too long to be
    // tried, the token is kept as typed.
    if (token.size() < PATH_MAX) fioFileSpaceExpand(token.c_str(), expanded);
    if (expanded[0]) token = expanded;
    out += token;
    // Tokens are joined by one blank, but a value has to stay attached to a keyword that ends in
    // "=".
    if (token.back() != '=') out += ' ';
  }
  return out;
}

// The confirmation prompt: true for yes, false for no (and at the end of
// input, where asking again would ask for ever).
bool confirmed() {
  for (;;) {
    OutMsg(kConfirmWarning, false);
    OutMsg(kConfirmPrompt, false);
    std::string answer;
    if (!clcReadLine(answer, kAnswerMax)) return false;
    rtrim(answer);
    if (admMatchesMsg(answer, kYes, 1)) return true;
    if (admMatchesMsg(answer, kNo, 1)) return false;
  }
}

// The end of the outermost macro: its unit of work is committed unless
// each command was or the macro failed.
void afterOutermostMacro(Sess_o* s) {
  admState_t& a = admState;
  if (!a.itemcommit && a.macrorc == 0) ProcessCommand(s, a.CommitCmd, false);
}

}  // namespace

std::string admCutRedirection(const std::string& command, std::string& target, bool& append, bool& missing) {
  target.clear();
  append = false;
  missing = false;
  // Starts at the second token, so a redirection needs a command in front of it.
  for (int n = 2;; n++) {
    std::string token = GetAToken(command, n, ADM_COMMAND_MAX);
    if (token.empty()) break;
    if (token == ">" || token == ">>") {
      append = token == ">>";
      target = GetAToken(command, n + 1, ADM_FILE_NAME_MAX + 1);
      missing = target.empty();
      break;
    }
  }
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < command.size(); i++) {
    char c = command[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c)) {
      quote = c;
    } else if (c == '>' && i > 0 && command[i - 1] == ' ') {
      // Cuts at an unquoted ">" or ">>" after a blank, if the end, a blank or a quote follows. "q
      // node > out" leaves "q node ", but "a >b" is copied whole.
      size_t after = i + 1 < command.size() && command[i + 1] == '>' ? i + 2 : i + 1;
      if (after >= command.size() || std::isspace(static_cast<unsigned char>(command[after])) ||
          isQuote(command[after]))
        break;
    } else if (c == '\\' && i + 1 < command.size() && command[i + 1] == '>') {
      // The backslash turns into a blank, so "a\>b" gives "a >b". The test for a redirection looks
      // at the input, where a backslash precedes the ">", so the new blank does not trigger it.
      c = ' ';
    }
    out += c;
  }
  return out;
}

// Pushes the file as a new macro level and returns; CommandModeProcessing then runs its lines one
// by one. The level is raised last, so a failure leaves the open macros unchanged.
int ProcessMacro(const std::string& command) {
  admState_t& a = admState;
  if (a.macrolevel >= ADM_MAX_MACRO_LEVEL) {
    OutMsg(kMacroTooDeep, false);
    return kRcMacro;
  }
  std::string name = GetAToken(command, 2, kMacroNameMax);
  if (name.size() >= 2 && isQuote(name.front()) && name.back() == name.front()) name = name.substr(1, name.size() - 2);
  if (name.empty()) {
    OutMsg(kMacroNoFile, false);
    return kRcMacro;
  }
  FILE* f = std::fopen(name.c_str(), "re");
  if (!f) {
    OutMsg(kMacroOpenFailed, false, name.c_str());
    return kRcMacro;
  }
  // Copying the command can run out of memory while the file is already open, so the file is
  // closed here.
  try {
    a.macrocmd[a.macrolevel] = command;
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    OutMsg(kMacroNoMemory, false);
    return kRcMacro;
  }
  // Reset for the outermost macro only; nested ones share its result code, which decides on the
  // commit.
  if (a.macrolevel == 0) a.macrorc = 0;
  a.inmacro[a.macrolevel] = f;
  a.macrolevel++;
  return 0;
}

// QUIT is looked for in the text as given, MACRO only after arguments have been substituted, so a
// macro's name may come from an argument.
int ProcessCommand(Sess_o* s, const std::string& text, bool showErrors) {
  admState_t& a = admState;
  if (admMatchesMsg(GetAToken(text, 1, kTokenMax), kQuit, 4)) return ADM_RC_END;
  std::string cmd = text;
  if (a.macrolevel == 0 && text != a.RollbackCmd) cmd = rebuild(text);
  if (a.macrolevel > 0 && !substituteArguments(cmd)) {
    OutMsg(kArgumentsTooLong, false, static_cast<int>(ADM_COMMAND_MAX));
    return kRcArgumentsTooLong;
  }
  if (admMatchesMsg(GetAToken(cmd, 1, kTokenMax), kMacro, 5)) return ProcessMacro(cmd);
  bool confirmation = a.mode == ADM_MODE_INTERACTIVE && a.macrolevel == 0 && !a.justdoit;
  int rc = SendCommandToServer(s, cmd.c_str(), showErrors, confirmation);
  // After a yes the command is sent again without asking for confirmation. A no counts as success,
  // so no rollback follows.
  if (rc == ADM_RC_CONFIRM) rc = confirmed() ? SendCommandToServer(s, cmd.c_str(), showErrors, false) : 0;
  return rc;
}

void CommandModeProcessing(Sess_o* s) {
  admState_t& a = admState;
  StartEditor(&a.editorHandle, clUtUseFget());
  bool batchDone = false;
  for (;;) {
    std::string cmd;
    if (a.mode == ADM_MODE_BATCH && a.macrolevel == 0) {
      // Reached again after the one command and the macros it opened are finished, or after the
      // command failed to parse.
      if (batchDone) return;
      batchDone = true;
      int rc = ParseString(cmd, a.batchCommand, false);
      if (rc != 0) {
        OutMsg(rc == ADM_PARSE_QUOTE ? kQuoteMissing : kCommentOpen, false);
        continue;
      }
    } else {
      // Noted beforehand, since readCommand lowers macrolevel when the file ends and the outermost
      // macro could no longer be told from a nested one.
      bool outermost = a.macrolevel == 1;
      Read r = readCommand(cmd);
      if (r == Read::EndOfInput) return;
      if (r == Read::Dropped) continue;
      if (r == Read::MacroEnded) {
        if (outermost) afterOutermostMacro(s);
        continue;
      }
    }
    std::string target;
    bool append = false, missing = false;
    std::string text = admCutRedirection(cmd, target, append, missing);
    if (!startRedirection(target, append, missing)) continue;
    bool delimitedToScreen = (a.commadelim || a.tabdelim) && !a.outlist && !admRedirected();
    int level = a.macrolevel;
    int rc = ProcessCommand(s, text, !delimitedToScreen);
    endRedirection(level);
    // A failed command is rolled back before the next one is read.
    if (rc != 0 && rc != ADM_RC_END) {
      OutMsg(kCommandFailed, false, rc);
      ProcessCommand(s, a.RollbackCmd, false);
    }
    // With one unit of work for the macro, a failure abandons the nested levels too. They are
    // closed here and not through Read::MacroEnded, so nothing is committed.
    if (rc != 0 && a.macrolevel > 0 && !a.itemcommit) {
      closeAllMacros();
      OutMsg(kMacrosClosed, false);
    }
    admRaiseRc(rc == ADM_RC_END ? 0 : rc);
    if (rc == ADM_RC_END) return;
  }
}

void ConsoleModeProcessing(Sess_o* s) {
  // The session's end comes through the stream, which ends the program.
  for (;;) ProcessCommandResponse(s);
}
