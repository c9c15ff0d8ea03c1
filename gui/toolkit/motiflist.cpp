// Selection lists.

#include "motiflist.h"

#include <Xm/List.h>

namespace {

// An XmString for the call's duration.
struct ItemText {
  XmString s;
  // A null text becomes an empty item. Copying is forbidden because two copies would free the same
  // string twice.
  explicit ItemText(const char* text) : s(XmStringCreateLocalized(const_cast<char*>(text ? text : ""))) {}
  ~ItemText() { XmStringFree(s); }
  ItemText(const ItemText&) = delete;
  ItemText& operator=(const ItemText&) = delete;
};

}  // namespace

MotifList::MotifList(MotifComponent* parent, const char* n) : MotifComponent(n) {
  Arg args[5];
  XtSetArg(args[0], XmNvisibleItemCount, 5);
  XtSetArg(args[1], XmNscrollBarDisplayPolicy, XmSTATIC);
  XtSetArg(args[2], XmNlistSizePolicy, XmRESIZE_IF_POSSIBLE);
  XtSetArg(args[3], XmNautomaticSelection, True);
  XtSetArg(args[4], XmNselectionPolicy, XmSINGLE_SELECT);
  // The call returns the list, whose parent is the scrolled window made around it. The window
  // becomes the component's widget, while items, selection and callbacks go through listWidget.
  listWidget = XmCreateScrolledList(parent->widget, name, args, 5);
  XtManageChild(listWidget);
  setWidget(XtParent(listWidget));
  manage();
  XtAddCallback(listWidget, XmNsingleSelectionCallback, selected, this);
}

MotifList::~MotifList() {
  // The callback carries this pointer, so it is removed before the object goes, in case the widget
  // lives longer.
  if (listWidget) XtRemoveCallback(listWidget, XmNsingleSelectionCallback, selected, this);
}

void MotifList::setCallback(MotifCallback cb, void* data) {
  callback = cb;
  clientData = data;
}

void MotifList::selected(Widget, XtPointer data, XtPointer callData) {
  auto* self = static_cast<MotifList*>(data);
  auto* cbs = static_cast<XmListCallbackStruct*>(callData);
  if (!self->callback || !cbs) return;
  // Motif counts positions from 1, so position 3 is reported as index 2.
  int index = cbs->item_position - 1;
  self->callback(self->listWidget, self->clientData, &index);
}

// Position 0 appends. The temporary lives until the call has returned, and the list keeps its own
// copy.
void MotifList::addItem(const char* text) { XmListAddItem(listWidget, ItemText(text).s, 0); }

// Positions beyond the list are Motif's to refuse; a negative index has no
// position at all and is taken as the end for an insertion, else ignored.
void MotifList::addItem(int index, const char* text) {
  // Index 2 becomes position 3, and the items from there on move down by one.
  XmListAddItem(listWidget, ItemText(text).s, index < 0 ? 0 : index + 1);
}

void MotifList::changeItem(int index, const char* text) {
  if (index < 0) return;
  ItemText item(text);
  XmListReplaceItemsPos(listWidget, &item.s, 1, index + 1);
}

void MotifList::deleteItem(int index) {
  if (index >= 0) XmListDeleteItemsPos(listWidget, 1, index + 1);
}

void MotifList::deleteAll() { XmListDeleteAllItems(listWidget); }

int MotifList::getSelected() {
  int* positions = nullptr;
  int count = 0;
  // Motif returns False and allocates nothing when no item is selected; otherwise the array is the
  // caller's to free, hence the XtFree below.
  if (!XmListGetSelectedPos(listWidget, &positions, &count)) return -1;
  int index = count > 0 && positions ? positions[0] - 1 : -1;
  XtFree(reinterpret_cast<char*>(positions));
  return index;
}

void MotifList::setVisibleLines(int n) {
  XtVaSetValues(listWidget, XmNvisibleItemCount, static_cast<XtArgVal>(n), nullptr);
}
