// Widget-free logic of the text fields and fixed labels.

#include "motiftextlogic.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Checks, converts and formats the values behind the text fields and fixed labels, working on
// plain strings and buffers. Number reading saturates instead of wrapping, and the display writers
// bound their output by the caller's buffer size. The password text lives in one heap buffer with
// its used length and room, and splice builds the new text apart before it touches the old one.
// The format walk can count positions without storing any.
bool MotifIsIntText(const char* text) {
  if (!text) return true;
  const char* p = text;
  if (*p == '-') p++;
  for (; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return true;
}

int MotifReadInt(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  // A lone '-' passes MotifIsIntText but leaves end at text, so it reads as 0; "12ab" reads as 12.
  if (end == text) return 0;
  // strtoll saturates to its own range; the field's is narrower.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int MotifClampInt(int v, int minimum, int maximum) {
  if (v < minimum) return minimum;
  if (v > maximum) return maximum;
  return v;
}

static void formatTime(int h, int m, int s, char* buffer, std::size_t size) {
  if (buffer && size) std::snprintf(buffer, size, "%2d:%02d:%02d", h, m, s);
}

int MotifTimeText(int s, char* buffer, std::size_t size) {
  if (s < 0) s = 0;
  if (s / 3600 > 99) {
    formatTime(99, 59, 59, buffer, size);
    return MotifTimeLimit;
  }
  // 3725 gives 3725 / 3600 = 1, 3725 % 3600 / 60 = 125 / 60 = 2 and 3725 % 60 = 5, shown as "
  // 1:02:05".
  formatTime(s / 3600, s % 3600 / 60, s % 60, buffer, size);
  return s;
}

int MotifTimeText(int hours, int minutes, int secs, char* buffer, std::size_t size) {
  if (hours < 0 || minutes < 0 || minutes >= 60 || secs < 0 || secs >= 60) return -1;
  // Hours are tested before the total is formed, which could overflow.
  if (hours > 99) {
    formatTime(99, 59, 59, buffer, size);
    return MotifTimeLimit;
  }
  formatTime(hours, minutes, secs, buffer, size);
  return hours * 3600 + minutes * 60 + secs;
}

void MotifIntDisplayText(int value, int digits, char zeroPad, char* buffer, std::size_t size) {
  if (!buffer || !size) return;
  if (digits > 20) digits = 20;
  if (digits < 0) digits = 0;
  char full[40];
  // The width pads here and the precision below cuts: with digits 3 and zeroPad set, 7 becomes
  // "007" and 12345 becomes "123".
  std::snprintf(full, sizeof full, zeroPad ? "%0*d" : "%*d", digits, value);
  std::snprintf(buffer, size, "%.*s", digits, full);
}

MotifHiddenText::MotifHiddenText() {
  buffer = new ("MotifTextPassword", "char", "password buffer") char[20];
  room = buffer ? 20 : 0;
}

MotifHiddenText::~MotifHiddenText() {
  if (buffer) explicit_bzero(buffer, static_cast<std::size_t>(room));
  delete[] buffer;
}

bool MotifHiddenText::splice(long start, long end, const char* added, int count) {
  if (start < 0) start = 0;
  if (start > used) start = used;
  if (end < start) end = start;
  if (end > used) end = used;
  if (count < 0 || !added) count = 0;
  // Replacing positions 1 to 3 of "abcd" with "x" gives 1 + 1 + (4 - 3) = 3 characters, "axd". The
  // sum is a long and is held 10 below INT_MAX so that n + 10 still fits an int.
  long total = start + count + (used - end);
  if (total > INT_MAX - 10) return false;
  int n = static_cast<int>(total);
  char* fresh = new ("MotifTextPassword::ModifyVerifyCB", "char", "new string") char[n + 1];
  if (!fresh) return false;
  if (start) std::memcpy(fresh, buffer, static_cast<std::size_t>(start));
  if (count) std::memcpy(fresh + start, added, static_cast<std::size_t>(count));
  if (used > end) std::memcpy(fresh + start + count, buffer + end, static_cast<std::size_t>(used - end));
  fresh[n] = 0;
  // The buffer grows before its last spare bytes are used: with room 20, n = 17 stays and n = 18
  // moves to 28 bytes. The old text can be dropped here because fresh already holds the whole
  // result.
  if (n + 2 >= room) {
    char* grown = new ("MotifTextPassword", "char", "passwordLine") char[n + 10];
    if (!grown) {
      explicit_bzero(fresh, static_cast<std::size_t>(n) + 1);
      delete[] fresh;
      return false;
    }
    if (buffer) explicit_bzero(buffer, static_cast<std::size_t>(room));
    delete[] buffer;
    buffer = grown;
    room = n + 10;
  }
  std::memcpy(buffer, fresh, static_cast<std::size_t>(n) + 1);
  // Whatever lay behind the new end held the password too.
  explicit_bzero(buffer + n, static_cast<std::size_t>(room - n));
  explicit_bzero(fresh, static_cast<std::size_t>(n) + 1);
  delete[] fresh;
  used = n;
  return true;
}

void MotifHiddenText::clear() {
  if (buffer) explicit_bzero(buffer, static_cast<std::size_t>(room));
  used = 0;
}

void MotifHiddenText::copyTo(char* out, int size) const {
  if (!out || size < 1) return;
  int n = used < size - 1 ? used : size - 1;
  if (n > 0) std::memcpy(out, buffer, static_cast<std::size_t>(n));
  out[n] = 0;
}

static MotifCellClass escapeClass(char c) {
  switch (c) {
    case '0': return MotifCellClass::Digit;
    case 'A': return MotifCellClass::Upper;
    case 'a': return MotifCellClass::Lower;
    case 'Z': return MotifCellClass::Letter;
    default: return MotifCellClass::Widest;
  }
}

int MotifFormatCells(const char* format, MotifFormatCell* cells, int max) {
  if (!format) return 0;
  int n = 0;
  const char* p = format;
  while (*p) {
    MotifFormatCell cell;
    if (*p == '^') {
      // A final caret takes the terminating NUL as its escape.
      cell.cls = escapeClass(p[1]);
      p += p[1] ? 2 : 1;
    } else {
      cell.ch = static_cast<unsigned char>(*p++);
    }
    if (cells && n < max) cells[n] = cell;
    n++;
  }
  // The count may exceed max, so a caller can pass null cells to size its array first.
  return n;
}
