// The criteria of the find dialog that the filter engine adds to its own:
// the owner and the group of a file, and its modification and access date
// ranges, with their tests over a node's local attribute block. It also
// holds the implicit owner rule: a process that may not use the password
// file sees only its own files in the backup trees.
//
// Owner and group ids: -1 any, -2 no file can match, else the id.
#pragma once

#include <cstdint>

#include "basetree.h"
#include "date.h"
#include "zqtypes.h"

enum : long { FILTER_ID_ANY = -1, FILTER_ID_NONE = -2 };

class DFilterExtension {
 public:
  static constexpr int kNameRoom = 64;  // 63 characters

  // The current user is the real user; the tree gives the operation kind.
  explicit DFilterExtension(DcgBaseTree* tree);
  virtual ~DFilterExtension() = default;
  DFilterExtension(const DFilterExtension&) = delete;
  DFilterExtension& operator=(const DFilterExtension&) = delete;

  // A null date leaves that bound as it is.
  void cgSetModDates(const nfDate* from, const nfDate* to, unsigned char mode);
  void cgGetModDates(nfDate* from, nfDate* to, unsigned char* mode);
  void cgSetAccDates(const nfDate* from, const nfDate* to, unsigned char mode);
  void cgGetAccDates(nfDate* from, nfDate* to, unsigned char* mode);

  // Keeps the first 63 characters. Empty: any owner; a user this machine
  // knows: that user's id; an unknown name of decimal digits only: that
  // number; any other name (or a number no id can be): no file.
  void cgSetSpecUser(const char* name);
  const char* cgGetSpecUser() const { return ownerName_; }
  // The same with the group database and the group id.
  void cgSetSpecGroup(const char* name);
  const char* cgGetSpecGroup() const { return groupName_; }
  long cgGetOwnerId() const { return ownerId_; }
  long cgGetGroupId() const { return groupId_; }

  // TRUE when these criteria exclude nothing.
  zqBool_t ExtIsFullyWildcarded();
  // Owner, group, modified range and accessed range, in that order.
  zqBool_t MatchesExtendedSpec(DcgBaseNode* node);
  // The owner test alone: what a walk with no criteria still applies.
  zqBool_t MatchImplicit(DcgBaseNode* node) { return MatchesUser(node); }
  zqBool_t MatchesUser(DcgBaseNode* node);
  zqBool_t MatchesGroup(DcgBaseNode* node);
  zqBool_t MatchesModDate(DcgBaseNode* node);
  zqBool_t MatchesAccDate(DcgBaseNode* node);

  // The date test the filter engine supplies for every range.
  virtual zqBool_t MatchesDate(const nfDate* date, const nfDate* from, const nfDate* to, unsigned char mode) = 0;

 protected:
  // Owner back to its value at construction, group to any, names emptied,
  // both date ranges to any date.
  void ExtReset();

 private:
  zqBool_t matchesTime(DcgBaseNode* node, bool access, const nfDate* from, const nfDate* to, unsigned char mode);

  uint32_t currentUser_;
  cliFuncState_t extOperation_;
  int passwordUsable_;
  long implicitOwner_;
  long ownerId_;
  long groupId_ = FILTER_ID_ANY;
  char ownerName_[kNameRoom] = {};
  char groupName_[kNameRoom] = {};
  nfDate modFrom_{}, modTo_{};
  unsigned char modMode_ = 1;
  nfDate accFrom_{}, accTo_{};
  unsigned char accMode_ = 1;
};
