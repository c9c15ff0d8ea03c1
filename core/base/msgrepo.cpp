// Message repository reader: index look-up, segment assembly, the cache and
// the formatting of inserts.
#include "msgrepo.h"

#include "heap.h"
#include "msgfmt.h"
#include "mruring.h"
#include "msgsig.h"
#include "nls.h"
#include "nlsinfo.h"
#include "optseam.h"
#include "trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// Reads numbered messages from one repository file and formats them with a caller's arguments.
// nlinit opens the file and must succeed in doing so before GetMsg can load anything. GetMsg tries
// the cache first, then ReadIndex to find the starting record and ReadMsg to assemble and check
// the text. nlOrderInsert is a separate step that turns a text into output. The open descriptor,
// the cache ring and the work buffers live in the instance data hung off the NLS global object,
// and nearly every function gives up early when that is absent.
static const char trSrcFile[] = "msgrepo.cpp";

namespace {

msgSignatureReaders signatures;

NlsInstanceData* inst() {
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  return g ? g->instData : nullptr;
}

const char* repoName(const NlsInstanceData* d) { return d->repoPath ? d->repoPath : ""; }

// The repository's own failures: shown at severity E and traced.
__attribute__((format(printf, 1, 2))) void failText(const char* fmt, ...) {
  char text[1400];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  nlShowText(NLS_SEV_E, text);
  if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "%s", text);
}

// Reads exactly len bytes or reports failure. pread may return fewer bytes than asked, so the loop
// goes on from where it stopped. End of file counts as failure, and buf may then be partly filled.
bool readAt(int fd, off_t at, void* buf, size_t len) {
  if (fd < 0) return false;
  size_t done = 0;
  while (done < len) {
    ssize_t r = pread(fd, static_cast<char*>(buf) + done, len - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

// The structure is copied, so the caller need not keep it. Passing null clears the readers, and
// msgSignatureOf falls back to msgExpectedSignature.
void msgSetSignatureReaders(const msgSignatureReaders* r) { signatures = r ? *r : msgSignatureReaders{}; }

const char* msgSignatureOf(unsigned number) {
  return signatures.expected ? signatures.expected(number) : msgExpectedSignature(number);
}

NlsInstanceData* newNlsInstanceData(void) {
  // Lives with the NLS global object, outside the tracked heap like it.
  auto* d = static_cast<NlsInstanceData*>(std::calloc(1, sizeof(NlsInstanceData)));
  if (!d) return nullptr;
  // Zero is a valid descriptor, so the zeroed fields must be set to -1 to mean closed.
  d->errorLogFd = d->schedLogFd = d->repoFd = -1;
  d->loggingEnabled = 1;
  d->schedLineEnded = 1;
  return d;
}

void destroyNlsInstanceData(NlsInstanceData* d) {
  if (!d) return;
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  NlsInstanceData* saved = g ? g->instData : nullptr;
  // FlushNLSCache works on whatever instance the global object points to, so d is put there for
  // the call. Afterwards the former instance returns, or null if it was d itself, so that no
  // pointer to freed memory remains.
  if (g) g->instData = d;
  FlushNLSCache();
  if (g) g->instData = saved == d ? nullptr : saved;
  if (d->repoFd >= 0) close(d->repoFd);
  ZQV_FREE(d->errorLogName);
  // Matches the calloc in newNlsInstanceData; ZQV_FREE is for blocks from the tracked heap.
  std::free(d);
}

int nlinit(const char* path, int cacheSize, const char* errorLogName) {
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  NlsInstanceData* d = inst();
  if (!d) return RC_NLS_OPEN;
  g->logConversion = trTestVec[TT_OEMLOGMSGS].set ? 1 : 0;
  g->repoConversion = trTestVec[TT_ANSINLSREPOS].set ? 0 : 1;
  // A client type the option layer cannot give converts nothing on display
  // and becomes the result once the repository is open.
  int ct = -1;
  const int optRc = optSeamReadClientType(&ct);
  if (optRc != 0) ct = -1;
  // TT_OEMDISPLAY forces conversion on. Otherwise it needs client type 0 or 1 and no
  // TT_ANSIDISPLAY; the -1 left by a failed read meets neither case.
  g->displayConversion =
      trTestVec[TT_OEMDISPLAY].set || ((ct == 0 || ct == 1) && !trTestVec[TT_ANSIDISPLAY].set);

  d->repoPath = path;
  // At least one entry is kept, because GetMsg hands out a pointer to an entry that stays in the
  // cache.
  d->cacheCapacity = cacheSize > 0 ? cacheSize : 1;
  if (errorLogName) {
    char* copy = ZQV_STRDUP(errorLogName);
    ZQV_FREE(d->errorLogName);
    d->errorLogName = copy;
  }
  // Entries from a previously opened repository must not answer for the same numbers in the new
  // one.
  FlushNLSCache();
  if (d->repoFd >= 0) {
    close(d->repoFd);
    d->repoFd = -1;
  }

  d->repoFd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (d->repoFd < 0) {
    failText("QRV0101E NLInit: Unable to open message repository '%s'.\n", repoName(d));
    return RC_NLS_OPEN;
  }
  if (!readAt(d->repoFd, 0, d->controlRecord, sizeof d->controlRecord)) {
    failText("QRV0103E NLInit: Error trying to read header record from message repository '%s'.\n",
             repoName(d));
    return RC_NLS_READ_HEADER;
  }
  if (std::memcmp(d->controlRecord, "1R3V", 4) != 0) {
    failText("QRV0113E NLInit: Message repository '%s' has an invalid control record.\n",
             repoName(d));
    return RC_NLS_BAD_CONTROL;
  }
  // The defaults in the control record apply only where a format has not already been set; the
  // same goes for time and number below.
  if (!g->dateFormatSet) {
    optSeamSetDateFormat(d->controlRecord[20]);
    setDateFmt(g->nlsInfo, optSeamDateFormat());
  }
  if (!g->timeFormatSet) {
    optSeamSetTimeFormat(d->controlRecord[21]);
    setTimeFmt(g->nlsInfo, optSeamTimeFormat());
  }
  if (!g->numberFormatSet) {
    int v = d->controlRecord[22];
    if (v < 1 || v > 6) {
      failText("QRV0112E NLInit: Invalid default number format.\n");
      return RC_NLS_BAD_NUMFORMAT;
    }
    optSeamSetNumberFormat(v);
    setNumberFmt(g->nlsInfo, v);
  }
  return optRc;
}

// Closes the file but leaves the cache alone, so messages already loaded can still be found by
// GetMsg. The path is only forgotten, not freed, since it belongs to the caller.
void nlterm(void) {
  NlsInstanceData* d = inst();
  if (!d) return;
  if (d->repoFd >= 0) close(d->repoFd);
  d->repoFd = -1;
  d->repoPath = nullptr;
  ZQV_FREE(d->errorLogName);
  d->errorLogName = nullptr;
}

void FlushNLSCache(void) {
  NlsInstanceData* d = inst();
  if (!d) return;
  while (d->cacheHead) {
    nlsMsg* e = d->cacheHead;
    mruring::unlink(d->cacheHead, e);
    ZQV_FREE(e);
  }
  d->cacheCount = 0;
}

int ReadIndex(int number) {
  NlsInstanceData* d = inst();
  if (!d) return 0;
  unsigned char b[2];
  // Message 1 has its entry at byte 64, right behind the control record, and message 100 at 262. A
  // number of 0 would land inside the control record, which is why the range is tested before the
  // read.
  off_t at = 62 + 2 * static_cast<off_t>(number);
  if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "ReadIndex: indexOffset = %u\n", static_cast<unsigned>(at));
  if (number < 1 || number > 0xFFFF || !readAt(d->repoFd, at, b, 2)) {
    failText("QRV0105E ReadIndex: Error trying to read index for message %u from repository '%s'.\n",
             static_cast<unsigned>(number), repoName(d));
    return 0;
  }
  int record = b[0] | (b[1] << 8);
  if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "ReadIndex: msgIndex = %u\n", static_cast<unsigned>(record));
  // A zero entry marks a number without a message. Real records count from 1, so 0 can also serve
  // as this function's failure result.
  if (record == 0) {
    failText("QRV0106E ReadIndex: Message index not found for message %u.\n",
             static_cast<unsigned>(number));
    return 0;
  }
  return record;
}

nlsMsg* ReadMsg(int number, int record) { return sbcsReadMsg(number, record); }

nlsMsg* sbcsReadMsg(int number, int record) {
  NlsInstanceData* d = inst();
  if (!d || record < 1) return nullptr;
  const unsigned num = static_cast<unsigned>(number);
  // Records count from 1: record 3 starts at byte 128.
  off_t at = static_cast<off_t>(record - 1) * 64;
  if (Trace[TR_NLS])
    trPrintf(trSrcFile, __LINE__, "ReadMsg: recOffset = %lu (%lX)\n", static_cast<unsigned long>(at),
             static_cast<unsigned long>(at));
  // This buffer is shared by every read on the instance. The finished text is copied into its own
  // entry below, so the next read cannot disturb it.
  char* buf = d->msgBuf;
  const size_t cap = sizeof d->msgBuf - 1;  // room for the terminator
  size_t len = 0;
  bool prefixed = false;
  size_t idAt = 0;  // where the identifier went
  int severity = 0;
  char response[8] = {};
  for (;;) {
    unsigned char h[2];
    if (!readAt(d->repoFd, at, h, 2)) {
      failText("QRV0107E ReadMsg: Error trying to read header for message %u from repository '%s'.\n",
               num, repoName(d));
      return nullptr;
    }
    at += 2;
    // For example, bytes 0A 32 give 0x320A: text length 10, response length 1, severity 3, and no
    // further segment. The masks limit the text to 511 bytes and the response to 7, which is what
    // seg and r are sized for.
    unsigned hdr = h[0] | (h[1] << 8);
    size_t textLen = hdr & 0x1FF;
    size_t respLen = (hdr >> 9) & 7;
    int sev = static_cast<int>((hdr >> 12) & 7);
    if (Trace[TR_NLS]) {
      trPrintf(trSrcFile, __LINE__, "ReadMsg: Msg hdr = %04hX : %.2X%.2X\n", static_cast<unsigned short>(hdr),
               h[0], h[1]);
      trPrintf(trSrcFile, __LINE__, "ReadMsg: Severity = %X, Length = %d, resplen= %d\n",
               static_cast<unsigned>(sev), static_cast<int>(textLen), static_cast<int>(respLen));
    }
    if (respLen) {
      char r[8] = {};
      if (!readAt(d->repoFd, at, r, respLen)) {
        failText("QRV0119E ReadMsg: Error trying to read response string for message %u from "
                 "repository '%s'.\n", num, repoName(d));
        return nullptr;
      }
      // A later segment's response replaces an earlier one; a segment without a response leaves it
      // as it was.
      std::memcpy(response, r, sizeof response);
      at += static_cast<off_t>(respLen);
    }
    if (sev > 2 && !prefixed) {
      char id[16];
      // The remainder keeps the number at four digits, so the identifier is exactly kNlsIdLen
      // long: 12345 shows as 2345.
      std::snprintf(id, sizeof id, "QRV%04u%c ", num % 10000, kNlsSeverityLetters[sev]);
      size_t n = std::min(std::strlen(id), cap - len);
      idAt = len;
      std::memcpy(buf + len, id, n);
      len += n;
      prefixed = true;
      if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "ReadMsg: prefixLen = %d\n", kNlsIdLen);
    }
    char seg[512];
    if (textLen && !readAt(d->repoFd, at, seg, textLen)) {
      failText("QRV0108E ReadMsg: Error trying to read text for message %u from repository '%s'.\n",
               num, repoName(d));
      return nullptr;
    }
    at += static_cast<off_t>(textLen);
    // A text longer than the buffer is cut, never written past it.
    size_t n = std::min(textLen, cap - len);
    std::memcpy(buf + len, seg, n);
    len += n;
    // The last segment read decides the severity of the whole message.
    severity = sev;
    if (!(hdr & 0x8000) || len == cap) break;
  }
  buf[len] = '\0';

  // A foreign or damaged text must take exactly the arguments the program
  // passes for this number, or it would read memory nobody passed. Only an
  // identifier at the very front is set apart from the text that is
  // formatted; one behind an earlier segment's text is part of it.
  const size_t body = severity > 2 && prefixed && idAt == 0 && len >= kNlsIdLen ? kNlsIdLen : 0;
  std::string sig;
  const char* want = msgSignatureOf(num);
  // A null expectation counts as an empty signature, so such a message may take no arguments. A
  // body of "%d %s" yields "is" and must match that exactly. Skipping the identifier also lets an
  // ordered text show its leading 0 byte to textSignature.
  if (!msgfmt::textSignature(std::string_view(buf + body, len - body), sig) ||
      sig != (want ? want : "")) {
    failText("QRV0120E ReadMsg: Message %u in repository '%s' does not fit the inserts the "
             "program passes.\n", num, repoName(d));
    return nullptr;
  }

  // Entry and text share one block, with a byte for the final NUL, so a single ZQV_FREE releases
  // both.
  auto* e = static_cast<nlsMsg*>(ZQV_MALLOC(static_cast<int>(sizeof(nlsMsg) + len + 1)));
  if (!e) {
    failText("QRV0109E ReadMsg: Insufficient memory for allocation of message structure.\n");
    return nullptr;
  }
  e->prev = e->next = nullptr;
  e->number = static_cast<uint16_t>(num);
  e->severity = static_cast<uint8_t>(severity);
  std::memcpy(e->response, response, sizeof e->response);
  e->response[7] = '\0';
  e->textLen = static_cast<uint16_t>(len);
  e->idLen = static_cast<uint8_t>(body);
  e->text = reinterpret_cast<char*>(e + 1);
  std::memcpy(e->text, buf, len + 1);
  // The repository's code page is the display's on this platform: nothing to convert.
  return e;
}

// The returned entry still belongs to the cache: a later GetMsg may evict it, and FlushNLSCache
// frees it. Callers must not free it or hold on to it across such calls.
nlsMsg* GetMsg(int number) {
  NlsInstanceData* d = inst();
  if (!d) return nullptr;
  if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "Searching for message number: %d\n", number);
  if (number >= 1 && number <= 0xFFFF) {
    if (nlsMsg* e = mruring::find(d->cacheHead, [&](const nlsMsg* m) { return m->number == number; })) {
      if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "Found message: %d in cache.\n", number);
      mruring::toFront(d->cacheHead, e);
      d->lastMsgNumber = static_cast<unsigned>(number);
      return e;
    }
  }
  int record = ReadIndex(number);
  if (record == 0) return nullptr;
  nlsMsg* e = ReadMsg(number, record);
  if (!e) return nullptr;
  // Room is made only after the new message has been read, so a failed read costs no cached entry.
  // The ring is circular, which puts the least recently used entry just before the head.
  if (d->cacheCount >= d->cacheCapacity && d->cacheHead) {
    nlsMsg* lru = d->cacheHead->prev;
    if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "Deleting message: %d from the cache.\n", lru->number);
    mruring::unlink(d->cacheHead, lru);
    ZQV_FREE(lru);
    --d->cacheCount;
  }
  if (Trace[TR_NLS]) trPrintf(trSrcFile, __LINE__, "Adding message: %d to the cache.\n", number);
  mruring::pushFront(d->cacheHead, e);
  ++d->cacheCount;
  d->lastMsgNumber = static_cast<unsigned>(number);
  return e;
}

int nlresponse(int number, char* out) {
  nlsMsg* e = GetMsg(number);
  if (!e) return -1;
  // Copies the whole 8-byte field, so out must have room for 8 bytes whatever the response's
  // length.
  std::memcpy(out, e->response, sizeof e->response);
  return 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

// One insert of the ordered form, its value taken by its conversion's class.
static int formatInsert(char* out, size_t size, const msgfmt::Insert& in, va_list* ap) {
  int x[2] = {0, 0};
  // Widths and precisions come before the value in the argument list, as in printf. parseOrdered
  // allows at most two, which fits x.
  for (int k = 0; k < in.extra; ++k) x[k] = va_arg(*ap, int);
  const char* spec = in.spec.data();  // NUL-terminated inside the text
  auto fmt = [&](auto v) {
    switch (in.extra) {
      case 0: return std::snprintf(out, size, spec, v);
      case 1: return std::snprintf(out, size, spec, x[0], v);
      default: return std::snprintf(out, size, spec, x[0], x[1], v);
    }
  };
  int r;
  switch (in.cls) {
    case 'i': r = fmt(va_arg(*ap, int)); break;
    case 'l': r = fmt(va_arg(*ap, long)); break;
    case 'd': r = fmt(va_arg(*ap, double)); break;
    case 's': r = fmt(va_arg(*ap, const char*)); break;
    case 'p': r = fmt(va_arg(*ap, void*)); break;
    // An insert without an argument consumes nothing from the list; its text is copied through
    // "%s" and not used as a format.
    default: r = std::snprintf(out, size, "%s", spec); break;
  }
  return r;
}

int nlOrderInsert(char* out, int size, const char* text, int textLen, va_list args) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  if (!text || textLen <= 0) return 0;
  if (text[0] != '\0') {
    int r = std::vsnprintf(out, static_cast<size_t>(size), text, args);
    if (r < 0) {
      out[0] = '\0';
      return 0;
    }
    // vsnprintf returns the length the full text would have had, so a cut result is reported as
    // size - 1.
    return std::min(r, size - 1);
  }
  msgfmt::Ordered o;
  if (!msgfmt::parseOrdered(std::string_view(text, static_cast<size_t>(textLen)), o)) return 0;
  NlsInstanceData* d = inst();
  char local[kNlsMsgBufSize];
  // With instance data the inserts are built in its shared work area, which the next call
  // overwrites; without it a local buffer serves.
  char* work = d ? d->workArea : local;
  size_t workCap = kNlsMsgBufSize;
  const char* slot[msgfmt::kMaxInserts] = {};
  size_t used = 0;
  va_list ap;
  va_copy(ap, args);
  // Arguments are taken in the order the caller passes them, but each result is filed under its
  // insert's own index. With an order list of 1, 0 the first argument is formatted by insert 1 and
  // appears second in the output.
  for (int j = 0; j < o.n; ++j) {
    int k = o.order[j];
    char* dst = work + used;
    size_t room = workCap - used;
    int r = formatInsert(dst, room, o.ins[k], &ap);
    if (r < 0) dst[0] = '\0';
    size_t got = r < 0 ? 0 : std::min(static_cast<size_t>(r), room ? room - 1 : 0);
    slot[k] = dst;
    if (d) d->inserts[k] = dst;
    used += got + (room ? 1 : 0);
    // Once the work area is full, used stays on its last byte. That byte already holds the
    // previous insert's NUL, and later inserts write only a NUL there, so they come out empty and
    // nothing passes the end.
    if (used >= workCap) used = workCap - 1;
  }
  va_end(ap);
  size_t len = 0;
  const size_t cap = static_cast<size_t>(size) - 1;
  auto put = [&](std::string_view s) {
    size_t n = std::min(s.size(), cap - len);
    std::memcpy(out + len, s.data(), n);
    len += n;
  };
  // There is one more piece than inserts: with two inserts the output is piece 0, insert 0, piece
  // 1, insert 1, piece 2. put cuts at cap, which leaves the byte for the NUL below.
  for (int k = 0; k <= o.n; ++k) {
    put(o.piece[k]);
    if (k < o.n && slot[k]) put(slot[k]);
  }
  out[len] = '\0';
  return static_cast<int>(len);
}

#pragma GCC diagnostic pop
