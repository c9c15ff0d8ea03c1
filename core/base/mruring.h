// A most-recently-used ring: entries linked both ways in a circle through
// their own next and prev members, the head the one used last and the one
// before it the least recently used. The message cache and the user and
// group name caches keep their entries this way.
#pragma once

namespace mruring {

// Takes e out of the ring; the head moves on when e was the head, and the
// ring is empty when e was its only entry.
template <typename T>
void unlink(T*& head, T* e) {
  if (e->next == e) {
    head = nullptr;
  } else {
    e->prev->next = e->next;
    e->next->prev = e->prev;
    if (head == e) head = e->next;
  }
  e->prev = e->next = nullptr;
}

// Puts e, which is in no ring, in front as the head.
template <typename T>
void pushFront(T*& head, T* e) {
  if (!head) {
    e->prev = e->next = e;
  } else {
    e->next = head;
    e->prev = head->prev;
    head->prev->next = e;
    head->prev = e;
  }
  head = e;
}

// Makes e, which is in the ring, its head.
template <typename T>
void toFront(T*& head, T* e) {
  if (e == head) return;
  unlink(head, e);
  pushFront(head, e);
}

// The first entry from the head on for which match(entry) holds, or null.
template <typename T, typename Match>
T* find(T* head, Match&& match) {
  if (!head) return nullptr;
  T* e = head;
  do {
    if (match(e)) return e;
    e = e->next;
  } while (e != head);
  return nullptr;
}

}  // namespace mruring
