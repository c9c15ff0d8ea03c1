// Installable lookups of the attribute reader.
#include "fsseams.h"

#include "fsinfo.h"
#include "objectname.h"

static psFsLookups lookups;

void psSetFsLookups(const psFsLookups* l) { lookups = l ? *l : psFsLookups{}; }

int psDirSubKind(const fileSpec_t* spec, const char* fullName, uint64_t device, uint64_t inode) {
  // Without a list every directory is a plain one.
  if (!spec->mountEntry) return 0x08;
  auto lookup = lookups.dirSubKind ? lookups.dirSubKind : fsMountDirSubKind;
  return lookup(spec->mountEntry, fullName, device, inode);
}

int psCorrEntryKind(const fileSpec_t* spec) {
  if (!spec->corrEntry || !lookups.corrEntryKind) return 0;
  return lookups.corrEntryKind(spec->corrEntry);
}
