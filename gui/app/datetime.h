// One date and time with its display text in the user's DATEFORMAT and
// TIMEFORMAT: the point in time of a point-in-time restore.
#pragma once

#include "date.h"
#include "memalloc.h"

class DcgDateTime : public MotifStorage {
 public:
  // Minus infinity (all zero) and no text.
  DcgDateTime() = default;
  explicit DcgDateTime(zqDate_t date);
  // Virtual so that a value a subclass made is freed whole through a base pointer.
  virtual ~DcgDateTime();
  DcgDateTime(const DcgDateTime&) = delete;
  DcgDateTime& operator=(const DcgDateTime&) = delete;

  // Stores the date and rebuilds its text ("date time", one blank between);
  // without memory for the text there is none until the next set.
  virtual void cgSetDateTime(zqDate_t date);
  virtual zqDate_t cgGetDateTime();
  // The text, or null when no date was ever set.
  virtual char* cgGetDateTimeString();

 private:
  zqDate_t date{};
  char* text = nullptr;
};
