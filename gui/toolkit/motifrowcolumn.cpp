// Row-columns.

#include "motifrowcolumn.h"

#include <Xm/RowColumn.h>

// Wraps a Motif row-column whose XmPACK_COLUMN packing gives all cells the same size; both
// constructors hand the new widget to setWidget before managing it.
MotifRowColumn::MotifRowColumn(MotifComponent* parent, const char* n) : MotifComponent(n) {
  Arg args[2];
  XtSetArg(args[0], XmNpacking, XmPACK_COLUMN);
  XtSetArg(args[1], XmNorientation, XmHORIZONTAL);
  setWidget(XmCreateRowColumn(parent->widget, name, args, 2));
  manage();
}

MotifRowColumn::MotifRowColumn(MotifComponent* parent, const char* n, int r, int c)
    : MotifComponent(n), rows(r), columns(c) {
  Arg args[3];
  XtSetArg(args[0], XmNpacking, XmPACK_COLUMN);
  // In a vertical row-column XmNnumColumns counts columns; the cast matches the resource's type,
  // short.
  XtSetArg(args[1], XmNnumColumns, static_cast<short>(c));
  XtSetArg(args[2], XmNorientation, XmVERTICAL);
  setWidget(XmCreateRowColumn(parent->widget, name, args, 3));
  manage();
}
