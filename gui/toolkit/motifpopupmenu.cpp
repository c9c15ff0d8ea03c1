// Pop-up menus.

#include "motifpopupmenu.h"

#include <Xm/RowColumn.h>

#include "motiftable.h"

MotifPopupMenu::MotifPopupMenu(MotifComponent* parent, const char* n, MotifCallback cb, void* data)
    : MotifComponent(n), callback(cb), clientData(data) {
  setWidget(XmCreateSimplePopupMenu(parent->widget, name, nullptr, 0));
  buttons = new ("MotifPopupMenu", "MotifPushButton *", "button list") MotifPushButton*[10];
  capacity = buttons ? 10 : 0;
}

// The buttons' widgets go with the menu's; their components go here.
MotifPopupMenu::~MotifPopupMenu() {
  MotifDeleteTable(buttons, count, "~MotifPopupMenu/buttons");
}

// The table always keeps a free slot: it doubles as the last one is taken.
// When it cannot grow the button is given up rather than written past it.
int MotifPopupMenu::addButton(const char* text) {
  auto* b = new ("MotifPopupMenu::addButton", "MotifPushButton", "popup button")
      MotifPushButton(this, "", text, pressed, this);
  if (!b) return 0;
  if (count + 1 >= capacity &&
      !MotifGrowTable(buttons, count, capacity, capacity > 0 ? capacity * 2 : 10, "MotifPopupMenu::addButton",
                      "MotifPushButton *", "larger list", "MotifPopupMenu::addButton/too small list") &&
      count >= capacity) {
    MotifDiscardComponent(b);
    return 0;
  }
  buttons[count++] = b;
  return 1;
}

void MotifPopupMenu::showMenu(XEvent* event) {
  if (!widget) return;
  if (event) XmMenuPosition(widget, &event->xbutton);
  manage();
}

void MotifPopupMenu::pressed(Widget w, void* data, void*) {
  auto* self = static_cast<MotifPopupMenu*>(data);
  int index = -1;
  for (int i = 0; i < self->count; i++)
    if (self->buttons[i]->widget == w) index = i;
  if (index >= 0 && self->callback) self->callback(w, self->clientData, &index);
}
