// Growing the pointer tables that the toolkit's containers keep of their
// children (buttons, entries, bubble texts): one place for the copy, so a
// table that cannot grow is never written past.
#pragma once

#include <cstddef>

#include "memalloc.h"

// Replaces table (count entries used) by a zeroed one of newCapacity
// entries holding the same pointers; capacity becomes newCapacity. When
// the larger table cannot be had, table and capacity stay as they are and
// the result is false: the caller must not add.
template <class T>
bool MotifGrowTable(T**& table, int count, int& capacity, int newCapacity, const char* where, const char* type,
                    const char* comment, const char* releaseLabel) {
  if (newCapacity <= capacity || newCapacity < count) return false;
  auto** larger = new (where, type, comment) T*[static_cast<std::size_t>(newCapacity)];
  if (!larger) return false;
  for (int i = 0; i < count; i++) larger[i] = table[i];
  MemCheckForDelete(table, releaseLabel);
  delete[] table;
  table = larger;
  capacity = newCapacity;
  return true;
}

// Appends item when there is room, growing the table by step entries when
// it is full; false (nothing added) when it cannot grow.
template <class T>
bool MotifAppendToTable(T**& table, int& count, int& capacity, int step, T* item, const char* where,
                        const char* type, const char* comment, const char* releaseLabel) {
  if (count >= capacity && !MotifGrowTable(table, count, capacity, capacity + step, where, type, comment, releaseLabel))
    return false;
  table[count++] = item;
  return true;
}

// Deletes the count entries of table and the table itself (each entry
// after MemCheckForDelete with label); table null and count 0 after.
template <class T>
void MotifDeleteTable(T**& table, int& count, const char* label) {
  for (int i = 0; table && i < count; i++) {
    MemCheckForDelete(table[i], label);
    delete table[i];
  }
  MemCheckForDelete(table, label);
  delete[] table;
  table = nullptr;
  count = 0;
}

class MotifComponent;
// For a child made but not kept (its table could not grow): deletes the
// component, then destroys its widget, so that no control is left on the
// screen that nothing answers for. Nothing for a null c.
void MotifDiscardComponent(MotifComponent* c);
