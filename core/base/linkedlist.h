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

LinkedList_t* new_LinkedList(llDestructor_t destructor);
void delete_LinkedList(LinkedList_t* list);

int llIsEmpty(LinkedList_t* list);
llNode_t* llInsertAtTop(LinkedList_t* list, void* data);
llNode_t* llInsertAtBottom(LinkedList_t* list, void* data);
int llDeleteItem(LinkedList_t* list, llNode_t* item);
void llDeleteAllItems(LinkedList_t* list);
llNode_t* llFindItem(LinkedList_t* list, const void* key, llFindCompare_t compare);
int llGetNumItems(LinkedList_t* list);
void* llGetData(LinkedList_t* list, llNode_t* item);
llNode_t* llGetNextItem(LinkedList_t* list, llNode_t* item);
llNode_t* llGetItemAt(LinkedList_t* list, unsigned n);
void llSortList(LinkedList_t* list, llSortCompare_t compare, void* user);

void StandardFreeDestructor(void* data);
// 0 equal, 1 when a is greater, 2 when it is smaller.
int ListSearchForPointer(const void* a, const void* b);
int ListSearchForString(const void* a, const void* b);
llNode_t* llNodeAlloc(void);

// Sorts a NULL-terminated chain whose elements begin with the pointer to
// the next element; returns the new head. Elements are relinked in place.
void* sortBinMerge(void* head, llSortCompare_t compare, void* user);

}  // extern "C"
