// Fixed labels, the time display and the fixed integer display.

#include "motiffixedlabel.h"

#include <Xm/Label.h>

#include <cstdio>
#include <cstring>

#include "motifvalues.h"
#include "motutil.h"

// Shows short, changing text in cells of fixed width, so that updating one character does not
// shift its neighbours. setFormat measures the font, gives every format position a label and a
// width, and records the displayed characters in shownText. setLabel compares new text with that
// record and touches only the cells that differ. The time and integer displays turn their value
// into text and pass it through these two methods. The positions must be built first: while cells
// is null, setLabel returns without doing anything.
int MotifCharWidth(const XFontStruct* font, unsigned char c) {
  if (!font) return 0;
  // Fonts may leave the table out when every character is as wide as the
  // maximum bounds; characters outside the table take them too.
  if (!font->per_char || font->min_byte1 != 0 || c < font->min_char_or_byte2 || c > font->max_char_or_byte2)
    return font->max_bounds.width;
  return font->per_char[c - font->min_char_or_byte2].width;
}

static int widestOf(const XFontStruct* font, char from, char to) {
  int w = 0;
  for (int c = from; c <= to; c++) {
    int cw = MotifCharWidth(font, static_cast<unsigned char>(c));
    if (cw > w) w = cw;
  }
  return w;
}

// Builds no positions. A derived class that must first work out its format, as the integer display
// does, calls setFormat from its own constructor.
MotifFixedLabel::MotifFixedLabel(MotifComponent* parent, const char* n, char a)
    : MotifLineForm(parent, n, 0), alignment(a) {}

MotifFixedLabel::MotifFixedLabel(MotifComponent* parent, const char* n, const char* fmt, const char* text, char a)
    : MotifLineForm(parent, n, 0), alignment(a) {
  setFormat(fmt, text);
}

// Frees the arrays only. The labels that cells points to were added to this component with += and
// are not deleted here.
MotifFixedLabel::~MotifFixedLabel() {
  delete[] cells;
  delete[] cellWidths;
  delete[] format;
  delete[] shownText;
}

MotifLabel* MotifFixedLabel::addPosition(const char* labelName, const char* text, int x, int width,
                                         const char* comment) {
  auto* l = new ("MotifFixedLabel", "MotifLabel", comment) MotifLabel(this, labelName, text, 'R');
  // The null ends up in cells, which is why setLabel and setForegroundColor test each entry before
  // using it.
  if (!l) return nullptr;
  *this += l;
  // With recomputeSize on, a label would resize itself to each new character and the columns would
  // move. The zero margins leave the whole cell width to the character.
  if (l->widget)
    XtVaSetValues(l->widget, XtNx, static_cast<Position>(x), XtNy, 0, XtNwidth, static_cast<Dimension>(width),
                  XmNmarginHeight, 0, XmNmarginWidth, 0, XmNrecomputeSize, False, nullptr);
  return l;
}

void MotifFixedLabel::setFormat(const char* fmt, const char* text) {
  if (cells || !fmt || !widget) return;
  if (!font) {
    // This label is not managed and so does not appear; it only gives GetDefaultFont a label
    // widget to work from.
    Widget probe = XmCreateLabel(widget, const_cast<char*>(""), nullptr, 0);
    font = GetDefaultFont(probe, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  std::size_t bytes = std::strlen(fmt);
  format = new ("MotifFixedLabel", "char", "format-string") char[bytes + 1];
  shownText = new ("MotifFixedLabel", "char", "actualString") char[bytes + 1];
  if (!format || !shownText) return;
  std::memcpy(format, fmt, bytes + 1);
  if (!text) text = "";
  std::size_t given = std::strlen(text);
  for (std::size_t i = 0; i < bytes; i++) shownText[i] = i < given ? text[i] : ' ';

  // The first call has no buffer and only counts; the second fills an array of that size. The
  // count can be lower than the byte length: "^0^0:^0^0:^0^0" has 14 bytes but 8 positions.
  int count = MotifFormatCells(format, nullptr, 0);
  auto* walk = new ("MotifFixedLabel", "MotifFormatCell", "walk") MotifFormatCell[count > 0 ? count : 1];
  cellWidths = new ("MotifFixedLabel", "int", "positions") int[count > 0 ? count : 1];
  if (!walk || !cellWidths) {
    delete[] walk;
    return;
  }
  MotifFormatCells(format, walk, count);
  digitWidth = widestOf(font, '0', '9');
  lowerWidth = widestOf(font, 'a', 'z');
  upperWidth = widestOf(font, 'A', 'Z');
  letterWidth = upperWidth > lowerWidth ? upperWidth : lowerWidth;
  maxWidth = font ? font->max_bounds.width : 0;
  for (int i = 0; i < count; i++) {
    switch (walk[i].cls) {
      case MotifCellClass::Plain: cellWidths[i] = MotifCharWidth(font, walk[i].ch); break;
      case MotifCellClass::Digit: cellWidths[i] = digitWidth; break;
      case MotifCellClass::Upper: cellWidths[i] = upperWidth; break;
      case MotifCellClass::Lower: cellWidths[i] = lowerWidth; break;
      case MotifCellClass::Letter: cellWidths[i] = letterWidth; break;
      case MotifCellClass::Widest: cellWidths[i] = maxWidth; break;
    }
  }
  delete[] walk;

  // Once cells is set, any later setFormat returns at its first test, so the layout is fixed from
  // here on.
  cells = new ("MotifFixedLabel", "MotifLabel *", "label-array") MotifLabel*[count > 0 ? count : 1];
  if (!cells) return;
  cellCount = count;
  const char* formName = XtName(widget);
  char labelName[300];
  std::snprintf(labelName, sizeof labelName, "%s:first", formName);
  // The end labels must be added before and after all the cells: Arrange below addresses them by
  // position, 0 for this one and cellCount + 1 for lastLabel.
  firstLabel = addPosition(labelName, "", 0, 0, "labelbefore");
  int x = 0;
  std::size_t shown = std::strlen(shownText);
  for (int i = 0; i < count; i++) {
    char one[2] = {static_cast<std::size_t>(i) < shown ? shownText[i] : ' ', 0};
    std::snprintf(labelName, sizeof labelName, "%s:%d", formName, i);
    cells[i] = addPosition(labelName, one, x, cellWidths[i], "label");
    // With digits 8 wide and a colon 4 wide, the time format puts its cells at 0, 8, 16, 20, 28,
    // 36, 40 and 48, and x ends at 56.
    x += cellWidths[i];
  }
  std::snprintf(labelName, sizeof labelName, "%s:last", formName);
  lastLabel = addPosition(labelName, "", x, 0, "labelafter");
  int height = font ? font->max_bounds.ascent + font->max_bounds.descent : 0;
  // Xt gives the empty end labels at least one pixel each; without room
  // for them the positions would be pushed off the form's edge.
  int ends = (firstLabel ? MotifGetValue<Dimension>(firstLabel->widget, XtNwidth) : 0) +
             (lastLabel ? MotifGetValue<Dimension>(lastLabel->widget, XtNwidth) : 0);
  // X does not allow a window of width or height 0, so an empty format or a missing font still
  // gets one pixel.
  XtVaSetValues(widget, XtNwidth, static_cast<Dimension>(x + ends > 0 ? x + ends : 1), XtNheight,
                static_cast<Dimension>(height > 0 ? height : 1), nullptr);
  // The label on the free side takes the room the form gains.
  if (alignment == 'R') Arrange('R', 0);
  else Arrange('R', cellCount + 1);
}

// Going from "12:34:56" to "12:34:57" repaints one label. Text beyond the last position is
// ignored, and null text blanks all the positions.
void MotifFixedLabel::setLabel(const char* text) {
  if (!cells || !shownText) return;
  if (!text) text = "";
  std::size_t given = std::strlen(text);
  for (int i = 0; i < cellCount; i++) {
    char c = static_cast<std::size_t>(i) < given ? text[i] : ' ';
    if (c == shownText[i]) continue;
    char one[2] = {c, 0};
    if (cells[i]) cells[i]->setLabel(one);
    shownText[i] = c;
  }
}

void MotifFixedLabel::setForegroundColor(unsigned long pixel) {
  for (int i = 0; i < cellCount; i++)
    if (cells[i]) cells[i]->setForegroundColor(pixel);
}

// The base lays out the cells with zeros, then setLabel changes those that differ for the real
// start time. A negative start counts as 0.
MotifTimeDisplay::MotifTimeDisplay(MotifComponent* parent, const char* n, int s, char a)
    : MotifFixedLabel(parent, n, "^0^0:^0^0:^0^0", "00:00:00", a) {
  char text[16];
  seconds = MotifTimeText(s < 0 ? 0 : s, text, sizeof text);
  setLabel(text);
}

void MotifTimeDisplay::setTime(int s) {
  if (s < 0 || s == seconds) return;
  char text[16];
  seconds = MotifTimeText(s, text, sizeof text);
  setLabel(text);
}

void MotifTimeDisplay::setTime(int hours, int minutes, int secs) {
  char text[16];
  int shown = MotifTimeText(hours, minutes, secs, text, sizeof text);
  // A negative result marks a time that was refused; the display and seconds then stay as they
  // were.
  if (shown < 0 || shown == seconds) return;
  seconds = shown;
  setLabel(text);
}

MotifFixedIntDisplay::MotifFixedIntDisplay(MotifComponent* parent, const char* n, int v, int d, char pad, char a)
    : MotifFixedLabel(parent, n, a), zeroPad(pad), value(v), digits(d > 20 ? 20 : (d < 0 ? 0 : d)) {
  // At most 20 digits of two bytes each, plus the terminator, make 41, so the cap on digits and
  // this size must change together. Three digits give "^0^0^0".
  char fmt[41] = {};
  for (int i = 0; i < digits; i++) std::memcpy(fmt + 2 * i, "^0", 2);
  char text[24];
  MotifIntDisplayText(value, digits, zeroPad, text, sizeof text);
  setFormat(fmt, text);
}

void MotifFixedIntDisplay::setInt(int v) {
  if (v == value) return;
  value = v;
  char text[24];
  MotifIntDisplayText(value, digits, zeroPad, text, sizeof text);
  setLabel(text);
}
