// The restore list of a query-driven restore or retrieve: the server is
// asked which stored objects match the operand, each answer is given its
// target (the preserve-path setting and the destination), filtered
// (IFNEWER, REPLACE no, directories nobody needs), and kept as an entry of
// the restore object's list; the parent directories the files need follow.
// Further names of a hard-linked file are chained behind the group's first
// entry. Names from the server are checked before anything is made of
// them: an answer that is not sound, or does not lie below what was asked,
// is refused with message 14050 (callback 4 with RC_PROTOCOL_ERROR) and
// the list goes on.
#pragma once

#include <cstdint>

#include "restoreobj.h"

struct DirTree;

extern "C" {

// Builds the list for the operand of the names. 0 (also when nothing matched: see
// spec->found), 101 when the callback stopped (the server's stream
// drained), or the first error of a query or of the list.
int rpBuildRestList(RestoreObj_t* obj, RestSpec* spec);
// Adds the one object of spec->source (attributes as a query gave them;
// archive 0 for a backup version) with the same rules, then its missing
// parent directories. 0 (also when the object was left out), 101, or the
// error.
int rpBuildOneFile(RestoreObj_t* obj, RestSpec* spec, const Attrib* attrib, const ServerAttrib* serverAttrib,
                   int archive);
// Appends one entry; RC_UNEXPECTED while the list runs, RC_NO_MEMORY
// (pool and names table destroyed).
int rpAdd(RestoreObj_t* obj, RestSpec* spec, uint32_t fsID, const char* hl, const char* ll, uint32_t connection,
          uint8_t tsaType, uint8_t nameSpace, const char* destFs, const char* destHl, const char* destLl,
          const Attrib* attrib, const ServerAttrib* serverAttrib);
// The no-query restore's variant: a further name of a hard-link group
// already listed is chained, and isLink 1 with *linkTarget a new
// file name record of the group's first target (the caller deletes it);
// otherwise a new entry, isLink 0.
int rpAddHL(RestoreObj_t* obj, RestSpec* spec, uint32_t fsID, const char* hl, const char* ll,
            const fileSpec_t* destSpec, const Attrib* attrib, const ServerAttrib* serverAttrib, int* isLink,
            fileSpec_t** linkTarget);
// Frees a list array and clears its count.
void rpDestroyRestList(RestListEntry*** list, uint32_t* count);

// Sets target (file space, fsID, connection, path, name) for one answer
// of source's query; sets spec->flatten where the object goes straight
// into the destination. 0, RC_PATH_TOO_LONG, RC_NO_MEMORY.
int MakePreservePath(RestSpec* spec, const char* hl, const char* ll, const fileSpec_t* source,
                     const fileSpec_t* dest, fileSpec_t* target);
// 1 when the directory object hl + ll (to go to target) is to be restored.
int rcIsDirectoryNeeded(RestSpec* spec, const fileSpec_t* dest, const fileSpec_t* target, const char* hl,
                        const char* ll);
// Same inode, mode, owner, group, modification time, ACL, size and file space.
int SameLink(const RestListEntry* entry, const Attrib* attrib, uint32_t fsID);
// The same comparison between two stored objects' attributes.
int rpSameFile(const Attrib* a, uint32_t fsA, const Attrib* b, uint32_t fsB);

}
