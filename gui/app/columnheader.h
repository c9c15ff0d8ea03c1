// The columns of an owner-drawn view or list box: kind, title, pixel width,
// visibility and sort arrow of each, in display order. The views draw their
// headers and rows from the list and sum the visible widths into their cell
// width. A window keeps its layout in the preferences store under keys of
// its own, in average characters: cgRestoreColumnLayout and
// cgStoreColumnLayout read and write it from a table of those keys.
#pragma once

#include "linkedlist.h"
#include "zqtypes.h"

class DcgBaseDataServer;

// What a column shows: 1 name, 2 size, 3 modified date, 4 created date,
// 6 management class, 7 nothing, 9 path, 10 backup or archive date,
// 14 accessed date; list boxes number their own.
typedef int cgColItemType_t;
// The direction the arrow shows: 1 down, 2 up.
typedef int zqSortType_t;
typedef int cgColJustification_t;

enum : cgColItemType_t {
  COL_NAME = 1,
  COL_SIZE = 2,
  COL_MODIFIED = 3,
  COL_CREATED = 4,
  COL_MGMT_CLASS = 6,
  COL_EMPTY = 7,
  COL_PATH = 9,
  COL_SERVER_DATE = 10,
  COL_ACCESSED = 14,
};

enum : zqSortType_t { SORT_ARROW_DOWN = 1, SORT_ARROW_UP = 2 };

class DcgColHeadItem {
 public:
  static constexpr int kTitleRoom = 64;  // 63 characters and the terminator

  DcgColHeadItem() = default;
  // Longer titles keep their first 63 characters.
  DcgColHeadItem(const char* title, unsigned int width, zqSortType_t sortType, cgColItemType_t itemType,
                 cgColJustification_t justification = 1);

  cgColItemType_t itemType = 0;
  zqSortType_t sortType = 0;
  unsigned int width = 0;  // pixels
  int visible = 1;
  int sorted = 0;
  cgColJustification_t justification = 1;
  char title[kTitleRoom] = {};
};

class DcgColumnHeaderList {
 public:
  DcgColumnHeaderList() = default;
  ~DcgColumnHeaderList();
  DcgColumnHeaderList(const DcgColumnHeaderList&) = delete;
  DcgColumnHeaderList& operator=(const DcgColumnHeaderList&) = delete;

  // Appends the item, which the list then owns: 0, or 102 (the item stays
  // the caller's) when the list cannot be made or the item not inserted.
  int cgAddColumn(DcgColHeadItem* item);
  void cgPrimeIterator();
  // The items in insertion order, null after the last.
  DcgColHeadItem* cgGetNextColumn();
  // The first item of the type; no such item changes nothing. Both restart
  // the iterator.
  void cgSetColumnWidth(cgColItemType_t type, unsigned int width);
  unsigned int cgGetColumnWidth(cgColItemType_t type);
  // Every item of the type carries the arrow, every other one not.
  void setSortedItem(cgColItemType_t type);
  void setSortedMode(zqBool_t on) { sortedMode = on; }
  zqBool_t getSortedMode() const { return sortedMode; }
  // Sum of the widths of all items, hidden ones included.
  unsigned int cgGetTotalWidth() const { return totalWidth; }
  // Sum of the widths of the visible items: what a view is wide.
  unsigned int cgGetVisibleWidth();
  int cgGetCount() const { return items ? items->numItems : 0; }

  static void ColItemDestructor(void* item);

 private:
  unsigned int totalWidth = 0;
  LinkedList_t* items = nullptr;
  llNode_t* iterator = nullptr;
  zqBool_t sortedMode = 0;
};

// One column's keys in the preferences store: widths in average characters
// (range 1-99), visibility 0 or 1. A null visibleKey: the column is always
// shown and its visibility is not stored.
struct DcgColumnLayoutKey {
  cgColItemType_t itemType;
  const char* widthKey;
  int defaultWidth;  // characters
  const char* visibleKey;
  int defaultVisible;
};

enum { COL_WIDTH_MIN = 1, COL_WIDTH_MAX = 99 };

// Gives the first column of each key's type its stored width (characters
// times charWidth) and visibility; without a store the defaults apply.
void cgRestoreColumnLayout(DcgBaseDataServer* store, DcgColumnHeaderList* list, const DcgColumnLayoutKey* keys,
                           int count, int charWidth);
// Writes the width in characters (pixel width / charWidth, truncated) and
// the visibility of each key's column; nothing without a store.
void cgStoreColumnLayout(DcgBaseDataServer* store, DcgColumnHeaderList* list, const DcgColumnLayoutKey* keys,
                         int count, int charWidth);
