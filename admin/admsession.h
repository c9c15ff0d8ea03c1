// The administrative client's session to the server and its end.
#pragma once

struct Sess_o;

extern "C" {

// Client kind administrator, the session type of the mode (6 console, 10
// mount, else 7), the wildcard characters "*" and "?", then the sign-on;
// an error is shown and returned.
int EstablishServerSession(Sess_o* session);
// Closes and terminates the session; the response stream starts afresh.
void CloseServerSession(Sess_o* session);

// Ends the program with code: the line editor, the session, the platform's
// exit hook, message 8002 with the code, the output file and the message
// repository. ExitClient2 leaves out the messages and the repository.
[[noreturn]] void ExitClient(Sess_o* session, int code);
[[noreturn]] void ExitClient2(Sess_o* session, int code);

}
