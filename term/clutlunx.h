// The console layer of both command-line programs: signals at start and at
// clean-up, redirection tests, the choice between the line editor and plain
// line reads, the password read without echo, the usable screen size and
// the exit hooks.
#pragma once

#include <csignal>

extern "C" {

// Set by Catch while a password is read; cleared at the start of each read.
extern volatile sig_atomic_t intrupt;

// Platform start-up with argv (its result is not passed on); cleanUp
// becomes the action of the interrupt, quit and terminate signals; broken
// pipe, user signal 1 and the file-size limit are ignored. 0.
int clUtPreInitialize(int argc, char** argv, void (*cleanUp)(int));
int clUtPostInitialize(void);

// 1 when standard input (output) is a regular file or a FIFO, else 0, also
// when its status cannot be read.
int clUtIsStdinRedirected(void);
int clUtIsStdoutRedirected(void);

// 1 (read plain lines) when the EDITOR option is off or standard input is
// redirected; 0 when the line editor is to be used.
int clUtUseFget(void);

int clUtExitingNotification(void);

// Reads one line from the controlling terminal without echo into buffer:
// at most length - 1 characters are kept (only the low 16 bits of length
// count), the rest of the line is read and dropped, the newline is not
// kept, and the text is upper-cased. 0, or -1 when the terminal cannot be
// opened, its modes cannot be read or set, the input ended before anything
// was typed, or a signal ended the read (the signal is re-sent once the
// terminal's modes are back).
int clUtReadPassword(char* buffer, int length);

// The interrupt catcher of the password read.
void Catch(int sig);

// Usable rows and columns: 23 by 1024 when standard output is a file, a
// pipe or the system console; else the window's size less one each, or 23
// by 79 when the window size cannot be had. Nothing for a null pointer.
void clUtGetScreenSize(int* rows, int* columns);

// Interrupt, quit and terminate are ignored from now on.
void clUtCleanUp(void);
// Ends the process with status, a guarded terminal's modes put back first.
[[noreturn]] void clUtExit(int status);
int clUtCanPrintInCleanUp(void);

}
