// The client's messages to the server's event log.
//
//   EventLog (224): fixed part 30 bytes
//     4 u16 message number      6 u8 severity       7 u16 number of inserts
//     9 u8  code set (21)       10/12 insert list   14/16 message text
//     18-29 zero
//   The variable area (at most 3000 bytes) holds the typed insert list,
//   then the text, as the message layer builds them.
#pragma once

struct Sess_o;

enum {
  EVT_NEWLINE = 0x01,
  EVT_STDOUT = 0x02,
  EVT_ERRORLOG = 0x04,
  EVT_SERVER = 0x08,   // send to the server with typed inserts
  EVT_QUEUE = 0x10,    // queue on the session instead of sending
  EVT_CALLBACK = 0x20,
  RC_EVENT_EMPTY = 616,
  RC_EVENT_TOO_LONG = 623,
};

constexpr int EVT_MAX_VARIABLE = 3000;

extern "C" {

// Formats message msgNum with its inserts and shows, logs, sends or queues
// it as the flags say. Sending needs a session whose server offers event
// logging and enables this message; otherwise that bit is dropped. 0; 616
// when the message came out empty; 623 when it is too long for the event
// log (its identifier goes as message 14999 instead); the send's code.
int cuLogEvent(unsigned flags, Sess_o* session, int msgNum, ...);

}
