// The offset by which a window manager's frame moves a shell away from the
// position asked for, learnt once per process for ordinary shells and once
// for fixed dialogs, kept in the preferences store for later runs.
#pragma once

struct MotifFrameOffset {
  char set = 0;  // learnt in this process
  int x = 0;
  int y = 0;
  const char* keyX = nullptr;
  const char* keyY = nullptr;
};

// Offsets at or beyond this are taken for a misplaced window, not a frame.
constexpr int kMotifFrameOffsetLimit = 60;

// The process-wide offset of fixed dialogs (keys "MotifDialog.OffsetX/Y")
// or of ordinary shells ("MotifShell.OffsetX/Y").
MotifFrameOffset& MotifFrameOffsetFor(char fixedDialog);

// Moves (x, y) back by the learnt offset, or, while none is learnt, by the
// one in store when both keys hold values not below 0.
void MotifFrameCorrect(const MotifFrameOffset& offset, void* store, int* x, int* y);

// A measurement: the shell at (shellX, shellY) after asking for
// (requestedX, requestedY). Both positions positive and the shell beyond
// the request on both axes, by less than the limit: the offset is learnt
// (and written to store) and the result is 1; otherwise 0 and nothing
// changes.
int MotifFrameLearn(MotifFrameOffset& offset, void* store, int shellX, int shellY, int requestedX, int requestedY);
