// Ordering of tree siblings.

#include "sortnode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "attrib.h"
#include "basetree.h"
#include "date.h"
#include "heap.h"
#include "queryresp.h"

static const char trSrcFile[] = "sortnode.cpp";

namespace {

constexpr unsigned kGrowth = 3;
constexpr size_t kPathRoom = 1023;

int byName(const DcgBaseNode* a, const DcgBaseNode* b) {
  return std::strcmp(a->name ? a->name : "", b->name ? b->name : "");
}

template <class T>
int order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int byField(const DcgBaseNode* a, const DcgBaseNode* b, DSortNodeSortingItem field) {
  // A missing attribute copy sorts as the smallest value.
  const Attrib* x = a->attrib;
  const Attrib* y = b->attrib;
  if (field == SORT_BY_SERVER_DATE) {
    const ServerAttrib* sx = a->serverAttrib;
    const ServerAttrib* sy = b->serverAttrib;
    if (!sx || !sy) return order(sx != nullptr, sy != nullptr);
    int c = dateCmp(&sx->insDate, &sy->insDate);
    return order(c, 0);
  }
  if (!x || !y) return order(x != nullptr, y != nullptr);
  switch (field) {
    case SORT_BY_SIZE: return order(x->size, y->size);
    case SORT_BY_CREATED: return order(x->dep.ctime, y->dep.ctime);
    case SORT_BY_MODIFIED: return order(x->dep.mtime, y->dep.mtime);
    case SORT_BY_ACCESSED: return order(x->dep.atime, y->dep.atime);
    default: return 0;
  }
}

// The path the file list shows for a node: the names of its file space,
// directories and file, outermost first, "/" names left out.
std::string listPath(DcgBaseTree* tree, void* node) {
  std::vector<const char*> parts;
  for (void* n = node; n; n = tree->cgGetParent(n)) {
    unsigned char t = tree->cgGetNodeType(n);
    if (t != NODE_FILESPACE && t != NODE_DIRECTORY && t != NODE_FILE) continue;
    const char* name = tree->cgGetNodeName(n);
    if (name && std::strcmp(name, "/")) parts.push_back(name);
  }
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += *it;
  if (path.size() > kPathRoom) path.resize(kPathRoom);
  return path;
}

}  // namespace

SortBaseClass::SortBaseClass(unsigned int capacity) {
  if (capacity < 2) capacity = 2;
  items_ = static_cast<void**>(ZQV_MALLOC(capacity * sizeof(void*)));
  capacity_ = items_ ? capacity : 0;
}

SortBaseClass::~SortBaseClass() {
  if (items_) ZQV_FREE(items_);
}

bool SortBaseClass::grow() {
  if (capacity_ == 0) return false;
  if (capacity_ > count_ + 1) return true;
  if (capacity_ > (~0u / sizeof(void*)) / kGrowth) return false;
  unsigned bigger = capacity_ * kGrowth;
  auto* fresh = static_cast<void**>(ZQV_MALLOC(bigger * sizeof(void*)));
  if (!fresh) return false;
  std::memcpy(fresh, items_, count_ * sizeof(void*));
  ZQV_FREE(items_);
  items_ = fresh;
  capacity_ = bigger;
  return true;
}

bool SortBaseClass::cgAddNode(void* handle) {
  if (!grow()) return false;
  items_[count_++] = handle;
  return true;
}

namespace {

// One merge pass after another over [0, n): n log n whatever the input,
// and stable, so that entries that compare equal keep the order the tree
// had. It only ever reads within its ranges, which keeps it safe even with
// a comparison that is not a strict order (files and directories mixed in
// the find results).
template <class T, class Less>
void mergeSort(T* items, unsigned n, Less less) {
  if (n < 2) return;
  std::vector<T> scratch(n);
  T* from = items;
  T* to = scratch.data();
  for (unsigned width = 1; width < n; width *= 2) {
    for (unsigned low = 0; low < n; low += 2 * width) {
      unsigned mid = std::min(low + width, n);
      unsigned high = std::min(low + 2 * width, n);
      unsigned i = low, j = mid, k = low;
      while (i < mid && j < high) to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < high) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + n, items);
}

// No element sorts before the one ahead of it.
template <class T, class Less>
bool inOrder(const T* items, unsigned n, Less less) {
  for (unsigned i = 1; i < n; i++)
    if (less(items[i], items[i - 1])) return false;
  return true;
}

}  // namespace

// Node records are fetched from the tree once per handle, not once per
// comparison. A chain already in order (a directory read in name order,
// or opened before) costs one pass and is left as it is: false then.
bool SortBaseClass::sortCollected() {
  if (count_ < 2) return false;
  if (compareByHandle) {
    auto less = [this](void* a, void* b) { return CompareElements(a, b, tree_) < 0; };
    if (inOrder(items_, count_, less)) return false;
    mergeSort(items_, count_, less);
    return true;
  }
  struct Entry {
    void* handle;
    DcgBaseNode* node;
  };
  std::vector<Entry> entries(count_);
  for (unsigned i = 0; i < count_; i++) entries[i] = {items_[i], tree_->cgGetDataItem(items_[i])};
  auto less = [this](const Entry& a, const Entry& b) { return CompareElements(a.node, b.node) < 0; };
  if (inOrder(entries.data(), count_, less)) return false;
  mergeSort(entries.data(), count_, less);
  for (unsigned i = 0; i < count_; i++) items_[i] = entries[i].handle;
  return true;
}

bool SortBaseClass::getAllSiblings(DcgBaseTree* tree, void* first) {
  for (void* n = first; n; n = tree->cgGetSibling(n))
    if (!cgAddNode(n)) return false;
  return true;
}

void SortBaseClass::putAllSiblings(DcgBaseTree* tree, void* first) {
  bool files = tree->cgGetNodeType(first) == NODE_FILE;
  tree->cgSortItemsFromList(items_, count_, files ? bFalse : bTrue);
}

void SortBaseClass::Sort(DcgBaseTree* tree, SortBaseMode* mode, void* first, zqBool_t) {
  mode_ = mode;
  tree_ = tree;
  clearList();
  // A partial collection would drop the rest of the chain when written back.
  if (tree && mode && first && getAllSiblings(tree, first) && count_ >= 2) {
    if (sortCollected()) putAllSiblings(tree, first);
  }
  clearList();
}

void SortBaseClass::cgSortCustomList(DcgBaseTree* tree, SortBaseMode* mode) {
  mode_ = mode;
  tree_ = tree;
  if (tree && mode) sortCollected();
  next_ = 0;
}

void* SortBaseClass::cgGetNextNode() {
  if (next_ < count_) return items_[next_++];
  clearList();
  return nullptr;
}

int SortBaseClass::CompareElements(DcgBaseNode* a, DcgBaseNode* b) {
  int c = byName(a, b);
  return mode_ && mode_->descending ? -c : c;
}

int SortBaseClass::CompareElements(void* a, void* b, DcgBaseTree* tree) {
  return CompareElements(tree->cgGetDataItem(a), tree->cgGetDataItem(b));
}

int DSortNodeClass::CompareElements(DcgBaseNode* a, DcgBaseNode* b) {
  int c;
  DSortNodeSortingItem field = mode_ ? mode_->field : SORT_BY_NAME;
  if (a->type != NODE_FILE || b->type != NODE_FILE || field == SORT_BY_NAME || field == SORT_BY_PATH) {
    c = byName(a, b);
  } else {
    c = byField(a, b, field);
    if (c == 0) c = byName(a, b);
  }
  return mode_ && mode_->descending ? -c : c;
}

int DSortNodeClass::CompareElements(void* a, void* b, DcgBaseTree* tree) {
  if (mode_ && mode_->field == SORT_BY_PATH) {
    int c = std::strcmp(listPath(tree, a).c_str(), listPath(tree, b).c_str());
    return mode_->descending ? -c : c;
  }
  return CompareElements(tree->cgGetDataItem(a), tree->cgGetDataItem(b));
}
