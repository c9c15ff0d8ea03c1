// The common operations on a component's widget. Every toolkit class keeps
// the virtual slots below in this order and appends its own after
// className; each slot that touches the widget does nothing while there is
// none.
//
// Deleting a component never destroys its widget: widgets go as a tree
// with the shell that holds them.
#pragma once

#include "motifbasic.h"

class MotifComponent : public MotifBasic {
 public:
  MotifComponent();
  explicit MotifComponent(const char* name);
  ~MotifComponent() override;                  // slot 1
  void manage() override;                      // 2
  void unmanage() override;                    // 3
  void setWidget(Widget w) override;           // 4: the old widget is kept alive
  virtual void widgetDestroyed();              // 5: forgets the widget
  virtual char isManaged();                    // 6: 0 without a widget
  virtual void map();                          // 7
  virtual void unmap();                        // 8
  virtual void sensitive();                    // 9
  virtual void insensitive();                  // 10
  virtual void activate();                     // 11: keyboard focus
  virtual const char* className();             // 12: always "MotifComponent"

  void setShadowThickness(int n);
  void setPosition(int x, int y);
  // Nothing registers the destroy callback: a destroyed widget goes
  // unnoticed by its component.
  void installDestroyHandler();
  static void widgetDestroyedCallback(Widget, XtPointer clientData, XtPointer);
};
