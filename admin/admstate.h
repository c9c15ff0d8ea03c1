// The administrative client's program state: its mode and option flags,
// the open macro files, the output file and the redirection, the highest
// return codes, and the routines that route output by them.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

struct Sess_o;
struct editorHandle_t;

enum { ADM_MODE_BATCH = 0, ADM_MODE_INTERACTIVE = 1, ADM_MODE_CONSOLE = 2, ADM_MODE_MOUNT = 3 };

constexpr int ADM_MAX_MACRO_LEVEL = 10;
constexpr size_t ADM_COMMAND_MAX = 1500;  // the command being built, its terminator included
constexpr size_t ADM_FILE_NAME_MAX = 100;

struct admState_t {
  int mode = ADM_MODE_INTERACTIVE;
  int displayMode = 0;
  int macrolevel = 0;
  std::array<FILE*, ADM_MAX_MACRO_LEVEL> inmacro{};
  std::array<std::string, ADM_MAX_MACRO_LEVEL> macrocmd;  // the MACRO line that opened each level
  int redirectlevel = -1;
  std::string redirectfile;
  FILE* redirectfileout = nullptr;
  bool fileout = false;
  std::string outfile;
  FILE* outlist = nullptr;
  int fileopenrc = 0;
  bool batchRedirectOutput = false;
  bool itemcommit = false, justdoit = false, quietmode = false, echoall = false, commadelim = false, tabdelim = false;
  std::string batchCommand;
  std::string CommitCmd, RollbackCmd;
  std::string lastCommand;  // what "=" repeats
  int maxrc = 0, macrorc = 0;
  editorHandle_t* editorHandle = nullptr;
  Sess_o* staticSessP = nullptr;
  bool stdinRedirected = false, stdoutRedirected = false;
};

extern admState_t admState;

// Raises the highest return code (and within a macro the macro's) to |rc|.
void admRaiseRc(int rc);

// Output routing: a text for the redirection goes only to the redirection
// file while one is active (and output is not merely formatted as for a
// file); otherwise, unless quiet, to standard output (in batch mode only
// without an output file) and to the output file when one is open.
void OutText(const std::string& text, bool toRedirection);
// toRedirection is an int, not a bool: the last named parameter before
// the inserts must be a promoted type for va_start.
void OutMsg(unsigned msgNum, int toRedirection, ...);
// True while output counts as redirected at some macro level.
bool admRedirected();

// Counts one output line; at the screen's rows less one asks whether to go
// on. Sets stop when the user stopped the output.
void CheckPageScroll(int& lines, int rows, bool& stop);

// Opens a file the client writes output to, unbuffered: links are refused
// and a new file is the owner's alone. None on failure.
FILE* admOpenOutput(const std::string& name, bool append);
