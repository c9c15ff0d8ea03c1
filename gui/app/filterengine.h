// The filter of a file tree: which of the loaded files are visible. This is
// the engine as the tree uses it while no criteria are set (every file
// matches); the find dialog's criteria and the search walk build on it.
#pragma once

#include "zqtypes.h"

class DcgFileSystemTree;

class DcgFilterEngine {
 public:
  explicit DcgFilterEngine(DcgFileSystemTree* tree) : tree_(tree) {}
  virtual ~DcgFilterEngine() = default;

  // TRUE when no criterion restricts anything.
  virtual zqBool_t cgIsFullyWildcarded() { return bTrue; }
  // Applies the filter to the loaded part of node's subtree: 0 or a load
  // error. Without criteria every file stays visible.
  virtual int cgDoFilter(void* node);
  // TRUE when node lies at or below the start node and a filter is in force.
  virtual zqBool_t cgNodeIsFiltered(void* node);

  void cgSetStartNode(void* node) { startNode_ = node; }
  void* cgGetStartNode() { return startNode_; }
  DcgFileSystemTree* cgGetBaseTree() { return tree_; }

 private:
  DcgFileSystemTree* tree_;
  void* startNode_ = nullptr;
};
