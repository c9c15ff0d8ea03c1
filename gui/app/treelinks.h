// The link store of the selection trees: parent, sibling and the two lists
// of each node (children: directories and other containers; pets: files and
// other leaves), all kept in one memory pool and freed with it.
#pragma once

#include <cstdint>

#include "zqtypes.h"

struct DcgBaseNode;

// One per node; never freed on its own. The selection counts belong to the
// tree above (DcgBaseTree): how many records of this node's children and of
// its pets are in each selection state, so that recomputing a parent's state
// after one entry changed needs no walk over its siblings.
struct S_TreeLink {
  S_TreeLink* parent;    // null for a top-level node
  S_TreeLink* sibling;   // next node of the same list
  S_TreeLink* child;     // first node of the children list
  S_TreeLink* pet;       // first node of the pets list
  uint16_t level;        // 1 at the top, parent's level + 1 below
  uint8_t inPets;        // 1 when the link stands in its parent's pets list
  DcgBaseNode* data;     // the node record, null once it was freed
  uint32_t childStates[4];
  uint32_t petStates[4];
};

class DcgHierTreeLinks {
 public:
  DcgHierTreeLinks();
  virtual ~DcgHierTreeLinks();

  // New link at the head of parent's children list (parent not null); null
  // when the pool is exhausted.
  virtual S_TreeLink* cgInsChild(S_TreeLink* parent, void* data);
  // New link right behind after, in its list; with after null a new
  // top-level link at the head of the root list.
  virtual S_TreeLink* cgInsSibling(S_TreeLink* after, void* data);
  // New link at the head of parent's pets list.
  virtual S_TreeLink* cgInsPet(S_TreeLink* parent, void* data);
  virtual void* cgGetDataItem(S_TreeLink* link);
  virtual void cgSetDataItem(S_TreeLink* link, void* data);
  virtual S_TreeLink* cgGetRoot();
  virtual S_TreeLink* cgGetChild(S_TreeLink* link);
  virtual S_TreeLink* cgGetSibling(S_TreeLink* link);
  virtual S_TreeLink* cgGetParent(S_TreeLink* link);
  virtual S_TreeLink* cgGetPet(S_TreeLink* link);
  virtual int cgGetNestingLevel(S_TreeLink* link);
  // Relinks one list of a parent in the order of items: count - 1, or -1
  // (nothing changed) unless items are exactly the members of that list,
  // each once. A subset would otherwise drop the rest of the list.
  virtual int cgSortItemsFromList(S_TreeLink** items, unsigned count, zqBool_t children);

  // Makes first the head of parent's children (children TRUE) or pets list;
  // the links before it drop out of the list. Used to take back the entries
  // of a read that failed.
  void cgSetListHead(S_TreeLink* parent, S_TreeLink* first, zqBool_t children);

 private:
  S_TreeLink* newLink(S_TreeLink* parent, void* data, bool inPets);

  S_TreeLink* root_ = nullptr;
  int pool_ = -1;
};
