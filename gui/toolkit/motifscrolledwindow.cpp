// Scrolled windows.

#include "motifscrolledwindow.h"

#include <Xm/ScrolledW.h>

// Creates a managed scrolled window of fixed initial size; with XmAUTOMATIC Motif supplies the
// scroll bars and moves the work child without callbacks from here.
MotifScrolledWindow::MotifScrolledWindow(MotifComponent* parent, const char* n) : MotifComponent(n) {
  Arg args[3];
  XtSetArg(args[0], XtNwidth, static_cast<Dimension>(300));
  XtSetArg(args[1], XtNheight, static_cast<Dimension>(300));
  XtSetArg(args[2], XmNscrollingPolicy, XmAUTOMATIC);
  setWidget(XmCreateScrolledWindow(parent->widget, name, args, 3));
  manage();
}
