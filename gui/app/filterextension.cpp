// Owner, group and the further date ranges of the filter.

#include "filterextension.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <ctime>

#include "attrib.h"
#include "identity.h"

namespace {

// Tests a file's owner, group, modification date and access date for the filter engine. The
// setters turn names into numeric ids once and store the date ranges; MatchesExtendedSpec then
// compares them with the node's attribute block, leaving the date comparison to the derived class
// through MatchesDate. An implicit owner, fixed at construction, is the starting value of the
// owner criterion and the one ExtReset returns to.
enum : unsigned char { kDateAny = 1 };

void keepName(char* dst, const char* src) {
  size_t n = src ? strnlen(src, DFilterExtension::kNameRoom - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// A name of decimal digits only, as an id: -1 when it is not one, -2 when
// it is too large for any id.
long numericId(const char* name) {
  const char* end = name + std::strlen(name);
  // Checking the digits first turns away signs and mixed names such as "-5" or "12a", which are
  // then reported as not being a number.
  for (const char* p = name; p < end; ++p)
    if (*p < '0' || *p > '9') return -1;
  unsigned long long v = 0;
  auto [ptr, ec] = std::from_chars(name, end, v);
  // Covers both overflow of the 64-bit value and numbers beyond 32 bits: 4294967295 is accepted,
  // 4294967296 is not.
  if (ec != std::errc() || ptr != end || v > UINT32_MAX) return FILTER_ID_NONE;
  return static_cast<long>(v);
}

// Empty: any; a known name: its id; digits: the number; else none.
long idOf(const char* name, bool group) {
  if (!name || !name[0]) return FILTER_ID_ANY;
  // The database is asked before the digits are read, so a user or group actually named "100" wins
  // over the id 100.
  if (group) {
    if (const struct group* g = getgrnam(name)) return static_cast<long>(g->gr_gid);
  } else if (const struct passwd* p = getpwnam(name)) {
    return static_cast<long>(p->pw_uid);
  }
  long n = numericId(name);
  // The "not a number" answer -1 has the same value as FILTER_ID_ANY. Without this change an
  // unknown name would match every file instead of none.
  return n == -1 ? FILTER_ID_NONE : n;
}

bool idMatches(long wanted, const Attrib* a, bool group) {
  // This test comes before the null check, so a file without attributes passes when any id will do
  // and fails when a particular one is wanted.
  if (wanted == FILTER_ID_ANY) return true;
  if (wanted == FILTER_ID_NONE || !a) return false;
  return static_cast<long>(group ? a->dep.gid : a->dep.uid) == wanted;
}

}  // namespace

DFilterExtension::DFilterExtension(DcgBaseTree* tree)
    : currentUser_(static_cast<uint32_t>(getuid())),
      extOperation_(tree ? tree->cgGetOperationType() : cliBackup),
      passwordUsable_(psGetpswdA()) {
  // Without the password file a user sees only his own files in the trees
  // of local backups.
  implicitOwner_ = !passwordUsable_ && (extOperation_ == cliBackup || extOperation_ == cliIncrByDate)
                       ? static_cast<long>(currentUser_)
                       : FILTER_ID_ANY;
  // Set here so that the owner rule already holds for a walk made before any criterion is chosen.
  ownerId_ = implicitOwner_;
  dateLocal(&modFrom_);
  modTo_ = accFrom_ = accTo_ = modFrom_;
}

void DFilterExtension::cgSetModDates(const nfDate* from, const nfDate* to, unsigned char mode) {
  if (from) modFrom_ = *from;
  if (to) modTo_ = *to;
  modMode_ = mode;
}

void DFilterExtension::cgGetModDates(nfDate* from, nfDate* to, unsigned char* mode) {
  if (from) *from = modFrom_;
  if (to) *to = modTo_;
  if (mode) *mode = modMode_;
}

void DFilterExtension::cgSetAccDates(const nfDate* from, const nfDate* to, unsigned char mode) {
  if (from) accFrom_ = *from;
  if (to) accTo_ = *to;
  accMode_ = mode;
}

void DFilterExtension::cgGetAccDates(nfDate* from, nfDate* to, unsigned char* mode) {
  if (from) *from = accFrom_;
  if (to) *to = accTo_;
  if (mode) *mode = accMode_;
}

void DFilterExtension::cgSetSpecUser(const char* name) {
  keepName(ownerName_, name);
  // Looks up the kept, possibly shortened name, so the id always belongs to what cgGetSpecUser
  // returns. Later changes in the user database count only after another call.
  ownerId_ = idOf(ownerName_, false);
}

void DFilterExtension::cgSetSpecGroup(const char* name) {
  keepName(groupName_, name);
  groupId_ = idOf(groupName_, true);
}

zqBool_t DFilterExtension::ExtIsFullyWildcarded() {
  const bool dates = modMode_ == kDateAny && accMode_ == kDateAny;
  if (extOperation_ == cliArchive) return ownerId_ == FILTER_ID_ANY && groupId_ == FILTER_ID_ANY && dates;
  // Without the password file an owner id does not count as a restriction here: an unrestricted
  // walk still calls MatchImplicit, which tests ownerId_. Archive trees are judged by the ids
  // alone.
  const bool owner = ownerId_ == FILTER_ID_ANY || !passwordUsable_;
  const bool group = groupId_ == FILTER_ID_ANY || !passwordUsable_;
  return owner && group && dates ? bTrue : bFalse;
}

zqBool_t DFilterExtension::MatchesUser(DcgBaseNode* node) {
  return node && idMatches(ownerId_, node->attrib, false) ? bTrue : bFalse;
}

zqBool_t DFilterExtension::MatchesGroup(DcgBaseNode* node) {
  return node && idMatches(groupId_, node->attrib, true) ? bTrue : bFalse;
}

zqBool_t DFilterExtension::matchesTime(DcgBaseNode* node, bool access, const nfDate* from, const nfDate* to,
                                       unsigned char mode) {
  // Comes before the attribute check, so files without attributes are not lost when no date was
  // asked for.
  if (mode == kDateAny) return bTrue;
  // Without a local attribute block there is no time to compare.
  if (!node || !node->attrib) return bFalse;
  const time_t t = static_cast<time_t>(access ? node->attrib->dep.atime : node->attrib->dep.mtime);
  struct tm local {};
  // The time is turned into a local calendar date, because the bounds are dates too; a time that
  // cannot be converted matches no range.
  if (!localtime_r(&t, &local)) return bFalse;
  nfDate value{};
  dateConvert(&local, &value);
  return MatchesDate(&value, from, to, mode);
}

zqBool_t DFilterExtension::MatchesModDate(DcgBaseNode* node) {
  return matchesTime(node, false, &modFrom_, &modTo_, modMode_);
}

zqBool_t DFilterExtension::MatchesAccDate(DcgBaseNode* node) {
  return matchesTime(node, true, &accFrom_, &accTo_, accMode_);
}

zqBool_t DFilterExtension::MatchesExtendedSpec(DcgBaseNode* node) {
  // The owner test also rejects a null node, and the id comparisons spare the time conversions for
  // files that already failed.
  return MatchesUser(node) && MatchesGroup(node) && MatchesModDate(node) && MatchesAccDate(node) ? bTrue : bFalse;
}

void DFilterExtension::ExtReset() {
  // Goes back to the implicit owner rather than to any owner, so a reset does not show more files
  // than a new filter would.
  ownerId_ = implicitOwner_;
  groupId_ = FILTER_ID_ANY;
  ownerName_[0] = groupName_[0] = '\0';
  modMode_ = accMode_ = kDateAny;
}
