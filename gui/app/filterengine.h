// The filter and search of a file tree. One set of criteria (name mask,
// size, object type, insertion date, and the owner, group and further date
// ranges of its base) serves both: the filter decides which loaded files
// are visible, the search marks matching files and every directory that
// holds one, loading the subtree as it goes.
#pragma once

#include "basetree.h"
#include "date.h"
#include "filterextension.h"
#include "guiutil.h"
#include "int64.h"
#include "zqtypes.h"

class DcgFileSystemTree;

typedef zqBool_t (*cgFilterActivityCb_t)(char* dir, unsigned examined, unsigned matched, void* data);

enum : unsigned char {
  FILTER_MASK_ALL = 1,
  FILTER_MASK_WILDCARD = 2,
  FILTER_MASK_BEGINS = 3,
  FILTER_MASK_ENDS = 4,
  FILTER_MASK_CONTAINS = 5,
  FILTER_MASK_EQUALS = 6,
  FILTER_SIZE_AT_LEAST = 1,
  FILTER_SIZE_EQUAL = 2,
  FILTER_SIZE_AT_MOST = 3,
  FILTER_TYPE_ANY = 1,
  FILTER_TYPE_NOT_SPECIAL = 2,
  FILTER_TYPE_SPECIAL = 3,
  FILTER_DATE_ANY = 1,
  FILTER_DATE_BEFORE = 2,
  FILTER_DATE_AFTER = 3,
  FILTER_DATE_SAME_DAY = 4,
  FILTER_DATE_BETWEEN = 5,
};

enum { RC_FILTER_NO_MATCH = 104, FILTER_TEXT_ROOM = 256, FILTER_PATH_ROOM = 1024 };

class DcgFilterEngine : public DFilterExtension {
 public:
  explicit DcgFilterEngine(DcgFileSystemTree* tree);
  ~DcgFilterEngine() override = default;
  DcgFilterEngine(const DcgFilterEngine&) = delete;
  DcgFilterEngine& operator=(const DcgFilterEngine&) = delete;

  // Option-menu choices of a criterion (0 name, 1 size, 2 type, 3 date,
  // 4 am/pm), *count entries; null for another kind.
  static const MenuChoicesNLS_t* cgGetCriteria(unsigned char kind, unsigned short* count = nullptr);

  // Texts longer than 255 bytes keep their first 255.
  void cgSetFileMask(const char* text, unsigned char mode);
  const char* cgGetFileMask(unsigned char* mode);
  void cgSetSpecSize(zqUint64_t kilobytes, unsigned char mode);
  zqUint64_t cgGetSpecSize(unsigned char* mode);
  void cgSetSpecType(unsigned char type) { type_ = type; }
  unsigned char cgGetSpecType() const { return static_cast<unsigned char>(type_); }
  void cgSetInsDates(const nfDate* from, const nfDate* to, unsigned char mode);
  void cgGetInsDates(nfDate* from, nfDate* to, unsigned char* mode);
  void cgSetStartNode(void* node) { startNode_ = node; }
  void* cgGetStartNode() { return startNode_; }
  DcgFileSystemTree* cgGetBaseTree() { return tree_; }
  // A FALSE answer of the routine stops the walk.
  void cgActivityCallback(cgFilterActivityCb_t cb, void* data);

  // 0 or a load error.
  virtual int cgDoFilter(void* node);
  // 0 when something matched, 104 when nothing did, or a load error.
  int cgDoSearch();
  // Every criterion back to matching everything, then the filter again.
  int cgReset();
  virtual zqBool_t cgIsFullyWildcarded();
  virtual zqBool_t cgNodeIsFiltered(void* node);
  // The start node's display path; buf holds CG_QUALIFIED_ROOM bytes.
  void cgGetStartDir(char* buf, zqBool_t pathOnly);

  void ModifyNode(void* node, zqBool_t matched, zqBool_t keepSelection);
  void ChangeSelState(void* node) { ChangeSelStateInSubTree(node); }

  zqBool_t MatchesDate(const nfDate* date, const nfDate* from, const nfDate* to, unsigned char mode) override;
  // One file record against the criteria.
  zqBool_t NodeMatches(DcgBaseNode* record, zqBool_t implicitOnly);

 private:
  zqBool_t matchesName(const char* name) const;
  int TraverseTree(void* node, zqBool_t single);
  void ActivityInit();
  void ChangeSelStateInSubTree(void* node);
  void appendToPath(const char* name);

  cliFuncState_t operation_;
  char pattern_[FILTER_TEXT_ROOM] = "*";
  char mask_[FILTER_TEXT_ROOM] = {};
  unsigned char maskMode_ = FILTER_MASK_ALL;
  uint64_t sizeLimit_ = 0;  // KB
  unsigned char sizeMode_ = FILTER_SIZE_AT_LEAST;
  unsigned short type_ = FILTER_TYPE_ANY;
  nfDate fromDate_{};
  nfDate toDate_{};
  unsigned char dateMode_ = FILTER_DATE_ANY;
  DcgFileSystemTree* tree_;
  void* startNode_ = nullptr;
  void* filterRoot_ = nullptr;
  int walkMode_ = 0;  // 0 filter, 1 search
  int maskMatchesAll_ = 1;
  int appliedUnrestricted_ = 1;
  int unrestrictedNow_ = 0;
  int implicitWalk_ = 0;  // the walk applies the owner rule alone
  cgFilterActivityCb_t activityCb_ = nullptr;
  void* activityData_ = nullptr;
  char curPath_[FILTER_PATH_ROOM] = {};
  unsigned examined_ = 0;
  unsigned matched_ = 0;
  int continue_ = 1;
};
