// Numbered message output: the program passes the message number and its
// inserts; the text comes from the message repository, gets its identifier
// ("QRV%04u%c ") and goes to the display, a stream or a buffer, and to the
// error log (W, E, S) and, in schedule mode, to the schedule log.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "msgrepo.h"

struct NlsInfoObject;

// Severities and their letters.
enum { NLS_SEV_Z, NLS_SEV_T, NLS_SEV_R, NLS_SEV_K, NLS_SEV_I, NLS_SEV_W, NLS_SEV_E, NLS_SEV_S,
       NLS_SEV_L, NLS_NUM_SEVERITIES };
constexpr char kNlsSeverityLetters[] = "ZTRKIWESL";

typedef void (*nlsOutputCallback_t)(char* text);

struct NlsGlobalObject {
  int scheduleMode;   // every shown message also goes to the schedule log
  int quiet;          // the formatting family, except nlprintf and nlLogPrintf, gives nothing
  int numberFormatSet, dateFormatSet, timeFormatSet;
  nlsOutputCallback_t outputCallbacks[NLS_NUM_SEVERITIES];
  NlsInfoObject* nlsInfo;
  int logConversion, repoConversion, displayConversion;
  NlsInstanceData* instData;
};

// The event message record that nlLogPrintf reads and fills.
struct nlEventMsg_t {
  uint16_t msgNum;       // in
  uint16_t textLen;      // out
  uint8_t serverSev;     // out
  uint8_t insertCount;   // out
  uint8_t flags;         // in: NL_EVT_*
};
enum {
  NL_EVT_NEWLINE = 0x01,
  NL_EVT_STDOUT = 0x02,
  NL_EVT_ERRORLOG = 0x04,
  NL_EVT_INSERTS = 0x08,
  NL_EVT_QUEUE = 0x10,  // the caller's own
  NL_EVT_CALLBACK = 0x20,
};
// Types of the typed insert items.
enum { NL_ITEM_CHAR = 1, NL_ITEM_SHORT = 2, NL_ITEM_INT = 3, NL_ITEM_STRING = 5 };

extern "C" {

NlsGlobalObject* newNlsGlobalObject(nlsOutputCallback_t callbacks[NLS_NUM_SEVERITIES]);
void destroyNlsGlobalObject(void);
NlsGlobalObject* getNlsGlobalObjectHandle(void);
void nlResetErrorLogName(const char* name);
void SetMsgLoggingMode(int on);

// Shows a text through the output callback of the severity, else on
// standard output.
void nlShowText(int severity, const char* text);

int nlprintf(unsigned msgNum, ...);
int nlvfprintf(unsigned msgNum, va_list args);
int nlfprintf(FILE* stream, unsigned msgNum, ...);
// Formats into buf, never writing more than size bytes (terminator included).
int nlsnprintf(char* buf, int size, unsigned msgNum, ...);
int nlvsnprintf(char* buf, int size, unsigned msgNum, va_list args);
// 0, or -1 when the message is missing or quiet is set ("?????" when missing).
int nlMessage(unsigned msgNum, char* buf, int size, ...);
// The shared message buffer, valid until the next message call; NULL when quiet.
char* nlmessage(unsigned msgNum, ...);
// The raw text for the programming interface, markup removed; buf is left
// alone when the message is missing. Returns the length, or -1.
int nlapimsg(unsigned msgNum, char* buf, int size);
// Formats the message (identifier included) into buf without sending it
// anywhere, for the trace; the length, or -1 when the message is missing.
int nlvformat(char* buf, int size, unsigned msgNum, va_list args);
int nlLogPrintf(nlEventMsg_t* rec, char* buf, unsigned short size, va_list args);

}
