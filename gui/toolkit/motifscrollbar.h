// A scroll bar driven by its owner's content model (total size, visible
// size, position), and a scale that can be made read-only. Both report
// every change, during a drag as well as at its end, to one callback with
// Motif's call data.
#pragma once

#include "motifbutton.h"

class MotifScrollbar : public MotifComponent {
 public:
  // 'R' horizontal, 'C' vertical, other codes Motif's default.
  MotifScrollbar(MotifComponent* parent, const char* name, char orientation);
  // Takes its callbacks off the widget, which outlives it.
  ~MotifScrollbar() override;

  void setTotalSize(int n);
  void setBarSize(int n);
  void setBarPosition(int n);
  int getBarPosition();
  // total and bar below 1 become 1; the page step follows the bar.
  void setScrollbar(int total, int bar, int position);
  void setArrowIncrement(int n);
  void setPageIncrement(int n);
  void setChangeCallback(MotifCallback cb, void* data);

  MotifCallback callback = nullptr;
  void* clientData = nullptr;

 private:
  static void changed(Widget w, XtPointer self, XtPointer callData);
};

class MotifScale : public MotifComponent {
 public:
  // readOnly: the scale ignores the pointer but still shows setPosition.
  MotifScale(MotifComponent* parent, const char* name, char orientation, char showValue, char readOnly);
  ~MotifScale() override;

  int getPosition();
  // n limited to the scale's minimum and maximum.
  void setPosition(int n);
  void setChangeCallback(MotifCallback cb, void* data);

  MotifCallback callback = nullptr;
  void* clientData = nullptr;

 private:
  static void changed(Widget w, XtPointer self, XtPointer callData);
};

// The XmNorientation value of an orientation code; -1 when it sets none.
int MotifOrientationFor(char orientation);
