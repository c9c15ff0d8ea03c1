// Restored targets that had further hard links (restrelink.h).
#include "restrelink.h"

#include <map>
#include <new>
#include <utility>

#include "restlist.h"
#include "strutil.h"
#include "trace.h"

static const char trSrcFile[] = "restrelink.cpp";

namespace {

struct Replaced {
  nlink_t others;  // names of the old file that still hold its old content, at least 1
  Attrib stored;
  uint32_t fsID;
  fileSpec_t* dest;  // the first name restored over it; owned
};

}  // namespace

// By the old file's device and inode: many linked files may be replaced.
struct RestReplacedLinks {
  std::map<std::pair<dev_t, ino_t>, Replaced> all;
};

namespace {

Replaced* find(RestoreObj_t* obj, const struct stat& old) {
  if (!obj->replaced) return nullptr;
  auto it = obj->replaced->all.find({old.st_dev, old.st_ino});
  return it == obj->replaced->all.end() ? nullptr : &it->second;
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
    // Its last name gone, the old file is no more, and its inode number may
    // come back for a new file: it is forgotten.
    if (r->others <= 1) {
      fmDeleteFileSpec(r->dest);
      obj->replaced->all.erase({old.st_dev, old.st_ino});
    } else {
      --r->others;
    }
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
  obj->replaced->all.emplace(std::make_pair(old.st_dev, old.st_ino), Replaced{old.st_nlink - 1, stored, fsID, copy});
}

void rlEndRun(RestoreObj_t* obj) {
  if (!obj || !obj->replaced) return;
  // What is left are old files some of whose names keep the old content.
  for (auto& [key, r] : obj->replaced->all) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 14052, strCheckRoot(r.dest->fs, r.dest->hl), r.dest->hl, r.dest->ll);
    ++obj->replacedLinked;
    fmDeleteFileSpec(r.dest);
  }
  delete obj->replaced;
  obj->replaced = nullptr;
}
