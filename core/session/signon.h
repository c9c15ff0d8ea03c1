// Signing a connected session on: identify the server, sign on with the
// node, owner and capabilities, and, when the server asks for it, prove
// knowledge of the node password in a mutual DES challenge-response (the
// password itself never travels):
//   client -> SignOnAuth  E_K(S | Nc)       K from the password, S a new
//   server -> SignOnAuth  E_S(Nc' | Ns)     session key, Nc and Ns the two
//   client -> SignOnAuth  E_S(Ns)           challenges; Nc' must be Nc
//   server -> AuthResult  date, verdict
// Every failure closes the session (state 1, field 31 set where the
// connection cannot be trusted), so that the caller may open it again.
//
// Return codes: 0; 136 protocol errors; 137 authentication failed; 102
// out of memory; reason + 50 for a sign-on the server refuses (52 expired
// password, 53 registration needed); the transport's negative codes.
#pragma once

struct Sess_o;

extern "C" {

// Slot 11: identification, sign-on and authentication, stopping at the
// first failure.
int NegotiateSession(Sess_o* session);
int scIdentifyTheSession(Sess_o* session);
int scSignOnTheSession(Sess_o* session);
int scAuthenticateTheSession(Sess_o* session);
int Authenticate(Sess_o* session);

// Open (slot 1), then negotiate (slot 11); an empty query owner becomes
// the owner. While a previous password is kept beside the password file
// (password.h), a refused password (137) is followed by one more attempt
// with the kept one, and an authenticated sign-on settles which stays.
int OpenSess(Sess_o* session);
// The start-up fields from the options (TCPSERVERADDRESS, TCPPORT,
// NODENAME, COMMMETHOD, LARGECOMMBUFFERS, LANGUAGE).
int scFillStartUpFromOptions(Sess_o* session);
// A session in state 0 gets its start-up fields and is initialised;
// then it is opened (slot 1, without negotiation).
int scInitializeTheSession(Sess_o* session);
// 1 when the session is signed on and a Ping goes round, else 0.
int IsConnected(Sess_o* session);
int Logoff(Sess_o* session);      // close
int Disconnect(Sess_o* session);  // terminate
// The administrator's sign-on on a negotiated session: 0, reason + 50, 136,
// 113 for an identifier or password outside 1 to 64 characters.
int scSignOnAsAdmin(Sess_o* session, const char* identifier, const char* password, int length);

}
