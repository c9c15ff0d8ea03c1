// Attachments of a row or column of children.

#include "lineattach.h"

#include <algorithm>

namespace {

using Side = MotifSideAttachment;

// The start and end sides along the line, and the two across it.
struct Axes {
  Side MotifChildAttachments::*start, MotifChildAttachments::*end, MotifChildAttachments::*across1,
      MotifChildAttachments::*across2;
};

// Only 'C' picks the vertical axes; any other code falls through to the row, so callers that must
// reject unknown codes check before using the result.
Axes axesFor(char orientation) {
  if (orientation == 'C')
    return {&MotifChildAttachments::top, &MotifChildAttachments::bottom, &MotifChildAttachments::left,
            &MotifChildAttachments::right};
  return {&MotifChildAttachments::left, &MotifChildAttachments::right, &MotifChildAttachments::top,
          &MotifChildAttachments::bottom};
}

}  // namespace

int MotifLineFormAttachments(char orientation, int count, int stretch, MotifChildAttachments* out) {
  if (count <= 0 || !out) return 0;
  std::fill(out, out + count, MotifChildAttachments{});
  const Axes a = axesFor(orientation);
  if (stretch == -2) stretch = count - 1;
  if (stretch == -1) {
    // The fill above has already run, so an unknown code leaves every child Unattached.
    if (orientation != 'C' && orientation != 'R') return 0;
    for (int i = 0; i < count; i++) {
      out[i].*a.start = {Side::ToPosition, i};
      out[i].*a.end = {Side::ToPosition, i + 1};
      out[i].*a.across1 = out[i].*a.across2 = {Side::ToForm, 0};
    }
    return count;
  }
  // The early return for count <= 0 keeps the upper bound at 0 or more, which std::clamp needs.
  // With count 3, a stretch of 7 becomes 2 and -5 becomes 0.
  const int s = std::clamp(stretch, 0, count - 1);
  for (int i = 0; i < count; i++) out[i].*a.across1 = out[i].*a.across2 = {Side::ToForm, 0};
  out[0].*a.start = {Side::ToForm, 0};
  out[count - 1].*a.end = {Side::ToForm, 0};
  for (int i = 1; i <= s; i++) out[i].*a.start = {Side::ToWidget, i - 1};
  // With count 4 and stretch 1, child 1 starts at child 0 and ends at child 2, and child 2 ends at
  // child 3. Each neighbouring pair is joined from one side only, so no two children depend on
  // each other.
  for (int i = s; i <= count - 2; i++) out[i].*a.end = {Side::ToWidget, i + 1};
  return 0;
}
