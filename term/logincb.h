// The command-line client's login callback: terminal prompts for the node
// name, the password without echo, a new password with its confirmation,
// open registration, the sign-on notices and the connection facts. Prompts
// and notices go to standard error, the sign-on and connection lines to
// standard output; passwords are read from the controlling terminal and
// upper-cased.
#pragma once

#include "login.h"

// Answers beside 0 (done).
enum {
  LOGIN_RC_NO_ANSWER = 137,      // the process cannot prompt, or the answer is empty
  LOGIN_RC_TERMINAL_READ = 173,  // the terminal could not be read, or its input ended
};

extern "C" {

// The node name (type 1): shown when set, else asked for on standard input.
int DoLoginDialog(loginLogin_t* rec);
// The password of node into buffer (capacity characters and a terminator).
int DoPassword(const char* node, char* buffer, unsigned short capacity);
int DoPasswordExpDialog(loginExpired_t* rec);
int DoNewPassword(loginNewPassword_t* rec);
int DoOpenRegDialog(loginRegistration_t* rec);
int DoLoginSuccessful(const loginSuccess_t* rec);
int DoConnectionInfo(const loginConnectionInfo_t* rec);

}
