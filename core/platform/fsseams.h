// What the attribute reader needs from the mount-entry list and from the
// client file-system table, installed as one table with one call. Without
// one, and for a null slot, a directory's sub-kind comes from the mount
// entries the file name record carries (a plain directory when it carries none) and the
// file-system kind is 0, as for a name without a client table entry.
#pragma once

#include <cstdint>

struct fileSpec_t;

extern "C" {

struct psFsLookups {
  // Sub-kind of a directory (0x08, 0x18 or 0x20) from the mount entries the
  // file name record carries (never null when called).
  int (*dirSubKind)(const void* mountEntries, const char* fullName, uint64_t device, uint64_t inode);
  // Kind byte of a client file-system table entry (never null when called).
  int (*corrEntryKind)(const void* corrEntry);
};

void psSetFsLookups(const psFsLookups* lookups);

int psDirSubKind(const fileSpec_t* spec, const char* fullName, uint64_t device, uint64_t inode);
int psCorrEntryKind(const fileSpec_t* spec);

}
