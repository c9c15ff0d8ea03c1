// Root of the toolkit's classes: a component's name and its one Xt widget.
#pragma once

#include <X11/Intrinsic.h>

#include "memalloc.h"

class MotifBasic : public MotifStorage {
 public:
  // name: copied (null when none is given or the copy cannot be made);
  // the widget is installed later by a subclass.
  explicit MotifBasic(const char* name);
  // Destroys the widget only when it is still set (a MotifComponent clears
  // it first), then frees the name.
  virtual ~MotifBasic();
  virtual void manage();
  virtual void unmanage();
  virtual void setWidget(Widget w);

  MotifBasic(const MotifBasic&) = delete;
  MotifBasic& operator=(const MotifBasic&) = delete;

  char* name = nullptr;
  Widget widget = nullptr;
};
