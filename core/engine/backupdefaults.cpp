// The default backup request of an operand.
#include "backupobj.h"

BackupSpec baInitDefaultSpec(fileSpec_t* fileSpec, zqBackType_t backType) {
  BackupSpec spec{};
  spec.fileSpec = fileSpec;
  spec.backType = backType;
  spec.sparseTree = 1;
  spec.listMode = LIST_MODE_PER_DIR;
  return spec;
}
