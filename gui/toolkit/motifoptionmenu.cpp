// Option menus.

#include "motifoptionmenu.h"

#include <Xm/RowColumn.h>
#include <Xm/Separator.h>

#include <algorithm>
#include <cstring>

#include "motifmessage.h"
#include "motiftable.h"

// Pairs each push button of a pulldown pane with a text and an integer, and keeps current pointing
// at the chosen entry. create makes the pane first, since the option menu needs it as its submenu.
// addOption then fills the pane and the table together. A press arrives in chosen, which finds the
// entry by its widget and tells the callback, while setActualOption moves the choice from code
// without calling it.
MotifOptionMenuEntry::~MotifOptionMenuEntry() {
  MemCheckForDelete(button, "~MotifOptionMenuEntry/button");
  delete button;
  button = nullptr;
}

MotifOptionMenu::MotifOptionMenu(MotifComponent* parent, const char* n, const char* label) : MotifComponent(n) {
  create(parent, label);
}

MotifOptionMenu::MotifOptionMenu(MotifComponent* parent, const char* n, int messageNumber) : MotifComponent(n) {
  create(parent, MotifMessage(messageNumber));
}

void MotifOptionMenu::create(MotifComponent* parent, const char* label) {
  pane = XmCreatePulldownMenu(parent->widget, name, nullptr, 0);
  XmString s = XmStringCreateLocalized(const_cast<char*>(label ? label : ""));
  Arg args[2];
  XtSetArg(args[0], XmNsubMenuId, pane);
  XtSetArg(args[1], XmNlabelString, s);
  setWidget(XmCreateOptionMenu(parent->widget, name, args, 2));
  // Motif keeps its own copy of a compound string set as a resource, so this one can be released
  // once the menu exists.
  XmStringFree(s);
  manage();
}

MotifOptionMenu::~MotifOptionMenu() {
  // The texts are freed while the entries that point to them still exist.
  for (int i = 0; i < count; i++) delete[] entries[i]->text;
  MotifDeleteTable(entries, count, "~MotifOptionMenu/entries");
  current = nullptr;
}

int MotifOptionMenu::addOption(const char* text, int value) {
  if (!text) text = "";
  auto* entry = new ("MotifOptionMenu::addOption", "MotifOptionMenuEntry", "menuentry") MotifOptionMenuEntry;
  if (!entry) return 0;
  std::size_t length = std::strlen(text);
  entry->text = new ("MotifOptionMenu::addOption", "char", "choice text") char[length + 1];
  entry->button = new ("MotifOptionMenu::addOption", "MotifPushButton", "menubutton") MotifPushButton(pane, "", text, chosen, this);
  entry->value = value;
  if (entry->text) std::memcpy(entry->text, text, length + 1);
  // The tests run in this order so that an entry reaches the table only with both its text and its
  // button; chosen and setActualOption use the button without a test.
  if (!entry->text || !entry->button ||
      !MotifAppendToTable(entries, count, capacity, 10, entry, "MotifOptionMenu::addOption", "MotifOptionMenuEntry *",
                          "larger list", "MotifOptionMenu::addOption/too small list")) {
    delete[] entry->text;
    // The button is detached first because the entry's destructor would delete it, and
    // MotifDiscardComponent must receive it intact.
    MotifPushButton* b = entry->button;
    entry->button = nullptr;
    delete entry;
    MotifDiscardComponent(b);
    return 0;
  }
  if (!current) current = entry;
  return 1;
}

int MotifOptionMenu::addOption(int messageNumber, int value) { return addOption(MotifMessage(messageNumber), value); }

void MotifOptionMenu::addSeparator(char type, int margin) {
  Arg args[2];
  Cardinal c = 0;
  // An unknown code adds no type argument, so the margin then takes slot 0 instead of slot 1.
  switch (type) {
    case 'S': XtSetArg(args[c], XmNseparatorType, XmSINGLE_LINE), c++; break;
    case 'D': XtSetArg(args[c], XmNseparatorType, XmDOUBLE_LINE), c++; break;
    case 'N': XtSetArg(args[c], XmNseparatorType, XmNO_LINE), c++; break;
    default: break;
  }
  XtSetArg(args[c], XmNmargin, static_cast<Dimension>(margin)), c++;
  XtManageChild(XmCreateSeparator(pane, nullptr, args, c));
}

void MotifOptionMenu::setCallback(MotifCallback cb, void* data) {
  callback = cb;
  clientData = data;
}

// The caller's buffer bounds the copy: choice texts come from the message
// repository, which is outside input.
void MotifOptionMenu::getActualOption(char* textOut, std::size_t textSize, int* valueOut) {
  const char* text = current && current->text ? current->text : "";
  if (textOut && textSize > 0) {
    // The cut counts bytes: with textSize 5, "Courier" becomes "Cour" and the terminator.
    std::size_t n = std::min(std::strlen(text), textSize - 1);
    std::memcpy(textOut, text, n);
    textOut[n] = '\0';
  }
  if (valueOut) *valueOut = current ? current->value : -1;
}

void MotifOptionMenu::setActualOption(int value) {
  for (int i = 0; i < count; i++) {
    if (entries[i]->value != value) continue;
    current = entries[i];
    // The history resource makes the menu display this choice, in step with current.
    XtVaSetValues(widget, XmNmenuHistory, current->button->widget, nullptr);
    return;
  }
}

void MotifOptionMenu::chosen(Widget w, void* data, void* callData) {
  auto* self = static_cast<MotifOptionMenu*>(data);
  // The null also keeps the search loop going until a match. A widget outside the table leaves no
  // current choice, and the callback still runs.
  self->current = nullptr;
  for (int i = 0; i < self->count && !self->current; i++)
    if (self->entries[i]->button->widget == w) self->current = self->entries[i];
  // current is already updated, so a callback that asks getActualOption gets the new choice.
  if (self->callback) self->callback(w, self->clientData, callData);
}
