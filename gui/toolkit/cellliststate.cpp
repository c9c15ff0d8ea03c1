/*
 * Keeps the rows of a scrolling list, the part of them in view and the progress of a mouse drag.
 * Row pointers lie in one array with a movable gap, and a count per row width gives the widest row
 * without a rescan. Changes to rows, area or position update top and offset, then pass the new
 * values to the scroll bars and ask for redrawing. While adding is set, most bar updates wait for
 * endAdding. Press, motion, timer and release share the anchor, the last row the drag has reached,
 * so that rows passed over quickly are reported too.
 */
#include "cellliststate.h"

#include <algorithm>
#include <cstring>
#include <new>

MotifCellListState::~MotifCellListState() {
  for (int i = count - 1; i >= 0; i--) delete entry(i);
  delete[] rows;
}

// At least 1, because setAreaSize and rowAt divide by it. The visible and partial counts keep
// their old values until setAreaSize runs again.
void MotifCellListState::setCellHeight(int h) { cellHeight = h < 1 ? 1 : h; }

void MotifCellListState::setAreaSize(int width, int height) {
  areaWidth = width;
  areaHeight = height;
  // A height of 105 with cells of 20 gives 5 full rows and a partial one.
  visible = height / cellHeight;
  partial = height % cellHeight != 0 ? 1 : 0;
}

void MotifCellListState::resize(int width, int height) {
  setAreaSize(width, height);
  bool moved = false;
  // When the area grows at the end of the list, earlier rows move in to fill it: 20 rows, top 15
  // and 8 visible give top 12.
  if (top > 0 && top + visible > count) {
    top = std::max(0, count - visible);
    moved = true;
  }
  // Clamped before adjustHorizontal, which would otherwise return to the left edge: with cells 500
  // wide and an area grown to 350, offset 200 becomes 150, not 0.
  if (offset > 0 && offset + areaWidth > cellWidth) {
    offset = std::max(0, cellWidth - areaWidth);
    moved = true;
  }
  if (moved) redrawAll();
  adjustVertical();
  adjustHorizontal();
}

int MotifCellListState::shownEnd() const { return std::min(count, top + visible + partial); }

// With top 3 and cells of 20, y = 45 is row 5. shownEnd includes the partly visible row, so space
// below the last row gives -1.
int MotifCellListState::rowAt(int x, int y) const {
  if (x < 0 || x >= areaWidth || y < 0) return -1;
  int i = top + y / cellHeight;
  return i < shownEnd() ? i : -1;
}

// Catches up on the updates held back while adding; passing fixedWidth again recomputes the width
// from the counts.
void MotifCellListState::endAdding() {
  adding = 0;
  adjustVertical();
  setCellWidth(fixedWidth);
}

// The gap sits where rows were last inserted or removed, so runs of
// neighbouring insertions (a tree opening a node, appends, the front) move
// nothing but the gap's edge.
void MotifCellListState::moveGap(int position) {
  // Rows before gapStart lie at their own index, later ones gap slots higher. With 6 rows,
  // capacity 10 and the gap at 6, moving it to 2 shifts slots 2-5 to 6-9. Source and target may
  // overlap, hence memmove.
  int gap = capacity - count;
  if (position < gapStart)
    std::memmove(rows + position + gap, rows + position, sizeof(*rows) * static_cast<size_t>(gapStart - position));
  else if (position > gapStart)
    std::memmove(rows + gapStart, rows + gapStart + gap, sizeof(*rows) * static_cast<size_t>(position - gapStart));
  gapStart = position;
}

// Maps each width to the number of rows having it, with -1 counted apart as unknown. An entry is
// erased when its count reaches 0, so the last key is the largest width in use.
void MotifCellListState::countWidth(int width, int delta) {
  if (width == -1) {
    unknownWidths += delta;
    return;
  }
  auto it = widths.find(width);
  if (delta > 0) {
    if (it == widths.end())
      widths.emplace(width, delta);
    else
      it->second += delta;
  } else if (it != widths.end() && (it->second += delta) <= 0) {
    widths.erase(it);
  }
}

// Both allocations come before any change to the list, so a false result leaves it as it was.
bool MotifCellListState::insert(int position, void* data, MotifCellDrawFunction rowDraw) {
  if (position < 0 || position > count) return false;
  auto* e = new (std::nothrow) MotifCellListEntry;
  if (!e) return false;
  e->data = data;
  e->draw = rowDraw;
  if (count + 1 >= capacity) {
    int grown = grownCapacity(capacity);
    auto** fresh = new (std::nothrow) MotifCellListEntry*[static_cast<size_t>(grown)];
    if (!fresh) {
      delete e;
      return false;
    }
    // Copied with the gap placed at the insertion position.
    for (int i = 0; i < position; i++) fresh[i] = entry(i);
    int tail = count - position;
    for (int i = 0; i < tail; i++) fresh[grown - tail + i] = entry(position + i);
    delete[] rows;
    rows = fresh;
    capacity = grown;
    gapStart = position;
  } else {
    moveGap(position);
  }
  rows[gapStart++] = e;
  count++;
  // Counted as unknown until measured; if measure fails, the row stays so and setCellWidth falls
  // back to the fixed width.
  unknownWidths++;
  int w = 0;
  if (measure(data, &w)) {
    countWidth(-1, -1);
    e->width = w;
    countWidth(w, 1);
    if (w < 1) {
      widthsKnown = 0;
      if (cellWidth != fixedWidth) {
        cellWidth = fixedWidth;
        adjustHorizontal();
      }
    } else if (widthsKnown && w > cellWidth) {
      // A wider row can only raise the maximum, so no recount is needed. While adding, the scroll
      // bar waits for endAdding.
      cellWidth = w;
      if (!adding) adjustHorizontal();
    }
  }
  if (!adding) adjustVertical();
  return true;
}

void MotifCellListState::remove(int index) {
  if (!valid(index)) return;
  // Puts the gap just behind the row, so stepping gapStart back takes the row out without moving
  // others.
  moveGap(index + 1);
  MotifCellListEntry* e = rows[--gapStart];
  countWidth(e->width, -1);
  if (e->mark) marks--;
  delete e;
  count--;
  // Done even while adding, so top does not stay past the end of the shortened list.
  if (top > 0 && top + visible >= count) top = std::max(0, count - visible);
  if (adding) return;
  adjustVertical();
  // The removed row may have been the widest, so the maximum is taken again.
  if (widthsKnown) setCellWidth(fixedWidth);
}

void MotifCellListState::removeAll() {
  for (int i = count - 1; i >= 0; i--) delete entry(i);
  count = 0;
  // The array is kept and becomes all gap, ready for new rows.
  gapStart = 0;
  top = 0;
  marks = 0;
  unknownWidths = 0;
  widths.clear();
  if (adding) return;
  adjustVertical();
  if (widthsKnown) {
    cellWidth = 1;
    adjustHorizontal();
  }
}

void MotifCellListState::changeData(int index, void* data) {
  if (valid(index)) entry(index)->data = data;
}

void MotifCellListState::setHighlight(int index, char mark) {
  if (!valid(index)) return;
  MotifCellListEntry* e = entry(index);
  // Counts marked rows, not calls: changing one nonzero mark to another adds 1 - 1 = 0.
  marks += (mark != 0) - (e->mark != 0);
  e->mark = static_cast<unsigned char>(mark);
}

int MotifCellListState::getHighlight(int index) const { return valid(index) ? entry(index)->mark : 0; }

int MotifCellListState::clearAllHighlight() {
  if (marks == 0) return 0;
  for (int i = 0; i < count; i++) entry(i)->mark = 0;
  marks = 0;
  return 1;
}

// The search includes from itself, so a caller continues at the found row plus 1. data is set to
// null when nothing is found.
int MotifCellListState::nextHighlight(int from, void** data) const {
  if (data) *data = nullptr;
  if (marks == 0 || from < 0) return -1;
  for (int i = from; i < count; i++)
    if (entry(i)->mark) {
      if (data) *data = entry(i)->data;
      return i;
    }
  return -1;
}

void MotifCellListState::setCellWidth(int fixed) {
  fixedWidth = fixed;
  int largest = widths.empty() ? 0 : widths.rbegin()->first;
  // The measured maximum counts only if no row is unknown; otherwise the fixed width applies.
  if (count > 0 && unknownWidths == 0 && largest >= 1) {
    widthsKnown = 1;
    cellWidth = largest;
  } else {
    widthsKnown = 0;
    cellWidth = fixedWidth;
  }
  adjustHorizontal();
}

void MotifCellListState::adjustVertical() {
  if (count >= visible)
    setVertical(count, visible, top);
  else
    setVertical(1, 1, 0);
}

void MotifCellListState::adjustHorizontal() {
  if (cellWidth <= 0) {
    setHorizontal(1, 1, 0);
    return;
  }
  if (cellWidth >= areaWidth) {
    if (areaWidth + offset > cellWidth) {
      offset = 0;
      redrawAll();
    }
    setHorizontal(cellWidth, areaWidth, offset);
    return;
  }
  if (offset > 0) {
    offset = 0;
    redrawAll();
  }
  setHorizontal(1, 1, 0);
}

void MotifCellListState::verticalMoved(int position) {
  // A report of the position already held, such as one adjustVertical has just set, causes no
  // scrolling.
  if (position == top) return;
  int old = top;
  top = position;
  scrolled(old);
}

void MotifCellListState::horizontalMoved(int position) {
  if (position == offset) return;
  offset = position;
  redrawAll();
}

void MotifCellListState::setPopup(char enable, int button) {
  popupEnabled = static_cast<unsigned char>(enable);
  if (button > 0) popupButton = button;
}

// True means that the popup button was pressed on a row; no click is reported then, but the anchor
// is set.
bool MotifCellListState::press(int x, int y, int button) {
  scrollWanted = 0;
  anchor = rowAt(x, y);
  if (anchor < 0) return false;
  if (popupEnabled && button == popupButton) return true;
  if (clickSet) click(anchor, kPress);
  return false;
}

// Rows skipped since the last motion are made up for: from anchor 3 to row 6, rows 4 and 5 get
// kDragged and 6 gets kRelease. If the drag had already reached the row, nothing is reported.
void MotifCellListState::release(int x, int y) {
  scrollWanted = 0;
  int r = rowAt(x, y);
  if (r >= 0 && clickSet && r != anchor) {
    if (anchor < 0) {
      click(r, kPress);
    } else if (anchor < r) {
      for (int k = anchor + 1; k < r; k++) click(k, kDragged);
      click(r, kRelease);
    } else {
      for (int k = anchor - 1; k > r; k--) click(k, kDragged);
      click(r, kRelease);
    }
  }
  anchor = -1;
}

// Reports the rows after the anchor up to and including r, then moves the anchor there, so the
// next call covers just the new stretch. From 3 to 5 it reports 4 and 5.
void MotifCellListState::extendTo(int r) {
  if (r < 0 || !clickSet || r == anchor) return;
  r = std::min(r, count - 1);
  if (anchor < 0)
    click(r, kPress);
  else if (anchor > r)
    for (int k = anchor - 1; k >= r; k--) click(k, kDragged);
  else
    for (int k = anchor + 1; k <= r; k++) click(k, kDragged);
  anchor = r;
}

// Returns the new top, the row that came into view, or -1 at the start of the list.
int MotifCellListState::stepUp() {
  if (top <= 0) return -1;
  int old = top--;
  adjustVertical();
  scrolled(old);
  return top;
}

int MotifCellListState::stepDown() {
  if (top + visible + partial >= count) return -1;
  int old = top++;
  adjustVertical();
  scrolled(old);
  // The row that has just come into view, for motion and timer alike: one
  // further would make the timer's first step find the drag already there
  // and stop scrolling.
  return top + visible + partial - 1;
}

// Outside the area the list scrolls one row at once; true asks the caller to go on with timerStep.
bool MotifCellListState::motion(int x, int y) {
  int r = y >= 0 && y <= areaHeight ? rowAt(x, y) : -1;
  if (motionScroll) {
    scrollWanted = 0;
    if (y < 0 && r < 0) {
      scrollWanted = 1;
      int reached = stepUp();
      if (reached >= 0) r = reached;
    } else if (y > areaHeight && r < 0) {
      scrollWanted = 1;
      int reached = stepDown();
      if (reached >= 0) r = reached;
    }
  }
  extendTo(r);
  return scrollWanted && motionScroll;
}

// At either end the timer stops and nothing is extended: the next motion
// asks for it again.
bool MotifCellListState::timerStep(int y) {
  if (!motionScroll) return false;
  int r = -1;
  if (y < 0)
    r = stepUp();
  else if (y > areaHeight)
    r = stepDown();
  if (r < 0) return false;
  r = std::min(r, count - 1);
  if (r == anchor) return false;
  // extendTo leaves the anchor alone without a click function, so it is moved here.
  if (clickSet)
    extendTo(r);
  else
    anchor = r;
  return true;
}
