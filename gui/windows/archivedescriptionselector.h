// The small modal window in which the user picks one of the archive
// descriptions known for the node; it only answers a position in the list
// it was given.
#pragma once

#include "basewindow.h"

class MotifList;
struct LinkedList_t;

class DArchiveDescriptionSelector : public DBaseWindow {
 public:
  enum { kWaiting = 0, kChosen = 1, kCancelled = 2 };
  DArchiveDescriptionSelector(MotifComponent* parent, MotifApplication* application);
  ~DArchiveDescriptionSelector() override = default;

  // Lists the texts of descriptions in their order and waits: the 0-based
  // position of the entry chosen, or -1 when the user cancelled.
  int ciDoSelection(LinkedList_t* descriptions);

  MotifApplication* application = nullptr;
  MotifList* list = nullptr;
  int result = kWaiting;

 private:
  static void CancelCb(Widget, void* self, void*);
  static void SelectCb(Widget, void* self, void*);
};
