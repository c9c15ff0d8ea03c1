// Message output: the NLS global object and the nl family that fetches a
// message, formats its inserts and delivers it.
#include "nls.h"

#include "heap.h"
#include "log.h"
#include "msgfmt.h"
#include "nlsinfo.h"
#include "optseam.h"
#include "trace.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Turns a message number and its inserts into finished text and hands it to a display callback, a
// stream, a caller's buffer or the logs. The formatting calls share formatMessage; all but
// nlvformat and nlLogPrintf then pass the result to route for the logs before delivering it their
// own way. nlapimsg takes no arguments and strips the stored text instead, while nlLogPrintf walks
// its arguments a second time to pack them as typed items ahead of the text. Flags, callbacks and
// the shared buffer hang off one global object, so newNlsGlobalObject must run before logging,
// callbacks or nlmessage can work.
static const char trSrcFile[] = "nls.cpp";

namespace {

NlsGlobalObject* globalObject = nullptr;

constexpr char kMissing[] = "?????";

// NULL before newNlsGlobalObject and after destroyNlsGlobalObject, so callers test the result
// before they touch the log name or the shared buffer.
NlsInstanceData* inst() { return globalObject ? globalObject->instData : nullptr; }

// Fetches message n and formats it with its identifier into out. Returns
// the entry (NULL when missing); *bodyLen is the length behind the
// identifier, *total the whole length.
nlsMsg* formatMessage(unsigned n, char* out, size_t size, va_list args, int* bodyLen, int* total) {
  *bodyLen = *total = 0;
  // A missing message thus leaves an empty string in out. The size must be at least 1, both for
  // this byte and for the size - 1 below, which is unsigned.
  out[0] = '\0';
  nlsMsg* e = GetMsg(static_cast<int>(n));
  if (!e) return nullptr;
  // Only what the reader checked is formatted: the text behind an
  // identifier at its front (a caller's short buffer takes a part of it).
  const size_t id = std::min<size_t>(e->idLen, size - 1);
  std::memcpy(out, e->text, id);
  // The inserts are read from a copy, so the caller's list stays at its start. nlLogPrintf depends
  // on this: it hands the same args to eventItems afterwards.
  va_list ap;
  va_copy(ap, args);
  int r = nlOrderInsert(out + id, static_cast<int>(size - id), e->text + e->idLen,
                        static_cast<int>(e->textLen - e->idLen), ap);
  va_end(ap);
  *bodyLen = r;
  *total = static_cast<int>(id) + r;
  return e;
}

// Error log for W, E and S, schedule log in schedule mode.
void route(const nlsMsg* e, const char* text, bool toSchedule) {
  if (!globalObject) return;
  if (toSchedule && globalObject->scheduleMode) LogSchedMsg(text);
  NlsInstanceData* d = inst();
  // W, E and S are neighbours in the severity enum, which is why a range test is enough. Without
  // an error log name nothing goes to that log.
  if (e->severity >= NLS_SEV_W && e->severity <= NLS_SEV_S && d && d->errorLogName) LogMsg(text);
}

// Appends the low bytes of v, most significant first, whatever the byte order of the machine:
// 0x0102 in 2 bytes becomes 01 02.
void putBE(std::string& s, unsigned v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An item is a two-byte length, a two-byte type and the data. The length counts its own four
// header bytes: the string "abc" gives length 7, type 5 and then the three characters.
void addItem(std::string& items, int type, const std::string& data) {
  putBE(items, static_cast<unsigned>(data.size() + 4), 2);
  putBE(items, static_cast<unsigned>(type), 2);
  items += data;
}

std::string beBytes(unsigned v, int bytes) {
  std::string s;
  putBE(s, v, bytes);
  return s;
}

}  // namespace

NlsGlobalObject* newNlsGlobalObject(nlsOutputCallback_t callbacks[NLS_NUM_SEVERITIES]) {
  // There is one object per process, so a second call drops the first one, and pointers to it
  // obtained earlier become invalid.
  if (globalObject) destroyNlsGlobalObject();
  // Made by core start-up itself and living as long as the process: kept
  // out of the tracked heap, whose accounting starts empty.
  auto* g = static_cast<NlsGlobalObject*>(std::calloc(1, sizeof(NlsGlobalObject)));
  if (!g) return nullptr;
  globalObject = g;
  g->nlsInfo = newNlsInfoObject();
  initNlsInfoObject(g->nlsInfo);
  g->instData = newNlsInstanceData();
  if (!g->instData) {
    globalObject = nullptr;
    std::free(g);
    return nullptr;
  }
  // calloc has zeroed the slots, so without an array each severity falls back to standard output
  // in nlShowText. The pointers are copied; the caller's array need not outlive the call.
  if (callbacks)
    for (int i = 0; i < NLS_NUM_SEVERITIES; ++i) g->outputCallbacks[i] = callbacks[i];
  return g;
}

// Does nothing when there is no object, so it may be called twice. Pointers from
// getNlsGlobalObjectHandle and texts returned by nlmessage must not be used afterwards.
void destroyNlsGlobalObject(void) {
  NlsGlobalObject* g = globalObject;
  if (!g) return;
  destroyNlsInfoObject(g->nlsInfo);
  destroyNlsInstanceData(g->instData);
  g->instData = nullptr;
  globalObject = nullptr;
  std::free(g);
}

NlsGlobalObject* getNlsGlobalObjectHandle(void) { return globalObject; }

void nlResetErrorLogName(const char* name) {
  NlsInstanceData* d = inst();
  if (!d || !name) return;
  // The copy is made before the old name is freed, so name may be the current errorLogName itself.
  char* copy = ZQV_STRDUP(name);
  ZQV_FREE(d->errorLogName);
  d->errorLogName = copy;
}

void SetMsgLoggingMode(int on) {
  if (NlsInstanceData* d = inst()) d->loggingEnabled = on ? 1 : 0;
}

void nlShowText(int severity, const char* text) {
  nlsOutputCallback_t cb = nullptr;
  if (globalObject && severity >= 0 && severity < NLS_NUM_SEVERITIES)
    cb = globalObject->outputCallbacks[severity];
  if (!cb) {
    // The text is passed as an argument and not as the format, because a finished message may
    // contain percent signs.
    std::printf("%s", text);
    return;
  }
  // Callbacks take a writable text; give them a copy of ours.
  std::string copy(text);
  cb(copy.data());
}

int nlvfprintf(unsigned msgNum, va_list args) {
  char text[kNlsMsgBufSize];
  int body, total;
  nlsMsg* e = formatMessage(msgNum, text, sizeof text, args, &body, &total);
  if (!e) return 0;
  // Logging comes before the client type test, so client type 5 still gets its log entries and the
  // returned length, only no display. The length leaves out the identifier.
  route(e, text, true);
  if (optSeamClientType() != 5) nlShowText(e->severity, text);
  return body;
}

int nlprintf(unsigned msgNum, ...) {
  va_list ap;
  va_start(ap, msgNum);
  int r = nlvfprintf(msgNum, ap);
  va_end(ap);
  return r;
}

int nlfprintf(FILE* stream, unsigned msgNum, ...) {
  // Quiet returns before the message is even fetched, so the logs get nothing either.
  if (globalObject && globalObject->quiet) return 0;
  char text[kNlsMsgBufSize];
  int body, total;
  va_list ap;
  va_start(ap, msgNum);
  nlsMsg* e = formatMessage(msgNum, text, sizeof text, ap, &body, &total);
  va_end(ap);
  if (!e) return 0;
  route(e, text, true);
  // For client type 5 only the two standard streams are held back; a file the caller opened is
  // still written.
  if (stream && !(optSeamClientType() == 5 && (stream == stdout || stream == stderr)))
    std::fputs(text, stream);
  return body;
}

int nlvsnprintf(char* buf, int size, unsigned msgNum, va_list args) {
  if (globalObject && globalObject->quiet) return 0;
  if (!buf || size <= 0) return 0;
  char text[kNlsMsgBufSize];
  int body, total;
  nlsMsg* e = formatMessage(msgNum, text, sizeof text, args, &body, &total);
  if (!e) return 0;
  route(e, text, false);
  // The message is cut to leave room for the terminator. With size 16, a 9-character identifier
  // and a 20-character body, total is 29, n is 15 and the result is 6: the body characters that
  // fitted. A cut inside the identifier gives 0.
  size_t n = std::min(static_cast<size_t>(total), static_cast<size_t>(size) - 1);
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  int id = total - body;
  return std::max(0, static_cast<int>(n) - id);
}

int nlsnprintf(char* buf, int size, unsigned msgNum, ...) {
  va_list ap;
  va_start(ap, msgNum);
  int n = nlvsnprintf(buf, size, msgNum, ap);
  va_end(ap);
  return n;
}

int nlMessage(unsigned msgNum, char* buf, int size, ...) {
  if (globalObject && globalObject->quiet) return -1;
  if (!buf || size <= 0) return -1;
  char text[kNlsMsgBufSize];
  int body, total;
  va_list ap;
  va_start(ap, size);
  nlsMsg* e = formatMessage(msgNum, text, sizeof text, ap, &body, &total);
  va_end(ap);
  if (!e) {
    // The buffer gets a visible placeholder, so a caller that ignores the result still has a
    // terminated string to show.
    std::snprintf(buf, static_cast<size_t>(size), "%s", kMissing);
    return -1;
  }
  route(e, text, false);
  std::snprintf(buf, static_cast<size_t>(size), "%s", text);
  return 0;
}

char* nlmessage(unsigned msgNum, ...) {
  if (globalObject && globalObject->quiet) return nullptr;
  NlsInstanceData* d = inst();
  if (!d) return nullptr;
  // Formatting goes to a local buffer first, so an insert that points into msgBuf, such as the
  // result of an earlier call, is read before msgBuf is overwritten.
  char text[kNlsMsgBufSize];
  int body, total;
  va_list ap;
  va_start(ap, msgNum);
  nlsMsg* e = formatMessage(msgNum, text, sizeof text, ap, &body, &total);
  va_end(ap);
  if (!e) {
    std::snprintf(d->msgBuf, sizeof d->msgBuf, "%s", kMissing);
    return d->msgBuf;
  }
  route(e, text, false);
  std::snprintf(d->msgBuf, sizeof d->msgBuf, "%s", text);
  return d->msgBuf;
}

int nlvformat(char* buf, int size, unsigned msgNum, va_list args) {
  if (!buf || size <= 0) return -1;
  int body, total;
  // Formats straight into the caller's buffer and skips route, so no log is written. On a missing
  // message buf holds an empty string.
  if (!formatMessage(msgNum, buf, static_cast<size_t>(size), args, &body, &total)) return -1;
  return total;
}

int nlapimsg(unsigned msgNum, char* buf, int size) {
  if (!buf || size <= 0) return -1;
  nlsMsg* e = GetMsg(static_cast<int>(msgNum));
  if (!e) return -1;
  const char* src = e->text;
  const size_t srcLen = std::strlen(src);
  std::string out;
  // A text that has no QRV within its first three positions gets a neutral identifier, so the
  // caller sees one in front either way.
  if (std::strncmp(src, "QRV", 3) != 0 && (srcLen < 2 || std::strncmp(src + 1, "QRV", 3) != 0) &&
      (srcLen < 3 || std::strncmp(src + 2, "QRV", 3) != 0))
    out = "QRV0000X ";
  // Markup: '%x' inserts, '@nn' marks and their quoted forms are dropped
  // without ever stepping past the end of the text.
  size_t i = 0;
  // Moves on by n but stops at the end, so a mark cut short at the end of the text cannot carry i
  // past srcLen.
  auto skip = [&](size_t n) { i = std::min(srcLen, i + n); };
  while (i < srcLen) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    char next = i + 1 < srcLen ? src[i + 1] : '\0';
    if (c < 0x20 || c == 0x7F) {
      skip(1);
    } else if (c == '\'' && next == '%') {
      skip(4);
    } else if (c == '\'' && next == '@') {
      skip(6);
    } else if (c == '\'' && next == '\'') {
      skip(2);
    } else if (c == '@') {
      skip(4);
    } else if (c == '%') {
      skip(2);
    } else {
      // Dropping an insert can leave a space stranded before the next space or full stop. "File %s
      // ." first keeps "File ", then the second space replaces the first, and the full stop
      // replaces that: "File."
      if ((c == ' ' || c == '.') && !out.empty() && out.back() == ' ') out.pop_back();
      out.push_back(static_cast<char>(c));
      skip(1);
    }
  }
  size_t n = std::min(out.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buf, out.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

namespace {

// The server's severity for a message's own.
uint8_t serverSeverity(int severity) {
  switch (severity) {
    case NLS_SEV_T: return 7;
    case NLS_SEV_I: return 2;
    case NLS_SEV_W: return 3;
    case NLS_SEV_E: return 4;
    case NLS_SEV_S: return 5;
    default: return 0;
  }
}

// One insert of a plain text, as an item of its kind.
void plainItem(std::string& items, char letter, long v, const char* s, void* ptr) {
  switch (letter) {
    case 'd': case 'i': case 'o': case 'x': case 'X':
      if (Trace[TR_EVENT]) trPrintf(trSrcFile, __LINE__, "   found int '%d'\n", static_cast<int>(v));
      addItem(items, NL_ITEM_INT, beBytes(static_cast<unsigned>(v), 4));
      break;
    case 'c':
      if (Trace[TR_EVENT]) trPrintf(trSrcFile, __LINE__, "   found char '%c'\n", static_cast<int>(v));
      addItem(items, NL_ITEM_CHAR, std::string(1, static_cast<char>(v)));
      break;
    case 'u':
      if (Trace[TR_EVENT]) trPrintf(trSrcFile, __LINE__, "   found short '%u'\n", static_cast<unsigned>(v));
      addItem(items, NL_ITEM_SHORT, beBytes(static_cast<unsigned>(v) & 0xFFFF, 2));
      break;
    case 's':
      if (Trace[TR_EVENT]) trPrintf(trSrcFile, __LINE__, "   found string '%s'\n", s ? s : "(null)");
      addItem(items, NL_ITEM_STRING, s ? s : "");
      break;
    case 'p': {
      char p[32];
      // A pointer travels as its printed form in a string item; there is no item type for it.
      std::snprintf(p, sizeof p, "%p", ptr);
      addItem(items, NL_ITEM_STRING, p);
      break;
    }
    default:
      break;  // floating inserts are counted but travel only in the text
  }
}

// The inserts of a plain text, in the order of its conversions.
void plainInserts(std::string_view raw, va_list* ap, std::string& items, nlEventMsg_t* rec) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "fastpath\n");
  if (Trace[TR_EVENT]) trPrintf(trSrcFile, __LINE__, "parsing out inserts:\n");
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') continue;
    msgfmt::Conv c;
    if (!msgfmt::parseConv(raw, i, c)) break;  // cannot happen: checked when read
    // The loop's own increment then lands on the first character after the conversion.
    i = c.end - 1;
    if (!c.cls) continue;
    // Each '*' was passed as an int ahead of the value. It has to be consumed, or the later reads
    // shift: for "%*d" with 5 and 42, the 5 is skipped and 42 becomes the item.
    for (int k = 0; k < c.stars; ++k) (void)va_arg(*ap, int);
    long v = 0;
    const char* s = nullptr;
    void* ptr = nullptr;
    switch (c.cls) {
      case 'i': v = va_arg(*ap, int); break;
      case 'l': v = va_arg(*ap, long); break;
      case 'd': (void)va_arg(*ap, double); break;
      case 's': s = va_arg(*ap, const char*); break;
      case 'p': ptr = va_arg(*ap, void*); break;
    }
    // Counted for floating inserts too, which add no item, so insertCount can be larger than the
    // number of items.
    ++rec->insertCount;
    plainItem(items, c.letter, v, s, ptr);
  }
}

// The inserts of an ordered text, in the order the text places them.
void orderedInserts(std::string_view raw, va_list* ap, std::string& items, nlEventMsg_t* rec) {
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "non-fastpath\n");
  msgfmt::Ordered o;
  // A text that does not parse yields no items, and insertCount stays at the 0 set by eventItems.
  if (!msgfmt::parseOrdered(raw, o)) return;
  rec->insertCount = static_cast<uint8_t>(rec->insertCount + o.n);
  for (int j = 0; j < o.n; ++j) {
    // The order table picks the insert whose class the next argument is read with; reading it with
    // another type would upset this and all later arguments.
    const msgfmt::Insert& in = o.ins[o.order[j]];
    for (int k = 0; k < in.extra; ++k) (void)va_arg(*ap, int);
    switch (in.cls) {
      case 's': {
        const char* s = va_arg(*ap, const char*);
        if (Trace[TR_TEST]) trPrintf(trSrcFile, __LINE__, "found string '%s'\n", s ? s : "(null)");
        addItem(items, NL_ITEM_STRING, s ? s : "");
        break;
      }
      case 'p': {
        char p[32];
        std::snprintf(p, sizeof p, "%p", va_arg(*ap, void*));
        addItem(items, NL_ITEM_STRING, p);
        break;
      }
      case 'i':
      case 'l': {
        long v = in.cls == 'i' ? va_arg(*ap, int) : va_arg(*ap, long);
        if (Trace[TR_TEST]) trPrintf(trSrcFile, __LINE__, "found int '%d'\n", static_cast<int>(v));
        addItem(items, NL_ITEM_INT, beBytes(static_cast<unsigned>(v) & 0xFFFF, 4));
        break;
      }
      case 'd':
        (void)va_arg(*ap, double);
        break;
      default:
        break;
    }
  }
}

// The event's items: the server's severity, then one item per insert.
std::string eventItems(nlEventMsg_t* rec, const nlsMsg* e, va_list args) {
  std::string items;
  rec->insertCount = 0;
  rec->serverSev = serverSeverity(e->severity);
  std::string_view raw(e->text + e->idLen, e->textLen - e->idLen);
  va_list ap;
  va_copy(ap, args);
  // A zero byte right behind the identifier marks an ordered text, so the view is built from the
  // stored length and not by searching for a terminator. The empty test comes first because raw[0]
  // needs at least one character.
  if (raw.empty() || raw[0] != '\0') plainInserts(raw, &ap, items, rec);
  else orderedInserts(raw, &ap, items, rec);
  va_end(ap);
  return items;
}

// The text where the event's flags send it, and to the schedule log in
// schedule mode.
void deliverEvent(const nlEventMsg_t* rec, const nlsMsg* e, const char* text, int total) {
  // The newline goes on this copy only; the caller's buffer and textLen keep the text without it.
  std::string shown(text, static_cast<size_t>(total));
  if (rec->flags & NL_EVT_NEWLINE) {
    if (Trace[TR_TEST]) trPrintf(trSrcFile, __LINE__, "adding newline character to buffer\n");
    shown.push_back('\n');
  }
  if (rec->flags & NL_EVT_STDOUT) std::fputs(shown.c_str(), stdout);
  // Here the flag alone decides about the error log, not the severity as in route.
  if (rec->flags & NL_EVT_ERRORLOG) LogMsg(shown.c_str());
  if (globalObject && globalObject->scheduleMode) LogSchedMsg(shown.c_str());
  if (rec->flags & NL_EVT_CALLBACK) nlShowText(e->severity, shown.c_str());
}

}  // namespace

int nlLogPrintf(nlEventMsg_t* rec, char* buf, unsigned short size, va_list args) {
  if (!rec) return 0;
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Enter: nlLogPrintf\n");
  if (Trace[TR_EVENT]) trPrintf(trSrcFile, __LINE__, "nlLogPrintf: msg number = %d\n", rec->msgNum);
  NlsInstanceData* d = inst();
  char text[kNlsMsgBufSize];
  int body, total;
  nlsMsg* e = formatMessage(rec->msgNum, text, sizeof text, args, &body, &total);
  if (!e) {
    if (d) std::snprintf(d->msgBuf, sizeof d->msgBuf, "%s", kMissing);
    return 0;
  }
  // Set before the size check, as are the fields eventItems fills, so the record is complete even
  // when the buffer turns out too small.
  rec->textLen = static_cast<uint16_t>(total);

  std::string items;
  if (rec->flags & NL_EVT_INSERTS) items = eventItems(rec, e, args);

  size_t need = items.size() + static_cast<size_t>(total);
  // All or nothing: if items and text do not both fit, nothing is copied, shown or logged.
  if (!buf || need > size) {
    if (Trace[TR_ERROR])
      trPrintf(trSrcFile, __LINE__, "nlLogPrintf(): msgSize(%d) greater than avail(%d); returning.\n",
               static_cast<int>(need), static_cast<int>(size));
    return 0;
  }
  std::memcpy(buf, items.data(), items.size());
  // The text follows the items directly and has no terminator. The reader finds its start as the
  // returned length less textLen: one int item of 8 bytes and a text of 30 give 38, with the text
  // at offset 8.
  std::memcpy(buf + items.size(), text, static_cast<size_t>(total));
  deliverEvent(rec, e, text, total);
  return static_cast<int>(need);
}
