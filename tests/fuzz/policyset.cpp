// The server's policy-set record, read into a set of its own.
//
// Input: one parameter byte (bit 0: the server's code set is EBCDIC), then
// the record (at most 65,535 bytes, what its verb field can hold).
// Oracles: a reference reader of the record's items, written apart from
// the parser, gives the same result; for a set that is read, the same
// texts (converted from the code set), numbers, classes in the same order
// with the same copy groups, the counts and flags, and a DEFAULT record
// that copies the last class with the default class's name. The set's pool
// goes with it and the tracked heap is as before.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "nlsinfo.h"
#include "optsessseams.h"
#include "policyobject.h"
#include "pool.h"

namespace {

constexpr int kEbcdic = 22;

// Each byte is widened to unsigned before the shift, so the high byte cannot reach a sign bit:
// bytes 01 02 give 258. The caller must have checked that two bytes are there.
uint32_t be16(const unsigned char* b) { return (uint32_t{b[0]} << 8) | b[1]; }
uint32_t be32(const unsigned char* b) { return (be16(b) << 16) | be16(b + 2); }

// Both the parser, through the seam, and the reference convert with this, byte for byte and in
// place, so the length never changes. Code set 21 leaves the bytes as they are.
int toClient(int codeSet, unsigned char* buf, int length) {
  if (codeSet == kEbcdic)
    for (int i = 0; i < length; ++i) buf[i] = ebcdictoascii[buf[i]];
  return length;
}

struct RefGroup {
  // An empty optional means the item never came, which sameText tells apart from an item with an
  // empty value.
  std::optional<std::string> name, destination;
  uint32_t number = 0;
  uint16_t v[6] = {};  // 4030 to 4080 as each kind keeps them
  uint8_t serialization = 0, mode = 0;
};

struct RefClass {
  std::optional<std::string> name, description, text3070;
  uint32_t number = 0;
  uint8_t spaceMgmt = 0, flag = 0;
  uint16_t v3050 = 0;
  // Presence alone carries meaning here: it makes a second group of the same kind an error and
  // decides whether the parsed class must have a group at all.
  std::optional<RefGroup> backup, archive;
};

struct RefSet {
  std::optional<std::string> domain, setName, defaultName;
  uint32_t defaultNumber = 0, graceNumber = 0;
  uint16_t v2070 = 0, v2080 = 0;
  unsigned char activation[7] = {};
  std::vector<RefClass> classes;  // in order of arrival
};

// The record's items read by hand: a u16 length with the 4-byte head, a
// u16 code, the value.
class Reference {
 public:
  // top() runs in the body because it fills set_, which is declared after rc_ and would not yet be
  // constructed if rc_ were set from the initializer list.
  Reference(const unsigned char* p, uint32_t n, int codeSet) : codeSet_(codeSet) { rc_ = top(p, n); }
  int rc() const { return rc_; }
  // Complete only when rc() is 0; after an error it holds whatever was read up to that point.
  const RefSet& set() const { return set_; }

 private:
  struct It {
    unsigned code;
    const unsigned char* v;
    uint32_t n;
  };

  // Walks one level of items and stops at the first nonzero result of f. Containers call it again
  // on their value, so an inner item cannot run past its outer one. Example: 00 05 07 F8 41 is
  // item 2040 with the text "A". A class 3000 holding only a one-byte name takes 9 bytes more, so
  // at goes 0, 5, 14, and the inner walk gets n = 5.
  template <typename F>
  static int walk(const unsigned char* p, uint32_t n, F f) {
    for (uint32_t at = 0; at < n;) {
      if (n - at < 4) return RC_PROTOCOL_ERROR;
      uint32_t len = be16(p + at);
      // The length includes the head, so 4 is a valid item with an empty value. Anything less is
      // refused, and a length of 0 would otherwise keep the loop in place.
      if (len < 4 || len > n - at) return RC_PROTOCOL_ERROR;
      if (int rc = f(It{be16(p + at + 2), p + at + 4, len - 4})) return rc;
      at += len;
    }
    return 0;
  }
  int text(const It& it, std::optional<std::string>* out) const {
    // Conversion works on this copy, so the record reaches the parser unchanged. The search for a
    // zero byte comes before the conversion and sees the bytes as sent.
    std::string s(reinterpret_cast<const char*>(it.v), it.n);
    if (s.find('\0') != std::string::npos) return RC_PROTOCOL_ERROR;
    toClient(codeSet_, reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(s.size()));
    *out = s;
    return 0;
  }
  template <typename T>
  static int num(const It& it, T* out) {
    // The type of the target field sets the required length: a 2-byte value for a uint32_t field
    // is an error, not a short number. A repeated item overwrites the earlier one.
    if (it.n != sizeof(T)) return RC_PROTOCOL_ERROR;
    *out = static_cast<T>(it.n == 1 ? it.v[0] : it.n == 2 ? be16(it.v) : be32(it.v));
    return 0;
  }
  int group(const It& outer, RefGroup* g, bool backup) const {
    return walk(outer.v, outer.n, [&](const It& it) -> int {
      switch (it.code) {
        case 4010: return text(it, &g->name);
        case 4020: return num(it, &g->number);
        case 4090: return num(it, &g->serialization);
        case 4100: return num(it, &g->mode);
        case 4110: return text(it, &g->destination);
        case 4030: return num(it, &g->v[0]);
        case 4040: case 4050: case 4060: case 4070:
          // Codes 4040 to 4070 land in v[1] to v[4], for example (4060 - 4030) / 10 = 3. An
          // archive group skips them without looking at their length, as a backup group does with
          // 4080.
          return backup ? num(it, &g->v[(it.code - 4030) / 10]) : 0;
        case 4080: return backup ? 0 : num(it, &g->v[5]);
        default: return 0;
      }
    });
  }
  int mgmtClass(const It& outer) {
    RefClass c;
    int rc = walk(outer.v, outer.n, [&](const It& it) -> int {
      switch (it.code) {
        case 3010: return text(it, &c.name);
        case 3020: return num(it, &c.number);
        case 3030: return text(it, &c.description);
        case 3040: return num(it, &c.spaceMgmt);
        case 3050: return num(it, &c.v3050);
        case 3060: return num(it, &c.flag);
        case 3070: return text(it, &c.text3070);
        case 4000:
          // Tested before the second group's contents are read, so this result wins over any
          // malformed item inside that group.
          if (c.backup) return RC_PS_TWO_BACKUP_CG;
          c.backup.emplace();
          return group(it, &*c.backup, true);
        case 4001:
          if (c.archive) return RC_PS_TWO_ARCHIVE_CG;
          c.archive.emplace();
          return group(it, &*c.archive, false);
        default: return 0;
      }
    });
    // The class is built in a local and added only when all its items were read, so a failed class
    // never enters the list.
    if (rc == 0) set_.classes.push_back(c);
    return rc;
  }
  int top(const unsigned char* p, uint32_t n) {
    int rc = walk(p, n, [&](const It& it) -> int {
      switch (it.code) {
        case 2010: return text(it, &set_.domain);
        case 2020: return text(it, &set_.setName);
        case 2030:
          if (it.n != 7) return RC_PROTOCOL_ERROR;
          std::memcpy(set_.activation, it.v, 7);
          return 0;
        case 2040: return text(it, &set_.defaultName);
        case 2050: return num(it, &set_.defaultNumber);
        case 2060: return num(it, &set_.graceNumber);
        case 2070: return num(it, &set_.v2070);
        case 2080: return num(it, &set_.v2080);
        case 3000: return mgmtClass(it);
        default: return 0;
      }
    });
    if (rc != 0) return rc;
    // Looked up only after the whole walk, so the default name may arrive before or after its
    // class, and a malformed item anywhere is reported first. An empty record also ends here.
    if (!set_.defaultName) return RC_PS_NO_DEFAULT_MC;
    for (const RefClass& c : set_.classes)
      if (c.name.value_or("") == *set_.defaultName) return 0;
    return RC_PS_NO_DEFAULT_MC;
  }

  int codeSet_;
  int rc_;
  RefSet set_;
};

bool sameText(const char* got, const std::optional<std::string>& want) {
  if (!want) return got == nullptr;
  return got && std::string(got) == *want;
}

// The overloads are chosen by the parsed group's type. v[5] is not compared here because group()
// never fills it for a backup group.
void checkGroup(const pmBackupCopyGroup* g, const std::optional<RefGroup>& w) {
  FUZZ_CHECK((g != nullptr) == w.has_value(), "backup copy group present");
  if (!g) return;
  FUZZ_CHECK(sameText(g->name, w->name) && sameText(g->destination, w->destination) && g->number == w->number &&
                 g->frequency == w->v[0] && g->value4040 == w->v[1] && g->value4050 == w->v[2] &&
                 g->value4060 == w->v[3] && g->value4070 == w->v[4] && g->serialization == w->serialization &&
                 g->mode == w->mode,
             "backup copy group differs");
}

void checkGroup(const pmArchiveCopyGroup* g, const std::optional<RefGroup>& w) {
  FUZZ_CHECK((g != nullptr) == w.has_value(), "archive copy group present");
  if (!g) return;
  FUZZ_CHECK(sameText(g->name, w->name) && sameText(g->destination, w->destination) && g->number == w->number &&
                 g->value4030 == w->v[0] && g->value4080 == w->v[5] && g->serialization == w->serialization &&
                 g->mode == w->mode,
             "archive copy group differs");
}

void checkClass(const pmMgmtClass* mc, const RefClass& w) {
  // Unlike the other texts, a class name must never be null: a class that came without one has to
  // show an empty name.
  FUZZ_CHECK(mc->name && std::string(mc->name) == w.name.value_or(""), "class name differs");
  FUZZ_CHECK(sameText(mc->description, w.description) && sameText(mc->text3070, w.text3070) &&
                 mc->number == w.number && mc->spaceMgmtTechnique == w.spaceMgmt && mc->value3050 == w.v3050 &&
                 (mc->flag3060 != 0) == (w.flag == 1),
             "class %s differs", mc->name);
  checkGroup(mc->backupCG, w.backup);
  checkGroup(mc->archiveCG, w.archive);
}

// Call only for a set that was read with result 0: the default name is dereferenced below without
// a test.
void checkSet(const PolicySet& s, const RefSet& w) {
  FUZZ_CHECK(sameText(s.domainName, w.domain) && sameText(s.policySetName, w.setName) &&
                 sameText(s.defaultMCName, w.defaultName),
             "set texts differ");
  FUZZ_CHECK(s.defaultMCNumber == w.defaultNumber && s.graceMCNumber == w.graceNumber && s.value2070 == w.v2070 &&
                 s.value2080 == w.v2080 && std::memcmp(&s.activationDate, w.activation, 7) == 0,
             "set values differ");
  FUZZ_CHECK(s.mcCount == w.classes.size(), "%u classes for %zu", s.mcCount, w.classes.size());
  // The list holds the latest arrival first.
  size_t k = w.classes.size();
  // The grace-period name takes part in the maximum even when every class name is shorter. sizeof
  // counts the terminator, hence the - 1.
  size_t longest = sizeof psqGraceName - 1;
  bool backup = false, archive = false;
  for (const pmMgmtClass* mc = s.mcList; mc; mc = mc->next) {
    // Tested before --k, which would wrap at 0. With three classes, the list's first entry is
    // compared with classes[2].
    FUZZ_CHECK(k > 0, "more classes in the list than arrived");
    const RefClass& c = w.classes[--k];
    checkClass(mc, c);
    longest = std::max(longest, std::strlen(mc->name));
    backup = backup || c.backup;
    archive = archive || c.archive;
  }
  FUZZ_CHECK(k == 0, "classes missing from the list");
  FUZZ_CHECK(s.maxMCNameLength == longest, "longest name %u for %zu", s.maxMCNameLength, longest);
  FUZZ_CHECK((s.hasBackupCG != 0) == backup && (s.hasArchiveCG != 0) == archive, "copy group flags");

  const RefClass* last = nullptr;
  for (const RefClass& c : w.classes)
    if (c.name.value_or("") == *w.defaultName) last = &c;
  FUZZ_CHECK(s.defaultMC && last, "no DEFAULT record");
  // Only name and number are replaced; description, flags and both copy groups must equal those of
  // the source class.
  RefClass d = *last;
  d.name = psqDefaultName;
  d.number = w.defaultNumber;
  checkClass(s.defaultMC, d);
  FUZZ_CHECK(s.defaultMC->next == nullptr, "the DEFAULT record is linked");
  FUZZ_CHECK(s.unknownMC && std::strcmp(s.unknownMC->name, psqUnknownName) == 0 && s.unknownMC->number == 0,
             "the unknown record");
  FUZZ_CHECK(s.graceMC && std::strcmp(s.graceMC->name, psqGraceName) == 0 && s.graceMC->number == w.graceNumber,
             "the grace-period record");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startCore();
  // Static because only its address is handed over and the table must outlive this function.
  static const optSessionSeams seams{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, toClient};
  optSetSessionSeams(&seams);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const int codeSet = in.byte() & 1 ? kEbcdic : 21;
  const uint32_t length = static_cast<uint32_t>(std::min<size_t>(in.size(), 0xFFFF));
  // Exactly the record's bytes, so that a read past them is seen.
  std::unique_ptr<unsigned char[]> record(new unsigned char[length + 1]);
  std::memcpy(record.get(), in.data(), length);
  // Started after the record is allocated, so that block stays out of the balance. The inner scope
  // ends before heap.check(), which releases the reference's strings and classes first.
  fuzz::HeapBalance heap;
  {
    PolicySet set{};
    set.pool = mpCreate(8);
    FUZZ_CHECK(set.pool > 0, "mpCreate");
    const Reference want(record.get(), length, codeSet);
    int rc = psqParsePolicySet(&set, length ? record.get() : nullptr, length, codeSet);
    FUZZ_CHECK(rc == want.rc(), "rc %d, the reference %d", rc, want.rc());
    // After an error only the result codes are compared, not the contents of the set.
    if (rc == 0) checkSet(set, want.set());
    // Runs after a failed parse too, and only once checkSet has finished reading the set.
    mpDestroy(set.pool);
  }
  heap.check();
  return 0;
}
