// Text labels.

#include "motiflabel.h"

#include <Xm/Label.h>

#include <cstring>

#include "motifmessage.h"

// Shows a text in a Motif label and keeps a copy of the text last given to setLabel. The
// constructors all end in create, with message numbers turned into text by MotifMessage first. A
// later text goes through setLabel, which stores it in labelText and passes the part before any
// newline to the widget. The code translation here returns -1 for an unknown character, which
// create takes as leaving the alignment argument out.
int MotifAlignmentFor(char alignment) {
  switch (alignment) {
    case 'L': return XmALIGNMENT_BEGINNING;
    case 'C': return XmALIGNMENT_CENTER;
    case 'R': return XmALIGNMENT_END;
    default: return -1;
  }
}

MotifLabel::MotifLabel(Widget parent, const char* n, const char* text) : MotifComponent(n) {
  create(parent, n, text, 0);
}

MotifLabel::MotifLabel(MotifComponent* parent, const char* n, const char* text) : MotifComponent(n) {
  create(parent->widget, n, text, 0);
}

MotifLabel::MotifLabel(MotifComponent* parent, const char* n, const char* text, char alignment)
    : MotifComponent(n) {
  create(parent->widget, n, text, alignment);
}

MotifLabel::MotifLabel(MotifComponent* parent, const char* n, int messageNumber, char alignment)
    : MotifComponent(n) {
  create(parent->widget, n, MotifMessage(messageNumber), alignment);
}

// The text given here goes to the widget but not to labelText. The compound string can be freed at
// the end because the label keeps its own copy.
void MotifLabel::create(Widget parent, const char* n, const char* text, char alignment) {
  XmString s = XmStringCreateLocalized(const_cast<char*>(text ? text : ""));
  Arg args[2];
  Cardinal count = 0;
  if (int a = MotifAlignmentFor(alignment); a >= 0) XtSetArg(args[count], XmNalignment, a), count++;
  XtSetArg(args[count], XmNlabelString, s), count++;
  setWidget(XmCreateLabel(parent, const_cast<char*>(n), args, count));
  manage();
  XmStringFree(s);
}

// The copy is stored before the widget is looked at, so getLabel works without one. For "ab\ncd"
// labelText holds all five characters, while length is 2 and the widget gets "ab".
void MotifLabel::setLabel(const char* text) {
  if (!text) return;
  std::strncpy(labelText, text, sizeof labelText - 1);
  labelText[sizeof labelText - 1] = '\0';
  if (!widget) return;
  char* firstLine = nullptr;
  if (const char* newline = std::strchr(text, '\n')) {
    auto length = static_cast<std::size_t>(newline - text);
    firstLine = new ("MotifLabel::setLabel", "char", "for remove ^n") char[length + 1];
    if (!firstLine) return;
    std::memcpy(firstLine, text, length);
    firstLine[length] = '\0';
  }
  XmString s = XmStringCreateLocalized(const_cast<char*>(firstLine ? firstLine : text));
  XtVaSetValues(widget, XmNlabelString, s, nullptr);
  XmStringFree(s);
  delete[] firstLine;
}

void MotifLabel::setLabel(int messageNumber) { setLabel(MotifMessage(messageNumber)); }

void MotifLabel::setForegroundColor(unsigned long pixel) {
  if (widget) XtVaSetValues(widget, XtNforeground, static_cast<XtArgVal>(pixel), nullptr);
}

void MotifLabel::allowRecomputeSize(char flag) {
  if (widget) XtVaSetValues(widget, XmNrecomputeSize, static_cast<XtArgVal>(flag != 0), nullptr);
}

int MotifLabel::getWidth() const {
  if (!widget) return 0;
  // Xt writes as many bytes as the resource has, so the variable must be a Dimension, not an int.
  Dimension w = 0;
  XtVaGetValues(widget, XmNwidth, &w, nullptr);
  return w;
}

void MotifLabel::setFixedWidth(int pixels) {
  if (!widget || pixels <= 0) return;
  // With recomputing left on, the next text would resize the label and undo the width.
  XtVaSetValues(widget, XmNrecomputeSize, static_cast<XtArgVal>(False), XmNwidth,
                static_cast<XtArgVal>(static_cast<Dimension>(pixels)), nullptr);
}
