// A Motif row-column of controls packed in columns.
#pragma once

#include "motifcomponent.h"

class MotifRowColumn : public MotifComponent {
 public:
  // Horizontal, one row of columns: the dialogs' button row.
  MotifRowColumn(MotifComponent* parent, const char* name);
  // Vertical with the given number of columns; rows is only kept.
  MotifRowColumn(MotifComponent* parent, const char* name, int rows, int columns);
  ~MotifRowColumn() override = default;

  int rows = 0;
  int columns = 0;
};
