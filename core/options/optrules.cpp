// The generic option callback: checks a value by its row's rule and stores
// it, converted by the row's transform, into the row's field.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fdutil.h"
#include "heap.h"
#include "nls.h"
#include "nlsinfo.h"
#include "optcommmethod.h"
#include "optobject.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "strutil.h"
#include "trace.h"

static const char trSrcFile[] = "optrules.cpp";

namespace {

constexpr int kOk = 0;
// Also the answer when a row's type does not suit its rule, so a 400 can mean a wrong table row as
// well as a wrong value.
constexpr int kInvalid = OPT_RC_INVALID;
constexpr int kTokenBufferSize = 1024;   // what every caller guarantees

// Reads the words of a value.  The words go to a buffer as long as the value
// itself, so a long value can never overrun the caller's 1024-byte buffer;
// the caller's buffer receives a bounded copy of each word.
class Scanner {
 public:
  // The value must not be null and must outlive the scanner, which only points into it. The extra
  // byte leaves room for the terminator even when the whole value is one word.
  Scanner(const char* value, char* tokenBuffer)
      : cursor_(value), word_(strlen(value) + 1, '\0'), out_(tokenBuffer) {}

  // The result points into word_ and is overwritten by the next read. Callers may change it in
  // place, for example to upper case; the caller's buffer was filled before that and keeps the
  // word as read.
  char* next() {
    GetToken(&cursor_, word_.data(), word_.size());
    publish();
    return word_.data();
  }
  // Returns nullptr for bad quoting.
  char* nextQuoted() {
    // The word is published even when the quoting is bad, so the caller's buffer shows what was
    // read.
    int rc = GetQuotedToken(&cursor_, word_.data(), word_.size());
    publish();
    return rc == UT_RC_QUOTE ? nullptr : word_.data();
  }

 private:
  void publish() {
    if (!out_) return;
    // strncpy fills the rest with zeros, so even a one-letter word writes the full 1024 bytes; a
    // smaller buffer would be overrun.
    strncpy(out_, word_.data(), kTokenBufferSize - 1);
    out_[kTokenBufferSize - 1] = '\0';
  }
  const char* cursor_;
  std::string word_;
  char* out_;
};

const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// A non-empty word of decimal digits only (no sign), read without
// narrowing; false when it is not or does not fit 64 bits.
bool readDigits(const char* word, int64_t* out) {
  // "007" reads as 7, while "", "+5" and "12k" are refused. On refusal the output stays untouched.
  if (!*word) return false;
  for (const char* p = word; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise refuse a
  // good number.
  errno = 0;
  long long v = strtoll(word, nullptr, 10);
  if (errno == ERANGE) return false;
  *out = v;
  return true;
}

// The leading number of a word as atoi reads it (a word that is not a
// number reads as 0), but never undefined on overflow: a number too large
// for 64 bits reads as the largest value, which every range refuses.
int64_t readLeadingNumber(const char* word) {
  // "12abc" reads as 12 and "-3" as -3, so callers must check the range themselves.
  errno = 0;
  long long v = strtoll(word, nullptr, 10);
  if (errno == ERANGE) return v < 0 ? INT64_MIN : INT64_MAX;
  return v;
}

// Width and sign come from the row: 40000 fits an unsigned two-byte field but not a signed one. A
// width other than 1, 2 or 4 takes no number at all.
bool fitsField(const optionTableEntry* row, int64_t v) {
  switch (row->fieldSize) {
    case 1: return row->fieldSigned ? (v >= INT8_MIN && v <= INT8_MAX) : (v >= 0 && v <= UINT8_MAX);
    case 2: return row->fieldSigned ? (v >= INT16_MIN && v <= INT16_MAX) : (v >= 0 && v <= UINT16_MAX);
    case 4: return row->fieldSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX);
    default: return false;
  }
}

// Writes a number in the field's width; 400 when it does not fit.
int storeNumber(void* field, const optionTableEntry* row, int64_t v,
                bool store) {
  // Checked before the store flag, so a check without storing gives the same answer as the real
  // store.
  if (!field || !fitsField(row, v)) return kInvalid;
  if (!store) return kOk;
  fdutil::storeField(field, row->fieldSize, v);
  return kOk;
}

// Copies text into a text field: a fixed array receives at most its width
// less one characters and a terminator, a pointer field a heap copy.
int storeText(void* field, const optionTableEntry* row, const char* text,
              size_t len) {
  // Here text is cut silently for a fixed array. Rules that must refuse long text compare it with
  // textCapacity first.
  if (!field) return kInvalid;
  if (row->type == charType && row->arraySize > 0) {
    char* t = static_cast<char*>(field);
    if (len > row->arraySize - 1) len = row->arraySize - 1;
    // memmove, because the text may overlap the field it goes to.
    memmove(t, text, len);
    t[len] = '\0';
    return kOk;
  }
  if (row->type == charPtrType) {
    char** slot = static_cast<char**>(field);
    // The text need not end at len, as when ruleNoneValue trims trailing blanks, so a terminated
    // copy is made first.
    std::string copy(text, len);
    char* dup = ZQV_STRDUP(copy.c_str());
    // The old string is freed only after the new one exists, so running out of memory leaves the
    // old value in place. The slot must hold null or a string from the same heap.
    if (!dup) return RC_NO_MEMORY;
    if (*slot) ZQV_FREE(*slot);
    *slot = dup;
    return kOk;
  }
  return kInvalid;
}

// A char row without an array size is a single character, not text; ruleAlphaNumericValue handles
// that kind.
bool isTextRow(const optionTableEntry* row) {
  return (row->type == charType && row->arraySize > 0) ||
         (row->type == charPtrType && row->arraySize == 0);
}

// The longest text a row's field can hold.
size_t textCapacity(const optionTableEntry* row) {
  // An array of 9 holds 8 characters and the terminator; a pointer field has no limit of its own.
  if (row->type == charType && row->arraySize > 0) return row->arraySize - 1;
  return SIZE_MAX;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two digits make a byte, high half first: "1F" gives 1 * 16 + 15 = 31. The caller must have
// checked that 2 * count characters are there, and on false the output may be partly written.
bool readHexBytes(const char* text, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

// Takes the whole rest of the value instead of one word, so inner blanks survive and only the ends
// are trimmed.
int ruleNoneValue(const optionTableEntry* row, void* f, const char* value,
                  bool store) {
  if (row->type != charPtrType || row->arraySize != 0) return kInvalid;
  const char* start = skipBlanks(value);
  size_t len = strlen(start);
  while (len > 0 && (start[len - 1] == ' ' || start[len - 1] == '\t' ||
                     start[len - 1] == '\n' || start[len - 1] == '\r'))
    --len;
  // A blank value is accepted but leaves the field as it was; it does not clear it.
  if (len == 0 || !store) return kOk;
  return storeText(f, row, start, len);
}

int ruleToggleValue(const optionTableEntry* row, void* f, Scanner& sc,
                    bool store) {
  char* tok = sc.next();
  int r = utilParseToggle(tok, static_cast<int>(row->parm1),
                             static_cast<int>(row->parm2));
  if (row->type == zqInt32Type) {
    // Only a transformReplace row knows further words, told apart by a capital first letter: A
    // stores 4, P stores 1.
    if (r == UT_TOGGLE_UNKNOWN) {
      if (row->transform != transformReplace) return kInvalid;
      if (tok[0] == 'A') r = 4;
      else if (tok[0] == 'P') r = 1;
      else return kInvalid;
    }
    return storeNumber(f, row, r, store);
  }
  if (row->type == zqBoolType) {
    if (r == UT_TOGGLE_UNKNOWN) return kInvalid;
    // An integer row keeps the parsed number itself, while a bool row keeps only whether it equals
    // parm1.
    return storeNumber(f, row, r == row->parm1 ? 1 : 0, store);
  }
  return kInvalid;
}

// Stores one of two numbers, depending on which keyword the word abbreviates. The minimum lengths
// must keep the two apart, since the first keyword is tried first and wins.
int ruleTwoWords(const optionTableEntry* row, void* f, Scanner& sc,
                 bool store, const char* first, int firstMin, int firstValue,
                 const char* second, int secondMin, int secondValue) {
  char* tok = sc.next();
  StrUpper(tok);
  if (Abbrev(tok, first, static_cast<unsigned>(firstMin))) return storeNumber(f, row, firstValue, store);
  if (Abbrev(tok, second, static_cast<unsigned>(secondMin))) return storeNumber(f, row, secondValue, store);
  return kInvalid;
}

int ruleNotNullValue(const optionTableEntry* row, void* f, Scanner& sc,
                     bool store) {
  switch (row->transform) {
    case transformQuietVerbose:
      // This option has no value to read; the number comes from the row itself.
      if (row->type != zqInt32Type) return kInvalid;
      return storeNumber(f, row, row->parm1, store);
    case transformSchedCompleteAction:
      return ruleTwoWords(row, f, sc, store, "QUIT", 1, 1, "SHUTDOWN", 4, 2);
    case transformSchedMode:
      // Two letters are needed because both words begin with P: "PO" stores 1, "PR" stores 2.
      return ruleTwoWords(row, f, sc, store, "POLLING", 2, 1, "PROMPTED", 2, 2);
    default: {
      char* tok = sc.next();
      if (!*tok || row->type != charType || row->arraySize == 0) return kInvalid;
      size_t len = strlen(tok);
      // A word longer than parm2 is cut here, whereas ruleStringLengthValue refuses it.
      if (len > static_cast<size_t>(row->parm2)) len = static_cast<size_t>(row->parm2);
      return store ? storeText(f, row, tok, len) : kOk;
    }
  }
}

int ruleStringLengthValue(optionObject* obj, const optionTableEntry* row,
                          void* f, Scanner& sc, bool store) {
  if (!isTextRow(row)) return kInvalid;
  char* tok = sc.next();
  size_t len = strlen(tok);
  // Both limits are inclusive. The length is cast to signed because the limits are signed row
  // values.
  if (static_cast<int64_t>(len) < row->parm1 ||
      static_cast<int64_t>(len) > row->parm2)
    return kInvalid;
  switch (row->transform) {
    case transformNone:
      // Without this test storeText would shorten the word and report success.
      if (len > textCapacity(row)) return kInvalid;
      StrUpper(tok);
      return store ? storeText(f, row, tok, len) : kOk;
    case transformModeName:
      if (len > textCapacity(row)) return kInvalid;
      // Upper case is forced except in the ENV_QP7000 environment, where the name keeps its case.
      if (!(obj->privateData->environment & ENV_QP7000)) StrUpper(tok);
      return store ? storeText(f, row, tok, len) : kOk;
    case transformNoUpper:
      if (len > textCapacity(row)) return kInvalid;
      return store ? storeText(f, row, tok, len) : kOk;
    case transformFullSpace: {
      // Pads with blanks to parm2 characters: with parm2 8, "AB" becomes "AB", six blanks and a
      // terminator. The word cannot exceed the width, as its length was checked against parm2
      // above.
      size_t width = static_cast<size_t>(row->parm2);
      if (row->type != charType || width > textCapacity(row)) return kInvalid;
      if (store) {
        char* t = static_cast<char*>(f);
        memset(t, ' ', width);
        memcpy(t, tok, len);
        t[width] = '\0';
      }
      return kOk;
    }
    case transformQwsServerName: {
      // The 8-byte name goes blank-padded and unterminated.
      if (row->type != charType || len > row->arraySize) return kInvalid;
      StrUpper(tok);
      if (store) {
        char* t = static_cast<char*>(f);
        // The blanks fill the field to its last byte, so readers must go by arraySize and not look
        // for a terminator.
        memset(t, ' ', row->arraySize);
        memcpy(t, tok, len);
      }
      return kOk;
    }
    default:
      return kOk;   // other transforms store nothing
  }
}

int ruleIsDigitValue(const optionTableEntry* row, void* f, Scanner& sc,
                     bool store) {
  int64_t v = 0;
  if (!readDigits(sc.next(), &v)) return kInvalid;
  if (row->type == zqUint16Type) return storeNumber(f, row, v, store);
  if (row->type != zqInt32Type) return kInvalid;
  if (row->transform == transformNone) return storeNumber(f, row, v, store);
  if (row->transform == transformFileSize) {
    // Checked on the wide value: a size that does not fit the field is
    // refused instead of wrapping.
    if (v > (INT64_MAX / 1024) - 1) return kInvalid;
    // One is added before scaling, so 0 stores 1024. In a signed four-byte field the largest
    // accepted value is 2097150, which stores 2147482624; one more would not fit.
    return storeNumber(f, row, (v + 1) * 1024, store);
  }
  return kOk;
}

int ruleMinimumValue(const optionTableEntry* row, void* f, Scanner& sc,
                     bool store) {
  int64_t v = 0;
  if (row->type != zqInt32Type) return kInvalid;
  // The row gives only a lower limit; the upper one is what the field can hold, tested in
  // storeNumber.
  if (!readDigits(sc.next(), &v) || v < row->parm1) return kInvalid;
  return storeNumber(f, row, v, store);
}

bool isRangeType(int type) {
  return type == zqInt16Type || type == zqUint16Type || type == zqInt32Type ||
         type == zqUint32Type;
}

int64_t transformRangeValue(optionObject* obj, const optionTableEntry* row,
                            int64_t v) {
  switch (row->transform) {
    case transformKilobyteToByte:
      return v * 1024;
    case transformTcpWindowSize:
      // In the ENV_SINIX environment 2048 counts as 2047, which gives 2096128 bytes instead of
      // 2097152; other sizes are simply multiplied.
      if (v == 2048 && (obj->privateData->environment & ENV_SINIX)) v = 2047;
      return v * 1024;
    default:
      return v;
  }
}

int ruleMinMaxValue(optionObject* obj, const optionTableEntry* row, void* f,
                    Scanner& sc, bool store) {
  int64_t v = 0;
  if (!isRangeType(row->type)) return kInvalid;
  // The row's limits apply to the number as written, before any transform, so they are in the
  // option's own unit.
  if (!readDigits(sc.next(), &v) || v < row->parm1 || v > row->parm2)
    return kInvalid;
  if (row->type == zqUint16Type) {
    if (row->transform == transformNone) return storeNumber(f, row, v, store);
    if (row->transform == transformBaudRate) {
      // Rounds down to one of three rates, with 9600 as the floor: 14400 gives 9600, 28800 gives
      // 19200 and 57600 gives 38400.
      int64_t baud = v < 19200 ? 9600 : (v < 38400 ? 19200 : 38400);
      return storeNumber(f, row, baud, store);
    }
    return kOk;   // a u16 row with another transform stores nothing
  }
  // The transforms multiply by 1024, and a signed overflow there would be undefined, so the bound
  // comes first.
  if (v > INT64_MAX / 1024) return kInvalid;
  return storeNumber(f, row, transformRangeValue(obj, row, v), store);
}

int ruleDefMinMaxValue(const optionTableEntry* row, void* f, Scanner& sc,
                       bool store) {
  int64_t v = 0;
  if (row->type != zqUint16Type && row->type != zqInt32Type) return kInvalid;
  if (!readDigits(sc.next(), &v)) return kInvalid;
  // 0 selects the default and is accepted outside the range.
  if (v != 0 && (v < row->parm1 || v > row->parm2)) return kInvalid;
  if (row->transform == transformTraceFileLength) {
    if (v > INT64_MAX / 1024) return kInvalid;
    int64_t bytes = v * 1024;
    int rc = storeNumber(f, row, bytes, store);
    // The trace takes the new length only once the field has accepted it. A value of 0 is stored
    // but leaves the running trace as it is.
    if (rc == kOk && store && bytes > 0) trMaxLen(static_cast<int>(bytes));
    return rc;
  }
  return storeNumber(f, row, v, store);
}

// Drops blanks and turns each ',' into eight '/' (the dialler's pause).
std::string rewritePhoneNumber(const char* number) {
  // "9,555 1234" becomes "9", eight slashes and "5551234", 16 characters in all.
  std::string out;
  for (const char* p = number; *p; ++p) {
    if (*p == ' ') continue;
    if (*p == ',') out.append(8, '/');
    else out.push_back(*p);
  }
  return out;
}

int ruleQuotedStringLengthValue(optionObject* obj, const optionTableEntry* row,
                                void* f, Scanner& sc, bool store) {
  clientOptions* b = obj->optP;
  if (!isTextRow(row)) return kInvalid;
  if (row->transform == transformScheduleCmd && store) {
    // The companion flag goes first, whether or not the command is taken.
    switch (row->id) {
      // The N form and the plain form of a command share one flag, so whichever is processed last
      // decides.
      case OID_POSTNSCHEDULECMD: b->waitforPostCmd = 0; break;
      case OID_POSTSCHEDULECMD: b->waitforPostCmd = 1; break;
      case OID_PRENSCHEDULECMD: b->waitforPreCmd = 0; break;
      case OID_PRESCHEDULECMD: b->waitforPreCmd = 1; break;
      default: break;
    }
  }
  char* tok = sc.nextQuoted();
  if (!tok) return OPT_RC_BAD_QUOTES;
  size_t len = strlen(tok);
  if (static_cast<int64_t>(len) < row->parm1 ||
      static_cast<int64_t>(len) > row->parm2 || len > textCapacity(row))
    return kInvalid;
  if (row->transform == transformScheduleCmd) {
    if (!store) return kOk;
    // An empty command only sets blockCmd; command text stored earlier remains in the field.
    if (len == 0) {
      b->blockCmd = 1;
      return kOk;
    }
    return storeText(f, row, tok, len);
  }
  if (store) {
    int rc = storeText(f, row, tok, len);
    if (rc != kOk) return rc;
  }
  if (row->transform == transformPhoneNumber) {
    // The number as written stays when its rewritten form is too long.
    std::string dialled = rewritePhoneNumber(tok);
    // Each comma costs eight characters: "1,2,3,4,5,6" grows from 11 to 46 and is refused. The
    // limit of 40 holds even when the field is wider.
    if (dialled.size() > 40 || dialled.size() > textCapacity(row)) return kInvalid;
    if (store) return storeText(f, row, dialled.c_str(), dialled.size());
  }
  return kOk;
}

int ruleAlphaNumericValue(const optionTableEntry* row, void* f,
                          const char* value, bool store) {
  // The byte is written directly and not through storeText, so the null field is tested here.
  if (row->type != charType || row->arraySize != 0 || !f) return kInvalid;
  const char* p = skipBlanks(value);
  unsigned char c = static_cast<unsigned char>(*p);
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        (c >= '0' && c <= '9')))
    return kInvalid;
  // Only the first character after the blanks counts; "abc" stores 'a' and the rest is ignored.
  if (store) *static_cast<char*>(f) = static_cast<char>(c);
  return kOk;
}

int ruleAbsolutePathValue(const optionTableEntry* row, void* f,
                          const char* value, bool store) {
  if (row->type != charType || row->arraySize == 0) return kInvalid;
  const char* p = skipBlanks(value);
  // A blank value is accepted and leaves the path as it was.
  if (!*p) return kOk;
  if (*p != '/') return kInvalid;
  size_t len = strlen(p);
  // A path longer than parm2 is cut, not refused. Blanks inside or after it stay, since the value
  // is not split into words.
  if (len > static_cast<size_t>(row->parm2)) len = static_cast<size_t>(row->parm2);
  return store ? storeText(f, row, p, len) : kOk;
}

int ruleDialModeValue(const optionTableEntry* row, void* f, Scanner& sc,
                      bool store) {
  if (row->type != zqUint16Type) return kInvalid;
  char* tok = sc.next();
  StrUpper(tok);
  // Only the first letter decides: a word starting with T stores 0, one starting with P stores 1.
  if (tok[0] == 'T') return storeNumber(f, row, 0, store);
  if (tok[0] == 'P') return storeNumber(f, row, 1, store);
  return kInvalid;
}

int ruleCommMethodValue(optionObject* obj, const optionTableEntry* row,
                        void* f, Scanner& sc, bool store) {
  char* tok = sc.next();
  StrUpper(tok);
  // SLIP is no method of its own: it is looked up and stored as TCPIP, and the difference is kept
  // in tcpOverSLIP.
  bool slip = Abbrev(tok, "SLIP", 4) != 0;
  const optCommMethodEntry* m = optFindCommMethod(slip ? "TCPIP" : tok);
  if (!m) return kInvalid;
  // The two masks need one common bit; a known method that is not meant for this environment is
  // refused like an unknown one.
  if (!(m->environment & obj->privateData->environment)) return kInvalid;
  int rc = storeNumber(f, row, m->method, store);
  if (rc == kOk && store && slip) obj->optP->tcpOverSLIP = 1;
  return rc;
}

int ruleFormatValue(const optionTableEntry* row, void* f, Scanner& sc,
                    bool store) {
  // A word that is no number reads as 0, which the date and time ranges accept and the number
  // range, starting at 1, refuses.
  int64_t v = readLeadingNumber(sc.next());
  int64_t lo, hi;
  switch (row->transform) {
    case transformDateFormat: lo = 0; hi = 5; break;
    case transformTimeFormat: lo = 0; hi = 4; break;
    case transformNumberFormat: lo = 1; hi = 6; break;
    default: return kInvalid;
  }
  if (v < lo || v > hi) return kInvalid;
  int rc = storeNumber(f, row, v, store);
  // A mere check ends here, so it never changes the display formats in use.
  if (rc != kOk || !store) return rc;
  // The display formats follow at once, and the repository's defaults no
  // longer replace the value.
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  int n = static_cast<int>(v);
  // The flag and the live format belong to different objects, and either may be absent, so each is
  // tested by itself.
  if (row->transform == transformDateFormat) {
    if (g) g->dateFormatSet = 1;
    if (nls) setDateFmt(nls, n);
  } else if (row->transform == transformTimeFormat) {
    if (g) g->timeFormatSet = 1;
    if (nls) setTimeFmt(nls, n);
  } else {
    if (g) g->numberFormatSet = 1;
    if (nls) setNumberFmt(nls, n);
  }
  return kOk;
}

int ruleIpxValue(optionObject* obj, const optionTableEntry* row, void* f,
                 Scanner& sc, bool store, bool address) {
  // The address is 20 hex digits, ten bytes: four for the network and six for the node. The socket
  // is 4 digits, two bytes. The row must have exactly these sizes, because the digits are copied
  // without a terminator.
  size_t want = address ? 20 : 4;
  if (row->type != charType || row->arraySize != want ||
      row->parm2 != static_cast<int64_t>(want))
    return kInvalid;
  char* tok = sc.next();
  StrUpper(tok);
  if (strlen(tok) != want) return kInvalid;
  clientOptions* b = obj->optP;
  uint8_t bytes[10];
  // All digits are converted into a local array first, so one bad digit leaves both the text and
  // the binary fields unchanged.
  if (!readHexBytes(tok, bytes, static_cast<int>(want / 2))) return kInvalid;
  if (!store) return kOk;
  memcpy(f, tok, want);   // the digits as text, unterminated
  if (address) {
    memcpy(b->ipxServerNet, bytes, 4);
    memcpy(b->ipxServerNode, bytes + 4, 6);
  } else {
    memcpy(b->ipxServerSock0, bytes, 2);
  }
  return kOk;
}

int ruleHostCommandValue(const optionTableEntry* row, void* f,
                         const char* value, bool store) {
  if (row->type != charType || row->arraySize == 0) return kInvalid;
  // The command is taken whole, blanks included. Unlike in the path rule, an empty value is stored
  // and clears the field.
  const char* p = skipBlanks(value);
  size_t len = strlen(p);
  // The field also needs its terminator: a command as wide as the field is
  // refused rather than written past it.
  if (static_cast<int64_t>(len) > row->parm2 || len > textCapacity(row))
    return kInvalid;
  return store ? storeText(f, row, p, len) : kOk;
}

int ruleTcpBufferSizeValue(const optionTableEntry* row, void* f, Scanner& sc,
                           bool store) {
  int64_t v = readLeadingNumber(sc.next());
  if (v < 1 || v > 512) return kInvalid;
  // 512 would give 524288 and is stored one lower, as 524287; 511 gives 523264.
  return storeNumber(f, row, v == 512 ? 524287 : v * 1024, store);
}

int rulePasswordAccessValue(optionObject* obj, const optionTableEntry* row,
                            void* f, Scanner& sc, bool store) {
  char* tok = sc.next();
  StrUpper(tok);
  if (Abbrev(tok, "PROMPT", 1)) return storeNumber(f, row, 0, store);
  // On a virtual machine GENERATE is accepted but stores 0, the same as PROMPT.
  if (Abbrev(tok, "GENERATE", 1))
    return storeNumber(f, row, obj->optP->virtualMachine == 1 ? 0 : 1, store);
  return kInvalid;
}

// Works on error_log directly, not through the row's field, because the running log has to be
// switched as well.
int ruleErrorLogNameValue(optionObject* obj, const optionTableEntry* row,
                          Scanner& sc, bool store) {
  (void)row;
  clientOptions* b = obj->optP;
  char* name = sc.nextQuoted();
  if (!name) return OPT_RC_BAD_QUOTES;
  size_t len = strlen(name);
  // The name needs room for its terminator. An empty or overlong one returns success, so callers
  // cannot tell from the code that it was ignored.
  if (len == 0 || len > sizeof(b->error_log) - 1) {
    // Not taken, and not an error: the current log stays in use.
    if (store) {
      nlprintf(11340, name);
      nlprintf(11341, b->error_log);
    }
    return kOk;
  }
  if (!store) return kOk;
  memcpy(b->error_log, name, len);
  b->error_log[len] = '\0';
  // Called after the copy, so that it is given the new name.
  nlResetErrorLogName(b->error_log);
  return kOk;
}

}  // namespace

// Entry point for a table row: finds the field, then hands the value to the function for the row's
// rule. Only a setFlag of exactly 1 stores; with another number the rules check the value and give
// their verdict without writing fields.
int optGeneralCallBack(optionObject* obj, const char* value,
                       char* tokenBuffer, int line,
                       const optionTableEntry* row, int setFlag,
                       uint8_t source) {
  if (!obj || !obj->optP || !obj->privateData || !row) return RC_BAD_ARG;
  // Must come before the scanner is built, since that measures the string. A null value is then
  // judged by each rule as an empty one.
  if (!value) value = "";
  void* f = optFieldP(obj->optP, row);
  bool store = (setFlag == 1);
  // Rules given the scanner also fill tokenBuffer when they read a word. Those given the raw value
  // need text beyond the first word, or just one character, and leave the buffer alone.
  Scanner sc(value, tokenBuffer);

  switch (row->rule) {
    case ruleNone: return ruleNoneValue(row, f, value, store);
    case ruleToggle: return ruleToggleValue(row, f, sc, store);
    case ruleNotNull: return ruleNotNullValue(row, f, sc, store);
    case ruleStringLength: return ruleStringLengthValue(obj, row, f, sc, store);
    case ruleIsDigit: return ruleIsDigitValue(row, f, sc, store);
    case ruleMinimum: return ruleMinimumValue(row, f, sc, store);
    case ruleMinMax: return ruleMinMaxValue(obj, row, f, sc, store);
    case ruleDefMinMax: return ruleDefMinMaxValue(row, f, sc, store);
    case ruleQuotedStringLength:
      return ruleQuotedStringLengthValue(obj, row, f, sc, store);
    case ruleAlphaNumeric: return ruleAlphaNumericValue(row, f, value, store);
    case ruleAbsolutePath: return ruleAbsolutePathValue(row, f, value, store);
    case ruleDialMode: return ruleDialModeValue(row, f, sc, store);
    case ruleCommMethod: return ruleCommMethodValue(obj, row, f, sc, store);
    case ruleFormat: return ruleFormatValue(row, f, sc, store);
    case ruleIpxAddress: return ruleIpxValue(obj, row, f, sc, store, true);
    case ruleIpxSocket: return ruleIpxValue(obj, row, f, sc, store, false);
    case ruleHostCommand: return ruleHostCommandValue(row, f, value, store);
    case ruleTcpBufferSize: return ruleTcpBufferSizeValue(row, f, sc, store);
    case rulePasswordAccess:
      return rulePasswordAccessValue(obj, row, f, sc, store);
    // This rule gets the raw arguments, including setFlag itself, the line and the source, which
    // the rules in this switch otherwise do not receive.
    case ruleIncludeExclude:
      return optRuleIncludeExclude(obj, value, tokenBuffer, line, row, setFlag,
                                   source);
    case ruleShortOptForm:
      return ruleTwoWords(row, f, sc, store, "SHORT", 2, 1, "STANDARD", 2, 0);
    case ruleAllLocal:
      // One letter is enough here, as the words start differently. The first word stores 0 and the
      // second 1, the reverse of the rule above.
      return ruleTwoWords(row, f, sc, store, "ALL", 1, 0, "LOCAL", 1, 1);
    case ruleErrorLogName: return ruleErrorLogNameValue(obj, row, sc, store);
    // Refused whatever the value and the flag, so a row with this rule can never be set through
    // this callback.
    case ruleOptFile: return OPT_RC_OPTFILE;
    default: return kInvalid;
  }
}
