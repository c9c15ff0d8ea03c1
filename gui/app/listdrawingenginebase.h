// Base of the engines that draw one kind of tree node in a list view. The
// trees own one per node type and delete them through this base.
#pragma once

class DListDrawingEngineBase {
 public:
  virtual ~DListDrawingEngineBase() = default;
};
