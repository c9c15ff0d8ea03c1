// The filter and search walks over a file tree and the criteria they test.

#include "filterengine.h"

#include <cassert>
#include <cstring>

#include "attrib.h"
#include "filesystemtree.h"
#include "match.h"
#include "queryresp.h"
#include "strutil.h"
#include "switchprocess.h"
#include "verbstring.h"

namespace {

// Walks a file tree and tests its files against one set of criteria, either to set which files are
// visible or to mark search hits. The setters only store criteria; nothing in the tree changes
// until cgDoFilter or cgDoSearch sets the walk flags and hands over to TraverseTree, which
// recurses through the directories and asks NodeMatches about the files. Both kinds of walk share
// those flags, the counters and curPath_, so cgDoFilter saves and restores them around its own
// work. appliedUnrestricted_ and filterRoot_ remember the last filter, so that a later call can
// tell whether there is one to lift.
const MenuChoicesNLS_t localNameCriteria[] = {{15694, 1}, {15695, 2}, {15696, 3}, {15697, 4}, {15698, 5}, {15699, 6}};
// The second number of an entry is the menu value. In the name, size, type and date tables these
// values run parallel to the FILTER_ constants of the header, so the two must change together.
const MenuChoicesNLS_t localSizeCriteria[] = {{15700, 1}, {15701, 2}, {15702, 3}};
const MenuChoicesNLS_t localTypeCriteria[] = {{15705, 1}, {15706, 2}, {15707, 3}};
const MenuChoicesNLS_t localDateCriteria[] = {{15723, 1}, {15724, 2}, {15725, 3}, {15726, 4}, {15727, 5}};
const MenuChoicesNLS_t localAmpmCriteria[] = {{15735, 1}, {15736, 2}};

// Cuts the text to room - 1 bytes and always terminates it; a null source gives an empty string.
// room must be at least 1, because room - 1 is unsigned.
void copyText(char* dst, const char* src, size_t room) {
  size_t n = src ? strnlen(src, room - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Compares the calendar fields alone, so any other part of the two dates has no say.
bool sameDay(const nfDate* a, const nfDate* b) {
  return a->year[0] == b->year[0] && a->year[1] == b->year[1] && a->mon == b->mon && a->day == b->day;
}

}  // namespace

// The tree is borrowed, not owned. Without one the operation counts as a backup, which keeps the
// insertion date test in NodeMatches switched off.
DcgFilterEngine::DcgFilterEngine(DcgFileSystemTree* tree)
    : DFilterExtension(tree), operation_(tree ? tree->cgGetOperationType() : cliBackup), tree_(tree) {
  dateLocal(&fromDate_);
  toDate_ = fromDate_;
}

const MenuChoicesNLS_t* DcgFilterEngine::cgGetCriteria(unsigned char kind, unsigned short* count) {
  const MenuChoicesNLS_t* t = nullptr;
  size_t n = 0;
  switch (kind) {
    case 0: t = localNameCriteria, n = std::size(localNameCriteria); break;
    case 1: t = localSizeCriteria, n = std::size(localSizeCriteria); break;
    case 2: t = localTypeCriteria, n = std::size(localTypeCriteria); break;
    case 3: t = localDateCriteria, n = std::size(localDateCriteria); break;
    case 4: t = localAmpmCriteria, n = std::size(localAmpmCriteria); break;
    default: break;
  }
  if (count) *count = static_cast<unsigned short>(n);
  return t;
}

// Keeps two copies: mask_ is the text as given, for cgGetFileMask, and pattern_ is what
// matchesName compares, encoded in wildcard mode. Encoding mask_ itself would hand the caller back
// a changed text.
void DcgFilterEngine::cgSetFileMask(const char* text, unsigned char mode) {
  maskMode_ = mode;
  copyText(mask_, text, sizeof mask_);
  if (mode == FILTER_MASK_ALL) {
    copyText(pattern_, "*", sizeof pattern_);
    maskMatchesAll_ = 1;
    return;
  }
  copyText(pattern_, mask_, sizeof pattern_);
  // Encoded once here, so that applying the filter again matches the same.
  if (mode == FILTER_MASK_WILDCARD) EncodePattern(pattern_, static_cast<int>(std::strlen(pattern_)));
  // An empty pattern matches every name in whichever mode was set, so matchesName never reaches
  // its comparisons with one.
  maskMatchesAll_ = pattern_[0] == '\0' ? 1 : 0;
}

const char* DcgFilterEngine::cgGetFileMask(unsigned char* mode) {
  if (mode) *mode = maskMode_;
  return mask_;
}

void DcgFilterEngine::cgSetSpecSize(zqUint64_t kilobytes, unsigned char mode) {
  sizeLimit_ = I64toU64(kilobytes);
  sizeMode_ = mode;
}

zqUint64_t DcgFilterEngine::cgGetSpecSize(unsigned char* mode) {
  if (mode) *mode = sizeMode_;
  return U64toI64(sizeLimit_);
}

void DcgFilterEngine::cgSetInsDates(const nfDate* from, const nfDate* to, unsigned char mode) {
  if (from) fromDate_ = *from;
  if (to) toDate_ = *to;
  dateMode_ = mode;
}

void DcgFilterEngine::cgGetInsDates(nfDate* from, nfDate* to, unsigned char* mode) {
  if (from) *from = fromDate_;
  if (to) *to = toDate_;
  if (mode) *mode = dateMode_;
}

void DcgFilterEngine::cgActivityCallback(cgFilterActivityCb_t cb, void* data) {
  activityCb_ = cb;
  activityData_ = data;
}

zqBool_t DcgFilterEngine::cgIsFullyWildcarded() {
  // "At least 0 KB" is the one size setting that excludes nothing; "at most 0" or "equal to 0"
  // still restricts.
  return maskMatchesAll_ && sizeLimit_ == 0 && sizeMode_ == FILTER_SIZE_AT_LEAST && dateMode_ == FILTER_DATE_ANY &&
                 type_ == FILTER_TYPE_ANY && ExtIsFullyWildcarded()
             ? bTrue
             : bFalse;
}

zqBool_t DcgFilterEngine::MatchesDate(const nfDate* date, const nfDate* from, const nfDate* to, unsigned char mode) {
  switch (mode) {
    case FILTER_DATE_ANY: return bTrue;
    // Before, after and same day look at the from bound alone; to matters just for a range.
    case FILTER_DATE_BEFORE: return dateCmp(date, from) < 0;
    case FILTER_DATE_AFTER: return dateCmp(date, from) > 0;
    case FILTER_DATE_SAME_DAY: return sameDay(date, from);
    case FILTER_DATE_BETWEEN:
      // Both ends are included and the bounds may come in either order. From the 10th to the 5th,
      // the 7th fails the first half but passes the second, as 5 <= 7 <= 10.
      return (dateCmp(from, date) <= 0 && dateCmp(date, to) <= 0) ||
             (dateCmp(to, date) <= 0 && dateCmp(date, from) <= 0);
    default: return bFalse;
  }
}

zqBool_t DcgFilterEngine::matchesName(const char* name) const {
  if (maskMatchesAll_) return bTrue;
  // A missing name is tested as an empty one, and leading slashes are dropped, so "/a.txt" is
  // compared as "a.txt" and a "begins with" mask need not contain the slash.
  if (!name) name = "";
  while (*name == '/') name++;
  const size_t n = std::strlen(name), p = std::strlen(pattern_);
  switch (maskMode_) {
    case FILTER_MASK_WILDCARD:
      return Match(name, static_cast<int>(n), pattern_, static_cast<int>(p)) ? bTrue : bFalse;
    case FILTER_MASK_BEGINS: return p && n && p <= n && std::memcmp(name, pattern_, p) == 0;
    // p <= n must be tested before the pointer is formed, or it would point before the name. For
    // "report.txt" and ".txt", n is 10 and p is 4, so the comparison starts at offset 6.
    case FILTER_MASK_ENDS: return p && n && p <= n && std::memcmp(name + n - p, pattern_, p) == 0;
    case FILTER_MASK_CONTAINS: return std::strstr(name, pattern_) != nullptr;
    case FILTER_MASK_EQUALS: return std::strcmp(name, pattern_) == 0;
    default: return bFalse;
  }
}

zqBool_t DcgFilterEngine::NodeMatches(DcgBaseNode* r, zqBool_t implicitOnly) {
  if (!r) return bFalse;
  // When the criteria exclude nothing, or the walk is an implicit one, the owner test still
  // applies; the other criteria are skipped.
  if (implicitOnly || unrestrictedNow_) return MatchImplicit(r);
  if (!MatchesExtendedSpec(r)) return bFalse;
  const unsigned kind = r->attrib ? (r->attrib->typeFlags & ATTR_KIND_MASK) : 0;
  if (type_ == FILTER_TYPE_NOT_SPECIAL && kind == ATTR_KIND_SPECIAL) return bFalse;
  if (type_ == FILTER_TYPE_SPECIAL && kind != ATTR_KIND_SPECIAL) return bFalse;
  // A type outside the three known values matches no file, just as an unknown size or mask mode
  // does.
  if (type_ < FILTER_TYPE_ANY || type_ > FILTER_TYPE_SPECIAL) return bFalse;
  // The shift rounds down to whole KB: 1023 bytes count as 0 and 2047 as 1, so "equal to 1 KB"
  // covers 1024 to 2047 bytes. A file without a local attribute block counts as 0.
  const uint64_t kb = (r->attrib ? I64toU64(r->attrib->size) : 0) >> 10;
  switch (sizeMode_) {
    case FILTER_SIZE_AT_LEAST: if (kb < sizeLimit_) return bFalse; break;
    case FILTER_SIZE_EQUAL: if (kb != sizeLimit_) return bFalse; break;
    case FILTER_SIZE_AT_MOST: if (kb > sizeLimit_) return bFalse; break;
    default: return bFalse;
  }
  // Only copies on the server carry an insertion date.
  if ((operation_ == cliRestore || operation_ == cliRetrieve) && r->serverAttrib &&
      !MatchesDate(&r->serverAttrib->insDate, &fromDate_, &toDate_, dateMode_))
    return bFalse;
  return matchesName(r->name);
}

void DcgFilterEngine::appendToPath(const char* name) {
  if (!name || name[0] != '/') return;
  size_t used = std::strlen(curPath_);
  // Passes on just the room that is left, so a deep path is cut short rather than overrunning
  // curPath_.
  copyText(curPath_ + used, name, sizeof curPath_ - used);
}

// Must run after startNode_ is set, since the displayed path begins with that node's directory.
void DcgFilterEngine::ActivityInit() {
  examined_ = matched_ = 0;
  continue_ = 1;
  curPath_[0] = '\0';
  if (startNode_) cgGetStartDir(curPath_, bTrue);
}

// Handles node and then its siblings, files before subdirectories; single drops the siblings but
// still descends. Returns 0 when something matched at this level or below, RC_FILTER_NO_MATCH when
// nothing did, or the load error that ended the walk. A stop by the callback is not an error: the
// result then reflects what was matched so far.
int DcgFilterEngine::TraverseTree(void* node, zqBool_t single) {
  const char* slash = std::strrchr(curPath_, '/');
  // Marks where this level's last path component begins, so that a sibling can replace it: with
  // "/home/ann" the cut is 5, and "/bob" then gives "/home/bob".
  const size_t cut = slash ? static_cast<size_t>(slash - curPath_) : std::strlen(curPath_);
  bool any = false;
  for (void* n = node; n && continue_; n = single ? nullptr : tree_->cgGetSibling(n)) {
    if (walkMode_ == 1) {
      // A search has to load the directory before asking for its files and children, or it would
      // miss what was not yet read.
      int rc = tree_->cgLoadNode(n, bTrue, bFalse);
      if (rc) return rc;
    }
    bool here = false;
    for (void* pet = tree_->cgGetPet(n); pet && continue_; pet = tree_->cgGetSibling(pet)) {
      if (NodeMatches(tree_->cgGetDataItem(pet), single || implicitWalk_)) {
        matched_++;
        here = true;
        if (walkMode_ == 1) tree_->cgSetMatch(pet, bTrue); else tree_->cgSetVisibility(pet, bTrue);
      } else {
        // A file the filter hides also loses its selection, so nothing stays selected out of
        // sight. A single walk leaves the selection alone.
        if (walkMode_ == 0 && !single) tree_->cgSetSelectionState(pet, zqSelNone, bFalse);
        if (walkMode_ == 1) tree_->cgSetMatch(pet, bFalse); else tree_->cgSetVisibility(pet, bFalse);
      }
      if (++examined_ % 10 == 0) {
        if (activityCb_) {
          char shown[FILTER_PATH_ROOM];
          // Shortens a copy, because the walk goes on extending and cutting curPath_ itself.
          copyText(shown, curPath_, sizeof shown);
          strCompressPathName(shown, 50);
          continue_ = activityCb_(shown, examined_, matched_, activityData_) ? 1 : 0;
        } else {
          SwitchProcess(0);
        }
      }
    }
    if (void* child = tree_->cgGetChild(n); child && continue_) {
      const size_t before = std::strlen(curPath_);
      if (activityCb_) appendToPath(tree_->cgGetNodeName(child));
      int rc = TraverseTree(child, bFalse);
      curPath_[before] = '\0';
      // A match anywhere below makes this directory count as holding one, which is how the marks
      // climb to the start node. No match below is an ordinary outcome; other codes end the whole
      // walk.
      if (rc == 0) here = true;
      else if (rc != RC_FILTER_NO_MATCH) return rc;
    }
    if (walkMode_ == 1) tree_->cgSetMatch(n, here ? bTrue : bFalse);
    any = any || here;
    // The siblings of the start node lie outside the chosen subtree.
    if (n == startNode_) break;
    curPath_[cut] = '\0';
    if (void* next = tree_->cgGetSibling(n)) appendToPath(tree_->cgGetNodeName(next));
  }
  return any ? 0 : RC_FILTER_NO_MATCH;
}

// Has two paths. A node the criteria concern gets a full walk; another one gets a single walk with
// the owner rule alone. Finding no match is reported as 0 on both.
int DcgFilterEngine::cgDoFilter(void* node) {
  if (!startNode_) startNode_ = node;
  if (!node) node = startNode_;
  assert(node != nullptr && "nodeP != NULL");
  if (!node) return 0;
  // A search loads nodes, and the tree filters each one it loads: that
  // filter must leave the search's own walk as it was.
  const int mode = walkMode_, implicit = implicitWalk_, now = unrestrictedNow_, cont = continue_;
  const unsigned examined = examined_, matched = matched_;
  char path[FILTER_PATH_ROOM];
  std::memcpy(path, curPath_, sizeof path);
  walkMode_ = 0;
  implicitWalk_ = 0;
  continue_ = 1;
  int rc = 0;
  if (cgNodeIsFiltered(node)) {
    // node has just passed this same test, so the earlier root can fail it by lying outside the
    // present start node. Its old filter is then lifted by a walk that applies the owner rule
    // alone.
    if (filterRoot_ && !cgNodeIsFiltered(filterRoot_)) {
      unrestrictedNow_ = 1;
      rc = TraverseTree(filterRoot_, bFalse);
      // A stop during the lifting walk must not also cancel the new filter.
      continue_ = 1;
    }
    if (rc == 0 || rc == RC_FILTER_NO_MATCH) {
      rc = 0;
      unrestrictedNow_ = cgIsFullyWildcarded();
      if (!(appliedUnrestricted_ && unrestrictedNow_)) {
        appliedUnrestricted_ = unrestrictedNow_;
        filterRoot_ = node;
        rc = TraverseTree(node, bFalse);
        if (rc == RC_FILTER_NO_MATCH) rc = 0;
        // Files that were hidden and deselected are visible again, so directory states have to be
        // worked out anew.
        if (rc == 0 && unrestrictedNow_) ChangeSelStateInSubTree(node);
      }
    }
  } else {
    ActivityInit();
    implicitWalk_ = 1;
    rc = TraverseTree(node, bTrue);
    if (rc == RC_FILTER_NO_MATCH) rc = 0;
  }
  walkMode_ = mode, implicitWalk_ = implicit, unrestrictedNow_ = now, continue_ = cont;
  examined_ = examined, matched_ = matched;
  std::memcpy(curPath_, path, sizeof path);
  return rc;
}

int DcgFilterEngine::cgDoSearch() {
  // Without a start node there is nothing to search, which is reported like a search without hits.
  if (!startNode_) return RC_FILTER_NO_MATCH;
  walkMode_ = 1;
  implicitWalk_ = 0;
  ActivityInit();
  unrestrictedNow_ = cgIsFullyWildcarded();
  int rc = TraverseTree(startNode_, bFalse);
  walkMode_ = 0;
  return rc;
}

// Resets the modes but leaves the stored date bounds, which have no effect while the mode is
// "any". The filter runs last so that it sees the new criteria.
int DcgFilterEngine::cgReset() {
  cgSetFileMask("", FILTER_MASK_ALL);
  sizeLimit_ = 0;
  sizeMode_ = FILTER_SIZE_AT_LEAST;
  type_ = FILTER_TYPE_ANY;
  dateMode_ = FILTER_DATE_ANY;
  ExtReset();
  return startNode_ ? cgDoFilter(startNode_) : 0;
}

zqBool_t DcgFilterEngine::cgNodeIsFiltered(void* node) {
  if (!startNode_ || !tree_) return bFalse;
  void* n = node;
  while (n && n != startNode_) n = tree_->cgGetParent(n);
  if (!n) return bFalse;
  // Criteria that exclude nothing still count as a filter while the last applied one was
  // restrictive; that gives the one extra walk needed to show the hidden files again.
  return !appliedUnrestricted_ || !cgIsFullyWildcarded() ? bTrue : bFalse;
}

void DcgFilterEngine::cgGetStartDir(char* buf, zqBool_t pathOnly) {
  if (!buf) return;
  buf[0] = '\0';
  if (!startNode_ || !tree_) return;
  char fs[CG_FS_ROOM] = "", hl[CG_HL_ROOM] = "";
  if (tree_->cgGetFilespacePath(startNode_, bTrue, fs, hl, nullptr, nullptr) != 0) fs[0] = '\0';
  if (fs[0] == '\0') {
    if (!pathOnly) copyText(buf, tree_->cgGetNodeName(startNode_), CG_QUALIFIED_ROOM);
    return;
  }
  // The root filespace is left out when a path follows, to avoid a double slash: "/" with "/etc"
  // gives "/etc", while "/home" with "/ann" gives "/home/ann".
  if (std::strcmp(fs, "/") == 0) {
    copyText(buf, hl[0] ? hl : "/", CG_QUALIFIED_ROOM);
    return;
  }
  copyText(buf, fs, CG_QUALIFIED_ROOM);
  size_t used = std::strlen(buf);
  copyText(buf + used, hl, CG_QUALIFIED_ROOM - used);
}

// Applies to one node what TraverseTree does to a file; in a search the selection is left
// untouched.
void DcgFilterEngine::ModifyNode(void* node, zqBool_t matched, zqBool_t keepSelection) {
  if (!node || !tree_) return;
  if (walkMode_ == 0) {
    if (!matched && !keepSelection) tree_->cgSetSelectionState(node, zqSelNone, bFalse);
    tree_->cgSetVisibility(node, matched);
  } else {
    tree_->cgSetMatch(node, matched);
  }
}

// After a filter is lifted, directories that were wholly selected may now
// show files that the filter had deselected: their state follows the files.
void DcgFilterEngine::ChangeSelStateInSubTree(void* node) {
  if (!node || !tree_) return;
  // Children go first, because the parent's new state may depend on theirs.
  for (void* c = tree_->cgGetChild(node); c; c = tree_->cgGetSibling(c)) ChangeSelStateInSubTree(c);
  if (!tree_->cgIsNodeLoaded(node)) return;
  const zqSelState_t state = tree_->cgGetSelectionState(node);
  if (state != zqSelContents && state != zqSelSelected) return;
  unsigned files = 0, selected = 0;
  // Adds up the counts over all states to get the total. This relies on zqSelNone and
  // zqSelSelected being the ends of the enumeration's range.
  for (int s = zqSelNone; s <= zqSelSelected; s++) files += tree_->cgCountInState(node, bTrue, zqSelState_t(s));
  selected = files - tree_->cgCountInState(node, bTrue, zqSelNone);
  zqSelState_t now = state;
  // With 5 counted and 2 of them in zqSelNone, 3 are selected and the directory becomes partial.
  // If all are selected, or none were counted, its state stays.
  if (selected && selected < files) {
    now = zqSelPartial;
  } else if (files && !selected) {
    // No file here is selected, but a subdirectory may still be, and then the directory is partial
    // rather than unselected.
    bool child = false;
    for (void* c = tree_->cgGetChild(node); c && !child; c = tree_->cgGetSibling(c))
      child = tree_->cgGetSelectionState(c) != zqSelNone;
    now = child ? zqSelPartial : zqSelNone;
  }
  if (now == state) return;
  tree_->cgSetSelectionState(node, now, bFalse);
  tree_->cgSetSelectionState(node, now, bTrue);
}
