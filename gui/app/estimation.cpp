// The transfer history of finished runs.
#include "estimation.h"

#include "backupstats.h"
#include "restorestats.h"

void DcgEstimation::cgStoreTransferRate(const DcgBackupStatus& status) { (void)status; }
void DcgEstimation::cgStoreTransferRate(const DcgRestoreStatus& status) { (void)status; }
