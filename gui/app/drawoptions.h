// What a view tells a drawing engine about one row (DDrawOptions), and the
// geometry every engine derives from the row's rectangle and the font
// (DRowGeometry): where the selection symbol, the tree lines, the expander
// box, the folder icon and the name go. Both are plain data, so a row's
// layout can be checked without a display.
#pragma once

#include <cstdint>
#include <vector>

#include "zqtypes.h"

class Range;

// Icon kinds of a tree row.
enum : uint8_t {
  ICON_MACHINE = 0,
  ICON_DRIVE = 1,
  ICON_NETWORK = 2,
  ICON_DESCRIPTION = 3,
  ICON_FOLDER_CLOSED = 4,
  ICON_FOLDER_OPEN = 5,
  ICON_KINDS = 6
};

// Made fresh for every row.
struct DDrawOptions {
  // Levels whose tree line can be recorded; a deeper node draws none.
  static constexpr int kTreeLineLevels = 256;
  static constexpr int kNoOperation = 10;

  zqBool_t highlighted = 0;
  zqBool_t flat = 0;  // a list row: no indentation
  zqBool_t collapsable = 0;
  zqBool_t expanded = 0;
  zqBool_t hasVisibleChild = 0;
  zqBool_t loaded = 0;
  zqBool_t active = 0;  // this directory's files are the ones listed
  zqBool_t excluded = 0;
  zqBool_t activeSymbolEnabled = 0;
  uint16_t nestingLevel = 0;
  int operation = kNoOperation;  // the tree's cliFuncState_t
  uint8_t iconKind = 0;

  // The ancestor at level (or the node itself at its own level) has a
  // visible later sibling. Levels outside 1-256 are not recorded.
  void setTreeLine(int level) {
    if (level >= 1 && level <= kTreeLineLevels) treeLines[(level - 1) / 32] |= 1u << ((level - 1) % 32);
  }
  bool hasTreeLine(int level) const {
    return level >= 1 && level <= kTreeLineLevels && (treeLines[(level - 1) / 32] >> ((level - 1) % 32)) & 1u;
  }
  uint32_t treeLines[kTreeLineLevels / 32] = {};
};

struct DRowPoint {
  int x = 0, y = 0;
  bool operator==(const DRowPoint&) const = default;
};

struct DRowLine {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const DRowLine&) const = default;
};

// The expander box; minus and plus say which strokes it holds.
struct DRowBox {
  int x = 0, y = 0, side = 0;
  bool minus = false, plus = false;
  DRowLine minusStroke, plusStroke;
};

// H is the row's height, F the font's (ascent + descent); all arithmetic
// is integer, divisions truncate.
class DRowGeometry {
 public:
  DRowGeometry(const Range& cell, int fontHeight);

  int indent(int level) const { return level * F; }
  // The icons' side and the offset that centres them in their slot.
  int iconSide() const { return side; }
  int iconOffset() const { return offset; }
  int baseline(int ascent, int descent) const { return y + (ascent + H - descent) / 2; }

  // Hit areas.
  void treeSymRect(int level, Range* out) const;
  void folderSymRect(int level, Range* out) const;
  void selSymRect(Range* out) const;
  void nameRect(Range* out) const;

  DRowPoint selectionSymbol() const { return {x + H * 10 / 100 + offset, y + H * 10 / 100 + offset}; }
  // The marker drawn into the slot that starts at slotX.
  DRowPoint markerAt(int slotX) const { return {slotX + H * 10 / 100 + offset, y + H * 10 / 100 + offset}; }
  DRowPoint folderIcon(int level) const {
    return {x + 2 * H + indent(level - 1) + F * 5 / 100 + offset, y + F * 10 / 100 + offset};
  }
  // Where a directory's (or grouping node's) name starts.
  int treeTextX(int level) const { return x + 3 * H + indent(level); }
  // Where a file's name starts within its column.
  int fileTextX(bool flat, int level, int columnX) const {
    return flat ? columnX + H : columnX + 2 * H + indent(level);
  }
  // The open-directory triangle in the slot left of the text.
  void activeTriangle(int textX, DRowPoint out[3]) const;

  // The tree lines of a row: continuing lines of the ancestors, the node's
  // own connector and the line down to its first child.
  std::vector<DRowLine> directoryLines(const DDrawOptions& o) const;
  DRowBox expanderBox(const DDrawOptions& o) const;

  int x, y, width, H, F;

 private:
  int side, offset;
};
