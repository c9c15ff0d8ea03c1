// A rectangle with inclusive corners (x..x2, y..y2) and its size, kept
// consistent by every setter: the geometry of list cells, exposed areas and
// icons. testInside is the interval test the cell and drawing code share.
#pragma once

#include "memalloc.h"

class Range : public MotifStorage {
 public:
  // All six fields 0: an empty rectangle at the origin.
  Range() = default;
  // Corners in any order; the smaller of each pair becomes x or y.
  Range(int x1, int y1, int x2, int y2);
  ~Range() = default;

  void setXYXY(int x1, int y1, int x2, int y2);
  // No normalisation: a w or h of 0 (or less) gives an empty rectangle.
  void setXYWH(int x, int y, int w, int h);
  // False when any width or height of the two is exactly 0; edges count.
  bool hasIntersection(const Range& other) const;
  bool hasCoordinates(int px, int py) const;
  bool isEmpty() const { return width < 1 || height < 1; }
  // Clears the size only; the corners stay.
  void setEmpty() { width = height = 0; }
  Range& adjustWidthHeight();
  Range& adjustEnd();
  // One diagnostic line on standard error.
  void print() const;

  int x = 0;
  int y = 0;
  int x2 = 0;
  int y2 = 0;
  int width = 0;
  int height = 0;
};

// low <= value <= high.
constexpr bool testInside(int low, int high, int value) { return low <= value && value <= high; }
