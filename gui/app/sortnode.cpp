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
  return compareByHandle ? sortHandles() : sortNodes();
}

bool SortBaseClass::sortHandles() {
  auto less = [this](void* a, void* b) { return CompareElements(a, b, tree_) < 0; };
  if (inOrder(items_, count_, less)) return false;
  mergeSort(items_, count_, less);
  return true;
}

bool SortBaseClass::sortNodes() {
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

namespace {

// A result's sort key, made once: the text it is ordered by (its path or
// its name), and for the other fields whether the attribute copy is there
// and the value as an unsigned number in the field's order.
struct Keyed {
  const char* text;
  const char* name;
  uint64_t textHead;  // the first eight bytes of each, in strcmp's order
  uint64_t nameHead;
  uint64_t value;
  bool present;
  bool file;
  void* handle;
};

// Up to eight bytes of a text as one number: unequal numbers order the
// texts as strcmp does, so most comparisons never read the texts.
uint64_t headOf(const char* t) {
  uint64_t v = 0;
  int i = 0;
  for (; i < 8 && t[i]; ++i) v = (v << 8) | static_cast<unsigned char>(t[i]);
  return v << (8 * (8 - i));
}

int compareTexts(uint64_t headA, const char* a, uint64_t headB, const char* b) {
  if (headA != headB) return headA < headB ? -1 : 1;
  return std::strcmp(a, b);
}

uint64_t signedOrder(int64_t v) { return static_cast<uint64_t>(v) ^ (uint64_t{1} << 63); }

uint64_t dateOrder(const nfDate& d) {
  uint64_t v = (uint64_t{d.year[0]} << 8) | d.year[1];
  for (unsigned char part : {d.mon, d.day, d.hour, d.min, d.sec}) v = (v << 8) | part;
  return v;
}

void keyOf(const DcgBaseNode* r, DSortNodeSortingItem field, Keyed* k) {
  k->name = r && r->name ? r->name : "";
  k->text = k->name;
  k->file = r && r->type == NODE_FILE;
  k->present = false;
  k->value = 0;
  if (!r) return;
  if (field == SORT_BY_SERVER_DATE) {
    if ((k->present = r->serverAttrib != nullptr)) k->value = dateOrder(r->serverAttrib->insDate);
    return;
  }
  const Attrib* a = r->attrib;
  if (!(k->present = a != nullptr)) return;
  switch (field) {
    case SORT_BY_SIZE: k->value = I64toU64(a->size); break;
    case SORT_BY_CREATED: k->value = signedOrder(a->dep.ctime); break;
    case SORT_BY_MODIFIED: k->value = signedOrder(a->dep.mtime); break;
    case SORT_BY_ACCESSED: k->value = signedOrder(a->dep.atime); break;
    default: break;
  }
}

}  // namespace

// The same order as CompareElements gives, from keys made once per
// result: a path is built once, not twice for every comparison, and no
// comparison goes back to the records.
bool DSortNodeClass::sortHandles() {
  if (!mode_) return sortNodes();
  const DSortNodeSortingItem field = mode_->field;
  const bool byPath = field == SORT_BY_PATH, byNameOnly = field == SORT_BY_NAME || byPath;
  const unsigned n = cgGetCount();
  void** items = collected();
  std::vector<std::string> paths(byPath ? n : 0);
  std::vector<Keyed> keyed(n);
  for (unsigned i = 0; i < n; i++) {
    keyOf(tree_->cgGetDataItem(items[i]), field, &keyed[i]);
    keyed[i].handle = items[i];
    if (byPath) {
      paths[i] = listPath(tree_, items[i]);
      keyed[i].text = paths[i].c_str();
    }
    keyed[i].textHead = headOf(keyed[i].text);
    keyed[i].nameHead = headOf(keyed[i].name);
  }
  const bool descending = mode_->descending != 0;
  auto compare = [&](const Keyed& a, const Keyed& b) {
    if (byPath) return compareTexts(a.textHead, a.text, b.textHead, b.text);
    if (!byNameOnly && a.file && b.file) {
      if (a.present != b.present) return a.present ? 1 : -1;
      if (a.value != b.value) return a.value < b.value ? -1 : 1;
    }
    return compareTexts(a.nameHead, a.name, b.nameHead, b.name);
  };
  auto less = [&](const Keyed& a, const Keyed& b) {
    int c = compare(a, b);
    return descending ? c > 0 : c < 0;
  };
  if (inOrder(keyed.data(), n, less)) return false;
  mergeSort(keyed.data(), n, less);
  for (unsigned i = 0; i < n; i++) items[i] = keyed[i].handle;
  return true;
}

int DSortNodeClass::CompareElements(void* a, void* b, DcgBaseTree* tree) {
  if (mode_ && mode_->field == SORT_BY_PATH) {
    int c = std::strcmp(listPath(tree, a).c_str(), listPath(tree, b).c_str());
    return mode_->descending ? -c : c;
  }
  return CompareElements(tree->cgGetDataItem(a), tree->cgGetDataItem(b));
}
