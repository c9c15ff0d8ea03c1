// The backup drivers a program runs for one operand (a BackupSpec made by
// baInitDefaultSpec and set from the command): the incremental backup,
// which compares the file space with the server's active versions, backs
// up what is new or changed, updates the attributes of what changed only
// in its owner, group, inode or mode, expires what is gone or excluded and
// rebinds what changed its management class; the incremental by date,
// which sends what was modified after a date; and the selective backup
// and archive, which send everything the operand names.
//
// Each returns 0; RC_SOME_FAILED (4) when the operand was done but some
// objects failed (reported with callback 66) or could not be read; 101
// when the program's callback stopped it; 102 for memory; 924
// (baSelective) for an archive description with wildcard characters; or
// the code of the walk or the transaction list that ended it (an open
// group is then abandoned). The file-space registration and the dates of
// the backup's start and completion are the caller's.
#pragma once

#include "attrib.h"
#include "backupobj.h"
#include "date.h"

extern "C" {

// Full incremental of one operand.
int baIncremental(BAObj* obj, BackupSpec* spec);
// Incremental by date: what was modified after date (the file space's
// last completed incremental); nothing is expired, updated or rebound.
int baPartIncremental(BAObj* obj, BackupSpec* spec, const nfDate* date);
// Selective backup (backType 2) or archive (backType 3) of one operand.
int baSelective(BAObj* obj, BackupSpec* spec);
// Queues the expiration of the active version the server attributes
// describe, under the given names; a version whose class has no backup
// copy group is rebound first. Nothing for class number 0. 0 or the
// list's code.
int baDeleteObjOnServer(BAObj* obj, fileSpec_t* spec, Attrib* serverAttrib);
}
