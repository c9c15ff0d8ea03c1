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

enum { LOG_PRUNE_OK = 0, LOG_PRUNE_NO_LOG = 1, LOG_PRUNE_FAILED = -1 };
struct logPruneCounts_t {
  unsigned long lines;   // all lines read
  unsigned long pruned;  // of them dropped
};
// Prunes the log file name (a regular file, never through a link; with
// tryLastComponent also its last component in the current directory):
// lines dated retention days ago or earlier go, and the undated lines
// before the first kept one. The kept lines are written to a private
// temporary file beside the log, which is renamed over it once complete;
// the dropped lines are appended to saveName when it is given.
// LOG_PRUNE_OK with the counts; LOG_PRUNE_NO_LOG when the log cannot be
// opened; LOG_PRUNE_FAILED when a file could not be written, the log left
// as it was.
int logPruneFile(const char* name, int tryLastComponent, unsigned retention, const char* saveName,
                 logPruneCounts_t* counts);

}
