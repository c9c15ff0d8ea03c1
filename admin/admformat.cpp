// The table and list formatter of the administrative client.
#include "admformat.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "date.h"
#include "int64.h"
#include "numfmt.h"
#include "verbframe.h"
#include "verbstring.h"
#include "zqtypes.h"

namespace {

// Turns the server's answer stream into lines of output, either as running text or as a table, a
// list or delimited values. BeginTabularOutput reads the title and column descriptions and settles
// the layout; the title, heading and line functions then hand out one line per call. Values are
// read from the stream only when their row or list line is due, so calls must follow the order of
// the stream. Text that does not fit its cell waits in the column's pending text for later lines.
// The state lives in f->table, which is freed on an error but stays after the end of the table
// until EndTabularOutput or the next BeginTabularOutput.
constexpr unsigned char kEndOfTable = 0xFF;
constexpr unsigned char kEndOfAggregate = 254;
constexpr unsigned char kLineBreakByte = 0xB4;
constexpr int kMaxGap = 5;
// Byte 0 holds the type, byte 3 the decimal places of a kFloat, and bytes 4 and 5 the length of
// the data that follows.
constexpr int kValueHeaderLen = 6;
// A hostile answer could nest aggregates until the stack gives out.
constexpr int kMaxAggregateDepth = 8;
// The largest line a forced table may make; wider ones are shown as lists.
constexpr unsigned long kMaxTableLine = 65535;
constexpr size_t kAggregateStep = 500;
constexpr unsigned kNumberField = 40;

// These share byte 0 of the value header with the end marks 254 and 255, so no type may take those
// two numbers.
enum ValueType : unsigned char {
  kAggregate = 0, kString = 1, kUnsigned = 2, kInteger = 3, kFloat = 4,
  kDate = 10, kTime = 11, kDateTime = 12, kSkip = 253,
};

bool isBlank(char c) { return c == ' '; }

void rtrim(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Reads a counted text of n bytes into t, converted, ready to be laid out.
int readText(admFormatter_t* f, Sess_o* s, admText_t& t, uint32_t n, uint8_t codeSet) {
  t.text.assign(n, '\0');
  t.pos = 0;
  t.started = true;
  t.byChars = false;
  int rc = GetResponseBytes(f, t.text.data(), n, s);
  if (rc != 0) return rc;
  Cvt2ClientCS(codeSet, reinterpret_cast<unsigned char*>(t.text.data()), static_cast<int>(n));
  return 0;
}

int readU16(admFormatter_t* f, Sess_o* s, unsigned& out) {
  unsigned char b[2];
  int rc = GetResponseBytes(f, b, sizeof b, s);
  if (rc == 0) out = GetTwo(b);
  return rc;
}

// The longest blank-separated word of a heading.
unsigned longestWord(const std::string& h) {
  unsigned best = 0, run = 0;
  for (char c : h) {
    run = isBlank(c) ? 0 : run + 1;
    if (run > best) best = run;
  }
  return best;
}

// The next piece of a pending value in room characters.
void nextPiece(admText_t& t, std::string& out, int room, char contChar) {
  // Numbers and dates are cut at the exact width without a continuation mark: "12345" in a column
  // of 3 shows "123", then "45" on the continuation row.
  if (t.byChars) {
    size_t n = std::min(t.text.size() - t.pos, static_cast<size_t>(room));
    out.assign(t.text, t.pos, n);
    t.pos += n;
    return;
  }
  admLayoutLine(t, out, room, contChar);
  // A line break inside a cell only ends the piece.
  if (!out.empty() && out.back() == '\n') out.pop_back();
}

// Makes text the value's pending text and lays out its first piece.
void startValue(admColumn_t& c, std::string&& text, bool byChars, std::string& piece, int room, char contChar) {
  c.pending.text = std::move(text);
  c.pending.pos = 0;
  c.pending.started = true;
  c.pending.byChars = byChars;
  nextPiece(c.pending, piece, room, contChar);
}

std::string numberText(uint32_t value, uint8_t decimals) {
  char buf[kNumberField + 1];
  const char* p = itoca(value, buf, kNumberField, decimals);
  std::string s = p ? p : "";
  // The digits may come with leading blanks, which are removed because AlignText does the padding
  // later.
  size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

std::string FormatUnsigned(const unsigned char* data) { return numberText(GetFour(data), 0); }

std::string FormatInteger(const unsigned char* data) {
  auto v = static_cast<int32_t>(GetFour(data));
  // Negating as unsigned avoids overflow for the smallest value: -2147483648 gives the magnitude
  // 2147483648.
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  std::string s = v < 0 ? "-" : "";
  s += numberText(magnitude, 0);
  return s;
}

// A number sent as text, shown with its decimal places: parsed; where the
// parse stops early the character there is taken for the decimal point.
std::string FormatFloat(std::string text, uint8_t decimals) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // strtod expects the decimal point of the current locale. With a comma locale "12.34" stops at
  // the period, which is replaced by a comma before the second parse.
  if (end && *end && end != text.c_str()) {
    size_t at = static_cast<size_t>(end - text.c_str());
    const char* point = std::localeconv()->decimal_point;
    text[at] = point && *point ? *point : '.';
    v = std::strtod(text.c_str(), nullptr);
  }
  if (!std::isfinite(v)) return text;
  // The value is scaled to a whole number and the decimal places are put back when it is printed:
  // "12.34" with 2 places becomes 1234.
  for (unsigned i = 0; i < decimals; i++) v *= 10;
  bool negative = v < 0;
  double magnitude = std::round(std::fabs(v));  // half away from zero
  // A value that rounds to zero loses its sign, so "-0.4" with no decimal places does not become
  // "-0".
  std::string sign = negative && magnitude > 0 ? "-" : "";
  if (magnitude < 4294967295.0) return sign.append(numberText(static_cast<uint32_t>(magnitude), decimals));
  if (magnitude >= 18446744073709551615.0) return sign.append(text);
  // Values that get here are below 2 to the 64th, because the literal above rounds up to that as a
  // double. "%f" then needs at most 20 digits, a point and 6 decimals, which fits.
  char digits[64];
  std::snprintf(digits, sizeof digits, "%f", magnitude);
  if (char* dot = std::strchr(digits, '.')) *dot = '\0';
  uint64_t n = std::strtoull(digits, nullptr, 10);
  char buf[kNumberField + 1];
  // The number goes to i64toca as two halves of 32 bits, the high one first.
  const char* p = i64toca(pkSet64(static_cast<uint32_t>(n >> 32), static_cast<uint32_t>(n)), buf, kNumberField,
                          decimals);
  std::string s = p ? p : "";
  size_t first = s.find_first_not_of(' ');
  return sign.append(first == std::string::npos ? std::string() : s.substr(first));
}

nfDate dateOf(const unsigned char* data) {
  nfDate d;
  // Copied because the bytes in the text buffer need not be aligned for an nfDate. The caller must
  // have checked that there are enough of them.
  std::memcpy(&d, data, sizeof d);
  return d;
}

std::string FormatDate(const unsigned char* data) {
  nfDate d = dateOf(data);
  char date[DATE_TEXT_SIZE] = "";
  dateFmt(&d, date, nullptr);
  std::string s = date;
  rtrim(s);
  return s;
}

std::string FormatTime(const unsigned char* data) {
  nfDate d = dateOf(data);
  char time[DATE_TEXT_SIZE] = "";
  dateFmt(&d, nullptr, time);
  std::string s = time;
  rtrim(s);
  return s;
}

std::string FormatDateTime(const unsigned char* data) {
  std::string s = FormatDate(data);
  s += ' ';
  return s.append(FormatTime(data));
}

// Declared ahead because FormatAggregate and formatValue call each other, with depth growing by
// one for each nested aggregate.
int formatValue(admFormatter_t* f, const unsigned char* header, std::string& text, bool& byChars, uint8_t codeSet,
                Sess_o* s, int depth);

// The members of an aggregate, each shown whole, a blank between them.
int FormatAggregate(admFormatter_t* f, std::string& text, uint8_t codeSet, Sess_o* s, int depth) {
  // FormatColumn starts at depth 0, so eight nested levels are accepted and the ninth ends the
  // answer with an error.
  if (depth >= kMaxAggregateDepth) return RC_PROTOCOL_ERROR;
  text.clear();
  for (bool first = true;; first = false) {
    unsigned char header[kValueHeaderLen];
    int rc = GetResponseBytes(f, header, sizeof header, s);
    if (rc != 0) return rc;
    // The end mark comes as a full header of six bytes, so the stream stands at the next value
    // when this returns.
    if (header[0] == kEndOfAggregate) return 0;
    std::string member;
    bool byChars = false;
    rc = formatValue(f, header, member, byChars, codeSet, s, depth + 1);
    if (rc != 0) return rc;
    if (!first) text += ' ';
    // Reserves some room beyond the need, so that many short members do not each cause a new
    // allocation.
    if (text.capacity() < text.size() + member.size()) text.reserve(text.size() + member.size() + kAggregateStep);
    text += member;
  }
}

int formatValue(admFormatter_t* f, const unsigned char* header, std::string& text, bool& byChars, uint8_t codeSet,
                Sess_o* s, int depth) {
  byChars = true;
  if (header[0] == kAggregate) {
    // The joined members are broken at blanks like a string, even when they are numbers.
    byChars = false;
    return FormatAggregate(f, text, codeSet, s, depth);
  }
  uint32_t length = GetTwo(header + 4);
  admText_t data;
  // The data is read before the type is examined, so the stream has moved past the value whichever
  // case follows.
  int rc = readText(f, s, data, length, header[0] == kString || header[0] == kFloat ? codeSet : 21);
  if (rc != 0) return rc;
  auto* bytes = reinterpret_cast<const unsigned char*>(data.text.data());
  // Guards the formatters that read a fixed number of bytes. Data longer than needed is accepted
  // and the surplus ignored.
  auto need = [&](uint32_t n) { return length >= n; };
  switch (header[0]) {
    case kString:
      byChars = false;
      text = std::move(data.text);
      return 0;
    case kUnsigned:
      if (!need(4)) return RC_PROTOCOL_ERROR;
      text = FormatUnsigned(bytes);
      return 0;
    case kInteger:
      if (!need(4)) return RC_PROTOCOL_ERROR;
      text = FormatInteger(bytes);
      return 0;
    case kFloat:
      text = FormatFloat(std::move(data.text), header[3]);
      return 0;
    case kDate:
    case kTime:
    case kDateTime:
      if (!need(sizeof(nfDate))) return RC_PROTOCOL_ERROR;
      text = header[0] == kDate ? FormatDate(bytes) : header[0] == kTime ? FormatTime(bytes) : FormatDateTime(bytes);
      return 0;
    default:
      // 253 and the types this client does not know show nothing; their
      // data has been read past, so the stream stays in step.
      text.clear();
      return 0;
  }
}

// Frees the table and passes rc on.
int endWith(admFormatter_t* f, int rc) {
  EndTabularOutput(f);
  return rc;
}

}  // namespace

int GetResponseBytes(admFormatter_t* f, void* buffer, uint32_t count, Sess_o* session) {
  return admStreamRead(f->stream, session, buffer, count);
}

// Takes the next line of at most width characters from t and moves t.pos past what was used. A "~"
// or a line break byte ends the line early and leaves a "\n" in out. The width must be at least 1;
// with less nothing is taken, and a caller looping until the text is done would not finish.
void admLayoutLine(admText_t& t, std::string& out, int width, char contChar) {
  out.clear();
  const std::string& s = t.text;
  size_t p = t.pos, len = s.size();
  // Needed because "\~" takes two characters of the text but one of the line, so a place in out
  // does not give the place in the text.
  std::vector<size_t> from;  // the text position each character came from
  from.reserve(static_cast<size_t>(width > 0 ? width : 0));
  bool broken = false;
  while (static_cast<int>(out.size()) < width && p < len) {
    unsigned char c = static_cast<unsigned char>(s[p]);
    if (c == '~' || c == kLineBreakByte) {
      out += '\n';
      p++;
      broken = true;
      break;
    }
    from.push_back(p);
    if (c == '\\' && len - p > 2 && s[p + 1] == '~') {
      out += '~';
      p += 2;
      continue;
    }
    out += static_cast<char>(c);
    p++;
  }
  // The line is full and text remains, so a place to break is looked for. A blank that comes next
  // is swallowed, since the line already ends at a word.
  if (!broken && p < len && static_cast<int>(out.size()) >= width && width > 0) {
    if (isBlank(s[p])) {
      p++;
    } else if (size_t blank = out.rfind(' '); blank != std::string::npos) {
      // Goes back to the last blank: "alpha beta gamma" at width 12 fills up as "alpha beta g", is
      // cut to "alpha beta", and the next line starts at "gamma".
      p = blank + 1 < from.size() ? from[blank + 1] : p;
      out.resize(blank);
    } else if (width > 1) {
      // A word longer than the line: its last character goes to the next.
      p = from.back();
      out.back() = contChar;
    }
  }
  t.pos = p;
  // Used-up text is emptied and its memory released, so finished columns hold nothing while the
  // rest of the row is shown.
  if (t.pos >= len) {
    t.text.clear();
    t.text.shrink_to_fit();
    t.pos = 0;
  }
}

namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }

// A delimited value is whole, on one line: line breaks become blanks.
std::string flatten(const std::string& text) {
  // For example, "a\~b~c" becomes "a~b c".
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '~') {
      out += '~';
      i++;
    } else {
      out += c == '~' || c == kLineBreakByte || c == '\n' ? ' ' : static_cast<char>(c);
    }
  }
  return out;
}

// Quoted when it holds the delimiter or a quote; quotes inside are doubled
// so that a reader of the lines gets the value back as it was.
std::string delimitedValue(const std::string& text, char delimiter) {
  std::string v = flatten(text);
  if (v.find(delimiter) == std::string::npos && v.find('"') == std::string::npos) return v;
  // With a comma as delimiter, a,b"c becomes "a,b""c".
  std::string q = "\"";
  for (char c : v) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

int readHeader(admFormatter_t* f, Sess_o* s, unsigned char* header) {
  return GetResponseBytes(f, header, kValueHeaderLen, s);
}

void endLine(std::string& out) {
  rtrim(out);
  out += '\n';
}

int tableRow(admFormatter_t* f, admTable_t& t, std::string& out, Sess_o* s) {
  unsigned char header[kValueHeaderLen];
  int rc = readHeader(f, s, header);
  if (rc != 0) return rc;
  // The end mark stands in place of a row's first value header, so it is looked for here only. The
  // header just read belongs to column 0, which is why the loop reads one only from column 1 on.
  if (header[0] == kEndOfTable) return ADM_FMT_END;
  out.clear();
  std::string text, piece;
  for (unsigned i = 0; i < t.columns; i++) {
    if (i > 0 && (rc = readHeader(f, s, header)) != 0) return rc;
    admColumn_t& c = t.cols[i];
    bool byChars = false;
    if ((rc = FormatColumn(f, header, text, byChars, t.codeSet, s)) != 0) return rc;
    startValue(c, std::move(text), byChars, piece, static_cast<int>(c.width), f->contChar);
    AlignText(piece, c.width, c.align);
    // Makes FormatTableLine call continuationRow next. Reading the next row first would overwrite
    // the text still pending.
    if (c.hasPending()) t.continued = true;
    out += piece;
    if (i + 1 < t.columns) out += blanks(static_cast<size_t>(t.gap));
  }
  endLine(out);
  return 0;
}

// Shows the next piece of the columns that have text left and blanks for the others. Nothing is
// read from the stream, and the calls repeat until no column has text pending.
void continuationRow(admFormatter_t* f, admTable_t& t, std::string& out) {
  out.clear();
  bool more = false;
  std::string piece;
  for (unsigned i = 0; i < t.columns; i++) {
    admColumn_t& c = t.cols[i];
    if (!c.hasPending()) {
      out += blanks(c.width);
    } else {
      // A column of one character has no room for the leading blank.
      bool lead = c.width > 1;
      unsigned room = lead ? c.width - 1 : c.width;
      nextPiece(c.pending, piece, static_cast<int>(room), f->contChar);
      AlignText(piece, room, c.align);
      if (lead) out += ' ';
      out += piece;
      if (c.hasPending()) more = true;
    }
    if (i + 1 < t.columns) out += blanks(static_cast<size_t>(t.gap));
  }
  t.continued = more;
  endLine(out);
}

int delimitedRow(admFormatter_t* f, admTable_t& t, std::string& out, Sess_o* s, char delimiter) {
  unsigned char header[kValueHeaderLen];
  int rc = readHeader(f, s, header);
  if (rc != 0) return rc;
  if (header[0] == kEndOfTable) return ADM_FMT_END;
  out.clear();
  std::string text;
  for (unsigned i = 0; i < t.columns; i++) {
    if (i > 0 && (rc = readHeader(f, s, header)) != 0) return rc;
    bool byChars = false;
    if ((rc = FormatColumn(f, header, text, byChars, t.codeSet, s)) != 0) return rc;
    if (i > 0) out += delimiter;
    out += delimitedValue(text, delimiter);
  }
  out += '\n';
  return 0;
}

// Gives one line per call, with curColumn as the place in the record: a column number, or -1 when
// the blank line between records is due. A column keeps its turn until its pending text is used
// up.
int listLine(admFormatter_t* f, admTable_t& t, std::string& out, Sess_o* s) {
  out.clear();
  if (t.curColumn < 0) {
    out += '\n';
    t.curColumn = 0;
    return 0;
  }
  admColumn_t& c = t.cols[static_cast<unsigned>(t.curColumn)];
  std::string piece;
  if (c.hasPending()) {
    // Continued text starts one column to the right of the value's first line. With a width of 80
    // and a longest heading of 20, the first piece has room for 58 characters and later ones for
    // 57.
    size_t indent = t.longestHeading + 3;
    // At least one character, so that long headings on a narrow screen cannot stop the layout from
    // advancing.
    int room = std::max(1, t.width - static_cast<int>(indent));
    nextPiece(c.pending, piece, room, f->contChar);
    out = blanks(indent);
    out += piece;
  } else {
    unsigned char header[kValueHeaderLen];
    int rc = readHeader(f, s, header);
    if (rc != 0) return rc;
    if (t.curColumn == 0 && header[0] == kEndOfTable) return ADM_FMT_END;
    std::string text;
    bool byChars = false;
    if ((rc = FormatColumn(f, header, text, byChars, t.codeSet, s)) != 0) return rc;
    std::string label = c.heading.text;
    label += ": ";
    // Labels are padded on the left so that the values line up: with a longest heading of 8,
    // "Node: " gets four blanks in front.
    AlignText(label, t.longestHeading + 2, ADM_ALIGN_RIGHT);
    int room = std::max(1, t.width - static_cast<int>(t.longestHeading) - 2);
    startValue(c, std::move(text), byChars, piece, room, f->contChar);
    out = label;
    out += piece;
  }
  if (!c.hasPending() && ++t.curColumn == static_cast<int>(t.columns)) t.curColumn = -1;
  endLine(out);
  return 0;
}

// Reads the column count, the title and a description of each column, then chooses the layout. On
// failure the half-built table is left for BeginTabularOutput to free.
int readTable(admFormatter_t* f, admTable_t& t, Sess_o* s, bool delimited) {
  unsigned count = 0, titleLen = 0;
  int rc = readU16(f, s, count);
  if (rc == 0) rc = readU16(f, s, titleLen);
  if (rc == 0) rc = readText(f, s, t.title, titleLen, t.codeSet);
  if (rc != 0) return rc;
  t.columns = count;
  t.cols = new (std::nothrow) admColumn_t[count ? count : 1];
  if (!t.cols) return ADM_FMT_NO_MEMORY;
  unsigned long sum = 0;
  for (unsigned i = 0; i < count; i++) {
    unsigned char b[5];
    if ((rc = GetResponseBytes(f, b, sizeof b, s)) != 0) return rc;
    admColumn_t& c = t.cols[i];
    // Bytes 0 and 1 give the width, byte 2 the alignment, and bytes 3 and 4 the length of the
    // heading that follows.
    c.align = b[2];
    if ((rc = readText(f, s, c.heading, GetTwo(b + 3), t.codeSet)) != 0) return rc;
    // The width sent is a minimum: 4 with the heading "Client Node" becomes 6. The 1 keeps a
    // column with no width and no heading from holding up its values.
    c.width = std::max({unsigned{GetTwo(b)}, longestWord(c.heading.text), 1u});
    t.longestHeading = std::max(t.longestHeading, static_cast<unsigned>(c.heading.text.size()));
    sum += c.width;
  }
  if (count == 0) return RC_PROTOCOL_ERROR;
  t.gap = 0;
  // Takes the widest gap that still fits. Three columns totalling 72 on a line of 80 get a gap of
  // 4, as 72 + 2 * 4 = 80. A gap left at 0 means that the table does not fit.
  for (int g = kMaxGap; g >= 1; g--)
    if (sum + static_cast<unsigned long>(g) * (count - 1) <= static_cast<unsigned long>(t.width)) {
      t.gap = g;
      break;
    }
  if (delimited) {
    t.list = false;
    t.headings = false;
  } else if (t.gap > 0) {
    t.list = f->displayMode == ADM_DISPLAY_LIST;
  } else {
    t.list = !(f->displayMode == ADM_DISPLAY_TABLE && sum <= kMaxTableLine);
  }
  // listLine prints the headings as labels, so they must stay whole; laying them out as heading
  // rows would use them up.
  if (t.list) t.headings = false;
  t.delimited = delimited;
  return 0;
}

}  // namespace

// Gives one line per call. The first call reads the whole text into f->text, later ones continue
// from there, and after the last line it is reset so that the next call reads a new text. The
// result is 0 whether or not more lines remain.
int FormatText(admFormatter_t* f, std::string& out, int width, uint8_t codeSet, Sess_o* session) {
  try {
    admText_t& t = f->text;
    if (!t.started) {
      unsigned n = 0;
      int rc = readU16(f, session, n);
      if (rc == 0) rc = readText(f, session, t, n, codeSet);
      if (rc != 0) {
        // Clears started as well; otherwise the next call would take the partly read text for one
        // in progress.
        t = admText_t{};
        return rc;
      }
    }
    admLayoutLine(t, out, width, f->contChar);
    if (t.done()) t = admText_t{};
    return 0;
  } catch (const std::bad_alloc&) {
    f->text = admText_t{};
    return ADM_FMT_NO_MEMORY;
  }
}

int BeginTabularOutput(admFormatter_t* f, int width, uint8_t codeSet, Sess_o* session, bool delimited) {
  // Frees a table still held from before, so the pointer can be overwritten without a leak.
  EndTabularOutput(f);
  f->table = new (std::nothrow) admTable_t;
  if (!f->table) return ADM_FMT_NO_MEMORY;
  // Set before readTable, which converts the title with the code set and fits the columns to the
  // width.
  f->table->width = width;
  f->table->codeSet = codeSet;
  try {
    int rc = readTable(f, *f->table, session, delimited);
    return rc == 0 ? 0 : endWith(f, rc);
  } catch (const std::bad_alloc&) {
    return endWith(f, ADM_FMT_NO_MEMORY);
  }
}

// Called repeatedly, gives one title line each time, then 1 when none is left.
int FormatTableTitle(admFormatter_t* f, std::string& out) {
  admTable_t* t = f->table;
  if (!t || t->delimited || !t->title.started || t->title.done()) return 1;
  try {
    admLayoutLine(t->title, out, t->width, f->contChar);
    // A line break in the title has already put the "\n" there.
    if (out.empty() || out.back() != '\n') out += '\n';
    return 0;
  } catch (const std::bad_alloc&) {
    return endWith(f, ADM_FMT_NO_MEMORY);
  }
}

// Gives the heading rows one by one, then a row of dashes, then 1. Headings that take fewer rows
// than others are filled up with blanks.
int FormatTableHeadings(admFormatter_t* f, std::string& out) {
  admTable_t* t = f->table;
  if (!t || !t->headings) return 1;
  try {
    out.clear();
    bool any = false;
    for (unsigned i = 0; i < t->columns; i++)
      if (!t->cols[i].heading.done()) any = true;
    std::string piece;
    for (unsigned i = 0; i < t->columns; i++) {
      admColumn_t& c = t->cols[i];
      if (!any) {
        piece.assign(c.width, '-');
      } else if (c.heading.done()) {
        piece.clear();
      } else {
        nextPiece(c.heading, piece, static_cast<int>(c.width), f->contChar);
      }
      AlignText(piece, c.width, c.align);
      out += piece;
      if (i + 1 < t->columns) out += blanks(static_cast<size_t>(t->gap));
    }
    // Cleared once the dashes are made, so the next call reports the end.
    if (!any) t->headings = false;
    endLine(out);
    return 0;
  } catch (const std::bad_alloc&) {
    return endWith(f, ADM_FMT_NO_MEMORY);
  }
}

int FormatTableLine(admFormatter_t* f, std::string& out, Sess_o* session, char delimiter) {
  admTable_t* t = f->table;
  if (!t) return ADM_FMT_END;
  try {
    int rc;
    if (t->delimited)
      rc = delimitedRow(f, *t, out, session, delimiter);
    else if (t->list)
      rc = listLine(f, *t, out, session);
    else if (t->continued)
      continuationRow(f, *t, out), rc = 0;
    else
      rc = tableRow(f, *t, out, session);
    // An error leaves the stream at an unknown place, so the table is dropped, and a further call
    // returns ADM_FMT_END.
    if (rc != 0 && rc != ADM_FMT_END) EndTabularOutput(f);
    return rc;
  } catch (const std::bad_alloc&) {
    return endWith(f, ADM_FMT_NO_MEMORY);
  }
}

// Pads with blanks and does not shorten a text that is already wide enough. An alignment other
// than left or right centres it with the odd blank on the right: "abc" in 8 gets two blanks before
// and three after.
void AlignText(std::string& text, unsigned width, uint8_t alignment) {
  if (text.size() >= width) return;
  size_t pad = width - text.size();
  if (alignment == ADM_ALIGN_LEFT) {
    text.append(pad, ' ');
  } else if (alignment == ADM_ALIGN_RIGHT) {
    text.insert(0, pad, ' ');
  } else {
    text.insert(0, pad / 2, ' ');
    text.append(pad - pad / 2, ' ');
  }
}

void EndTabularOutput(admFormatter_t* f) {
  if (!f->table) return;
  delete[] f->table->cols;
  delete f->table;
  // Cleared so that a second call does nothing and the line functions see that no table is open.
  f->table = nullptr;
}

int FormatColumn(admFormatter_t* f, const unsigned char* header, std::string& text, bool& byChars, uint8_t codeSet,
                 Sess_o* session) {
  return formatValue(f, header, text, byChars, codeSet, session, 0);
}
