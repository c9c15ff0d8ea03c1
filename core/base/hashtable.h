// Name table: interns names so that equal names share one copy (restore uses
// it to recognise hard links and to share directory names).
#pragma once

extern "C" {

// One link of a bucket's chain; the first link of each chain lies in the
// bucket array itself, further links come from the table's pool.
struct hsBucket {
  const char* name;
  hsBucket* next;
};

struct hsHashTable {
  hsBucket* buckets;
  int pool;              // the table's own pool (buckets and chain links)
  int reserved1;
  unsigned bucketCount;
  unsigned lookups;
  unsigned collisions;
  int reserved2;
};

// n = 0 gives 499 buckets. Null when memory runs out.
hsHashTable* hsCreateHashTable(int buckets);
// The interned copy of name (made in the caller's pool when new); *isNew
// tells whether it was added. Null when memory runs out.
char* hsHashName(hsHashTable* table, int pool, const char* name, int* isNew);
void hsDestroyTable(hsHashTable* table);

}
