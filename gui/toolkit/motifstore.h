// The preferences store as the toolkit sees it: integer values by key. The
// store itself belongs to the graphical application core, which installs
// its two operations with one call at start-up; the store pointer travels
// through MotifApplication::setBaseDataServer.
#pragma once

struct MotifStoreOps {
  // 1 with *value set when the key has a value, else 0.
  int (*getInt)(void* store, const char* key, int* value);
  // 1 when stored, 0 when refused.
  int (*setInt)(void* store, const char* key, int value);
};

// Installs the operations (null: none). Until then nothing is found and
// nothing is kept.
void MotifSetStoreOps(const MotifStoreOps* ops);

// 0 without a store, a key, a value pointer or installed operations.
int MotifStoreGetInt(void* store, const char* key, int* value);
int MotifStoreSetInt(void* store, const char* key, int value);
