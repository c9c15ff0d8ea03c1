// Row geometry of the drawing engines.

#include "drawoptions.h"

#include "range.h"

DRowGeometry::DRowGeometry(const Range& cell, int fontHeight)
    : x(cell.x), y(cell.y), width(cell.width), H(cell.height), F(fontHeight) {
  // H 20 gives s 16, so side 12 and offset 2; H 40 gives s 32, taken whole with offset 0.
  int s = H * 80 / 100;
  // Small rows take the 12-pixel pictures as they are, centred.
  if (s > 12 && s < 24) {
    side = 12;
    offset = (s - 12) / 2;
  } else {
    side = s;
    offset = 0;
  }
}

void DRowGeometry::treeSymRect(int level, Range* out) const { out->setXYWH(x + H + indent(level - 1), y, H, H); }

void DRowGeometry::folderSymRect(int level, Range* out) const {
  out->setXYWH(x + 2 * H + indent(level - 1), y, 2 * H, H);
}

void DRowGeometry::selSymRect(Range* out) const { out->setXYWH(x, y, H, H); }

void DRowGeometry::nameRect(Range* out) const { out->setXYWH(x + 2 * H, y, width - 2 * H, H); }

// The slot is the square of side H that ends at textX. With H 20 and textX 100, m is 6 and the
// corners are (86, y+6), (86, y+14) and the tip (94, y+10).
void DRowGeometry::activeTriangle(int textX, DRowPoint out[3]) const {
  int x1 = textX - H;
  int m = H * 30 / 100;
  out[0] = {x1 + m, y + m};
  out[1] = {x1 + m, y + H - m};
  out[2] = {x1 + H - m, y + H / 2};
}

std::vector<DRowLine> DRowGeometry::directoryLines(const DDrawOptions& o) const {
  std::vector<DRowLine> lines;
  const int L = o.nestingLevel;
  const int x0 = x + H;
  const int bottom = y + H - 1;
  const int middle = y + H / 2;
  // Levels past the recorded ones have no bit to read: they draw nothing.
  const int deepest = L - 1 < DDrawOptions::kTreeLineLevels ? L - 1 : DDrawOptions::kTreeLineLevels;
  // Only levels above the node's own; its own level needs the connector below. With F 10, level 1
  // runs at x0 - 5 and level 2 at x0 + 5.
  for (int i = 0; i < deepest; i++)
    if (o.hasTreeLine(i + 1)) {
      int lx = x0 + indent(i) - F / 2;
      lines.push_back({lx, y, lx, bottom});
    }
  // A later sibling needs the line through the full height; the last child stops at the middle and
  // forms a corner. A level 1 node without a later sibling gets no connector.
  if (L >= 1 && L <= DDrawOptions::kTreeLineLevels) {
    int cx = x0 + indent(L - 1) - F / 2;
    if (o.hasTreeLine(L)) {
      lines.push_back({cx, y, cx, bottom});
      lines.push_back({cx, middle, cx + F / 2, middle});
    } else if (L - 1 > 0) {
      lines.push_back({cx, y, cx, middle});
      lines.push_back({cx, middle, cx + F / 2, middle});
    }
  }
  if (o.expanded && o.hasVisibleChild) {
    // The same column that a child at level L + 1 computes as its cx, so the two rows' lines meet.
    int dx = x0 + indent(L) - F / 2;
    lines.push_back({dx, y + F * 10 / 100 + H * 80 / 100, dx, bottom});
  }
  return lines;
}

DRowBox DRowGeometry::expanderBox(const DDrawOptions& o) const {
  DRowBox b;
  b.side = H * 60 / 100;
  b.x = x + H + indent(o.nestingLevel - 1) + F * 20 / 100;
  b.y = y + F * 20 / 100;
  // H 20 gives side 12, with strokes from 2 to 9 and the middle at 6. A collapsed node sets both
  // flags, and the crossing strokes form the plus sign.
  int from = b.side * 20 / 100, to = b.side * 80 / 100, mid = b.side / 2;
  b.minus = o.collapsable;
  b.plus = o.collapsable && !o.expanded;
  b.minusStroke = {b.x + from, b.y + mid, b.x + to, b.y + mid};
  b.plusStroke = {b.x + mid, b.y + from, b.x + mid, b.y + to};
  return b;
}
