// Restored targets that had further hard links when they were replaced.
//
// Restoring a file over a name writes a new file and renames it over the
// name: the old file's other names keep the old content. When another
// object of the same restore replaces another name of that old file, and
// the server holds both objects as one stored file, the second name is
// linked to the first again, so that the names end as one file, as they
// were. The old files whose other names no object of the restore replaced
// are warned of (message 14052) once the run ends.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "objectname.h"
#include "restoreobj.h"

// The restored name that the object stored as attrib (file space fsID)
// joins: an earlier object of the run replaced a name of the same old file
// (old, the status of the target about to be replaced) and was the same
// stored file. Null when there is none.
const fileSpec_t* rlFindJoin(RestoreObj_t* obj, const struct stat& old, const Attrib& stored, uint32_t fsID);

// Notes that the target dest, whose status before was old, was replaced by
// the object stored as attrib: a regular file with further links is noted,
// and a name of an old file noted before is counted off it.
void rlNoteReplaced(RestoreObj_t* obj, const struct stat& old, const Attrib& stored, uint32_t fsID,
                    const fileSpec_t* dest);

// The end of a run: the warning for each old file some of whose names keep
// the old content; the notes are freed. Also called by delete_RestoreObj.
void rlEndRun(RestoreObj_t* obj);
