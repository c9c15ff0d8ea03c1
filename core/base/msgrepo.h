// The message repository: numbered texts read by seeking in one file, kept
// in a small most-recently-used cache.
//
// File layout (16-bit little-endian integers): a 64-byte control record
// ("1R3V", default DATEFORMAT, TIMEFORMAT and NUMBERFORMAT in bytes 20-22),
// the index (the 64-byte record where message n starts, at 62 + 2n), then
// the messages, each starting on a record: segments of a 16-bit header
// (text length in bits 0-8, response length 9-11, severity 12-14, another
// segment follows in bit 15), the response letters and the text.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int kNlsMsgBufSize = 3584;
constexpr int kNlsMaxInserts = 32;
constexpr int kNlsIdLen = 9;  // "QRV%04u%c "

// Return codes of nlinit; beside them it gives the option layer's error when
// the client type cannot be read (the repository is open all the same).
enum {
  RC_NLS_OPEN = 610,
  RC_NLS_READ_HEADER = 611,
  RC_NLS_BAD_CONTROL = 612,
  RC_NLS_BAD_NUMFORMAT = 615,
};

// One cached message. The text may hold NUL bytes (the ordered-insert form),
// so its length is kept beside it; a NUL follows it as well.
struct nlsMsg {
  nlsMsg* prev;
  nlsMsg* next;
  uint16_t number;
  uint8_t severity;
  char response[8];
  uint16_t textLen;
  // The identifier's length at the front of the text: kNlsIdLen, or 0 when
  // the severity takes none or an earlier segment's text stands before it.
  uint8_t idLen;
  char* text;  // stored directly behind the entry
};
typedef nlsMsg* nlsMsgP;

struct NlsInstanceData {
  nlsMsg* cacheHead;      // most recently used; the list is circular
  int errorLogFd;         // open only while a line is written
  int schedLogFd;
  int repoFd;
  const char* repoPath;   // the caller's string, not copied
  char msgBuf[kNlsMsgBufSize];
  int cacheCapacity;
  char* errorLogName;     // owned
  unsigned char controlRecord[64];
  int loggingEnabled;
  char workArea[kNlsMsgBufSize];
  char* inserts[kNlsMaxInserts];
  int errorLogOpenFailReported;
  int errorLogPruned;
  int schedLineEnded;
  int cacheCount;
  unsigned lastMsgNumber;  // the message most recently taken from the cache
};

extern "C" {

int nlinit(const char* path, int cacheSize, const char* errorLogName);
void nlterm(void);
nlsMsg* GetMsg(int number);
int ReadIndex(int number);
nlsMsg* ReadMsg(int number, int record);
nlsMsg* sbcsReadMsg(int number, int record);
// Formats a message text (plain printf form or ordered inserts) with the
// caller's arguments into out, never writing more than size bytes; returns
// the length of the result.
int nlOrderInsert(char* out, int size, const char* text, int textLen, va_list args);
// Copies the response letters (at most 7 and a NUL) into out; -1 when the
// message is missing.
int nlresponse(int number, char* out);
void FlushNLSCache(void);
NlsInstanceData* newNlsInstanceData(void);
void destroyNlsInstanceData(NlsInstanceData* data);

}
