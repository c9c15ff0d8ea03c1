// This node's access rules as the access-rules window edits them: read from
// the server into a list, changed only in the list, and sent back on
// close (rules added there are defined, rules deleted or replaced there
// are deleted on the server, in that order, so that a changed rule is
// never missing on the server).
//
// A rule is built exactly as the user typed it: an empty path or file name
// is refused, never turned into a wildcard, and an empty user stays the
// server's empty user (the node's root user, shown as message 15526).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zqtypes.h"

struct Sess_o;
struct corrSTable_t;

class DcgAuthorisationAccessEntry {
 public:
  enum { kBackup = 0, kArchive = 1 };
  DcgAuthorisationAccessEntry() = default;

  // Copies; null leaves the text as it was made (empty).
  void cgSetNode(const char* s) { set(node, s); }
  void cgSetUser(const char* s) { set(user, s); }
  void cgSetPath(const char* s) { set(path, s); }
  void cgSetFileName(const char* s) { set(fileName, s); }

  int type = kBackup;
  int ruleNumber = 0;
  int onServer = 0;  // 1 when the rule exists on the server
  std::string node, user, path, fileName;

 private:
  static void set(std::string& field, const char* s) {
    if (s) field = s;
  }
};

class DcgAuthorisationAccess {
 public:
  using Entry = DcgAuthorisationAccessEntry;
  DcgAuthorisationAccess();
  ~DcgAuthorisationAccess();
  DcgAuthorisationAccess(const DcgAuthorisationAccess&) = delete;
  DcgAuthorisationAccess& operator=(const DcgAuthorisationAccess&) = delete;

  // Fills the list from the server: 0, or the session's code (a query the
  // server refused leaves the list as it was; a reading cut short keeps
  // the rules read before the failure).
  int cgReadEntries();
  // Defines the new rules, then deletes the deleted ones: 0 or the first
  // failing code; what was not sent stays pending for the next write.
  int cgWriteEntries();
  // The list takes the entry, also when it refuses it: 1 appended, 0 a
  // duplicate (message 15790) or, with check, a rule the server refuses.
  int cgAddEntry(Entry* entry, zqBool_t check);
  // Replaces the rule at index after the server accepted the new one: 1, or
  // 0 (an index outside the list: the entry stays the caller's).
  int cgChangeEntry(int index, Entry* entry);
  // Removes the rule at index; a rule on the server is queued for deletion.
  int cgDeleteEntry(int index);
  int cgGetEntryCount() const { return static_cast<int>(rules.size()); }
  Entry* cgGetEntry(int index) const;
  // Deletes the queued rules on the server: 0 or the first failing code.
  int cgDeleteList();
  int cgAddToDeleted(Entry* entry);
  int cgGetDeletedCount() const { return static_cast<int>(deleted.size()); }

  // The rule's pattern: path, then "/" and the file name ("/*" without one).
  static std::string MakeFileString(const Entry* entry);
  // 0 when the server accepts the rule, -1 otherwise (a message was shown).
  int CheckEntry(const Entry* entry);

 private:
  std::vector<std::unique_ptr<Entry>> rules;
  std::vector<std::unique_ptr<Entry>> deleted;
  Sess_o* session = nullptr;
  corrSTable_t* fsTable = nullptr;

  int reloadTable();
  void retire(std::unique_ptr<Entry> entry);
  int defineRule(Entry* entry);
};
