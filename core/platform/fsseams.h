// What the attribute reader needs from the mount-entry list and from the
// client file-system table. Those components install their lookups here;
// until they do, a directory is a plain directory and the file-system kind
// is 0, as for a spec without either.
#pragma once

#include <cstdint>

struct fileSpec_t;

extern "C" {

struct psFsLookups {
  // Sub-kind of a directory (0x08, 0x18 or 0x20) from the mount entries the
  // spec carries (never null when called).
  int (*dirSubKind)(const void* mountEntries, const char* fullName, uint64_t device, uint64_t inode);
  // Kind byte of a client file-system table entry (never null when called).
  int (*corrEntryKind)(const void* corrEntry);
};

void psSetFsLookups(const psFsLookups* lookups);
// Replaces only the directory lookup (the mount table installs it).
void psSetDirSubKindLookup(int (*dirSubKind)(const void*, const char*, uint64_t, uint64_t));

int psDirSubKind(const fileSpec_t* spec, const char* fullName, uint64_t device, uint64_t inode);
int psCorrEntryKind(const fileSpec_t* spec);

}
