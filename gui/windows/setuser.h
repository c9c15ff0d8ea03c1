// The node and owner whose server data the program acts for: a small modal
// dialog with Set, Myself and Cancel.
#pragma once

#include "dialog.h"

class MotifTextLine;

class DSetUser : public DDialog {
 public:
  enum { kOpen = 0, kSet = 1, kMyself = 2, kCancel = 3 };
  // Buffers handed to ciDoSetUser hold at least this many bytes.
  enum { kFieldSize = 64 };
  DSetUser(MotifComponent* parent, MotifApplication* application);
  ~DSetUser() override = default;

  // Shows the dialog with node and owner in its fields until a button:
  // 0 for Set (node and owner then hold the fields, at most 63
  // characters each), 140 for Myself, 101 for Cancel; only Set changes the
  // buffers. The two components are not used.
  static int ciDoSetUser(char* node, char* owner, MotifComponent*, MotifComponent*);

  MotifTextLine* nodeField = nullptr;
  MotifTextLine* ownerField = nullptr;
  int result = kOpen;

 private:
  static void set_cb(Widget, void* self, void*);
  static void myself_cb(Widget, void* self, void*);
  static void cancel_cb(Widget, void* self, void*);
};
