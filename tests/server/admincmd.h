// The administrative command verb as the stand-in takes it, and the small
// command language it answers from its store. AdmCmd (0xF0): 4/6 the
// command text (enciphered under the session key when the session was
// authenticated), 8 commit flag, 9 confirmation flag. The answer is a
// response stream (records: 1 text, 4 screen text, 3 headed text, 2 table,
// 5 server message, 0xFF end with return code and count) cut into
// AdmCmdResp verbs (0xF1) of --adm-chunk bytes, so records run over verbs.
//
// Commands (keywords upper-cased, at least three letters of each):
//   QUERY NODE [name]      table of nodes; rc 11 with a message when none
//   QUERY ADMIN            table of administrators
//   QUERY SESSION          table of this run's sessions (numbers, dates)
//   QUERY STATUS           a headed text, a screen-only text and a table
//                          too wide for a screen, which the client lists
//   QUERY ACTLOG           the event log as server messages, one without
//                          an identifier first
//   ECHO text              the text in two text records, the second ending
//                          the line
//   REGISTER|UPDATE NODE|ADMIN name password   change a password (count 1)
//   REMOVE NODE name       asks for confirmation when the client can answer
//   COMMIT, ROLLBACK       end the unit of work
// A command sent with commit flag 0 waits in the unit of work until COMMIT
// (ROLLBACK, or the end of the connection, drops it). Anything else gets a
// message and return code 3. The log line of AdmCmd carries the command
// with its passwords masked.
//
// A console (type 6) or mount (type 10) administrator session is sent one
// answer of messages as soon as it is signed on, and then closed.
#pragma once

#include "verbs.h"

namespace zqs {

struct AdminState;

void onAdmCmd(Conn& conn, const Frame& verb, Fields& log);
// Called once a session is signed on.
void adminSignedOn(Conn& conn);

}  // namespace zqs
