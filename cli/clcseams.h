// The event logger the command-line client reports return codes through,
// installable in the shape of the file layer's seams. The default gives the
// message its local delivery (shown, written to the error log) through the
// message layer; sending it to the server's event log is the session
// layer's part and joins when that layer installs its logger.
#pragma once

#include <cstdarg>

struct Sess_o;

extern "C" {

// Event flags (the message layer's NL_EVT_* bits): 0x01 newline, 0x02
// standard output, 0x04 error log, 0x08 to the server, 0x10 queued.
typedef int (*clcLogEvent_t)(int flags, Sess_o* session, unsigned msgNum, va_list inserts);

struct clcServices {
  clcLogEvent_t logEvent;
};

// Installs the services (null, or a null slot: the default).
void clcSetServices(const clcServices* services);

// Formats msgNum with its inserts and delivers it as flags say. 0, or the
// logger's code (616 when nothing could be formatted).
int clcLogEvent(int flags, Sess_o* session, unsigned msgNum, ...);

}
