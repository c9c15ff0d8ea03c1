// Name table with chained buckets.
#include "hashtable.h"

#include <cstdint>
#include <cstring>

#include "heap.h"
#include "pool.h"
#include "trace.h"

static const char trSrcFile[] = "hashtable.cpp";

namespace {

// Names of one length and nearly the same characters (the directories of
// a tree) share few buckets, so that a chain can hold thousands. Beside
// the chains each table keeps an index of its names by a second hash,
// which finds a name, and how many named entries its chain walk passes,
// without the walk: a chain only grows at its end, so that the count of a
// name never changes. Buckets, chains and counts stay what the walk gives.
struct Found {
  const char* name;  // null: a free slot
  uint32_t hash;
  uint32_t passed;   // named entries before it in its chain
};

struct Index {
  Found* slots;
  uint32_t mask;       // slots - 1, a power of two minus one
  uint32_t used;
  hsBucket** tails;    // the last entry of each chain
  uint32_t* named;     // named entries of each chain
};

// The table as callers see it, followed by its index.
struct Table {
  hsHashTable t;
  Index index;
};

Index& indexOf(hsHashTable* t) { return reinterpret_cast<Table*>(t)->index; }

uint32_t secondHash(const char* name) {
  uint32_t h = 2166136261u;
  for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h;
}

Found* findSlot(Index& x, const char* name, uint32_t hash) {
  for (uint32_t i = hash & x.mask;; i = (i + 1) & x.mask) {
    Found* f = &x.slots[i];
    if (!f->name || (f->hash == hash && std::strcmp(f->name, name) == 0)) return f;
  }
}

// Twice the slots once half are used; false when memory runs out.
bool roomForOneMore(Index& x) {
  if (2 * (x.used + 1) <= x.mask + 1) return true;
  uint32_t size = 2 * (x.mask + 1);
  auto* bigger = static_cast<Found*>(ZQV_CALLOC(static_cast<int>(size), static_cast<int>(sizeof(Found))));
  if (!bigger) return false;
  Index grown = x;
  grown.slots = bigger;
  grown.mask = size - 1;
  for (uint32_t i = 0; i <= x.mask; ++i)
    if (x.slots[i].name) *findSlot(grown, x.slots[i].name, x.slots[i].hash) = x.slots[i];
  ZQV_FREE(x.slots);
  x = grown;
  return true;
}

void freeIndex(Index& x) {
  if (x.slots) ZQV_FREE(x.slots);
  if (x.tails) ZQV_FREE(x.tails);
  if (x.named) ZQV_FREE(x.named);
  x = {};
}

}  // namespace

hsHashTable* hsCreateHashTable(int buckets) {
  if (buckets < 0) return nullptr;
  unsigned n = buckets == 0 ? 499u : static_cast<unsigned>(buckets);
  if (n > INT32_MAX / sizeof(hsBucket*)) return nullptr;
  int pool = mpCreate(1);
  if (pool < 0) return nullptr;
  auto* table = static_cast<Table*>(ZQV_CALLOC(1, static_cast<int>(sizeof(Table))));
  if (!table) {
    mpDestroy(pool);
    return nullptr;
  }
  hsHashTable* t = &table->t;
  std::size_t bytes = static_cast<std::size_t>(n) * sizeof(hsBucket);
  void* array = bytes <= INT32_MAX ? mpAlloc(pool, static_cast<int>(bytes)) : nullptr;
  Index& x = table->index;
  constexpr uint32_t kFirstSlots = 64;
  x.slots = static_cast<Found*>(ZQV_CALLOC(kFirstSlots, static_cast<int>(sizeof(Found))));
  x.mask = kFirstSlots - 1;
  x.tails = static_cast<hsBucket**>(ZQV_MALLOC(static_cast<int>(n * sizeof(hsBucket*))));
  x.named = static_cast<uint32_t*>(ZQV_CALLOC(static_cast<int>(n), static_cast<int>(sizeof(uint32_t))));
  if (!array || !x.slots || !x.tails || !x.named) {
    freeIndex(x);
    ZQV_FREE(table);
    mpDestroy(pool);
    return nullptr;
  }
  std::memset(array, 0, bytes);
  t->buckets = static_cast<hsBucket*>(array);
  for (unsigned i = 0; i < n; ++i) x.tails[i] = &t->buckets[i];
  t->pool = pool;
  t->bucketCount = n;
  return t;
}

char* hsHashName(hsHashTable* t, int pool, const char* name, int* isNew) {
  if (!t || !name) return nullptr;
  t->lookups++;
  if (isNew) *isNew = 0;
  Index& x = indexOf(t);
  const uint32_t hash = secondHash(name);
  Found* f = findSlot(x, name, hash);
  if (f->name) {
    t->collisions += f->passed;
    return const_cast<char*>(f->name);
  }
  // The sum of the characters as signed bytes, kept as an unsigned 32-bit
  // number, so that names land in the same buckets as they always have.
  uint32_t sum = 0;
  for (const char* p = name; *p; ++p) sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  const uint32_t bucket = sum % t->bucketCount;
  // A new name: the walk passes every named entry of its chain.
  const uint32_t passed = x.named[bucket];
  t->collisions += passed;
  hsBucket* last = x.tails[bucket];
  if (!roomForOneMore(x)) return nullptr;
  hsBucket* slot = last;
  if (last->name) {
    slot = static_cast<hsBucket*>(mpAlloc(t->pool, static_cast<int>(sizeof(hsBucket))));
    if (!slot) return nullptr;
    slot->name = nullptr;
    slot->next = nullptr;
  }
  char* copy = mpStrDup(pool, name);
  if (!copy) return nullptr;
  slot->name = copy;
  if (slot != last) last->next = slot;
  x.tails[bucket] = slot;
  x.named[bucket]++;
  *findSlot(x, copy, hash) = {copy, hash, passed};
  x.used++;
  if (isNew) *isNew = 1;
  return copy;
}

void hsDestroyTable(hsHashTable* t) {
  if (!t) return;
  if (Trace[TR_MEMORY]) {
    trNlsPrintf(trSrcFile, __LINE__, 21650, t->bucketCount, t->lookups, t->collisions);
    unsigned empty = 0, longer = 0;
    for (unsigned i = 0; i < t->bucketCount; ++i) {
      unsigned chain = 0;
      for (hsBucket* e = &t->buckets[i]; e; e = e->next)
        if (e->name) chain++;
      trNlsPrintf(trSrcFile, __LINE__, 21651, i, chain);
      if (chain == 0) empty++;
      if (chain > 5) longer++;
    }
    trNlsPrintf(trSrcFile, __LINE__, 21652, empty, 5, longer);
  }
  freeIndex(indexOf(t));
  mpDestroy(t->pool);
  ZQV_FREE(t);
}
