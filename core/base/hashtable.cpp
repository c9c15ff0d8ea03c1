// Name table with chained buckets.
#include "hashtable.h"

#include <cstdint>
#include <cstring>

#include "heap.h"
#include "pool.h"
#include "trace.h"

static const char trSrcFile[] = "hashtable.cpp";

hsHashTable* hsCreateHashTable(int buckets) {
  if (buckets < 0) return nullptr;
  unsigned n = buckets == 0 ? 499u : static_cast<unsigned>(buckets);
  int pool = mpCreate(1);
  if (pool < 0) return nullptr;
  auto* t = static_cast<hsHashTable*>(ZQV_CALLOC(1, static_cast<int>(sizeof(hsHashTable))));
  if (!t) {
    mpDestroy(pool);
    return nullptr;
  }
  std::size_t bytes = static_cast<std::size_t>(n) * sizeof(hsBucket);
  void* array = bytes <= INT32_MAX ? mpAlloc(pool, static_cast<int>(bytes)) : nullptr;
  if (!array) {
    ZQV_FREE(t);
    mpDestroy(pool);
    return nullptr;
  }
  std::memset(array, 0, bytes);
  t->buckets = static_cast<hsBucket*>(array);
  t->pool = pool;
  t->bucketCount = n;
  return t;
}

char* hsHashName(hsHashTable* t, int pool, const char* name, int* isNew) {
  if (!t || !name) return nullptr;
  t->lookups++;
  if (isNew) *isNew = 0;
  // The sum of the characters as signed bytes, kept as an unsigned 32-bit
  // number, so that names land in the same buckets as they always have.
  uint32_t sum = 0;
  for (const char* p = name; *p; ++p) sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  std::size_t len = std::strlen(name);
  hsBucket* e = &t->buckets[sum % t->bucketCount];
  hsBucket* last = e;
  for (; e; e = e->next) {
    last = e;
    if (!e->name) continue;
    if (std::strlen(e->name) == len && std::memcmp(e->name, name, len) == 0)
      return const_cast<char*>(e->name);
    t->collisions++;
  }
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
  mpDestroy(t->pool);
  ZQV_FREE(t);
}
