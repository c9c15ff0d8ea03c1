// Ordering of tree siblings for the views: the tree view's directories by
// name, the file list by the field its column headers chose, the find
// results (handles from anywhere in the tree) by any field or by path.
// SortBaseClass collects handles and orders them; DSortNodeClass supplies
// the comparison by field.
#pragma once

#include "zqtypes.h"

class DcgBaseTree;
struct DcgBaseNode;

// Sort fields (also the values the file list keeps in the preferences).
enum DSortNodeSortingItem {
  SORT_BY_NAME = 0,
  SORT_BY_SIZE = 1,
  SORT_BY_CREATED = 2,
  SORT_BY_MODIFIED = 3,
  SORT_BY_ACCESSED = 4,
  SORT_BY_SERVER_DATE = 7,  // the backup or archive date
  SORT_BY_PATH = 8,
};

struct SortBaseMode {
  int descending = 0;  // 1 descending, 0 ascending
  DSortNodeSortingItem field = SORT_BY_NAME;
};

class SortBaseClass {
 public:
  // capacity below 2 is taken as 2; when the array cannot be had the
  // capacity is 0 and nothing is ever collected.
  explicit SortBaseClass(unsigned int capacity);
  virtual ~SortBaseClass();
  SortBaseClass(const SortBaseClass&) = delete;
  SortBaseClass& operator=(const SortBaseClass&) = delete;

  // Orders the sibling chain that starts at first in place in the tree.
  // A chain that could not be collected whole is left as it is.
  virtual void Sort(DcgBaseTree* tree, SortBaseMode* mode, void* first, zqBool_t unused);
  // Negative, 0 or positive as a sorts before, with or after b.
  virtual int CompareElements(DcgBaseNode* a, DcgBaseNode* b);
  virtual int CompareElements(void* a, void* b, DcgBaseTree* tree);

  // Appends a handle; false when the array could not grow.
  bool cgAddNode(void* handle);
  // Orders the handles collected with cgAddNode and rewinds the reading.
  void cgSortCustomList(DcgBaseTree* tree, SortBaseMode* mode);
  // The next handle in order; null after the last, which empties the
  // collection.
  void* cgGetNextNode();
  void clearList() { count_ = 0; next_ = 0; }
  // false when the chain could not be collected whole.
  bool getAllSiblings(DcgBaseTree* tree, void* first);
  void putAllSiblings(DcgBaseTree* tree, void* first);

  unsigned cgGetCount() const { return count_; }
  unsigned cgGetCapacity() const { return capacity_; }

  // 1: handles are compared with the tree at hand (needed for the path).
  int compareByHandle = 0;

 protected:
  // Orders the collected handles by comparing handles; false when they
  // were in order already. The base compares through CompareElements.
  virtual bool sortHandles();
  // The same comparing the handles' nodes, fetched once per handle.
  bool sortNodes();
  void** collected() const { return items_; }

  SortBaseMode* mode_ = nullptr;
  DcgBaseTree* tree_ = nullptr;

 private:
  bool grow();
  // false when the collection was in order already.
  bool sortCollected();

  void** items_ = nullptr;
  unsigned count_ = 0;
  unsigned capacity_ = 0;
  unsigned next_ = 0;
};

class DSortNodeClass : public SortBaseClass {
 public:
  DSortNodeClass() : SortBaseClass(kInitialCapacity) {}
  int CompareElements(DcgBaseNode* a, DcgBaseNode* b) override;
  int CompareElements(void* a, void* b, DcgBaseTree* tree) override;

  static constexpr unsigned kInitialCapacity = 1000;

 protected:
  // Paths are built once per handle, not twice per comparison; the other
  // fields compare the nodes.
  bool sortHandles() override;
};
