// Toggle buttons of which at most one is on; the box reports the button
// the user turns on.
#pragma once

#include "motifbutton.h"

class MotifRadioBox : public MotifComponent {
 public:
  // orientation 'R' lays the buttons out in a row, anything else in a
  // column. change is called with (widget, clientData, Motif's call data)
  // when the user turns a button on.
  MotifRadioBox(MotifComponent* parent, const char* name, MotifCallback change, void* clientData, char orientation);
  ~MotifRadioBox() override;

  // A new button, off; null (and no button) when it cannot be kept.
  MotifToggleButton* addRadioButton(const char* name, const char* label);
  MotifToggleButton* addRadioButton(const char* name, int labelNumber);
  // Button i on, the others off, without notifying; an i out of range
  // turns all off and leaves the active index alone.
  void setActiveButton(int i);
  // -1 when no button is known to be on.
  int getActiveButton() const { return activeButton; }
  // The box lays its buttons out itself.
  void Arrange() {}

  int activeButton = -1;
  MotifToggleButton** buttons = nullptr;
  int buttonCount = 0;
  int buttonCapacity = 0;
  MotifCallback changeFunction = nullptr;
  void* changeClientData = nullptr;

 private:
  MotifToggleButton* keep(MotifToggleButton* b);
  static void changed(Widget w, void* clientData, void* callData);
};
