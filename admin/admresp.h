// Sending one administrator command and processing the server's answer.
//
// Response stream records, each after its type byte (integers big-endian):
//   1     u16 length, text          for the screen and a redirection file
//   4     u16 length, text          for the screen only, in the real width
//   3     12 bytes (10-11 the text length), text
//   2     a table (admformat.h)
//   5     a server message: 51 bytes (4 u32 number, 17 u16 length L,
//         19-50 eight u16 offset and u16 length pairs into the data area
//         behind, which is L plus the eight lengths long; the first pair
//         is an insert, the eighth the message text), then the data area
//   0xFF  u16 return code, u32 count: the end of the answer
//   any other type byte is passed over.
#pragma once

#include "admstream.h"

struct Sess_o;

// The stream reader of the program's session.
extern admStream_t admResponseStream;

enum { ADM_RC_CONFIRM = 1, ADM_RC_END = -1 };

// Shows the message of a return code on a line of its own: for a failed
// connection which server and why (through the session, which may be
// null), for a refused sign-on the administrator's id.
void DisplayErrorMessage(int code, Sess_o* session = nullptr);
// The message number DisplayErrorMessage shows for code; 0 for none.
unsigned admErrorMessageFor(int code);

// Processes the records of one answer: the end record's return code, or
// an error.
int ProcessCommandResponse(Sess_o* session);

// Sends command and processes the answer: its return code, 1 when the
// server asks for confirmation, -1 when the program is to end, or an
// error.
int SendCommandToServer(Sess_o* session, const char* command, bool showErrors, bool confirmation);

// The stream's receive failure: counted, shown, the session closed; the
// program ends outside interactive mode, else the session is established
// again and rc (or -1 when that fails) comes back.
int admStreamLost(admStream_t* stream, Sess_o* session, int rc);
