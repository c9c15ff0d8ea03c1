// Transfer estimation and the transfer history per server.

#include "estimation.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "appstate.h"
#include "attrib.h"
#include "backupstats.h"
#include "basedataserver.h"
#include "filesystemtree.h"
#include "motifapplication.h"
#include "numfmt.h"
#include "optobject.h"
#include "restorestats.h"
#include "session.h"
#include "soup.h"
#include "trace.h"

static const char trSrcFile[] = "estimation.cpp";

namespace {

constexpr int kKeyRoom = 128;
// The longest suffix, ".compressionRatio", has 17 characters: 110 + 17 and the terminator fill
// kKeyRoom exactly. A longer suffix needs a lower limit here, or snprintf would cut the key.
constexpr int kLongestAddress = 110;  // leaves room for the longest suffix
constexpr int kDefaultReadRate = 1024;
constexpr double kDefaultDataBaseTime = 0.03;
constexpr double kMostSizeFactor = 0.95;

cgEstimationClock_t estimationClock = nullptr;

// The four keys of the current server; ok is false when there is no
// preferences store, no session or an address too long for a key.
struct History {
  DcgBaseDataServer* store = nullptr;
  char transferRate[kKeyRoom] = "";
  char readWriteRate[kKeyRoom] = "";
  char dataBaseTime[kKeyRoom] = "";
  char compressionRatio[kKeyRoom] = "";
  bool ok = false;

  History() {
    MotifApplication* app = ciSoupApplication();
    store = app ? static_cast<DcgBaseDataServer*>(app->getBaseDataServer()) : nullptr;
    DcgAppState* state = soupAppState();
    Sess_o* s = state ? state->cgGetCurrentSession() : nullptr;
    const char* address = s ? s->sessGetString(s, sfServerAddr) : nullptr;
    // ok stays false here, and the key texts stay empty. Callers test ok before they use store,
    // which may be null.
    if (!store || !address || std::strlen(address) > kLongestAddress) return;
    std::snprintf(transferRate, kKeyRoom, "%s.transferRate", address);
    std::snprintf(readWriteRate, kKeyRoom, "%s.readWriteRate", address);
    std::snprintf(dataBaseTime, kKeyRoom, "%s.dataBaseTime", address);
    std::snprintf(compressionRatio, kKeyRoom, "%s.compressionRatio", address);
    ok = true;
  }
  // A stored rate, never negative; false when the key is missing.
  bool rate(const char* key, unsigned* out) {
    int v = 0;
    if (!store->getInt(key, &v, 0, 0, INT_MAX)) return false;
    *out = static_cast<unsigned>(v);
    return true;
  }
  // The new rate, or its mean with the stored one (rounded down).
  void averageRate(const char* key, unsigned value) {
    unsigned stored = 0;
    // Without a stored figure the new one is kept whole; averaging it with 0 would halve it.
    // Stored 1000 and new 2000 give 1500.
    if (rate(key, &stored)) value = (value + stored) / 2;
    store->setInt(key, value > INT_MAX ? INT_MAX : static_cast<int>(value));
  }
};

// A non-negative figure truncated into 32 bits; what lies beyond is the most.
unsigned truncated(double v) {
  // Written as a negation so that a NaN also gives 0. The upper bound is tested before the cast
  // because converting a double outside the range of unsigned is undefined.
  if (!(v > 0.0)) return 0;
  return v >= 4294967295.0 ? UINT_MAX : static_cast<unsigned>(v);
}

}  // namespace

void cgSetEstimationClock(cgEstimationClock_t clock) { estimationClock = clock; }
time_t cgEstimationNow() { return estimationClock ? estimationClock() : time(nullptr); }

void DcgEstimation::cgStoreTransferRate(const DcgBackupStatus& s) {
  if (s.lastErrorText[0]) return;
  StoreTransferRate(s.objectsSent, s.objectsInspected, s.bytesTransferred, s.elapsedMicroseconds,
                    s.transferMicroseconds, s.compressionPercent);
}

void DcgEstimation::cgStoreTransferRate(const DcgRestoreStatus& s) {
  if (s.lastMessage[0]) return;
  StoreTransferRate(s.restored, s.processed, s.bytes, s.elapsed, s.transferTime, CG_NO_COMPRESSION_RATIO);
}

void DcgEstimation::StoreTransferRate(unsigned sent, unsigned processed, zqUint64_t bytes, double elapsedUs,
                                      double transferUs, int compressionRatio) {
  const uint64_t allBytes = I64toU64(bytes);
  if (allBytes == 0) return;
  History h;
  if (!h.ok) return;

  const uint64_t kb = allBytes >> 10;
  // The added half turns the truncation into rounding to the nearest whole rate.
  const unsigned transferRate = truncated(numCalcOnlyXferRate(bytes, transferUs) + 0.5);
  const uint64_t averageKB = sent ? kb / sent : 0;
  if (transferRate != 0) h.averageRate(h.transferRate, transferRate);

  // The time outside the transfer is split between reading and per-object overhead, and the
  // reading share grows with the average object size. An average of 2048 KB gives 2, cut to 0.95,
  // so at least a twentieth is left for the overhead.
  double sizeFactor = Div64byU32(U64toI64(averageKB), 1024);
  if (sizeFactor > kMostSizeFactor) sizeFactor = kMostSizeFactor;
  // The engine's transfer time is part of the run's elapsed time; a clock
  // that says otherwise leaves no overhead rather than a negative one.
  double overTime = elapsedUs - transferUs;
  if (overTime < 0.0) overTime = 0.0;
  const double readTime = overTime * sizeFactor;
  // Microseconds become whole seconds, rounded to the nearest: 1,400,000 gives 1 and 1,500,000
  // gives 2. Below half a second the result is 0, which the next line must not divide by.
  const uint64_t readSeconds = truncated((readTime + 500000.0) / 1000000.0);
  const unsigned readRate = readSeconds ? static_cast<unsigned>(kb / readSeconds) : 0;
  h.averageRate(h.readWriteRate, readRate);

  // Keeps the per-object division below defined when no object was processed.
  if (processed == 0) processed = 1;
  // What reading did not take, in seconds per processed object: 500,000 microseconds over 10
  // objects is 0.05.
  double dbTime = (overTime - readTime) / (static_cast<double>(processed) * 1000000.0);
  double storedTime = 0.0;
  if (h.store->getDouble(h.dataBaseTime, &storedTime)) dbTime = (dbTime + storedTime) / 2.0;
  h.store->setDouble(h.dataBaseTime, dbTime);

  if (Trace[TR_STATS]) {
    trPrintf(trSrcFile, __LINE__, "(store) averageKB: %llu kB\n", static_cast<unsigned long long>(averageKB));
    trPrintf(trSrcFile, __LINE__, "(store) transRate: %u kB/s\n", transferRate);
    trPrintf(trSrcFile, __LINE__, "(store) avgKBdivByOneMB: %g\n", sizeFactor);
    trPrintf(trSrcFile, __LINE__, "(store) overTime: %g\n", overTime);
    trPrintf(trSrcFile, __LINE__, "(store) readTime: %g \xc2\xb5s\n", readTime);
    trPrintf(trSrcFile, __LINE__, "(store) readRate: %u kB/s\n", readRate);
    trPrintf(trSrcFile, __LINE__, "(store) dbTime: %g s\n", dbTime);
    trPrintf(trSrcFile, __LINE__, "(store) compRatio: %d\n", compressionRatio);
  }

  if (compressionRatio > CG_NO_COMPRESSION_RATIO) {
    int stored = 0;
    if (h.store->getInt(h.compressionRatio, &stored)) compressionRatio = (compressionRatio + stored) / 2;
    h.store->setInt(h.compressionRatio, compressionRatio);
  }
}

void DcgEstimation::cgReset() {
  History h;
  if (!h.ok) return;
  // With transferRate gone, cgCalcEstimatedTime answers -1 for this server until a run stores a
  // new one.
  for (const char* key : {h.transferRate, h.readWriteRate, h.dataBaseTime, h.compressionRatio})
    h.store->cgDeleteItem(key);
}

int DcgEstimation::cgCalcEstimatedTime(char* buf, cgEstimationProgress_t routine, void* data) {
  // The counters are members, so a second call on the same object must start them again from zero.
  selectedCount = 0;
  selectedBytes = zqUint64_t{};
  progress = routine;
  progressData = data;
  if (buf) buf[0] = '\0';
  if (!tree) return -1;
  // Counting comes before the checks that can refuse an estimate, so the selected count and bytes
  // are valid even when the answer is -1, except without a tree, where both are 0.
  if (int rc = cgTraverseTree(tree->cgGetRoot())) return rc;
  if (tree->cgGetOperationType() == cliArchiveDelete) return -1;

  History h;
  unsigned transferRate = 0;
  // A stored rate of 0 is refused like a missing one, since the rate divides the kilobytes below.
  if (!h.ok || !h.rate(h.transferRate, &transferRate) || transferRate == 0) return -1;
  // The defaults are set first because rate() leaves its output alone when the key is missing.
  unsigned readRate = kDefaultReadRate;
  h.rate(h.readWriteRate, &readRate);
  double dbTime = kDefaultDataBaseTime;
  h.store->getDouble(h.dataBaseTime, &dbTime);
  int ratio = 0;
  h.store->getInt(h.compressionRatio, &ratio);
  clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  // The history may come from runs with compression; it must not shorten the estimate while the
  // option is off.
  if (!o || !o->compression) ratio = 0;
  // A figure no run could have stored (an edited file) would turn the time
  // negative: more than everything saved counts as everything.
  if (ratio > 100) ratio = 100;

  const uint64_t kb = I64toU64(selectedBytes) >> 10;
  if (Trace[TR_STATS]) {
    trPrintf(trSrcFile, __LINE__, "(calc) totalKB:        %llu\n", static_cast<unsigned long long>(kb));
    trPrintf(trSrcFile, __LINE__, "(calc) totalSelected:  %u\n", selectedCount);
    trPrintf(trSrcFile, __LINE__, "(calc) transRate:      %u\n", transferRate);
    trPrintf(trSrcFile, __LINE__, "(calc) readRate:       %u\n", readRate);
    trPrintf(trSrcFile, __LINE__, "(calc) dbTime:         %g\n", dbTime);
  }
  // Transfer, reading and per-object overhead are added as if they ran one after another. With
  // 10240 KB, rates of 1024 and 2048, and 8 objects at 0.25 s, that is 10 + 5 + 2 = 17 seconds.
  uint64_t seconds = static_cast<uint32_t>(kb / transferRate);
  // A stored read rate of 0 adds no reading time and must not reach the division.
  if (readRate) seconds += static_cast<uint32_t>(kb / readRate);
  seconds += truncated(dbTime * selectedCount);
  // The ratio shortens the whole sum, not just the transfer: 20 per cent turns 17 seconds into 13,
  // rounded down, and 100 per cent gives 0.
  if (ratio != 0) seconds = static_cast<uint64_t>(100 - ratio) * seconds / 100;

  if (buf)
    std::snprintf(buf, CG_ESTIMATE_ROOM, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds % 3600 / 60), static_cast<unsigned long long>(seconds % 60));
  return 0;
}

// Siblings are walked in the loop and children by recursion, so the stack grows with the depth of
// the tree and not with the width of a directory.
int DcgEstimation::cgTraverseTree(void* node) {
  // Counted: a chosen object that the filter shows and the policy does not exclude.
  auto counts = [this](void* n) {
    return tree->cgGetSelectionState(n) == zqSelSelected && tree->cgIsNodeVisible(n) && !tree->cgIsNodeExcluded(n);
  };
  for (void* n = node; n; n = tree->cgGetSibling(n)) {
    // Skips the whole subtree without loading it. A node in a state other than none or selected is
    // not counted itself, but its contents are still searched.
    if (tree->cgGetSelectionState(n) == zqSelNone) continue;
    if (counts(n))
      if (int rc = cgFoundSelected(n)) return rc;
    // What cannot be read is left out: the part that could is counted.
    tree->cgLoadNode(n, bTrue, bFalse);
    // Asked for after the load, as are the children. Pets are counted at this level only; the walk
    // does not descend into them.
    for (void* p = tree->cgGetPet(n); p; p = tree->cgGetSibling(p))
      if (counts(p))
        if (int rc = cgFoundSelected(p)) return rc;
    if (void* child = tree->cgGetChild(n))
      if (int rc = cgTraverseTree(child)) return rc;
  }
  return 0;
}

int DcgEstimation::cgFoundSelected(void* node) {
  DcgBaseNode* r = tree->cgGetDataItem(node);
  // The 0 lets the walk go on past a node without data or of another type.
  if (!r || (r->type != NODE_DIRECTORY && r->type != NODE_FILE)) return 0;
  ++selectedCount;
  // An object without attributes still counts as one but adds no bytes, so its share of the
  // estimate is the per-object time alone.
  if (r->attrib) selectedBytes = Add64(selectedBytes, r->attrib->size);
  // Both totals already include this object, so the first report has a count of 1. A non-zero
  // answer passes up through every level of cgTraverseTree and ends the walk.
  return progress ? progress(selectedCount, selectedBytes, progressData) : 0;
}
