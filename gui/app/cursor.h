// The program's one busy-cursor switch (gSoup[2]): the watch cursor on
// every shell while it is spun. Unlike the toolkit's nested count, calls
// with the same value do not nest: one call with 0 ends any number of 1s.
#pragma once

#include "zqtypes.h"

class DCursor {
 public:
  DCursor() = default;
  virtual ~DCursor() = default;

  // 1 starts the watch when it is not spun, 0 ends it when it is; every
  // other combination does nothing.
  void ciSpinCursor(zqBool_t on);
  zqBool_t ciGetCursorState() const { return spun; }
  // ciSpinCursor(on) only when on differs from the current state.
  void ciSetCursorState(zqBool_t on);
  // ciSpinCursor with the current state: changes nothing.
  void ciSpinCursorIfSpun();

  zqBool_t spun = 0;
};
