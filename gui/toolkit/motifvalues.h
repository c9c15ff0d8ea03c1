// Typed reads of widget resources. Xt copies a resource by its own size,
// so each read names the resource's type: Pixel, Window and Pixmap are 8
// bytes here, Dimension and Position 2, and several Motif 2 resources
// (XmNset, the orientations, alignments and attachments) unsigned char.
//
//   Dimension h = MotifGetValue<Dimension>(w, XmNheight);
#pragma once

#include <X11/Intrinsic.h>

// The resource's value, or T{} for a null widget.
template <class T>
T MotifGetValue(Widget w, const char* resource) {
  T value{};
  if (w) XtVaGetValues(w, resource, &value, nullptr);
  return value;
}
