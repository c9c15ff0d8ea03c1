// How every command of the command-line client reports a failed return
// code: the code selects a numbered message, written through the event
// logger (shown, logged, and sent to the server's event log when the
// session asks for it); and the report of an error in an options file.
#pragma once

struct Sess_o;

extern "C" {

// Reports code for the object name (file space) with its directory and
// last parts (each may be null). A code the table does not name reports
// message 14014 with the code's low byte; 0, 121, 144 and 159 report
// nothing. queue asks for the server report to be queued.
void ProcessError2(int code, Sess_o* session, const char* name, const char* directory, const char* last,
                   int queue, const char* srcFile, int srcLine);

// The report of an options-file error on the error stream, between two
// separator lines.
void ReportOptionError(int code, int lineNumber, const char* token, const char* lineText, const char* fileName);

}

// The message a code selects: 0 for none (silent codes), -1 for the special
// codes that print on the error stream instead, else the message number.
int rcMessageFor(int code);

// Inserts a report passes for code, as the message layer's signature
// letters: "s" (the name only), "sss" (name and parts) or "sssi" (and the
// code's low byte).
const char* rcInsertsFor(int code);

// Every message the code table can select, once each.
int rcTableMessages(unsigned* out, int capacity);
