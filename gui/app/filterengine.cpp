// The file tree's filter while no criteria are set.

#include "filterengine.h"

#include "filesystemtree.h"

int DcgFilterEngine::cgDoFilter(void* node) {
  if (!startNode_) startNode_ = node;
  return 0;
}

zqBool_t DcgFilterEngine::cgNodeIsFiltered(void* node) {
  if (!startNode_ || cgIsFullyWildcarded()) return bFalse;
  for (void* n = node; n; n = tree_->cgGetParent(n))
    if (n == startNode_) return bTrue;
  return bFalse;
}
