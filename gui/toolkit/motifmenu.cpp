// Menu bars and their entries.

#include "motifmenu.h"

#include <Xm/CascadeB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include <cstring>

#include "motifmessage.h"
#include "motiftable.h"
#include "motutil.h"
#include "motifvalues.h"

namespace {

// A label without its '&', and the letter after it (0 when none).
struct MenuLabel {
  // The mnemonic stays 0 when the label has none or cannot be prepared, and callers then leave the
  // resource unset.
  char text[kMotifMenuLabelSize] = {};
  KeySym mnemonic = 0;
  explicit MenuLabel(const char* label) {
    const char* letter = nullptr;
    // Going through unsigned char keeps a letter above 127 from being sign-extended into a huge
    // KeySym.
    if (MotUtilPrepareMnemonic(label, '&', text, sizeof text, &letter) && letter && *letter)
      mnemonic = static_cast<unsigned char>(*letter);
  }
};

}  // namespace

MotifMenuEntry::MotifMenuEntry(MotifComponent* c, Widget w, int i, MotifCallback cb, void* data, char on)
    : callback(cb), component(c), clientData(data), indicator(on), widget(w), id(i) {}

// The entry owns its component, so deleting the entry deletes the button component too.
MotifMenuEntry::~MotifMenuEntry() {
  MemCheckForDelete(component, "~MotifMenuEntry/component");
  delete component;
  component = nullptr;
}

void MotifMenuEntry::EnableItem() {
  if (component) component->sensitive();
}

void MotifMenuEntry::DisableItem() {
  if (component) component->insensitive();
}

void MotifMenuEntry::EnableIndicator(char on) {
  // Nothing is sent to the widget when the state is unchanged; the two-argument form has no such
  // shortcut.
  if (on == indicator) return;
  indicator = on;
  if (widget) XtVaSetValues(widget, XmNindicatorOn, static_cast<XtArgVal>(on), nullptr);
}

void MotifMenuEntry::EnableIndicator(char on, char state) {
  indicator = on;
  if (!widget) return;
  XtVaSetValues(widget, XmNindicatorOn, static_cast<XtArgVal>(on), nullptr);
  // A state given while the indicator is being hidden is not applied.
  if (on) XtVaSetValues(widget, XmNset, static_cast<XtArgVal>(state ? XmSET : XmUNSET), nullptr);
}

// XmNset is an unsigned char in Motif 2.
char MotifMenuEntry::getIndicatorState() {
  if (!indicator || !widget) return 0;
  // Only XmSET counts as checked; Motif's indeterminate state gives 0.
  return MotifGetValue<unsigned char>(widget, XmNset) == XmSET ? 1 : 0;
}

void MotifMenuEntry::setIndicatorState(char state) {
  if (indicator && widget) XtVaSetValues(widget, XmNset, static_cast<XtArgVal>(state ? XmSET : XmUNSET), nullptr);
}

MotifMenu::MotifMenu(MotifComponent* parent, const char* n) : MotifComponent(n) {
  // Panes are bare widgets, but buttons want a component as parent. This holder stands in for the
  // current pane, and entries are refused until AddMenuPulldown gives it one.
  paneHolder = new ("MotifMenu", "MotifComponent", "fill in componentP") MotifComponent();
  menuBar = XmCreateMenuBar(parent->widget, const_cast<char*>(n ? n : "MotifMenu"), nullptr, 0);
  setWidget(menuBar);
  manage();
}

MotifMenu::~MotifMenu() {
  MotifDeleteTable(entries, count, "~MotifMenu/entries");
  // The holder only borrows the last pane, so it lets go of it before it is deleted.
  if (paneHolder) paneHolder->setWidget(nullptr);
  MemCheckForDelete(paneHolder, "~MotifMenu/paneHolder");
  delete paneHolder;
  paneHolder = nullptr;
}

Widget MotifMenu::AddMenuPulldown(const char* label, const char* n) {
  MenuLabel prepared(label);
  // The pane comes first because the cascade button needs it as its submenu. Handing it to the
  // holder sends all following entries here, and earlier panes can no longer be added to. The pane
  // is not managed, since Motif does that when the menu is posted.
  Widget pane = XmCreatePulldownMenu(menuBar, const_cast<char*>("pulldown-menu"), nullptr, 0);
  if (paneHolder) paneHolder->setWidget(pane);
  XmString s = XmStringCreateLocalized(prepared.text);
  Arg args[3];
  Cardinal c = 0;
  XtSetArg(args[c], XmNsubMenuId, pane), c++;
  XtSetArg(args[c], XmNlabelString, s), c++;
  if (prepared.mnemonic) XtSetArg(args[c], XmNmnemonic, prepared.mnemonic), c++;
  Widget cascade = XmCreateCascadeButton(menuBar, const_cast<char*>(n), args, c);
  XmStringFree(s);
  XtManageChild(cascade);
  return cascade;
}

Widget MotifMenu::AddMenuPulldown(int messageNumber, const char* n) {
  return AddMenuPulldown(MotifMessage(messageNumber), n);
}

Widget MotifMenu::AddHelpMenuPulldown(const char* label, const char* n) {
  Widget cascade = AddMenuPulldown(label, n);
  XtVaSetValues(menuBar, XmNmenuHelpWidget, cascade, nullptr);
  return cascade;
}

Widget MotifMenu::AddHelpMenuPulldown(int messageNumber, const char* n) {
  return AddHelpMenuPulldown(MotifMessage(messageNumber), n);
}

// Builds the toggle, wraps it in an entry and appends that to the table. Each step that fails
// undoes the earlier ones, so the table holds only complete entries.
MotifMenuEntry* MotifMenu::AddMenuEntry(const char* label, int id, MotifCallback cb, void* data, const char* n) {
  if (!paneHolder || !paneHolder->widget) return nullptr;
  MenuLabel prepared(label);
  std::size_t length = std::strlen(prepared.text);
  // Two more bytes hold a trailing space and the terminator: "Open" has length 4 and takes 6 bytes
  // as "Open ".
  auto* text = new ("MotifMenu::AddMenuEntry", "char", "entry text") char[length + 2];
  if (!text) return nullptr;
  std::memcpy(text, prepared.text, length);
  text[length] = ' ';
  text[length + 1] = '\0';
  // The button reports to activated with the menu as its data; the caller's cb is kept in the
  // entry and called from there.
  auto* toggle = new ("MotifMenu::AddMenuEntry", "MotifPushButton", "menu-point")
      MotifToggleButton(paneHolder, n, text, 1, activated, this, 'L');
  delete[] text;
  if (!toggle) return nullptr;
  // Without indicator and fill the toggle looks like a plain entry until EnableIndicator is used.
  XtVaSetValues(toggle->widget, XmNindicatorOn, static_cast<XtArgVal>(False), XmNfillOnSelect,
                static_cast<XtArgVal>(False), nullptr);
  if (prepared.mnemonic) XtVaSetValues(toggle->widget, XmNmnemonic, static_cast<XtArgVal>(prepared.mnemonic), nullptr);
  auto* entry = new ("MotifMenu::AddMenuEntry", "MotifMenuEntry", "menu-entry")
      MotifMenuEntry(toggle, toggle->widget, id, cb, data, 0);
  if (!entry) {
    // No entry has taken over the toggle yet, so it is discarded here directly.
    MotifDiscardComponent(toggle);
    return nullptr;
  }
  if (!MotifAppendToTable(entries, count, capacity, 10, entry, "MotifMenu::AddMenuEntry", "MotifMenuEntry *",
                          "larger array", "MotifMenu::AddMenuEntry/too small array")) {
    // The widget is read first because the entry is gone after the delete. The delete covers only
    // the components, so the button is then taken out of the pane by itself.
    Widget w = entry->widget;
    delete entry;
    XtDestroyWidget(w);
    return nullptr;
  }
  return entry;
}

MotifMenuEntry* MotifMenu::AddMenuEntry(int messageNumber, int id, MotifCallback cb, void* data, const char* n) {
  return AddMenuEntry(MotifMessage(messageNumber), id, cb, data, n);
}

void MotifMenu::AddSeparator() {
  if (!paneHolder || !paneHolder->widget) return;
  Arg args[1];
  XtSetArg(args[0], XmNmargin, static_cast<Dimension>(1));
  // Separators are not recorded in entries, so getWidget cannot find them.
  XtManageChild(XmCreateSeparator(paneHolder->widget, const_cast<char*>("Separator"), args, 1));
}

void MotifMenu::setCallback(MotifCallback cb, void* data) {
  callback = cb;
  clientData = data;
}

Widget MotifMenu::getWidget(int id) {
  // An entry numbered -1 cannot be looked up, as that number asks for the bar.
  if (id == -1) return menuBar;
  for (int i = 0; i < count; i++)
    if (entries[i]->id == id) return entries[i]->widget;
  return nullptr;
}

// Finds the entry by its widget, not its number, so entries sharing a number keep their own
// callbacks. The menu's callback runs even when no entry matches and then sees -1. Both callbacks
// get a pointer to lastId itself, so a change made by the first is seen by the second.
void MotifMenu::activated(Widget w, void* data, void*) {
  auto* self = static_cast<MotifMenu*>(data);
  self->lastId = -1;
  for (int i = 0; i < self->count; i++) {
    MotifMenuEntry* e = self->entries[i];
    if (e->widget != w) continue;
    self->lastId = e->id;
    if (e->callback) e->callback(w, e->clientData, &self->lastId);
    break;
  }
  if (self->callback) self->callback(w, self->clientData, &self->lastId);
}
