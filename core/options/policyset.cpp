// Reading the server's policy-set record into a set, and the trace dump of
// a set.
#include <cstdio>
#include <cstring>

#include "fdutil.h"
#include "optsessseams.h"
#include "policyobject.h"
#include "pool.h"
#include "trace.h"

// Turns the server's nested policy-set record into linked structures in the set's pool, and writes
// such a set to the trace. psqParsePolicySet sends the top-level items through forEachItem; a
// handler stores a value or walks the nested items of a class or copy group with the same walker,
// so the first failure at any depth ends the read. The DEFAULT, unknown and grace records are
// built after the walk, because the default class can only be chosen from the finished list. A
// refused read frees nothing: what it allocated stays in set->pool.
static const char trSrcFile[] = "policyset.cpp";

namespace {

using fdutil::get16;
using fdutil::get32;

constexpr uint32_t kItemHead = 4;

enum : uint16_t {
  kDomain = 2010, kSetName = 2020, kActivation = 2030, kDefaultName = 2040, kDefaultNumber = 2050,
  kGraceNumber = 2060, kValue2070 = 2070, kValue2080 = 2080,
  kClass = 3000, kClassName = 3010, kClassNumber = 3020, kDescription = 3030, kSpaceMgmt = 3040,
  kValue3050 = 3050, kFlag3060 = 3060, kText3070 = 3070,
  kBackupCG = 4000, kArchiveCG = 4001,
  kCGName = 4010, kCGNumber = 4020, kValue4030 = 4030, kValue4040 = 4040, kValue4050 = 4050,
  kValue4060 = 4060, kValue4070 = 4070, kValue4080 = 4080, kSerialization = 4090, kMode = 4100,
  kDestination = 4110,
};

// One item with its head removed. The value points into the caller's record and is not terminated,
// and length leaves out the head: an item whose length field says 6 has a length of 2 here.
struct Item {
  uint16_t code;
  const unsigned char* value;
  uint32_t length;
};

// Calls fn for each item of [p, p + n): 0, 136 for a length that is below
// the head or runs past what holds it, or fn's first failure.
template <typename F>
int forEachItem(const unsigned char* p, uint32_t n, F fn) {
  while (n > 0) {
    if (n < kItemHead) return RC_PROTOCOL_ERROR;
    uint32_t len = get16(p);
    // Both bounds matter to the loop. A length of at least 4 guarantees progress, and one no
    // larger than n keeps the unsigned subtraction from wrapping. With 14 bytes, an item of 8
    // leaves 6; a next item claiming 7 is refused before its value is touched.
    if (len < kItemHead || len > n) return RC_PROTOCOL_ERROR;
    int rc = fn(Item{static_cast<uint16_t>(get16(p + 2)), p + kItemHead, len - kItemHead});
    if (rc != 0) return rc;
    p += len;
    n -= len;
  }
  return 0;
}

struct Parser {
  PolicySet* set;
  int codeSet;

  // Memory comes back zeroed, and the parser depends on it: an item the server left out reads as 0
  // or null, an unused copy group slot is null, and texts are already terminated.
  void* alloc(size_t n) {
    void* p = mpAlloc(set->pool, static_cast<int>(n));
    if (p) std::memset(p, 0, n);
    return p;
  }

  // A text into the pool, terminated and converted to the client's code set.
  int text(const Item& it, char** out) {
    // A 0 byte inside the value would cut the C string short of what the server sent. A value of
    // length 0 passes and becomes an empty string.
    if (std::memchr(it.value, 0, it.length)) return RC_PROTOCOL_ERROR;
    auto* t = static_cast<char*>(alloc(it.length + 1));
    if (!t) return RC_NO_MEMORY;
    std::memcpy(t, it.value, it.length);
    optSeamCvt2ClientCS(codeSet, reinterpret_cast<unsigned char*>(t), static_cast<int>(it.length));
    *out = t;
    return 0;
  }
  // The three integer readers demand the exact width, so a two-byte value for a one-byte field is
  // refused instead of truncated. On refusal the target is left as it was.
  static int u8(const Item& it, uint8_t* out) {
    if (it.length != 1) return RC_PROTOCOL_ERROR;
    *out = it.value[0];
    return 0;
  }
  static int u16(const Item& it, uint16_t* out) {
    if (it.length != 2) return RC_PROTOCOL_ERROR;
    *out = static_cast<uint16_t>(get16(it.value));
    return 0;
  }
  static int u32(const Item& it, uint32_t* out) {
    if (it.length != 4) return RC_PROTOCOL_ERROR;
    *out = get32(it.value);
    return 0;
  }

  // The items both kinds of copy group have; extra takes the others.
  template <typename Group, typename Extra>
  int copyGroup(const Item& outer, Group* g, Extra extra) {
    // The template works for both group types because they use the same member names for these
    // five codes. An unknown code passes through extra, whose default returns 0 and so steps over
    // it.
    return forEachItem(outer.value, outer.length, [&](const Item& it) {
      switch (it.code) {
        case kCGName: return text(it, &g->name);
        case kCGNumber: return u32(it, &g->number);
        case kSerialization: return u8(it, &g->serialization);
        case kMode: return u8(it, &g->mode);
        case kDestination: return text(it, &g->destination);
        default: return extra(it);
      }
    });
  }

  int backupGroup(const Item& outer, pmBackupCopyGroup* g) {
    return copyGroup(outer, g, [&](const Item& it) {
      switch (it.code) {
        // The same code 4030 goes to a differently named field in each kind of group, which is why
        // it is handled here and not in copyGroup.
        case kValue4030: return u16(it, &g->frequency);
        case kValue4040: return u16(it, &g->value4040);
        case kValue4050: return u16(it, &g->value4050);
        case kValue4060: return u16(it, &g->value4060);
        case kValue4070: return u16(it, &g->value4070);
        default: return 0;
      }
    });
  }

  int archiveGroup(const Item& outer, pmArchiveCopyGroup* g) {
    return copyGroup(outer, g, [&](const Item& it) {
      switch (it.code) {
        case kValue4030: return u16(it, &g->value4030);
        case kValue4080: return u16(it, &g->value4080);
        default: return 0;
      }
    });
  }

  // A class's copy group of one kind: a second one is refused.
  template <typename Group, typename Read>
  int oneGroup(const pmMgmtClass* mc, Group*& slot, zqBool_t& kindSeen, int twoMsg, int twoRc, Read read) {
    if (slot) {
      // The name is only known if its item came before the groups; otherwise the message carries
      // an empty one.
      trNlsLogPrintf(trSrcFile, __LINE__, TR_POLICY, twoMsg, mc->name ? mc->name : "");
      return twoRc;
    }
    auto* g = static_cast<Group*>(alloc(sizeof(Group)));
    if (!g) return RC_NO_MEMORY;
    slot = g;
    // This flag belongs to the whole set: one class with such a group is enough to raise it, and
    // no later class lowers it.
    kindSeen = 1;
    return read(g);
  }

  int mgmtClass(const Item& outer) {
    auto* mc = static_cast<pmMgmtClass*>(alloc(sizeof(pmMgmtClass)));
    if (!mc) return RC_NO_MEMORY;
    int rc = forEachItem(outer.value, outer.length, [&](const Item& it) {
      switch (it.code) {
        case kClassName: return text(it, &mc->name);
        case kClassNumber: return u32(it, &mc->number);
        case kDescription: return text(it, &mc->description);
        case kSpaceMgmt: return u8(it, &mc->spaceMgmtTechnique);
        case kValue3050: return u16(it, &mc->value3050);
        case kFlag3060: {
          uint8_t b = 0;
          int r = u8(it, &b);
          // When the value has the wrong size b is still 0, so the flag reads false and the error
          // in r ends the read.
          mc->flag3060 = b == 1;
          return r;
        }
        case kText3070: return text(it, &mc->text3070);
        case kBackupCG:
          return oneGroup(mc, mc->backupCG, set->hasBackupCG, 20308, RC_PS_TWO_BACKUP_CG,
                          [&](pmBackupCopyGroup* g) { return backupGroup(it, g); });
        case kArchiveCG:
          return oneGroup(mc, mc->archiveCG, set->hasArchiveCG, 20309, RC_PS_TWO_ARCHIVE_CG,
                          [&](pmArchiveCopyGroup* g) { return archiveGroup(it, g); });
        default: return 0;
      }
    });
    if (rc != 0) return rc;
    if (!mc->name) {
      // Lookups and the sorted name list compare names: never a null one.
      mc->name = static_cast<char*>(alloc(1));
      if (!mc->name) return RC_NO_MEMORY;
    }
    // The class is linked only after its items were read without failure, so the list never holds
    // a half-read one. Pushing at the front reverses the order: A, B, C arrive and the list reads
    // C, B, A. pseudoRecords relies on this to find the latest match first.
    mc->next = set->mcList;
    set->mcList = mc;
    set->mcCount++;
    uint32_t len = static_cast<uint32_t>(std::strlen(mc->name));
    if (len > set->maxMCNameLength) set->maxMCNameLength = static_cast<uint16_t>(len);
    return 0;
  }

  int top(const Item& it) {
    switch (it.code) {
      case kDomain: return text(it, &set->domainName);
      case kSetName: return text(it, &set->policySetName);
      case kActivation:
        // The value is copied byte for byte, so the layout of nfDate is the layout on the wire. A
        // change to that struct changes which records are accepted.
        if (it.length != sizeof(nfDate)) return RC_PROTOCOL_ERROR;
        std::memcpy(&set->activationDate, it.value, sizeof(nfDate));
        return 0;
      case kDefaultName: return text(it, &set->defaultMCName);
      case kDefaultNumber: return u32(it, &set->defaultMCNumber);
      case kGraceNumber: return u32(it, &set->graceMCNumber);
      case kValue2070: return u16(it, &set->value2070);
      case kValue2080: return u16(it, &set->value2080);
      case kClass: return mgmtClass(it);
      default: return 0;
    }
  }

  // A pseudo record: number and name, nothing else.
  pmMgmtClass* pseudo(uint32_t number, const char* name) {
    auto* mc = static_cast<pmMgmtClass*>(alloc(sizeof(pmMgmtClass)));
    if (!mc) return nullptr;
    mc->number = number;
    mc->name = mpStrDup(set->pool, name);
    // A record whose name could not be allocated counts as a failure too, so one null test covers
    // both allocations.
    return mc->name ? mc : nullptr;
  }

  // The DEFAULT record is a copy of the class with the default class's
  // name: the latest to arrive when several have it, whatever the order of
  // the items in the record.
  int pseudoRecords() {
    const pmMgmtClass* match = nullptr;
    if (set->defaultMCName)
      for (const pmMgmtClass* mc = set->mcList; mc && !match; mc = mc->next)
        if (std::strcmp(mc->name, set->defaultMCName) == 0) match = mc;
    // A record without a default class name ends here as well, with the same code as a name that
    // no class has.
    if (!match) return RC_PS_NO_DEFAULT_MC;
    pmMgmtClass* d = pseudo(set->defaultMCNumber, psqDefaultName);
    set->unknownMC = pseudo(0, psqUnknownName);
    set->graceMC = pseudo(set->graceMCNumber, psqGraceName);
    if (!d || !set->unknownMC || !set->graceMC) return RC_NO_MEMORY;
    // The struct copy below overwrites the name, so it is kept aside and then put back, together
    // with the number and a null next that keeps the copy out of mcList. The copy group and text
    // pointers are shared with the original class, not duplicated; that holds because both live in
    // the same pool.
    char* name = d->name;
    *d = *match;
    d->name = name;
    d->number = set->defaultMCNumber;
    d->next = nullptr;
    set->defaultMC = d;
    return 0;
  }
};

const char* orNull(const char* s) { return s ? s : "<NULL>"; }

// A value of 0, which is also what a missing item leaves, comes out as Dynamic.
const char* serializationWord(uint8_t v) {
  switch (v) {
    case 1: return "Static";
    case 2: return "Shared Static";
    case 3: return "Shared Dynamic";
    default: return "Dynamic";
  }
}
const char* modeWord(uint8_t v) { return v == 2 ? "Absolute" : v == 1 ? "Modified" : "Unknown"; }
const char* spaceMgmtWord(uint8_t v) {
  switch (v) {
    case 1: return "Auto";
    case 2: return "Selective";
    case 3: return "None";
    default: return "Not supported - old server";
  }
}

void dumpClass(const pmMgmtClass* mc) {
  trNlsPrintf(trSrcFile, __LINE__, 20311, orNull(mc->name), mc->number, orNull(mc->description),
              spaceMgmtWord(mc->spaceMgmtTechnique), mc->value3050, mc->flag3060 ? "True" : "False",
              orNull(mc->text3070), mc->backupCG ? "Yes" : "No", mc->archiveCG ? "Yes" : "No");
  // A copy group gets a line of its own only when the class has one.
  if (const pmBackupCopyGroup* g = mc->backupCG)
    trNlsPrintf(trSrcFile, __LINE__, 20312, orNull(g->name), g->number, g->frequency, g->value4040, g->value4050,
                g->value4060, g->value4070, serializationWord(g->serialization), modeWord(g->mode),
                orNull(g->destination));
  if (const pmArchiveCopyGroup* g = mc->archiveCG)
    trNlsPrintf(trSrcFile, __LINE__, 20313, orNull(g->name), g->number, g->value4030, g->value4080,
                serializationWord(g->serialization), modeWord(g->mode), orNull(g->destination));
}

}  // namespace

extern "C" {

int psqParsePolicySet(PolicySet* set, const unsigned char* record, uint32_t length, int codeSet) {
  if (!set) return RC_BAD_ARG;
  // The floor of 14 characters is set before anything can fail, so the name width also covers the
  // grace record, which is not counted by mgmtClass.
  set->maxMCNameLength = static_cast<uint16_t>(sizeof psqGraceName - 1);
  if (length > 0 && !record) return RC_PROTOCOL_ERROR;
  Parser p{set, codeSet};
  // A length of 0 is allowed, even with a null record: the walk does nothing and pseudoRecords
  // then returns 183.
  int rc = forEachItem(record, length, [&](const Item& it) { return p.top(it); });
  if (rc == 0) rc = p.pseudoRecords();
  return rc;
}

}

// The whole set to the trace, for the POLICY class.
void psqTraceSet(const PolicySet* set, const char* node) {
  trNlsPrintf(trSrcFile, __LINE__, 20301, node ? node : "");
  char date[32];
  const nfDate& d = set->activationDate;
  // The year is held as two bytes, high one first: 7 and 232 give 7 * 256 + 232 = 2024.
  std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:%02u", (d.year[0] << 8) | d.year[1], d.mon, d.day,
                d.hour, d.min, d.sec);
  trNlsPrintf(trSrcFile, __LINE__, 20310, orNull(set->domainName), orNull(set->policySetName), date,
              orNull(set->defaultMCName), set->defaultMCNumber, set->graceMCNumber, set->value2070, set->value2080,
              set->mcCount, set->hasBackupCG ? "Yes" : "No", set->hasArchiveCG ? "Yes" : "No");
  // The default class appears twice in the dump, here as DEFAULT and again under its own name in
  // the list. The unknown and grace records are not printed.
  if (set->defaultMC) dumpClass(set->defaultMC);
  for (const pmMgmtClass* mc = set->mcList; mc; mc = mc->next) dumpClass(mc);
}
