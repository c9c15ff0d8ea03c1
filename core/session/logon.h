// Logon: turns an unopened session into a signed-on one, asking the program
// (the login callback, login.h) for what is missing and reacting to the
// server's answers: an expired password is replaced (asked for, or
// generated when the password file keeps it), an unknown node is
// registered where the server allows it, and a rejected password is asked
// again at most twice. Also the explicit password change and the
// registration of a node.
//
// The password routines open an update-verifier session of their own on
// the same object (type 3, or 8 for administrative types), close it, and
// put back the session type in force, so that the next sign-on is an
// ordinary one.
//
// Return codes: 0; 101 cancelled by the user; 52 password expired, 53 node
// unknown and other reasons + 50 from the server; 137 password rejected;
// 113 a text the callback gave is too long; 164 the password file could not
// be written; the codes of the sign-on, the verbs and the transport.
#pragma once

struct Sess_o;

enum {
  RC_SIGNON_EXPIRED = 52,       // the server refused the password as expired
  RC_SIGNON_NODE_UNKNOWN = 53,  // the server does not know the node
};

extern "C" {

// Signs the session on. Every failure leaves the session closed.
int Logon(Sess_o* session);

// Replaces an expired password (asked for without a password file, else
// the session's slot 12) and signs on again.
int PasswordExpired(Sess_o* session);
// Asks for a new password (login callback type 2) and sends it.
int PasswordExpiredPrompt(Sess_o* session);
// Slot 12: generates a new password, stores it and sends it. The new one is
// stored before the server hears of it, with the current one kept beside
// it (password.h), so that whatever becomes of the change the node keeps a
// password the server holds.
int PasswordExpiredGenerate(Sess_o* session);

// The explicit password change; an empty or null text is asked for (login
// callback type 4). Signs on again afterwards. A change that failed gives
// its code (137 for the interface library and client type 8) even when the
// sign-on that follows succeeds.
int NewPassword(Sess_o* session, const char* currentPassword, const char* newPassword);

// Registers the node with the server (login callback type 5) and signs on
// as the registered node.
int OpenRegistration(Sess_o* session);

}
