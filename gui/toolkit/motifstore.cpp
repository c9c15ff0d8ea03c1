// Installable access to the preferences store.

#include "motifstore.h"

// Holds the installed store operations and forwards calls to them, returning 0 while one is
// absent.
static MotifStoreOps storeOps;

// The struct is copied, so the caller's need not outlive the call.
void MotifSetStoreOps(const MotifStoreOps* ops) { storeOps = ops ? *ops : MotifStoreOps{}; }

int MotifStoreGetInt(void* store, const char* key, int* value) {
  if (!store || !key || !value || !storeOps.getInt) return 0;
  return storeOps.getInt(store, key, value);
}

int MotifStoreSetInt(void* store, const char* key, int value) {
  if (!store || !key || !storeOps.setInt) return 0;
  return storeOps.setInt(store, key, value);
}
