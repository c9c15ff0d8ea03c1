// What the archive controller calls on its selection window besides what
// every selection window offers (DBackupSelectionBase): the archive
// options, which the window holds by value and hands back with the
// description the user typed.
#pragma once

#include "archiveoptions.h"

class DArchiveSelectionBase {
 public:
  virtual ~DArchiveSelectionBase() = default;
  // Copies the whole record.
  virtual void ciInitializeArchiveOptions(DcgArOptions options) = 0;
  // The record with the description field's text (at most 254 characters).
  virtual DcgArOptions ciGetArchiveOptions() = 0;
};
