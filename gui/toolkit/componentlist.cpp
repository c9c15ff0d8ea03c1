// Owned child lists.

#include "componentlist.h"

#include <cstdio>

#include "motifcomponent.h"

bool MotifAppendComponent(MotifComponent**& list, int& count, int& capacity, MotifComponent* c, const char* where) {
  if (count >= capacity) {
    auto** larger = new (where, "MotifComponent *", "larger list") MotifComponent*[static_cast<std::size_t>(capacity) + 10];
    if (!larger) {
      std::fputs("new list is NULL\n", stderr);
      return false;
    }
    // Only pointers are copied, and the old list is freed after the copy, so a failed allocation
    // above has changed nothing.
    for (int i = 0; i < count; i++) larger[i] = list[i];
    MemCheckForDelete(list, "to_small_list");
    delete[] list;
    list = larger;
    capacity += 10;
  }
  list[count++] = c;
  return true;
}

void MotifDeleteComponents(MotifComponent**& list, int& count, int& capacity, const char* label) {
  for (int i = 0; i < count; i++) {
    MemCheckForDelete(list[i], label);
    delete list[i];
    list[i] = nullptr;
  }
  count = 0;
  MemCheckForDelete(list, label);
  delete[] list;
  // A null list with capacity 0 makes the next append allocate afresh, so the list can be refilled
  // after this call.
  list = nullptr;
  capacity = 0;
}
