// A short, often changing text whose characters never move: every
// character position is a label of its own with a fixed width taken from
// the font, laid out from a format, and an update repaints only the
// positions whose character changed. The time display and the fixed
// integer display are fixed labels with their own formats.
//
// Format: each character is a position of that character's width; "^0",
// "^A", "^a" and "^Z" are one position as wide as the widest digit, upper-
// case, lower-case letter or letter of either case; a caret with any other
// character is as wide as the font's widest character.
#pragma once
#include <X11/Xlib.h>

#include "motiflabel.h"
#include "motiflineform.h"
#include "motiftextlogic.h"

// The width of character c in font: the per-character metrics where the
// font has them for c, the maximum bounds otherwise.
int MotifCharWidth(const XFontStruct* font, unsigned char c);

class MotifFixedLabel : public MotifLineForm {
 public:
  MotifFixedLabel(MotifComponent* parent, const char* name, char alignment);
  MotifFixedLabel(MotifComponent* parent, const char* name, const char* format, const char* text, char alignment);
  ~MotifFixedLabel() override;
  // Builds the positions; only the first call has an effect.
  void setFormat(const char* format, const char* text);
  // Position i shows text's i-th character (a blank past its end); only
  // positions whose character changes are touched.
  void setLabel(const char* text);
  void setForegroundColor(unsigned long pixel);
  int positions() const { return cellCount; }
  MotifLabel* position(int i) const { return i >= 0 && i < cellCount && cells ? cells[i] : nullptr; }

  XFontStruct* font = nullptr;
  MotifLabel* firstLabel = nullptr;
  MotifLabel* lastLabel = nullptr;
  MotifLabel** cells = nullptr;
  char* format = nullptr;
  char* shownText = nullptr;
  char alignment = 0;
  int cellCount = 0;
  int* cellWidths = nullptr;
  int lowerWidth = 0;
  int upperWidth = 0;
  int digitWidth = 0;
  int letterWidth = 0;
  int maxWidth = 0;

 private:
  MotifLabel* addPosition(const char* labelName, const char* text, int x, int width, const char* comment);
};

class MotifTimeDisplay : public MotifFixedLabel {
 public:
  MotifTimeDisplay(MotifComponent* parent, const char* name, int seconds, char alignment);
  ~MotifTimeDisplay() override = default;
  // Nothing for a negative s or the one shown.
  void setTime(int s);
  // Ignored unless hours >= 0 and minutes and secs lie in 0 to 59.
  void setTime(int hours, int minutes, int secs);
  int seconds = 0;
};

class MotifFixedIntDisplay : public MotifFixedLabel {
 public:
  MotifFixedIntDisplay(MotifComponent* parent, const char* name, int value, int digits, char zeroPad, char alignment);
  ~MotifFixedIntDisplay() override = default;
  void setInt(int v);
  char zeroPad = 0;
  int value = 0;
  int digits = 0;
};
