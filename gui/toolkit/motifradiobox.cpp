// Radio boxes.

#include "motifradiobox.h"

#include <Xm/RowColumn.h>

#include "motifmessage.h"
#include "motiftable.h"

// Wraps a Motif radio box and mirrors its state in activeButton. New buttons pass through keep,
// which stores them in the table or discards them. When a button is toggled, changed finds it in
// that table by its widget, updates the index and reports it if it went on; setActiveButton sets
// the states from code instead.
MotifRadioBox::MotifRadioBox(MotifComponent* parent, const char* n, MotifCallback change, void* data,
                             char orientation)
    : MotifComponent(n), changeFunction(change), changeClientData(data) {
  Arg args[1];
  Cardinal count = 0;
  if (orientation == 'R') XtSetArg(args[count], XmNorientation, XmHORIZONTAL), count++;
  setWidget(XmCreateRadioBox(parent->widget, name, args, count));
  manage();
}

MotifRadioBox::~MotifRadioBox() {
  MotifDeleteTable(buttons, buttonCount, "~MotifRadioBox/buttons");
}

MotifToggleButton* MotifRadioBox::keep(MotifToggleButton* b) {
  if (!b) return nullptr;
  if (MotifAppendToTable(buttons, buttonCount, buttonCapacity, 10, b, "MotifRadioBox::addRadioButton",
                         "MotifToggleButton *", "larger list", "MotifRadioBox::addRadioButton/too small list"))
    return b;
  // A button missing from the table could not be found by changed, so it is given up.
  MotifDiscardComponent(b);
  return nullptr;
}

MotifToggleButton* MotifRadioBox::addRadioButton(const char* n, const char* label) {
  return keep(new ("MotifRadioBox::addRadioButton", "MotifToggleButton", "new togglebutton")
                  MotifToggleButton(this, n, label, 0, changed, this, 'L'));
}

MotifToggleButton* MotifRadioBox::addRadioButton(const char* n, int labelNumber) {
  return addRadioButton(n, MotifMessage(labelNumber));
}

void MotifRadioBox::setActiveButton(int i) {
  if (buttonCount == 0) return;
  bool inRange = i >= 0 && i < buttonCount;
  // Each button gets its state explicitly: with three buttons, i = 1 sets 0, 1, 0 and i = 5 sets
  // 0, 0, 0.
  for (int k = 0; k < buttonCount; k++) buttons[k]->setState(inRange && k == i ? 1 : 0);
  if (inRange) activeButton = i;
}

// Turning a button on turns the one that was on off, reported first; a
// button going off forgets the index only when it was the active one.
void MotifRadioBox::changed(Widget w, void* clientData, void* callData) {
  auto* self = static_cast<MotifRadioBox*>(clientData);
  int index = -1;
  for (int k = 0; k < self->buttonCount; k++)
    if (self->buttons[k]->widget == w) index = k;
  if (index < 0) return;
  // Going from button 0 to button 2 first sets the index to -1 and then to 2; the change function
  // hears only of the second step.
  if (!self->buttons[index]->getState()) {
    if (self->activeButton == index) self->activeButton = -1;
    return;
  }
  self->activeButton = index;
  // The index is stored first, so getActiveButton already gives the new button inside the change
  // function.
  if (self->changeFunction) self->changeFunction(w, self->changeClientData, callData);
}
