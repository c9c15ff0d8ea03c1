// Children that could not be kept.

#include "motiftable.h"

#include "motifcomponent.h"

void MotifDiscardComponent(MotifComponent* c) {
  if (!c) return;
  Widget w = c->widget;
  delete c;
  if (w) XtDestroyWidget(w);
}
