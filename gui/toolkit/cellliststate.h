// The model of the owner-drawn cell list, free of X: its rows (client data
// it does not interpret, a highlight mark and a content width each), the
// first shown row and how many fit, the content width used for horizontal
// scrolling, batch mode, and the press, drag and auto-scroll sequences that
// turn pointer events into click calls. What it decides is reported through
// the virtual hooks, which the widget turns into drawing and scroll-bar
// settings and which tests record.
//
// Every operation costs time independent of the rows not shown: the rows
// sit in a gap array (inserting next to the last insertion, at the front or
// at the end moves no rows), the largest known width is kept in a count of
// widths, and a scroll by a few rows reports the rows that came into view.
#pragma once
#include <map>

class Range;

using MotifCellDrawFunction = void (*)(void* clientData, void* rowData, Range* cell, int index);
using MotifCellClickFunction = void (*)(void* clientData, void* rowData, int index, int kind);
using MotifCellWidthFunction = int (*)(void* clientData, void* rowData);
using MotifCellPopupFunction = int (*)(void* clientData, void* rowData, int index, int item);

struct MotifCellListEntry {
  void* data = nullptr;
  MotifCellDrawFunction draw = nullptr;  // kept for the client only
  unsigned char mark = 0;
  int width = -1;  // -1: none reported yet
};

class MotifCellListState {
 public:
  enum { kPress = 1, kDragged = 2, kRelease = 3 };

  MotifCellListState() = default;
  virtual ~MotifCellListState();
  MotifCellListState(const MotifCellListState&) = delete;
  MotifCellListState& operator=(const MotifCellListState&) = delete;

  // Hooks. The defaults do nothing.
  virtual void click(int /*index*/, int /*kind*/) {}
  // Total, bar size and position for each scroll bar.
  virtual void setVertical(int /*total*/, int /*bar*/, int /*position*/) {}
  virtual void setHorizontal(int /*total*/, int /*bar*/, int /*position*/) {}
  // The whole area and the header need drawing again.
  virtual void redrawAll() {}
  // top moved from oldTop; the shown rows that stay may be moved.
  virtual void scrolled(int /*oldTop*/) { redrawAll(); }
  // The row's content width; false when no width function is set.
  virtual bool measure(void* /*data*/, int* /*width*/) { return false; }

  // Cell height at least 1 so that the area height can be divided by it.
  void setCellHeight(int h);
  // The cell area's size: recomputes visible and partial only.
  void setAreaSize(int width, int height);
  // A resize: the area size, top and offset kept in range (redrawn when
  // either moved), both bars adjusted.
  void resize(int width, int height);

  int getCount() const { return count; }
  MotifCellListEntry* entry(int i) const { return rows[i < gapStart ? i : i + (capacity - count)]; }
  void* dataAt(int i) const { return valid(i) ? entry(i)->data : nullptr; }
  bool valid(int i) const { return i >= 0 && i < count; }
  // Rows from top that are drawn: visible + partial, fewer at the end.
  int shownEnd() const;
  bool isShown(int i) const { return i >= top && i < shownEnd(); }
  // The row whose full-width rectangle holds the point; -1 none.
  int rowAt(int x, int y) const;

  void startAdding() { adding = 1; }
  void endAdding();
  // false when the rows array cannot grow (nothing changes then).
  bool insert(int position, void* data, MotifCellDrawFunction rowDraw);
  void remove(int index);
  void removeAll();
  void changeData(int index, void* data);
  void setHighlight(int index, char mark);
  int getHighlight(int index) const;
  int clearAllHighlight();
  int nextHighlight(int from, void** data) const;

  void setCellWidth(int fixed);
  void adjustVertical();
  void adjustHorizontal();
  // A scroll bar was moved to position.
  void verticalMoved(int position);
  void horizontalMoved(int position);

  void setClickFunctionSet(bool on) { clickSet = on; }
  void setMotionScroll(int on) { motionScroll = on; }
  // Popup: enable flag and the button (above 0 replaces it).
  void setPopup(char enable, int button);
  // A press at (x, y) with button: true when the popup is to be shown.
  bool press(int x, int y, int button);
  void release(int x, int y);
  // Motion during a drag: true when the auto-scroll timer is wanted.
  bool motion(int x, int y);
  // The auto-scroll timer fired with the pointer at y: true when it is to
  // be registered again.
  bool timerStep(int y);

  // Growth of the rows array: 0, 2, 6, 14, 30, ...
  static int grownCapacity(int capacity) { return 2 * (capacity + 1); }

  int count = 0;
  int top = 0;
  int visible = 0;
  int partial = 0;
  int cellHeight = 1;
  int areaWidth = 0;
  int areaHeight = 0;
  int cellWidth = 0;
  int offset = 0;
  int fixedWidth = 50;
  int anchor = -1;
  int scrollWanted = 0;
  int motionScroll = 0;
  int popupButton = -1;
  unsigned char adding = 0;
  unsigned char widthsKnown = 0;
  unsigned char popupEnabled = 0;
  bool clickSet = false;
  MotifCellListEntry** rows = nullptr;
  int capacity = 0;

 private:
  void moveGap(int position);
  void countWidth(int width, int delta);
  // Click calls from the anchor towards r (motion and timer), anchor = r.
  void extendTo(int r);
  // Scroll one row up or down; the row that came into view, -1 when none.
  int stepUp();
  int stepDown();

  int gapStart = 0;   // rows [0, gapStart) before the gap, the rest after
  int unknownWidths = 0;
  int marks = 0;
  std::map<int, int> widths;  // known width -> rows with it
};
