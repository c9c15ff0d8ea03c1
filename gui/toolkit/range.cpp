// Rectangle arithmetic with inclusive edges.

#include "range.h"

#include <algorithm>
#include <cstdio>

// Keeps a rectangle's corners and size in step: setting corners recomputes the size, and setting a
// size recomputes the far corner. Edges are inclusive, so corners 5 and 9 give a width of 9 - 5 +
// 1 = 5. The overlap and point tests read both.
Range::Range(int x1, int y1, int x2_, int y2_) { setXYXY(x1, y1, x2_, y2_); }

void Range::setXYXY(int x1, int y1, int x2_, int y2_) {
  x = std::min(x1, x2_);
  x2 = std::max(x1, x2_);
  y = std::min(y1, y2_);
  y2 = std::max(y1, y2_);
  adjustWidthHeight();
}

void Range::setXYWH(int x_, int y_, int w, int h) {
  x = x_;
  y = y_;
  width = w;
  height = h;
  adjustEnd();
}

// Only an exact 0 excludes: a negative size still counts here, as callers
// that test emptiness use isEmpty.
bool Range::hasIntersection(const Range& o) const {
  if (width == 0 || height == 0 || o.width == 0 || o.height == 0) return false;
  // Two intervals overlap when either start lies inside the other: 0..9 and 9..12 share 9.
  bool xs = testInside(x, x2, o.x) || testInside(o.x, o.x2, x);
  bool ys = testInside(y, y2, o.y) || testInside(o.y, o.y2, y);
  return xs && ys;
}

bool Range::hasCoordinates(int px, int py) const {
  if (width == 0 || height == 0) return false;
  return testInside(x, x2, px) && testInside(y, y2, py);
}

Range& Range::adjustWidthHeight() {
  width = x2 - x + 1;
  height = y2 - y + 1;
  return *this;
}

Range& Range::adjustEnd() {
  x2 = x + width - 1;
  y2 = y + height - 1;
  return *this;
}

void Range::print() const {
  std::fprintf(stderr, "range (%d/%d) - (%d/%d)  w=%d h=%d\n", x, y, x2, y2, width, height);
}
