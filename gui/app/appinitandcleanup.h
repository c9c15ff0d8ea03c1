// The start-up sequence, from an open display to a signed-on session, and
// the shut-down sequence back down. Every failure before the session exists
// ends the process with a message; a failed sign-on is shown and returned.
#pragma once

#include "clientoptions.h"
#include "optfiles.h"

// Set when the command line named a client options file, and its name.
extern short is_Opt_File_Specified;
extern char User_Opt_File_Path[optPathSize];

class DcgAppInitAndCleanup {
 public:
  // The whole start-up: 0, or the sign-on's non-zero return code. The
  // options file name may be null.
  static int cgInitializeApplication(int argc, char** argv, char* optionsFileName);
  // The option object, trace, repository, both option files and the
  // command line; 0, every failure ends the process.
  static int cgInitializeOptions(int clientType, char* optionsFileName, int argc, char** argv);
  // Applies the client options of the command line ("-NAME=value"): 0, or
  // 400 or the option layer's code after message 11314 on standard error.
  static int cgParseCommandLine(int argc, char** argv);
  // The shut-down: help, session, file subsystem, trace, singletons. Safe
  // to run twice: what is released once is not found again. 0.
  static int cgPrepareToExitApplication();
  // True while the shut-down runs (a signal then changes nothing).
  static bool cgIsShuttingDown();
  // Shows rc's message (unless the repository itself failed) and exits with rc.
  [[noreturn]] static void cgAbend(int rc);
  static int cgReportOptionError(optError* error);
  // The tracked heap's handlers: ask whether to end the program, and end it.
  static int cgNoMemAlertHandler();
  static void cgNoMemAbortHandler();
};

// The platform hooks around option reading: the help object is made
// before the options and follows them after.
class DpsAppInitAndCleanup {
 public:
  static int ciPreInitialize();
  static int ciPostInitialize();
};
