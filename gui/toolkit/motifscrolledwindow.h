// A Motif scrolled window that scrolls its one work child itself.
#pragma once

#include "motifcomponent.h"

class MotifScrolledWindow : public MotifComponent {
 public:
  // 300 by 300 pixels, automatic scrolling.
  MotifScrolledWindow(MotifComponent* parent, const char* name);
  ~MotifScrolledWindow() override = default;
};
