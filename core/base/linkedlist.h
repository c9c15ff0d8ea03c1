// The general list of the core: a singly linked list of untyped data
// pointers with an optional item destructor, reached through method slots;
// and sortBinMerge, the natural merge sort of any chain whose elements
// begin with their link.
#pragma once

extern "C" {

struct llNode_t {
  llNode_t* next;
  void* data;
};

typedef void (*llDestructor_t)(void* data);
// findItem's compare: 0 when the data matches the key.
typedef int (*llFindCompare_t)(const void* data, const void* key);
// Sort compare: greater than 0 when a belongs after b. sortList hands it
// list items (llNode_t*), not their data.
typedef int (*llSortCompare_t)(const void* a, const void* b, void* user);

struct LinkedList_t {
  int (*isEmpty)(LinkedList_t* list);
  llNode_t* (*insertAtTop)(LinkedList_t* list, void* data);
  llNode_t* (*insertAtBottom)(LinkedList_t* list, void* data);
  int (*deleteItem)(LinkedList_t* list, llNode_t* item);
  void (*deleteAllItems)(LinkedList_t* list);
  llNode_t* (*findItem)(LinkedList_t* list, const void* key, llFindCompare_t compare);
  int (*getNumItems)(LinkedList_t* list);
  void* (*getData)(LinkedList_t* list, llNode_t* item);
  llNode_t* (*getNextItem)(LinkedList_t* list, llNode_t* item);
  llNode_t* (*getItemAt)(LinkedList_t* list, unsigned n);
  void (*sortList)(LinkedList_t* list, llSortCompare_t compare, void* user);
  llNode_t* head;
  llNode_t* tail;
  int numItems;
  llDestructor_t destructor;
};

// An empty list on the tracked heap whose items' data destructor (null:
// none) runs as each item goes; null when memory is short. The list owns
// its items; the data belong to the caller unless a destructor is given.
LinkedList_t* new_LinkedList(llDestructor_t destructor);
// Deletes every item (through the list's slot, running the destructor) and
// frees the list; nothing for null.
void delete_LinkedList(LinkedList_t* list);

// The routines behind the slots; each takes a null list and then does
// nothing (null, 0, or 1 for llIsEmpty).
int llIsEmpty(LinkedList_t* list);
// A new item holding data at the head or the tail: the item, or null when
// memory is short (data stays the caller's).
llNode_t* llInsertAtTop(LinkedList_t* list, void* data);
llNode_t* llInsertAtBottom(LinkedList_t* list, void* data);
// Unlinks item, runs the destructor on its data and frees it: 1, or 0 when
// item is not in the list.
int llDeleteItem(LinkedList_t* list, llNode_t* item);
// Deletes every item as llDeleteItem does; the list stays, empty.
void llDeleteAllItems(LinkedList_t* list);
// The first item whose data compare finds equal to key (0), or null.
llNode_t* llFindItem(LinkedList_t* list, const void* key, llFindCompare_t compare);
int llGetNumItems(LinkedList_t* list);
void* llGetData(LinkedList_t* list, llNode_t* item);
// The item after item; the head for a null item; null at the end.
llNode_t* llGetNextItem(LinkedList_t* list, llNode_t* item);
// The nth item counted from 0, or null past the end.
llNode_t* llGetItemAt(LinkedList_t* list, unsigned n);
// Sorts the items in place by compare (sortBinMerge); the items stay the
// same, so pointers to them stay good.
void llSortList(LinkedList_t* list, llSortCompare_t compare, void* user);

// A destructor that frees data from the tracked heap.
void StandardFreeDestructor(void* data);
// Compares of llFindItem: 0 equal, 1 when a is greater, 2 when it is
// smaller (pointers by address, strings as strcmp).
int ListSearchForPointer(const void* a, const void* b);
int ListSearchForString(const void* a, const void* b);
// A zeroed item on the tracked heap, or null; freed with ZQV_FREE.
llNode_t* llNodeAlloc(void);

// Sorts a NULL-terminated chain whose elements begin with the pointer to
// the next element; returns the new head. Elements are relinked in place.
void* sortBinMerge(void* head, llSortCompare_t compare, void* user);

}  // extern "C"
