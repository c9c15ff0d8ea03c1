// A scrolled list of texts, one selectable at a time, that reports the
// chosen item's 0-based index.
#pragma once

#include "motifbutton.h"

class MotifList : public MotifComponent {
 public:
  // Five lines shown, scroll bars always there.
  MotifList(MotifComponent* parent, const char* name);
  ~MotifList() override;

  // callback(list widget, clientData, int* index): index valid during the call.
  void setCallback(MotifCallback cb, void* clientData);
  void addItem(const char* text);
  // Inserts text so that it has the 0-based index.
  void addItem(int index, const char* text);
  void changeItem(int index, const char* text);
  void deleteItem(int index);
  void deleteAll();
  // The first selected item's index, -1 when none.
  int getSelected();
  void setVisibleLines(int n);
  Widget getListWidget() { return listWidget; }

  MotifCallback callback = nullptr;
  Widget listWidget = nullptr;
  void* clientData = nullptr;

 private:
  static void selected(Widget w, XtPointer clientData, XtPointer callData);
};
