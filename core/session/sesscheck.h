// Keeping a session usable over an unreliable connection. CheckSession,
// before a command that needs the server, signs on when the session is not
// (or no longer) connected and, when asked, refreshes the server-held
// client options and the policy set. ReopenSess, after a transfer failed
// with a lost connection, tries to open the session again at a fixed
// interval for a configured time, and tells the caller how it goes.
//
// Options: COMMRESTARTDURATION (minutes; 0 no reconnection, 9999 for ever)
// and COMMRESTARTINTERVAL (seconds between two attempts).
#pragma once

#include <cstdint>

struct Sess_o;

// What the reconnection tells its caller (the callback's kind).
enum : unsigned char {
  REOPEN_STARTING = 1,          // before the first attempt
  REOPEN_WAITING = 2,           // once a second before the next attempt; text: the time left
  REOPEN_END_AFTER_SIGNON = 3,  // reopened, but the server asked to end the session
  REOPEN_REOPENED = 4,
  REOPEN_NOT_REOPENED = 5,      // failed or stopped
};

enum {
  RC_REOPEN_END_AFTER_SIGNON = 69,
  RC_NO_RECONNECT = 500,  // reconnection not configured, or the time ran out
};

constexpr uint16_t REOPEN_FOR_EVER = 9999;

// The answer RC_CONTINUE (140) goes on; any other stops the reconnection
// and is returned by ReopenSess. text is empty but for kind 2.
typedef int (*ReopenSessCallback)(Sess_o* session, unsigned char kind, void* owner, char* text);

extern "C" {

// 0 when the session is signed on and, with sendOptions 1, the server's
// options and the policy set of the query node are current; else the
// failing code (a failed policy query closes the session).
int CheckSession(Sess_o* session, int sendOptions);

// 0 reopened; 69 reopened but the server asked to end it (closed again);
// the callback's answer when it stopped; the code of an attempt the server
// answered without success (137 for a rejected password); 500 when
// reconnection is not configured or the time ran out. A scheduled session
// (type 5) with a reopen handler (slot 13) is reopened only when that
// handler also gives 0.
int ReopenSess(Sess_o* session, ReopenSessCallback callback, void* owner);

// How long one second of the reconnection's waits lasts, in milliseconds
// (1000; 0 or less puts that back). For tests, which cannot wait minutes.
void sessSetReopenSecondMs(int ms);

}
