// Two panes side by side ('R') or one above the other, split at a position
// between 25 and 75 per cent that the user moves by dragging the double
// line between them.
#pragma once

#include "motiflineform.h"

class MotifSeparator;

class MotifPanedForm : public MotifLineForm {
 public:
  // A null name gives the panes' widget names the base "aPanedForm".
  MotifPanedForm(MotifComponent* parent, const char* name, char paneOrientation);
  ~MotifPanedForm() override = default;

  // 0 the first (left or upper) pane, 1 the second; null otherwise.
  MotifLineForm* getForm(int i);
  int getScaleValue() const { return position; }
  // v limited to 25..75, and the panes attached anew.
  void setScaleValue(int v);

  MotifSeparator* separator = nullptr;
  MotifLineForm* innerForm = nullptr;
  MotifLineForm* firstPane = nullptr;
  MotifLineForm* secondPane = nullptr;
  MotifLineForm* outerForm = nullptr;
  char paneOrientation = 'R';
  int position = 50;
  int minimum = 25;
  int maximum = 75;

 private:
  void attachPanes();
  static void moved(void* clientData, int kind, int x, int y);
};

// The split position for a pointer at coordinate pointer on a form whose
// edge is at origin and whose extent is extent: the share in per cent
// (the pointer counted at least 1 pixel in), limited to minimum..maximum.
// -1 for an extent of 0 or less, which leaves the split as it is.
int MotifPanePosition(int pointer, int origin, int extent, int minimum, int maximum);
