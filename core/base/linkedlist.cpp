// Linked list object and the natural merge sort of linked chains.
#include "linkedlist.h"

#include <cstdint>
#include <cstring>

#include "heap.h"
#include "switchprocess.h"

// A singly linked list whose operations are reached through function slots, and a merge sort that
// works on bare chains. Inserting and deleting keep head, tail and numItems in step, so appending
// needs no walk, while deleting and finding scan from the head. Sorting hands the chain to
// sortBinMerge, which knows only the leading link of an element, and then finds the tail again.
// Nodes come from the tracked heap and go back to it when deleted.
static const char trSrcFile[] = "linkedlist.cpp";

llNode_t* llNodeAlloc(void) {
  auto* n = static_cast<llNode_t*>(ZQV_MALLOC(static_cast<int>(sizeof(llNode_t))));
  if (n) {
    n->next = nullptr;
    n->data = nullptr;
  }
  return n;
}

int llIsEmpty(LinkedList_t* list) { return (!list || list->numItems == 0) ? 1 : 0; }

llNode_t* llInsertAtTop(LinkedList_t* list, void* data) {
  if (!list) return nullptr;
  llNode_t* n = llNodeAlloc();
  if (!n) return nullptr;
  n->data = data;
  n->next = list->head;
  list->head = n;
  if (!list->tail) list->tail = n;
  list->numItems++;
  return n;
}

llNode_t* llInsertAtBottom(LinkedList_t* list, void* data) {
  if (!list) return nullptr;
  llNode_t* n = llNodeAlloc();
  if (!n) return nullptr;
  n->data = data;
  // The new node's link is already null from llNodeAlloc, so the chain stays terminated once it
  // becomes the tail.
  if (list->tail) list->tail->next = n;
  else list->head = n;
  list->tail = n;
  list->numItems++;
  return n;
}

int llDeleteItem(LinkedList_t* list, llNode_t* item) {
  if (!list || !list->head || !item) return 0;
  llNode_t* prev = nullptr;
  llNode_t* cur = list->head;
  // Items are matched by address, so an item that is not in this list is never dereferenced. The
  // walk also finds the predecessor, which a node does not record.
  while (cur && cur != item) {
    prev = cur;
    cur = cur->next;
  }
  if (!cur) return 0;
  if (prev) prev->next = cur->next;
  else list->head = cur->next;
  // Deleting the only item leaves prev null, which empties tail as well as head.
  if (list->tail == cur) list->tail = prev;
  list->numItems--;
  if (list->destructor) list->destructor(cur->data);
  ZQV_FREE(cur);
  return 1;
}

void llDeleteAllItems(LinkedList_t* list) {
  if (!list) return;
  llNode_t* cur = list->head;
  while (cur) {
    llNode_t* next = cur->next;
    // The list's head, tail and count are reset only after the loop, so a destructor must not use
    // the list while this runs.
    if (list->destructor) list->destructor(cur->data);
    ZQV_FREE(cur);
    cur = next;
  }
  list->head = list->tail = nullptr;
  list->numItems = 0;
}

llNode_t* llFindItem(LinkedList_t* list, const void* key, llFindCompare_t compare) {
  if (!list || !compare) return nullptr;
  for (llNode_t* n = list->head; n; n = n->next)
    if (compare(n->data, key) == 0) return n;
  return nullptr;
}

int llGetNumItems(LinkedList_t* list) { return list ? list->numItems : 0; }

void* llGetData(LinkedList_t*, llNode_t* item) { return item ? item->data : nullptr; }

llNode_t* llGetNextItem(LinkedList_t* list, llNode_t* item) {
  if (!item) return list ? list->head : nullptr;
  return item->next;
}

llNode_t* llGetItemAt(LinkedList_t* list, unsigned n) {
  // The unsigned compare also turns away a negative index, which arrives here as a very large
  // number.
  if (!list || n >= static_cast<unsigned>(list->numItems)) return nullptr;
  llNode_t* cur = list->head;
  while (n-- && cur) cur = cur->next;
  return cur;
}

void llSortList(LinkedList_t* list, llSortCompare_t compare, void* user) {
  if (!list || !compare || list->numItems < 2) return;
  // This works because next is the first member of llNode_t; moving it would break the sort.
  list->head = static_cast<llNode_t*>(sortBinMerge(list->head, compare, user));
  llNode_t* last = list->head;
  while (last->next) last = last->next;
  list->tail = last;
}

LinkedList_t* new_LinkedList(llDestructor_t destructor) {
  // The zeroed memory is what makes the list empty: head, tail and numItems are not set below.
  auto* l = static_cast<LinkedList_t*>(ZQV_CALLOC(1, static_cast<int>(sizeof(LinkedList_t))));
  if (!l) return nullptr;
  l->isEmpty = llIsEmpty;
  l->insertAtTop = llInsertAtTop;
  l->insertAtBottom = llInsertAtBottom;
  l->deleteItem = llDeleteItem;
  l->deleteAllItems = llDeleteAllItems;
  l->findItem = llFindItem;
  l->getNumItems = llGetNumItems;
  l->getData = llGetData;
  l->getNextItem = llGetNextItem;
  l->getItemAt = llGetItemAt;
  l->sortList = llSortList;
  l->destructor = destructor;
  return l;
}

void delete_LinkedList(LinkedList_t* list) {
  if (!list) return;
  list->deleteAllItems(list);
  ZQV_FREE(list);
}

void StandardFreeDestructor(void* data) {
  if (data) ZQV_FREE(data);
}

// Both unequal results are positive, so this suits llFindItem but cannot serve as a sort compare,
// where a positive value means "belongs after".
int ListSearchForPointer(const void* a, const void* b) {
  auto ua = reinterpret_cast<uintptr_t>(a), ub = reinterpret_cast<uintptr_t>(b);
  return ua == ub ? 0 : (ua > ub ? 1 : 2);
}

int ListSearchForString(const void* a, const void* b) {
  int c = std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
  return c == 0 ? 0 : (c > 0 ? 1 : 2);
}

namespace {

struct Link {
  Link* next;
};

// Appends elements to a chain through its tail pointer.
struct Chain {
  Link* head = nullptr;
  Link* tail = nullptr;
  // Leaves the link of e as it was, so a chain being built may still run on into old elements
  // until terminate is called or another element is appended.
  void append(Link* e) {
    if (tail) tail->next = e;
    else head = e;
    tail = e;
  }
  void terminate() {
    if (tail) tail->next = nullptr;
  }
};

}  // namespace

void* sortBinMerge(void* head, llSortCompare_t compare, void* user) {
  Link* chain = static_cast<Link*>(head);
  if (!chain || !chain->next || !compare) return head;
  auto greater = [&](const Link* a, const Link* b) { return compare(a, b, user) > 0; };
  // Each pass splits the chain into runs and merges them into fewer, longer ones, until one run is
  // left. Compare must not call equal elements greater, or they would count as a new run in every
  // pass. For 3, 1, 2 the split gives A = 3 and B = 1, 2; the merge gives 1, 2, 3, and the next
  // pass finds B empty and returns.
  for (;;) {
    // Distribute the ascending runs alternately to A and B.
    Chain ab[2];
    int cur = 0;
    ab[0].append(chain);
    for (Link* e = chain->next; e;) {
      Link* next = e->next;
      if (greater(ab[cur].tail, e)) cur ^= 1;
      ab[cur].append(e);
      e = next;
    }
    // The last element of each chain may still link to one now in the other chain; without the
    // null the merge would cross over.
    ab[0].terminate();
    ab[1].terminate();
    if (!ab[1].head) return ab[0].head;

    // Merge them, run against run.
    Link* a = ab[0].head;
    Link* b = ab[1].head;
    Chain out;
    SwitchProcess(0);
    if (greater(a, b)) {
      out.append(b);
      b = b->next;
    } else {
      out.append(a);
      a = a->next;
    }
    while (a && b) {
      SwitchProcess(0);
      bool bFirst = greater(a, b);
      // These are references, so advancing cand or other moves a or b itself.
      Link*& cand = bFirst ? b : a;
      Link*& other = bFirst ? a : b;
      SwitchProcess(0);
      // The smaller candidate may still be below the last output and so start a new run. With 5
      // last out and 2 and 7 waiting, 2 would break the run, so 7 is taken first. If both are
      // below it, the smaller opens the next run.
      bool candEndsRun = greater(out.tail, cand);
      bool otherEndsRun = true;
      if (candEndsRun) {
        SwitchProcess(0);
        otherEndsRun = greater(out.tail, other);
      }
      if (candEndsRun && !otherEndsRun) {
        // The other chain's run goes on: take it while it keeps ascending.
        do {
          Link* e = other;
          other = other->next;
          out.append(e);
          if (!other) break;
          SwitchProcess(0);
        } while (!greater(out.tail, other));
      } else {
        Link* e = cand;
        cand = cand->next;
        out.append(e);
      }
    }
    // One chain still has elements here, and linking its first brings the rest along, already
    // null-terminated.
    if (a || b) out.append(a ? a : b);
    chain = out.head;
  }
}
