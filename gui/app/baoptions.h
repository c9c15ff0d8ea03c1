// The backup options a backup controller keeps and its selection window
// and options dialog edit: the options the user may change for one run,
// which of them the server forces, and the choice of the backup type.
#pragma once

#include <cstdint>

#include "guiutil.h"

// Options the user may not change because the server decides them.
enum : uint32_t {
  BA_LOCK_COMPRESSION = 1,
  BA_LOCK_COMPRESS_ALWAYS = 2,
  BA_LOCK_MEMORY_EFFICIENT = 4,
  BA_LOCK_SKIP_NT_PERMISSIONS = 8,
  BA_LOCK_SKIP_NT_CRC = 16,
};

constexpr int BA_BACKUP_CHOICES = 3;

// Passed by value to the selection window and copied back from it.
struct DcgBaOptions {
  uint32_t lockMask;
  int32_t compression;      // 1 when COMPRESSION is yes
  int32_t compressAlways;   // COMPRESSALWAYS
  int32_t memoryEfficient;  // MEMORYEFFICIENTBACKUP (SLOWINCREMENTAL sets the same)
  int32_t backupTypeIndex;  // the chosen row of backupChoices (its low byte)
  MenuChoicesNLS_t backupChoices[BA_BACKUP_CHOICES];  // label and backup type
  int32_t skipNTPermissions;
  int32_t skipNTSecurityCRC;
};

// Full incremental, incremental by date, selective.
extern const MenuChoicesNLS_t localBackupChoices[BA_BACKUP_CHOICES];
