// Running the restore list of a query-driven restore or retrieve: the
// versions wanted are kept, the entries put into the server's restore
// order, and requested in batches (TXNBYTELIMIT bytes, at most the
// server's objects per transaction); a batch whose stream fails for one
// object is requested again one object at a time, a lost session is
// reconnected and the work goes on where it stopped. The further names
// of hard-linked files are linked once every file and directory of the
// run is there; symbolic links are requested alone, after everything
// else, so that no object of the run is ever written below one. The same list, built for the
// delete function, is what an archive delete removes.
#pragma once

#include <cstdint>

#include "backupobj.h"
#include "restoreobj.h"

extern "C" {

// Runs the list. 0 (also for an empty list), RC_RESTORE_RUNNING while it
// runs, or the first code that ended the run (101 when stopped). The list
// is emptied in every case.
int rpDoIt(RestoreObj_t* obj, RestSpec* spec);
// Throws the list away without running it: RC_RESTORE_RUNNING while it
// runs, else 0.
int rpAbort(RestoreObj_t* obj, RestSpec* spec);
// Sorts the list by SortCmpUnique (a pick list shown to the user).
void rpSortUnique(RestoreObj_t* obj);
// Requests and restores the n entries of batch (those not done), falling
// back to one at a time where one object failed. 0 or the code. The
// further names of hard-linked entries are left to the caller.
int ProcessBatchList(RestoreObj_t* obj, RestSpec* spec, RestListEntry** batch, uint32_t n);
// Deletes the archive copies on the list, chained names too, through a
// transaction list of the archive-delete type; progress goes to the
// backup side's callback. 0, RC_RESTORE_RUNNING, RC_NO_MEMORY, the list's
// start-up error, the first failed delete request, or the final flush's
// code. The list is emptied in every case.
int rpDoArDel(RestoreObj_t* obj, RestSpec* spec, BackupStatusCallback callback, void* userData);

// The server's restore order: the five words, first to last, unsigned.
int SortCmp(const RestListEntry* a, const RestListEntry* b);
// File space, path, name (by collation, ties by bytes, so that equal
// names sit together), then the insertion date newest first.
int SortCmpUnique(const RestListEntry* a, const RestListEntry* b);
// On a list sorted by SortCmpUnique, marks as done the further copies of
// a name: mode 0 all of them (the newest stays), mode 1 only directories
// (every archived copy of a file stays). Chained hard-link names equal to
// an earlier one of their chain are marked done too.
void MakeUnique(RestListEntry** list, uint32_t n, int mode);
// The list order for name-space lists (tsaType 6): directories first.
void nwSortRestList(RestListEntry** list, uint32_t n);

}
