// What a finished run teaches the estimates of later runs: its transfer
// rates, kept per server in the preferences store.
#pragma once

struct DcgBackupStatus;
struct DcgRestoreStatus;

class DcgEstimation {
 public:
  // Keeps the run's rates unless the run ended with an error text. The
  // history and the estimates come with the estimation dialog; until then
  // nothing is kept.
  static void cgStoreTransferRate(const DcgBackupStatus& status);
  static void cgStoreTransferRate(const DcgRestoreStatus& status);
};
