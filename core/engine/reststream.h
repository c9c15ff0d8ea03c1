// The server's stream of one retrieve request, and the restore of single
// entries: symbolic links from their stored target text, and the further
// names of a hard-linked file as links to the first name.
//
// The stream of a retrieve request (ObjRtrv), one object after another:
//
//   BeginObjData  12 bytes: 4 u32 id high word, 8 u32 id low word
//   Data / ExtendedData  the object data stream, the compression marker first
//   Confirm       a keep-alive; answered ConfirmResp 1 (go on)
//   EndObjData    13 bytes: 4 id high, 8 id low, 12 reason (0 whole, 5 no
//                 data, another the server's reason for this object)
//   ...
//   EndTxn        the end of the request: vote 1, or 2 with its reason
//
// Every target, link and node is made inside the restore's trusted root by
// the writer's confinement (restwrite.h): no link in the path is followed,
// and a symbolic link itself is made only after the files of the run.
#pragma once

#include <cstdint>

#include "restoreobj.h"
#include "restwrite.h"

extern "C" {

// Processes the stream of one request for the n entries of batch; *listIdx
// gets the index of the entry being received. 0 at the end of a stream the
// server committed, or the code that ended it: the server's reason, the
// writer's code, a callback's reply, RC_PROTOCOL_ERROR for a verb out of
// place or an object the batch did not ask for, or the session's negative
// code. The caller drains what is left (the stream ended early) unless
// the code came with the EndTxn itself.
int ReceiveAndProcessVerbs(RestoreObj_t* obj, RestSpec* spec, RestData* restData, RestListEntry** batch, uint32_t n,
                           uint32_t* listIdx);
// Requests one entry and writes its stream to destSpec; *bytesOut the
// object bytes received. 0 or the code (the stream drained first).
int RestoreFile(RestoreObj_t* obj, RestSpec* spec, RestListEntry* entry, fileSpec_t* destSpec, uint64_t* bytesOut);
// Restores one entry with the replace prompt, and maps the result to a
// verdict: 0 go on (the failure, if any, was reported), RC_RETRY and
// RC_REQUEST_AGAIN try this entry again, anything else ends the run.
int ProcessFile(RestoreObj_t* obj, RestSpec* spec, RestListEntry* entry);
// Restores a symbolic link from its stored target text into destSpec.
int RestoreSymLink(RestoreObj_t* obj, RestSpec* spec, RestListEntry* entry, fileSpec_t* destSpec);
// Completes the further names chained behind entry (rc its own verdict):
// each becomes a hard link to the first name restored, or is restored on
// its own where no link can be made.
int HardLinkRestore(RestoreObj_t* obj, RestSpec* spec, RestListEntry* entry, int rc);
// Restores the one object given by its fields, asking again while
// ProcessFile says so.
int rpOneFile(RestoreObj_t* obj, RestSpec* spec, uint32_t fsID, const char* hl, const char* ll, const char* destFs,
              const char* destHl, const char* destLl, const Attrib* attrib, uint32_t objIdHigh, uint32_t objIdLow);
// The destination of an entry, with the name space and the operation's
// destination (else source) settings; the caller deletes it. Null when
// memory is short.
fileSpec_t* getDestFileSpec(const RestSpec* spec, const RestListEntry* entry);
// A file name record of the entry's destination file space, path and name.
fileSpec_t* GetDestName(const RestListEntry* entry);
// Makes the symbolic link name in dirFd with the creation mask from the
// stored mode's permission bits. 0, or 105 (a directory missing), 106,
// 107, 111, 118, 115 by errno.
int rpCreateSymlink(const char* target, int dirFd, const char* name, uint32_t mode);
// The query-driven restore's answer to a volume-mount reason: asks the
// program (callback 8) in the modes that ask, and gives RC_REQUEST_AGAIN
// (wait for the mount), RC_SKIP_DENIED (skipped), RC_ABORT_BY_USER or a
// callback's reply.
int rpHandleRestoreMountCallBack(RestoreObj_t* obj, int reason);

}

#include <string>

struct stat;
// Makes the symbolic link last -> text in dirFd under a private name,
// with the stored owner (as the superuser), mode and times, and renames
// it over last (only when replace is set may last exist). 0, or the code
// of rpCreateSymlink or rtCommit; nothing is left behind on failure.
int rpCommitSymLink(int dirFd, const std::string& last, const char* text, const Attrib* attrib, bool replace);
// Makes target a hard link to source, both reached inside the trusted
// root, under a private name renamed over target (which may exist only
// when replace is set). 0, or the walk's, link's or rename's code.
int rpLinkTarget(const RestSpec* spec, const fileSpec_t* source, const fileSpec_t* target, bool replace);
// 1 with st when the target exists, reached without following links.
int rpTargetStat(const RestSpec* spec, const fileSpec_t* dest, struct stat* st);

// Fills the callback record for an entry and its destination (may be null).
void rpFillRecord(RestoreObj_t* obj, const RestSpec* spec, RestListEntry* entry, fileSpec_t* dest);
// Requests the n entries of batch in one transaction (their ids in that
// order) and processes the stream; one that ended early is drained, and
// the times of the last directory written into are put back. *bytes the
// object bytes received, *listIdx the index of the entry last begun (n
// when none); both may be null. 0 or the code, as ReceiveAndProcessVerbs.
int rpRequestBatch(RestoreObj_t* obj, RestSpec* spec, RestListEntry** batch, uint32_t n, uint64_t* bytes,
                   uint32_t* listIdx);
