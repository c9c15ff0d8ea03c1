// Restored targets that had further hard links (restrelink.h).
#include "restrelink.h"

#include <new>
#include <vector>

#include "restlist.h"
#include "trace.h"

static const char trSrcFile[] = "restrelink.cpp";

namespace {

struct Replaced {
  dev_t dev;
  ino_t ino;
  nlink_t others;  // names of the old file that still hold its old content
  Attrib stored;
  uint32_t fsID;
  fileSpec_t* dest;  // the first name restored over it; owned
};

}  // namespace

struct RestReplacedLinks {
  std::vector<Replaced> all;
};

namespace {

Replaced* find(RestoreObj_t* obj, const struct stat& old) {
  if (!obj->replaced) return nullptr;
  for (Replaced& r : obj->replaced->all)
    if (r.dev == old.st_dev && r.ino == old.st_ino) return &r;
  return nullptr;
}

}  // namespace

const fileSpec_t* rlFindJoin(RestoreObj_t* obj, const struct stat& old, const Attrib& stored, uint32_t fsID) {
  const Replaced* r = obj ? find(obj, old) : nullptr;
  return r && rpSameFile(&r->stored, r->fsID, &stored, fsID) ? r->dest : nullptr;
}

void rlNoteReplaced(RestoreObj_t* obj, const struct stat& old, const Attrib& stored, uint32_t fsID,
                    const fileSpec_t* dest) {
  if (!obj || !S_ISREG(old.st_mode)) return;
  if (Replaced* r = find(obj, old)) {
    if (r->others > 0) --r->others;
    return;
  }
  if (old.st_nlink < 2) return;  // no other name keeps the old content
  fileSpec_t* copy = fmFileSpecDup(dest);
  if (!copy) return;  // without its name it cannot be joined; it is only not warned of
  if (!obj->replaced) obj->replaced = new (std::nothrow) RestReplacedLinks;
  if (!obj->replaced) {
    fmDeleteFileSpec(copy);
    return;
  }
  obj->replaced->all.push_back(Replaced{old.st_dev, old.st_ino, old.st_nlink - 1, stored, fsID, copy});
}

void rlEndRun(RestoreObj_t* obj) {
  if (!obj || !obj->replaced) return;
  for (Replaced& r : obj->replaced->all) {
    if (r.others > 0) {
      trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14052, r.dest->fs, r.dest->hl, r.dest->ll);
      ++obj->replacedLinked;
    }
    fmDeleteFileSpec(r.dest);
  }
  delete obj->replaced;
  obj->replaced = nullptr;
}
