// A label that shows a picture of the icon library in place of text.
#pragma once

#include "motiflabel.h"

class MotifApplication;

class MotifIcon : public MotifLabel {
 public:
  // A name the library cannot convert leaves an empty text label.
  MotifIcon(MotifComponent* parent, const char* name, const char* iconName, MotifApplication* application);
  // Frees the pixmap, first taking it off the widget, which outlives the
  // component.
  ~MotifIcon() override;

  // Shows another picture; when it cannot be converted the label goes back
  // to an empty text, so it never refers to the freed pixmap.
  void setIcon(const char* iconName);

  MotifApplication* application = nullptr;
  Pixmap pixmap = 0;
};

// Has a realized label paint itself again: Motif does not redraw a label
// whose pixmap is replaced by one of the same size.
void MotifRedrawLabel(Widget w);

// Makes w a text label again, so that no pixmap of its owner is drawn
// after the owner frees it. Nothing for a null w.
void MotifDetachLabelPixmaps(Widget w);
