// What the transaction list's own files share: the flush, the program's
// callbacks, and the group's bookkeeping.
#pragma once

#include "txnlist.h"

namespace tlimpl {

// Sends the group, reopening a lost session as long as that works; 0 or
// the code (the caller aborts and reports).
int PrivFlush(TxnList* list);

// The program's callback with a block, or 140 without one.
int callBack(TxnList* list, int code, TxnBlock* block);
// Callback 71 with the code.
void reportFlushFailure(TxnList* list, int rc);
// The end of the operation with rc: the list aborted, the trace message
// (when not 0) written, callback 71 told; returns rc.
int abandon(TxnList* list, int rc, int traceMsg);
// Destroys the sparse tree's records and their trees.
void SpTrDestroy(TxnList* list);
// Clears the statistics and counters that end with an operation.
void resetStatistics(TxnList* list);

// The bound class's copy group of one side: its serialization and its
// destination, 0 and null without one.
struct CopyGroup {
  bool present = false;
  int serialization = 0;
  const char* destination = nullptr;
};
CopyGroup copyGroupOf(const Attrib& attrib, bool archive);

}  // namespace tlimpl
