// A Motif label with a fixed text. It shows only the first line of a text
// given to setLabel, and remembers the whole text for getLabel.
#pragma once

#include "motifcomponent.h"

class MotifLabel : public MotifComponent {
 public:
  // alignment 'L' beginning, 'C' centre, 'R' end; other characters and the
  // forms without it leave Motif's default.
  MotifLabel(Widget parent, const char* name, const char* text);
  MotifLabel(MotifComponent* parent, const char* name, const char* text);
  MotifLabel(MotifComponent* parent, const char* name, const char* text, char alignment);
  MotifLabel(MotifComponent* parent, const char* name, int messageNumber, char alignment);
  ~MotifLabel() override = default;

  // Keeps up to 1023 characters of text for getLabel; shows the part before
  // the first newline. A null text changes nothing.
  void setLabel(const char* text);
  void setLabel(int messageNumber);
  // The text of the last setLabel; empty before the first.
  const char* getLabel() const { return labelText; }
  void setForegroundColor(unsigned long pixel);
  void allowRecomputeSize(char flag);
  // The width the label has now, in pixels (0 without a widget).
  int getWidth() const;
  // Keeps the label this wide whatever its text: captions of one column
  // of rows given the widest caption's width line their fields up.
  void setFixedWidth(int pixels);

  char labelText[1024] = {};

 private:
  void create(Widget parent, const char* name, const char* text, char alignment);
};

// The XmNalignment value of an alignment code; -1 when the code sets none.
int MotifAlignmentFor(char alignment);
