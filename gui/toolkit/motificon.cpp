// Picture labels.

#include "motificon.h"

#include <Xm/Label.h>

#include "motifapplication.h"
#include "motutil.h"

// Shows a library icon as a label's pixmap and keeps the widget from drawing one that has been
// freed. MotifIcon owns a single pixmap; setIcon and the destructor take it off the widget before
// freeing it. Clearing the whole window with exposures on makes the label repaint.
void MotifRedrawLabel(Widget w) {
  if (w && XtIsRealized(w)) XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, True);
}

void MotifDetachLabelPixmaps(Widget w) {
  if (!w) return;
  XtVaSetValues(w, XmNlabelType, static_cast<XtArgVal>(XmSTRING), XmNlabelPixmap,
                static_cast<XtArgVal>(XmUNSPECIFIED_PIXMAP), XmNlabelInsensitivePixmap,
                static_cast<XtArgVal>(XmUNSPECIFIED_PIXMAP), nullptr);
}

namespace {
void showPixmap(Widget w, Pixmap p) {
  if (!w) return;
  // The same pixmap serves both states, so the picture stays visible when the label is
  // insensitive.
  XtVaSetValues(w, XmNlabelType, static_cast<XtArgVal>(XmPIXMAP), XmNlabelPixmap, static_cast<XtArgVal>(p),
                XmNlabelInsensitivePixmap, static_cast<XtArgVal>(p), nullptr);
  MotifRedrawLabel(w);
}
}  // namespace

MotifIcon::MotifIcon(MotifComponent* parent, const char* n, const char* iconName, MotifApplication* app)
    : MotifLabel(parent, n, ""), application(app) {
  // Without an application there is no depth or display to convert for, so the label keeps its
  // empty text.
  if (!app) return;
  pixmap = MotUtilIconToPixmap(iconName, app, app->depth, nullptr, nullptr);
  if (pixmap) showPixmap(widget, pixmap);
}

// The widget is switched to the new picture (or back to text) before the
// old pixmap goes: a redraw in between would read a freed pixmap.
void MotifIcon::setIcon(const char* iconName) {
  if (!application) return;
  Pixmap old = pixmap;
  pixmap = MotUtilIconToPixmap(iconName, application, application->depth, nullptr, nullptr);
  if (pixmap)
    showPixmap(widget, pixmap);
  else if (old)
    MotifDetachLabelPixmaps(widget);
  if (old) XFreePixmap(application->display, old);
}

MotifIcon::~MotifIcon() {
  if (pixmap && application) {
    MotifDetachLabelPixmaps(widget);
    XFreePixmap(application->display, pixmap);
  }
  pixmap = 0;
}
