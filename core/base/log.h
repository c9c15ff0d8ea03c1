// The error log and the schedule log: text files appended to one line at a
// time, each line starting with the local date and time.
#pragma once

enum {
  RC_LOG_OPEN = 620,
  RC_LOG_WRITE = 621,
  RC_LOG_NO_NAME = 622,
};

extern "C" {

// Appends one line to the error log; the characters written, 0 when logging
// is off, or RC_LOG_*.
int LogMsg(const char* text);
// Appends the text to the schedule log; 0, or 1 when it cannot be opened.
int LogSchedMsg(const char* text);
// Drops the entries older than the retention; 0, or -1.
int ErrorLogPrune(void);

}
