// How many read-write cells a client can still allocate in a colormap; they
// are given back before it returns.
#pragma once

#include <X11/Xlib.h>

#include <vector>

inline int freeColorCells(Display* d, Colormap map) {
  std::vector<unsigned long> cells;
  unsigned long pixel = 0;
  while (cells.size() < 4096 && XAllocColorCells(d, map, False, nullptr, 0, &pixel, 1)) cells.push_back(pixel);
  if (!cells.empty()) XFreeColors(d, map, cells.data(), static_cast<int>(cells.size()), 0);
  XSync(d, False);
  return static_cast<int>(cells.size());
}
