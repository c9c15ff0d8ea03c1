// The columns of the owner-drawn views.

#include "columnheader.h"

#include <cstring>
#include <new>

#include "basedataserver.h"

DcgColHeadItem::DcgColHeadItem(const char* t, unsigned int w, zqSortType_t s, cgColItemType_t type,
                               cgColJustification_t j)
    : itemType(type), sortType(s), width(w), justification(j) {
  if (t) {
    std::strncpy(title, t, kTitleRoom - 1);
    // strncpy writes no terminator when the title fills the space it is given.
    title[kTitleRoom - 1] = '\0';
  }
}

DcgColumnHeaderList::~DcgColumnHeaderList() {
  // The list was made with ColItemDestructor, which deletes the column items along with it.
  if (items) delete_LinkedList(items);
}

void DcgColumnHeaderList::ColItemDestructor(void* item) { delete static_cast<DcgColHeadItem*>(item); }

int DcgColumnHeaderList::cgAddColumn(DcgColHeadItem* item) {
  if (!item) return RC_NO_MEMORY;
  if (!items) items = new_LinkedList(ColItemDestructor);
  if (!items || !llInsertAtBottom(items, item)) return RC_NO_MEMORY;
  // Counted only after the insert succeeded, so the total covers just the columns the list owns.
  totalWidth += item->width;
  return 0;
}

// The list has a single iterator, shared by its own lookups. Calling cgGetColumnWidth, for
// example, inside a cgGetNextColumn loop sends that loop back to the first column.
void DcgColumnHeaderList::cgPrimeIterator() { iterator = items ? items->head : nullptr; }

DcgColHeadItem* DcgColumnHeaderList::cgGetNextColumn() {
  if (!iterator) return nullptr;
  auto* item = static_cast<DcgColHeadItem*>(llGetData(items, iterator));
  iterator = llGetNextItem(items, iterator);
  return item;
}

void DcgColumnHeaderList::cgSetColumnWidth(cgColItemType_t type, unsigned int width) {
  cgPrimeIterator();
  while (DcgColHeadItem* c = cgGetNextColumn())
    if (c->itemType == type) {
      // Keeps the total in step without a new walk: 300 with a column going from 100 to 40 becomes
      // 240. Writing a column's width directly would leave the total stale.
      totalWidth = totalWidth - c->width + width;
      c->width = width;
      break;
    }
  cgPrimeIterator();
}

unsigned int DcgColumnHeaderList::cgGetColumnWidth(cgColItemType_t type) {
  // A type without a column gives 0, the same as a column of zero width.
  unsigned int width = 0;
  cgPrimeIterator();
  while (DcgColHeadItem* c = cgGetNextColumn())
    if (c->itemType == type) {
      width = c->width;
      break;
    }
  cgPrimeIterator();
  return width;
}

void DcgColumnHeaderList::setSortedItem(cgColItemType_t type) {
  if (!items) return;
  cgPrimeIterator();
  while (DcgColHeadItem* c = cgGetNextColumn()) c->sorted = c->itemType == type ? 1 : 0;
  cgPrimeIterator();
}

unsigned int DcgColumnHeaderList::cgGetVisibleWidth() {
  unsigned int width = 0;
  cgPrimeIterator();
  while (DcgColHeadItem* c = cgGetNextColumn())
    if (c->visible) width += c->width;
  cgPrimeIterator();
  return width;
}

namespace {

// Returns a pointer to an item the list still owns, or null. Later columns of the same type are
// not reached.
DcgColHeadItem* firstOfType(DcgColumnHeaderList* list, cgColItemType_t type) {
  list->cgPrimeIterator();
  DcgColHeadItem* found = nullptr;
  while (DcgColHeadItem* c = list->cgGetNextColumn())
    if (c->itemType == type) {
      found = c;
      break;
    }
  list->cgPrimeIterator();
  return found;
}

}  // namespace

void cgRestoreColumnLayout(DcgBaseDataServer* store, DcgColumnHeaderList* list, const DcgColumnLayoutKey* keys,
                           int count, int charWidth) {
  if (!list || !keys || charWidth <= 0) return;
  for (int i = 0; i < count; ++i) {
    const DcgColumnLayoutKey& k = keys[i];
    DcgColHeadItem* c = firstOfType(list, k.itemType);
    if (!c) continue;
    // The defaults are set up front so that they hold when there is no store or the key has no
    // visibility entry.
    int chars = k.defaultWidth;
    int shown = k.defaultVisible;
    if (store) {
      store->getInt(k.widthKey, &chars, k.defaultWidth, COL_WIDTH_MIN, COL_WIDTH_MAX);
      if (k.visibleKey) store->getInt(k.visibleKey, &shown, k.defaultVisible, 0, 1);
    }
    // 20 characters at 7 pixels make 140. The width goes through the list so that its total
    // follows; it changes the same column as c, since both lookups take the first of the type.
    list->cgSetColumnWidth(k.itemType, static_cast<unsigned>(chars * charWidth));
    c->visible = k.visibleKey ? (shown ? 1 : 0) : 1;
  }
}

void cgStoreColumnLayout(DcgBaseDataServer* store, DcgColumnHeaderList* list, const DcgColumnLayoutKey* keys,
                         int count, int charWidth) {
  if (!store || !list || !keys || charWidth <= 0) return;
  for (int i = 0; i < count; ++i) {
    const DcgColumnLayoutKey& k = keys[i];
    DcgColHeadItem* c = firstOfType(list, k.itemType);
    if (!c) continue;
    // The division drops the remainder: 145 pixels at 7 per character are stored as 20 and come
    // back as 140.
    store->setInt(k.widthKey, static_cast<int>(c->width / static_cast<unsigned>(charWidth)));
    if (k.visibleKey) store->setInt(k.visibleKey, c->visible ? 1 : 0);
  }
}
