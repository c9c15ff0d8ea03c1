// The console prompts every command of the command-line client uses: the
// answer reader that checks a typed answer against the answer letters of a
// prompt message, the yes/no prompt, the plain answer line, a strict number
// parser, screen clearing and size, back-spacing, and the tape-mount menu.
#pragma once

#include <cstddef>
#include <string>

// One line from standard input without its newline: at most keep
// characters are kept and the rest of a longer line is read and dropped,
// so that it cannot become the next answer. false at the end of input with
// nothing read.
bool clcReadLine(std::string& line, size_t keep);

extern "C" {

// Longest answer line kept; the rest of a longer line is read and dropped.
enum { CLC_ANSWER_LINE = 79, CLC_ANSWER_KEPT = 10 };

// Reads answers to prompt msgNum until one fits its answer letters:
// 1 for the first letter; else the position (from 1) of the letter that
// matched: a letter equal to the answer's first character (upper-cased),
// a newline letter for an empty answer; '*' gives 256 plus the first
// character's code for any answer, '#' minus the number of a numeric one.
// RC_ABORT_BY_USER (101) when standard input has ended or the message has
// no answer letters, so that the prompt never asks for ever.
int CheckResp(int msgNum);

// The matching step of CheckResp for letters (upper-cased) and an answer:
// true with *result when the answer fits.
bool clcMatchAnswer(const char* letters, const char* answer, int* result);

// Asks message 11166: 1 for yes, 0 otherwise (also at the end of input).
int PromptYN(void);

// One answer line: at most length characters after the leading blanks,
// terminated (buffer holds length + 1 bytes); empty at the end of input.
char* ReadAnswer(char* buffer, int length);

// 0 with *value for a non-empty decimal text of digits that fits an int;
// 1 otherwise.
int Num2Int(const char* text, int* value);

// Clears the terminal with its own clear sequence from the terminfo entry
// of TERM. 0, or 1 when the terminal has no such sequence.
int ClearScrn(void);

void clcGetScreenSize(int* rows, int* columns);

// count (0-255) backspaces on standard output; with erase each is followed
// by a blank and another backspace.
void doBackSpace(int count, int erase);

// Writes text character by character; the count modulo 256.
int putString(const char* text);

// The tape-mount menu: 908 to 912 for choices 1 to 5 (3 and 4 only when
// their flags are 1) or RC_ABORT_BY_USER for 6 and at the end of input.
int ciDoMountPrompt(const char* name, const char* volume, const char* device, int third, int fourth);

}
