// The drawing state the string and shape routines use: the application, its
// font and font set, the display, and where and with what to draw.
#pragma once

#include <X11/Xlib.h>

#include "memalloc.h"

class MotifApplication;

class MotifDrawingContext : public MotifStorage {
 public:
  // Everything null.
  MotifDrawingContext() = default;
  // The application's default font and font set and its display; no
  // drawable or graphics context yet.
  explicit MotifDrawingContext(MotifApplication* app);

  MotifApplication* application = nullptr;
  XFontStruct* font = nullptr;
  XFontSet fontSet = nullptr;  // may stay null: the font is then used
  Display* display = nullptr;
  Drawable drawable = 0;
  GC gc = nullptr;
};
