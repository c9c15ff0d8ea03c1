// The attachment arithmetic of a line form, apart from any widget: for a
// row or column of count children and the index of the one that stretches,
// how each side of each child is attached. The form applies the result to
// its children's widgets.
#pragma once

#include <cstddef>

struct MotifSideAttachment {
  enum Kind : unsigned char { Unattached, ToForm, ToWidget, ToPosition };
  Kind kind = Unattached;
  int value = 0;  // ToWidget: index of the child attached to; ToPosition: the position
  bool operator==(const MotifSideAttachment&) const = default;
};

struct MotifChildAttachments {
  MotifSideAttachment top, bottom, left, right;
  bool operator==(const MotifChildAttachments&) const = default;
};

// Fills out[0..count) and returns the fraction base to set on the form
// (count for equal shares, 0 when the form's base is left alone).
//   stretch -2: the last child stretches; -1: equal shares (positions i to
//   i + 1 of count; rows 'R' and columns 'C' only, other codes attach
//   nothing); 0..count-1: children before it keep their natural size from
//   the start edge, those after it from the end edge, and it fills between.
// A stretch outside -2..count-1 is taken as the nearest valid child index.
// Any orientation other than 'C' is laid out as a row. Sides not named stay
// Unattached, so a second arrangement leaves no attachment from the first.
int MotifLineFormAttachments(char orientation, int count, int stretch, MotifChildAttachments* out);
