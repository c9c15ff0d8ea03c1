// The options of an archive run as the archive controller keeps them for
// its window: compression, deleting the archived files, the description
// with the descriptions already used on the server, and a management class
// that overrides the binding of the archived files; and the pieces that
// fill them: the description list (with the server's question before a
// long one), the menu of management classes and the override bindings
// that hold for one run.
#pragma once

#include <cstdint>
#include <string>

#include "clientoptions.h"

struct LinkedList_t;
struct PolicyObject;
struct Sess_o;

// Passed by value to the window and copied back. Its lists belong to the
// controller; a copy only points at them.
struct DcgArOptions {
  int32_t lockMask;        // 1 compression locked, 2 compress always locked
  int32_t compression;
  int32_t compressAlways;
  int32_t deleteFiles;
  char description[256];
  LinkedList_t* descriptionList;  // texts: the default description, then the server's
  int32_t descriptionPool;        // the pool of descriptionList's texts
  int32_t overrideClass;
  uint16_t classIndex;            // the chosen row of classMenu
  LinkedList_t* classMenu;        // texts of the management class menu
  int32_t descriptionsSupported;
};

enum : int32_t { CG_AR_LOCK_COMPRESSION = 1, CG_AR_LOCK_COMPRESS_ALWAYS = 2 };

// A new description pool and list holding the default description of the
// day; 102 when either cannot be made.
int cgArNewDescriptionList(DcgArOptions* options);
// Frees the list and its pool; both are cleared.
void cgArFreeDescriptionList(DcgArOptions* options);

// Appends the distinct descriptions of the node's archive copies on the
// server to the options' list (each once, and none that the list already
// holds). When the server asks whether to go on with a long list the user
// is asked (message 5148); yes repeats the query with the server's answer
// taken as yes. 0 when the window may open (also after a failure, which is
// shown, or without the description query); 101 when the user said no
// (the mapped message of 101 shown).
int cgArAddServerDescriptions(DcgArOptions* options, Sess_o* session);

// The menu of management classes that have an archive copy group: the
// default class first (as "DEFAULT"), then each class of the policy set.
class DcgArClassMenu {
 public:
  DcgArClassMenu() = default;
  ~DcgArClassMenu();
  DcgArClassMenu(const DcgArClassMenu&) = delete;
  DcgArClassMenu& operator=(const DcgArClassMenu&) = delete;

  // Builds the menu anew: its texts, null when memory runs out (nothing is
  // kept then).
  LinkedList_t* build(PolicyObject* policy);
  // The class name of a menu row: "DEFAULT" for the default row, else the
  // class name, upper-cased; null for a row the menu does not have.
  const char* name(uint16_t row);
  int rows() const { return rows_; }

 private:
  void clear();
  char** names_ = nullptr;   // the policy set's class names
  uint16_t* map_ = nullptr;  // per row: kDefaultRow or a position in names_
  LinkedList_t* texts_ = nullptr;
  int pool_ = -1;
  int rows_ = 0;
};

// The archive override bindings of one run: while the object lives, the
// archived files and their directories are bound to the class named (the
// row "DEFAULT" changes nothing); the bindings before are put back when it
// goes, whatever the run's result.
class DcgArClassOverride {
 public:
  DcgArClassOverride(PolicyObject* policy, const char* className);
  ~DcgArClassOverride();
  DcgArClassOverride(const DcgArClassOverride&) = delete;
  DcgArClassOverride& operator=(const DcgArClassOverride&) = delete;
  bool active() const { return active_; }

 private:
  PolicyObject* policy_;
  mcInfo* saved_[2] = {};
  std::string name_;
  mcInfo bound_{};
  bool active_ = false;
};
