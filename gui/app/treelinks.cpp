// Link store of the selection trees.

#include "treelinks.h"

#include <algorithm>
#include <vector>

#include "pool.h"

namespace {
constexpr int kLinkPoolKB = 4;
}

// A negative pool number means there is no pool; newLink then gives null, so each insertion fails
// without touching the tree.
DcgHierTreeLinks::DcgHierTreeLinks() : pool_(mpCreate(kLinkPoolKB)) {}

DcgHierTreeLinks::~DcgHierTreeLinks() {
  if (pool_ >= 0) mpDestroy(pool_);
}

// Fills in a link but hooks it into no list; the caller does that. A failure therefore leaves the
// lists as they were.
S_TreeLink* DcgHierTreeLinks::newLink(S_TreeLink* parent, void* data, bool inPets) {
  if (pool_ < 0) return nullptr;
  auto* l = static_cast<S_TreeLink*>(mpAlloc(pool_, sizeof(S_TreeLink)));
  if (!l) return nullptr;
  *l = S_TreeLink{};
  l->parent = parent;
  l->level = static_cast<uint16_t>(parent ? parent->level + 1 : 1);
  l->inPets = inPets ? 1 : 0;
  l->data = static_cast<DcgBaseNode*>(data);
  return l;
}

S_TreeLink* DcgHierTreeLinks::cgInsChild(S_TreeLink* parent, void* data) {
  if (!parent) return nullptr;
  S_TreeLink* l = newLink(parent, data, false);
  if (!l) return nullptr;
  // Inserting at the head reverses the order: adding A and then B gives B, A. To keep the order of
  // arrival, add the first with this and the others with cgInsSibling behind the one before.
  l->sibling = parent->child;
  parent->child = l;
  return l;
}

S_TreeLink* DcgHierTreeLinks::cgInsSibling(S_TreeLink* after, void* data) {
  if (!after) {
    S_TreeLink* l = newLink(nullptr, data, false);
    if (!l) return nullptr;
    l->sibling = root_;
    root_ = l;
    return l;
  }
  // The new link takes parent and inPets from its neighbour, so the flag matches the list it
  // joins. cgSortItemsFromList relies on that flag to tell the two lists apart.
  S_TreeLink* l = newLink(after->parent, data, after->inPets != 0);
  if (!l) return nullptr;
  l->level = after->level;
  l->sibling = after->sibling;
  after->sibling = l;
  return l;
}

S_TreeLink* DcgHierTreeLinks::cgInsPet(S_TreeLink* parent, void* data) {
  if (!parent) return nullptr;
  S_TreeLink* l = newLink(parent, data, true);
  if (!l) return nullptr;
  l->sibling = parent->pet;
  parent->pet = l;
  return l;
}

void* DcgHierTreeLinks::cgGetDataItem(S_TreeLink* link) { return link ? link->data : nullptr; }
void DcgHierTreeLinks::cgSetDataItem(S_TreeLink* link, void* data) {
  if (link) link->data = static_cast<DcgBaseNode*>(data);
}
S_TreeLink* DcgHierTreeLinks::cgGetRoot() { return root_; }
S_TreeLink* DcgHierTreeLinks::cgGetChild(S_TreeLink* link) { return link ? link->child : nullptr; }
S_TreeLink* DcgHierTreeLinks::cgGetSibling(S_TreeLink* link) { return link ? link->sibling : nullptr; }
S_TreeLink* DcgHierTreeLinks::cgGetParent(S_TreeLink* link) { return link ? link->parent : nullptr; }
S_TreeLink* DcgHierTreeLinks::cgGetPet(S_TreeLink* link) { return link ? link->pet : nullptr; }
int DcgHierTreeLinks::cgGetNestingLevel(S_TreeLink* link) { return link ? link->level : 0; }

int DcgHierTreeLinks::cgSortItemsFromList(S_TreeLink** items, unsigned count, zqBool_t children) {
  // Top-level links have no parent, so the root list is refused here.
  if (!items || count == 0 || !items[0] || !items[0]->parent) return -1;
  S_TreeLink* parent = items[0]->parent;
  S_TreeLink* head = children ? parent->child : parent->pet;
  unsigned members = 0;
  for (S_TreeLink* l = head; l; l = l->sibling) ++members;
  if (members != count) return -1;
  // Every item a member of this list, none twice.
  std::vector<S_TreeLink*> sorted(items, items + count);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return -1;
  // An item is in the wrong list when flag and request agree: inPets 1 with children TRUE, or 0
  // with FALSE.
  for (unsigned i = 0; i < count; ++i)
    if (!items[i] || items[i]->parent != parent || (items[i]->inPets != 0) == (children != 0)) return -1;
  // Writing starts only after all checks have passed. Items C, A, B become C -> A -> B -> null
  // with C as head, and the result is 2.
  for (unsigned i = 0; i + 1 < count; ++i) items[i]->sibling = items[i + 1];
  items[count - 1]->sibling = nullptr;
  (children ? parent->child : parent->pet) = items[0];
  return static_cast<int>(count - 1);
}

// Links that drop out keep their memory until the pool is destroyed.
void DcgHierTreeLinks::cgSetListHead(S_TreeLink* parent, S_TreeLink* first, zqBool_t children) {
  if (parent) (children ? parent->child : parent->pet) = first;
}
