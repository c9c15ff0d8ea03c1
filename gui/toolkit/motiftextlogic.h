// The parts of the text fields and fixed labels that need no widget: the
// integer field's digit check and number reading, the texts of the time and
// integer displays, the password field's hidden text, and the position walk
// of a fixed label's format.
#pragma once
#include <cstddef>

#include "memalloc.h"

// An integer field's text is acceptable while it is empty, a lone '-', or
// an optional '-' followed by digits only.
bool MotifIsIntText(const char* text);

// The number at the start of text (leading blanks skipped, as "%d" would),
// saturated to the int range; 0 when there is none.
int MotifReadInt(const char* text);

// v clamped to [minimum, maximum].
int MotifClampInt(int v, int minimum, int maximum);

// The largest number of seconds a time display shows: 99:59:59.
constexpr int MotifTimeLimit = 359999;

// The text of s seconds as "%2d:%02d:%02d" into a buffer of size bytes;
// more than 99 hours shows 99:59:59. Returns the seconds shown.
int MotifTimeText(int s, char* buffer, std::size_t size);

// The text of hours, minutes and secs; -1 (and nothing written) when minutes
// or secs are outside 0 to 59 or hours is negative. Returns the seconds shown.
int MotifTimeText(int hours, int minutes, int secs, char* buffer, std::size_t size);

// The text of an integer display of digits positions (at most 20), zero- or
// blank-filled; a longer number keeps its first digits.
void MotifIntDisplayText(int value, int digits, char zeroPad, char* buffer, std::size_t size);

// The real text of a password field. Every buffer that held the password is
// wiped before it is freed or reused.
class MotifHiddenText : public MotifStorage {
 public:
  MotifHiddenText();
  ~MotifHiddenText();
  MotifHiddenText(const MotifHiddenText&) = delete;
  MotifHiddenText& operator=(const MotifHiddenText&) = delete;
  // Replaces characters start to end of the text by the count characters
  // of added (the shown text has the same positions). False when storage
  // runs out; the text is then unchanged.
  bool splice(long start, long end, const char* added, int count);
  // Empties and wipes the text.
  void clear();
  // Copies at most size - 1 characters and terminates; nothing for a null
  // buffer or a size below 1.
  void copyTo(char* buffer, int size) const;
  const char* text() const { return buffer ? buffer : ""; }
  int length() const { return used; }
  int capacity() const { return room; }

 private:
  char* buffer = nullptr;
  int used = 0;
  int room = 0;
};

// Width classes of a fixed label's positions.
enum class MotifCellClass { Plain, Digit, Upper, Lower, Letter, Widest };

// One position of a fixed label's format: its class and, for a plain
// position, its character.
struct MotifFormatCell {
  MotifCellClass cls = MotifCellClass::Plain;
  unsigned char ch = 0;
};

// Walks format: every character is a position; a caret and the character
// after it (the terminating NUL for a final caret) are one. Stores at most
// max cells when cells is given; returns the number of positions.
int MotifFormatCells(const char* format, MotifFormatCell* cells, int max);
