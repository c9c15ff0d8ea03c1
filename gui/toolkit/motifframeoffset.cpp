// Learning the window manager's frame offset.

#include "motifframeoffset.h"

#include "motifstore.h"

// Measures how far the window manager's frame displaces a shell and takes that distance off later
// positions, keeping it both in a process-wide struct and in the store.
MotifFrameOffset& MotifFrameOffsetFor(char fixedDialog) {
  static MotifFrameOffset shell{0, 0, 0, "MotifShell.OffsetX", "MotifShell.OffsetY"};
  static MotifFrameOffset dialog{0, 0, 0, "MotifDialog.OffsetX", "MotifDialog.OffsetY"};
  return fixedDialog ? dialog : shell;
}

void MotifFrameCorrect(const MotifFrameOffset& o, void* store, int* x, int* y) {
  int dx = 0, dy = 0;
  // An offset learnt in this process takes precedence over the stored one.
  if (o.set) {
    dx = o.x;
    dy = o.y;
  } else if (!(MotifStoreGetInt(store, o.keyX, &dx) && MotifStoreGetInt(store, o.keyY, &dy) && dx >= 0 &&
               dy >= 0)) {
    return;
  }
  *x -= dx;
  *y -= dy;
}

int MotifFrameLearn(MotifFrameOffset& o, void* store, int shellX, int shellY, int requestedX, int requestedY) {
  if (!(shellX > 0 && shellX > requestedX && shellY > 0 && shellY > requestedY && requestedX > 0 && requestedY > 0))
    return 0;
  // A shell requested at (100, 100) and found at (104, 123) gives an offset of (4, 23).
  int dx = shellX - requestedX, dy = shellY - requestedY;
  if (dx >= kMotifFrameOffsetLimit || dy >= kMotifFrameOffsetLimit) return 0;
  o.x = dx;
  o.y = dy;
  o.set = 1;
  MotifStoreSetInt(store, o.keyX, dx);
  MotifStoreSetInt(store, o.keyY, dy);
  return 1;
}
