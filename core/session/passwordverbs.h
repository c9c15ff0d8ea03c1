// The verbs that carry a password change and an open registration to the
// server. Both travel inside a transaction: BeginTxn, the verb, then EndTxn
// with the vote commit, whose answer is final (an abort gives its reason).
//
// VerUpd (218)   fixed 12: 4/6 the current password, 8/10 the new one;
//                variable area: current, new. Each is upper-cased,
//                converted to the server's code set and, on an
//                authenticated session (field 23), DES-CBC enciphered under
//                the session key with the cipher layer's vector, keeping
//                its length.
// OpenReg (221)  fixed 12: 4/6 the password (upper-cased), 8/10 the contact
//                text; both in the server's code set. The session of an
//                open registration is not authenticated: the password
//                travels as the server must read it.
//
// Return codes: 0; 113 for a password outside 1 to 64 characters or a
// contact text of 256 or more; 102 no cipher object; the server's reason
// when it votes abort (157 when it gives none); 136 and the transport's
// codes from the exchange.
#pragma once

struct Sess_o;

constexpr int PSWD_TEXT_MAX = 64;
constexpr int OPENREG_CONTACT_MAX = 255;

extern "C" {

// Changes the session password to newPassword. Both are upper-cased in
// place first (newPassword is the caller's buffer).
int cuUpdVerifier(Sess_o* session, char* newPassword);
// A VerUpd whose two fields are sent exactly as given (no case change,
// conversion or encipherment), inside a transaction.
int cuSendVerUpdVerb(Sess_o* session, const unsigned char* current, int currentLength,
                     const unsigned char* newPassword, int newLength);
// Registers the session's node with password and contact text.
int cuOpenReg(Sess_o* session, const char* password, const char* contact);

}
