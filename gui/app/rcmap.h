// The one table that turns a return code of the core into the number of the
// message the graphical client shows for it, and the hook every caller
// reaches it through: msgAlertBoxNLS(DpsRCMap::ciMap(rc), 1, NULL).
#pragma once

class DcgRCMap {
 public:
  // The message for rc. A code the table does not name logs message 5027
  // with the code to the error log and gives kUnknownCodeMsg.
  static int cgMap(int rc);

  static constexpr int kUnknownCodeMsg = 5064;
  static constexpr int kUnmappedLogMsg = 5027;
};

class DpsRCMap {
 public:
  static int ciMap(int rc) { return DcgRCMap::cgMap(rc); }
};
