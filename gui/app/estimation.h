// How long an operation on a tree's selection will take, estimated from
// the transfer history of the current server, and that history kept up to
// date after every completed run.
//
// The history lives in the preferences store, four keys per server, each
// the server address (session field 9) followed by a suffix:
//   <address>.transferRate      int     network rate, KB per second (no estimate without it)
//   <address>.readWriteRate     int     local read or write rate, KB per second (1024)
//   <address>.dataBaseTime      double  seconds of server and protocol overhead per object (0.03)
//   <address>.compressionRatio  int     per cent by which compression shrank the data (0)
// (in brackets: what an estimate takes when the key is missing). A new
// figure is averaged with the stored one: (new + stored) / 2. An address
// that does not leave room for the suffix in a key of 127 characters has
// no history: nothing is stored or read for it.
#pragma once

#include <ctime>

#include "int64.h"

class DcgFileSystemTree;
struct DcgBackupStatus;
struct DcgRestoreStatus;

// The estimate's text: "hh:mm:ss" (the hours may take more digits) and
// its terminator.
constexpr int CG_ESTIMATE_ROOM = 24;
// What StoreTransferRate takes as "no compression figure" (restores).
constexpr int CG_NO_COMPRESSION_RATIO = -999;

// The progress routine of the count: the count and bytes so far; a
// non-zero answer ends the count and is answered by cgCalcEstimatedTime.
using cgEstimationProgress_t = int (*)(unsigned count, zqUint64_t bytes, void* data);

class DcgEstimation {
 public:
  explicit DcgEstimation(DcgFileSystemTree* tree) : tree(tree) {}
  ~DcgEstimation() = default;
  DcgEstimation(const DcgEstimation&) = delete;
  DcgEstimation& operator=(const DcgEstimation&) = delete;

  // Counts the selection and writes the estimated time into buf
  // (CG_ESTIMATE_ROOM bytes). 0; -1 when no estimate can be made (an
  // archive delete tree, no preferences store, no session or no transfer
  // rate stored for its server), buf left empty; or the progress routine's
  // non-zero answer.
  int cgCalcEstimatedTime(char* buf, cgEstimationProgress_t progress, void* data);

  // What a finished backup, archive or archive delete teaches later
  // estimates; nothing when the run ended with an error text.
  static void cgStoreTransferRate(const DcgBackupStatus& status);
  // The same after a restore or retrieve, which has no compression figure;
  // nothing when the run's last message is not empty.
  static void cgStoreTransferRate(const DcgRestoreStatus& status);
  // Updates the current server's history from one completed run. Nothing
  // is stored when bytes is 0; compressionRatio CG_NO_COMPRESSION_RATIO
  // leaves the compression figure alone.
  static void StoreTransferRate(unsigned sent, unsigned processed, zqUint64_t bytes, double elapsedUs,
                                double transferUs, int compressionRatio);
  // Forgets the current server's history (its four keys).
  static void cgReset();

  // The counting walk over node and its following siblings; 0, or the
  // progress routine's non-zero answer, which ends the whole walk.
  int cgTraverseTree(void* node);
  // Counts one selected directory or file (other types count nothing) and
  // reports to the progress routine.
  int cgFoundSelected(void* node);

  unsigned cgGetSelectedCount() const { return selectedCount; }
  zqUint64_t cgGetSelectedBytes() const { return selectedBytes; }

 private:
  DcgFileSystemTree* tree;
  unsigned selectedCount = 0;
  zqUint64_t selectedBytes{};
  cgEstimationProgress_t progress = nullptr;
  void* progressData = nullptr;
};

// The clock of the estimation's once-a-second refresh, time(nullptr) by
// default; a test puts its own in place (null: the default again).
using cgEstimationClock_t = time_t (*)();
void cgSetEstimationClock(cgEstimationClock_t clock);
time_t cgEstimationNow();
