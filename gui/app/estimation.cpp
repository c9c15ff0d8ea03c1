// The transfer history of finished runs.
#include "estimation.h"

#include "backupstats.h"

void DcgEstimation::cgStoreTransferRate(const DcgBackupStatus& status) { (void)status; }
