// The statistics summaries after backup, archive, restore and retrieve:
// each line is shown and, when the session is connected, offered to the
// server's event log.
#include <cstdio>
#include <string>
#include <vector>

#include "eventlog.h"
#include "int64.h"
#include "nlsinfo.h"
#include "numfmt.h"
#include "session.h"
#include "signon.h"
#include "trace.h"
#include "zqcdriver.h"

static const char trSrcFile[] = "zqcstats.cpp";

namespace {

enum : unsigned {
  kMsgInspected = 14952,
  kMsgArchived = 14953,
  kMsgBackedUp = 14954,
  kMsgRestored = 14955,
  kMsgRetrieved = 14956,
  kMsgUpdated = 14957,
  kMsgRebound = 14958,
  kMsgFailed = 14959,
  kMsgExpired = 14960,
  kMsgBytes = 14961,
  kMsgAverage = 14962,
  kMsgTransferTime = 14963,
  kMsgElapsed = 14964,
  kMsgNetworkRate = 14966,
  kMsgAggregateRate = 14967,
  kMsgCompression = 14968,
};

// Wide enough for the largest 32-bit count, which has 10 digits, or 13 characters with separators.
constexpr int kCountWidth = 16;
constexpr int kBytesWidth = 8;

struct Line {
  unsigned msg;
  std::string text;
};

// The result is copied out of the local buffer before it goes away; a null from the formatter
// becomes an empty text.
std::string count(uint32_t n) {
  char buf[kCountWidth + 1];
  const char* t = numFormatUint32ToString(n, buf, sizeof buf, 0);
  return t ? t : "";
}

std::string bytes(zqUint64_t n) {
  char buf[numMegKBBufSize(kBytesWidth)];
  const char* t = numFormatUint64ToMegKB(n, buf, kBytesWidth);
  return t ? t : "";
}

std::string rate(zqUint64_t n, double microseconds) {
  char buf[NUM_RATE_SIZE];
  return numCalcXferRate(n, microseconds, buf);
}

// Dividing by 10000 turns microseconds into hundredths of a second, and the 2 asks for two
// decimals: 2,345,678 becomes 234, which stands for 2.34 seconds. The rest is cut off, not
// rounded.
std::string seconds(double microseconds) {
  char buf[kCountWidth + 1];
  const char* t = numFormatUint32ToString(static_cast<uint32_t>(microseconds / 10000), buf, sizeof buf, 2);
  return t ? t : "";
}

// Whole seconds only, split by the locale's time separator: 3,725,900,000 microseconds is 3725
// seconds, shown as 01:02:05 with a colon. Hours do not wrap into days, so 100 hours shows 100 in
// the first field.
std::string elapsed(double microseconds) {
  unsigned long s = static_cast<unsigned long>(microseconds / 1000000);
  char sep = nlsInfoOrDefault()->timeSep;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lu%c%02lu%c%02lu", s / 3600, sep, (s % 3600) / 60, sep, s % 60);
  return buf;
}

// 100 less the share of the bytes after compression; nothing sent shows 0,
// and a share below one per cent counts as one.
std::string compression(const zqvcStat_t& st) {
  // Tested first because the byte count before compression is the divisor of the percentage.
  if (st.bytesBeforeCompression == zqUint64_t{0, 0}) return "0";
  int p = Percent64(st.bytesAfterCompression, st.bytesBeforeCompression);
  // A share of 30 shows 70. A share of 0 is raised to 1 and shows 99, so 100 never appears for
  // data that was sent.
  if (p == 0) p = 1;
  return std::to_string(100 - p);
}

// The mode of the lines: shown (2) and, while connected, to the server (8).
unsigned modeFor(Sess_o* session) {
  unsigned mode = EVT_STDOUT | EVT_SERVER;
  // EVT_SERVER survives only with a non-null, connected session. The callers rely on this when
  // they test the bit and then use session without a null check.
  if (!session || !IsConnected(session)) mode &= ~static_cast<unsigned>(EVT_SERVER);
  return mode;
}

void emit(unsigned mode, Sess_o* session, const std::vector<Line>& lines) {
  std::fputc('\n', stdout);
  for (const Line& l : lines) cuLogEvent(mode, session, static_cast<int>(l.msg), l.text.c_str());
  if (Trace[TR_STATS])
    for (const Line& l : lines) trNlsPrintf(trSrcFile, __LINE__, static_cast<int>(l.msg), l.text.c_str());
}

// Fills in the end and elapsed times; startTime must have been set when the command began.
void timing(zqvcStat_t& st) {
  GetTod(&st.endTime);
  st.elapsedTime = SubTod(&st.endTime, &st.startTime);
}

}  // namespace

// st is a copy, so the times set here do not reach the caller's record. Nothing is shown when no
// object was inspected.
void DispInsertStats(zqvcStat_t st, Sess_o* session, uint8_t command) {
  if (st.inspected == 0) return;
  unsigned mode = modeFor(session);
  // Must come before the table is built, since the aggregate rate and the elapsed line read
  // elapsedTime.
  timing(st);
  // The order here is the order shown. The network rate divides by the transfer time, the
  // aggregate rate by the whole elapsed time: 10 MB with 2 seconds of transfer in a run of 5 gives
  // 5 MB and 2 MB a second.
  std::vector<Line> lines = {
      {kMsgInspected, count(st.inspected)},
      {command == ZQC_CMD_ARCHIVE ? kMsgArchived : kMsgBackedUp, count(st.sent)},
      {kMsgRebound, count(st.kind9)},
      {kMsgExpired, count(st.kind8)},
      {kMsgUpdated, count(st.kind5)},
      {kMsgFailed, count(st.failed)},
      {kMsgBytes, bytes(st.bytesTransferred)},
      {kMsgTransferTime, seconds(st.transferTime)},
      {kMsgNetworkRate, rate(st.bytesTransferred, st.transferTime)},
      {kMsgAggregateRate, rate(st.bytesTransferred, st.elapsedTime)},
      {kMsgCompression, compression(st)},
      {kMsgElapsed, elapsed(st.elapsedTime)},
  };
  emit(mode, session, lines);
  if (Trace[TR_STATS]) {
    // One buffer serves all three totals, which works because each trace call converts a single
    // number and is finished before the next.
    char raw[I64_TEXT_DEC];
    trPrintf(trSrcFile, __LINE__, "Total number of bytes transferred: %s\n", I64toCh(st.bytesTransferred, raw, 10));
    trPrintf(trSrcFile, __LINE__, "Total number of bytes pre-compress:  %8s\n",
             I64toCh(st.bytesBeforeCompression, raw, 10));
    trPrintf(trSrcFile, __LINE__, "Total number of bytes post-compress: %8s\n",
             I64toCh(st.bytesAfterCompression, raw, 10));
    // Guards the division; the average is taken over the bytes before compression.
    if (st.sent != 0) {
      zqUint64_t average = pkMake64(static_cast<uint32_t>(Div64byU32(st.bytesBeforeCompression, st.sent)));
      trNlsPrintf(trSrcFile, __LINE__, kMsgAverage, bytes(average).c_str());
    }
  }
  if (Trace[TR_TEST]) trPrintf(trSrcFile, __LINE__, "the time_sep is '%c'\n", nlsInfoOrDefault()->timeSep);
  // Comes last, after the lines have been offered to the server's log.
  if (mode & EVT_SERVER) session->sessFlushVerb(session);
}

void DispRestoreStats(zqvcStat_t st, Sess_o* session, uint8_t command) {
  // Failures alone still produce a summary, so a run that restored nothing does not end silently.
  if (st.restored == 0 && st.failed == 0) return;
  unsigned mode = modeFor(session);
  // Runs before the end time is taken, so the time it needs counts as elapsed.
  if (mode & EVT_SERVER) session->sessFlushEvent(session);
  timing(st);
  // Any command other than ZQC_CMD_RESTORE is labelled as a retrieve.
  std::vector<Line> lines = {
      {command == ZQC_CMD_RESTORE ? kMsgRestored : kMsgRetrieved, count(st.restored)},
      {kMsgFailed, count(st.failed)},
      {kMsgBytes, bytes(st.bytesTransferred)},
      {kMsgTransferTime, seconds(st.transferTime)},
      {kMsgNetworkRate, rate(st.bytesTransferred, st.transferTime)},
      {kMsgAggregateRate, rate(st.bytesTransferred, st.elapsedTime)},
      {kMsgElapsed, elapsed(st.elapsedTime)},
  };
  emit(mode, session, lines);
}
