// The name and widget every component holds.

#include "motifbasic.h"

#include <cstring>

MotifBasic::MotifBasic(const char* n) {
  if (!n) return;
  std::size_t len = std::strlen(n) + 1;
  name = new ("MotifBasic", "char", "_name") char[len];
  if (name) std::memcpy(name, n, len);
}

MotifBasic::~MotifBasic() {
  if (widget) XtDestroyWidget(widget);
  widget = nullptr;
  MemCheckForDelete(name, "MotBasic/_name");
  delete[] name;
  name = nullptr;
}

// A component without a widget is left alone here too: Xt would follow the
// null pointer to its parent.
void MotifBasic::manage() {
  if (widget) XtManageChild(widget);
}

void MotifBasic::unmanage() {
  if (widget) XtUnmanageChild(widget);
}

void MotifBasic::setWidget(Widget w) { widget = w; }
