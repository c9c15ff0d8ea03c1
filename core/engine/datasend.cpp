// The data verbs of one object (datasend.h).
#include "datasend.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileobj.h"
#include "fsinfo.h"
#include "heap.h"
#include "lzw.h"
#include "session.h"
#include "timer.h"
#include "trace.h"
#include "verbframe.h"
#include "zqtypes.h"

static const char trSrcFile[] = "datasend.cpp";

namespace {

constexpr uint32_t kMaxVerbSizeKB = 1024;  // SENDVERBSIZE must stay below 1 MB
constexpr int kFsKindAfs = 4, kFsKindDfs = 7;

// Writes the header of a data verb of length total (header included).
void putHeader(const sdDataOut* out, uint32_t total) {
  cuPutDataHeader(out->verb, total, out->headerLen == VERB_EXT_HDR_LEN);
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 21716, total, out->headerLen);
}

// Sends the data verb of dataLen payload bytes now in the buffer and
// reports it; 0, or the send's or the hook's code.
int sendVerb(sdDataOut* out, uint32_t dataLen, int stage, const char* who) {
  uint32_t total = dataLen + out->headerLen;
  putHeader(out, total);
  timeval before{}, after{};
  GetTod(&before);
  int rc = out->session->sessSendVerb(out->session, out->verb);
  if (rc != 0) return rc;
  GetTod(&after);
  int answer = out->progress ? out->progress(out->ctx, SD_STAT_VERB_SENT, total, SubTod(&after, &before), stage)
                             : RC_CONTINUE;
  if (answer != RC_CONTINUE) {
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21711, who, answer);
    return answer;
  }
  return 0;
}

int reportRead(sdDataOut* out, uint64_t bytes) {
  int answer = out->progress ? out->progress(out->ctx, SD_STAT_DATA_READ, bytes, 0.0, SD_STAGE_READ) : RC_CONTINUE;
  if (answer != RC_CONTINUE && Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21711, "CompressedFileSend", answer);
  return answer == RC_CONTINUE ? 0 : answer;
}

int confirmIfDue(sdDataOut* out, const char* who) { return out->confirm ? out->confirm(out->ctx, who) : 0; }

// One text as a data verb without the leading byte (links, mount points);
// the text is in the payload already.
int sendText(sdDataOut* out, uint32_t length, uint64_t* bytesSent) {
  unsigned char* v = out->verb;
  uint32_t total = length + VERB_HDR_LEN;
  SetTwo(v, total);
  v[2] = VB_Data;
  v[3] = VERB_MAGIC;
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 21721, total);
  timeval before{}, after{};
  GetTod(&before);
  int rc = out->session->sessSendVerb(out->session, v);
  if (rc != 0) return rc;
  GetTod(&after);
  *bytesSent = total;
  int answer = out->progress ? out->progress(out->ctx, SD_STAT_VERB_SENT, total, SubTod(&after, &before),
                                             SD_STAGE_PLAIN)
                             : RC_CONTINUE;
  if (answer != RC_CONTINUE) {
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21711, "SendSymData", answer);
    return answer;
  }
  return 0;
}

sdCompressorMaker_t compressorMaker = cmNewCompression;

struct CompressorGuard {
  cmCompression* cm = compressorMaker();
  ~CompressorGuard() {
    if (cm) cmDeleteCompression(cm);
  }
};

struct HeapGuard {
  unsigned char* p;
  ~HeapGuard() {
    if (p) ZQV_FREE(p);
  }
};

}  // namespace

sdCompressorMaker_t sdSetCompressorMaker(sdCompressorMaker_t maker) {
  sdCompressorMaker_t before = compressorMaker;
  compressorMaker = maker ? maker : cmNewCompression;
  return before;
}

void sdInitDataOut(sdDataOut* out, Sess_o* s) {
  *out = sdDataOut{};
  out->session = s;
  out->verb = s->sessGetBufferP(s);
  bool large = s->sessGetBool(s, sfLargeBuffers) != 0;
  out->headerLen = large ? VERB_EXT_HDR_LEN : VERB_HDR_LEN;
  out->payloadSize = large ? SD_PAYLOAD_LARGE : SD_PAYLOAD;
  out->inputSize = large ? SD_COMPRESS_INPUT_LARGE : SD_COMPRESS_INPUT;
  const trTestEntry& t = trTestVec[TT_SENDVERBSIZE];
  if (large && t.set && t.value >= 1 && t.value < kMaxVerbSizeKB) out->payloadSize = t.value * 1024;
  // Never more than the buffer holds behind the header.
  uint32_t room = s->scb->verbBufferSize - out->headerLen;
  if (out->payloadSize > room) out->payloadSize = room;
}

int UncompressedFileSend(sdDataOut* out, fioHandle_t* stream, uint64_t* bytesSent) {
  *bytesSent = 0;
  unsigned char* payload = out->verb + out->headerLen;
  uint64_t total = 0;
  uint32_t count = 0;
  // The first verb starts with the leading byte 0, which counts as data.
  payload[0] = 0;
  int rc = fioRead(stream, payload + 1, out->payloadSize - 1, &count);
  if (rc == 0) count += 1;
  while (rc == 0) {
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21717, count);
    total += count;
    if ((rc = sendVerb(out, count, SD_STAGE_PLAIN, "UncompressedFileSend")) != 0) return rc;
    if ((rc = confirmIfDue(out, "UncompressedFileSend")) != 0) {
      if (Trace[TR_CONFIRM]) trNlsPrintf(trSrcFile, __LINE__, 21718, rc);
      return rc;
    }
    rc = fioRead(stream, payload, out->payloadSize, &count);
    // A read that gives nothing and no end would never end.
    if (rc == 0 && count == 0) rc = RC_FINISHED;
  }
  if (rc != RC_FINISHED) return rc;
  *bytesSent = total;
  return 0;
}

int CompressedFileSend(sdDataOut* out, fioHandle_t* stream, uint8_t compressValue, int compressAlways,
                       uint64_t* bytesSent, uint64_t* bytesRead, int* dataSent) {
  *bytesSent = *bytesRead = 0;
  *dataSent = 0;
  HeapGuard input{static_cast<unsigned char*>(ZQV_MALLOC(static_cast<int>(out->inputSize)))};
  CompressorGuard cmp;
  if (!input.p || !cmp.cm || cmp.cm->init(cmp.cm, CM_LZW_MAX_CMP_BITS) != 0) return RC_COMPRESSOR_UNAVAILABLE;

  uint32_t inLen = 0;
  int rc = fioRead(stream, input.p, out->inputSize, &inLen);
  if (rc != 0 && rc != RC_FINISHED) {
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21710, rc);
    return rc;
  }
  bool atEnd = rc == RC_FINISHED || inLen == 0;
  if (atEnd) inLen = 0;
  uint64_t totalRead = inLen, totalOut = 0;
  if ((rc = reportRead(out, inLen)) != 0) return rc;

  unsigned char* payload = out->verb + out->headerLen;
  // Until the first verb has gone, its first byte is kept for the leading byte.
  bool first = true;
  for (;;) {
    unsigned char* to = first ? payload + 1 : payload;
    unsigned room = first ? out->payloadSize - 1 : out->payloadSize;
    unsigned outLen = 0;
    int status = 0;
    rc = cmp.cm->compress(cmp.cm, atEnd ? nullptr : input.p, inLen, to, room, &outLen, &status);
    // Only the compressor's end ends the data; any other code fails the
    // object, so that no truncated stream is ever committed.
    if (rc == RC_FINISHED || status == CM_STATUS_DONE) break;
    if (rc != 0) return rc;
    if (status == CM_STATUS_NEED_INPUT) {
      if (atEnd) return CM_BAD_STATE;  // the compressor asked for more after the end
      rc = fioRead(stream, input.p, out->inputSize, &inLen);
      if (rc == RC_FINISHED || (rc == 0 && inLen == 0)) {
        atEnd = true;
        inLen = 0;
        continue;
      }
      if (rc != 0) {
        if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21713, rc);
        return rc;
      }
      totalRead += inLen;
      if ((rc = reportRead(out, inLen)) != 0) return rc;
      if ((rc = confirmIfDue(out, "CompressedFileSend")) != 0) {
        trNlsLogPrintf(trSrcFile, __LINE__, TR_CONFIRM, 21712, rc);
        return rc;
      }
      continue;
    }
    if (status != CM_STATUS_OUTPUT_READY) return CM_BAD_STATE;
    uint32_t dataLen = outLen;
    if (first) {
      if (outLen > totalRead && !compressAlways) {
        if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21714, outLen, static_cast<unsigned long>(totalRead));
        return RC_COMPRESS_GREW;
      }
      payload[0] = compressValue;
      dataLen += 1;
    }
    totalOut += dataLen;
    if (totalOut > totalRead && !compressAlways) {
      if (Trace[TR_TXN])
        trNlsPrintf(trSrcFile, __LINE__, 21715, static_cast<unsigned long>(totalOut),
                    static_cast<unsigned long>(totalRead));
      *bytesSent = totalOut;
      *bytesRead = totalRead;
      return RC_COMPRESS_GREW;
    }
    if ((rc = sendVerb(out, dataLen, SD_STAGE_COMPRESSED, "CompressedFileSend")) != 0) return rc;
    *dataSent = 1;
    first = false;
  }
  *bytesSent = totalOut;
  *bytesRead = totalRead;
  return 0;
}

int SendSymData(sdDataOut* out, const char* fullName, uint64_t* bytesSent) {
  *bytesSent = 0;
  auto* text = reinterpret_cast<char*>(out->verb + VERB_HDR_LEN);
  ssize_t n = readlink(fullName, text, SD_LINK_TARGET_MAX);
  if (n < 0) {
    if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21719, fullName, errno);
    return RC_OBJECT_VANISHED;
  }
  // A full buffer may hold a cut-off target: storing it would restore a
  // link that points elsewhere.
  if (n >= SD_LINK_TARGET_MAX) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_TXN, 21722, fullName, SD_LINK_TARGET_MAX - 1);
    return RC_PATH_TOO_LONG;
  }
  text[n] = '\0';  // for the trace; the terminator is not sent
  if (Trace[TR_TXN]) trNlsPrintf(trSrcFile, __LINE__, 21720, fullName, text);
  return sendText(out, static_cast<uint32_t>(n), bytesSent);
}

int SendMntData(sdDataOut* out, const char* fullName, int fsKind, uint64_t* bytesSent) {
  *bytesSent = 0;
  if (fsKind != kFsKindAfs && fsKind != kFsKindDfs) return 0;
  auto* text = reinterpret_cast<char*>(out->verb + VERB_HDR_LEN);
  text[0] = '\0';
  int rc = fsKind == kFsKindAfs ? getAfsMountPoint(fullName, text) : getDfsMountPoint(fullName, text);
  if (rc != 0) return rc;
  size_t n = strnlen(text, out->payloadSize);
  if (n == 0) return 0;
  return sendText(out, static_cast<uint32_t>(n), bytesSent);
}
