// Building a window's forms: a component made for a form joins it.
#pragma once

#include "motiflineform.h"

// Appends c to form when both exist; gives c back, so that a field can be
// kept in the same statement.
template <typename T>
T* ciAddTo(MotifLineForm* form, T* c) {
  if (form && c) *form += c;
  return c;
}
