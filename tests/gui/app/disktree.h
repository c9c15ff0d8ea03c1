// A file tree over real directories for the tests: its file-space and
// directory nodes read the directory they name, as the local tree does.
#pragma once

#include <string>

#include "dirlist.h"
#include "filesystemtree.h"
#include "filterengine.h"
#include "objectname.h"
#include "operands.h"
#include "pool.h"

namespace apptest {

// failAfter > 0 makes a read end with 102 once that many entries were
// inserted.
class DiskTree : public DcgFileSystemTree {
 public:
  DiskTree() : DcgFileSystemTree(cliBackup) {}
  int failAfter = 0;
  int reads = 0;

  int cgGetNodeEntries(void* node, unsigned char what) override {
    ++reads;
    char fsPart[CG_FS_ROOM] = "", hl[CG_HL_ROOM] = "";
    if (int rc = cgGetFilespacePath(node, bTrue, fsPart, hl, nullptr, nullptr)) return rc;
    fileSpec_t* spec = fmNewFileSpec(fsPart, hl, "");
    int dirPool = mpCreate(4), filePool = mpCreate(4);
    DirEntNode *dirs = nullptr, *files = nullptr;
    int rc = fioGetDirEntries2(nullptr, dirPool, filePool, spec, (what & 1) ? &dirs : nullptr,
                               (what & 2) ? &files : nullptr, FIO_OP_SELECTIVE, 1, 1, 1, 0);
    zqSelState_t inherit = cgGetSelectionState(node);
    int count = 0;
    for (int pets = 0; rc == 0 && pets < 2; ++pets) {
      void* prev = nullptr;
      for (DirEntNode* e = pets ? files : dirs; e; e = e->next) {
        if (failAfter && ++count > failAfter) {
          rc = RC_NO_MEMORY;
          break;
        }
        // '/' as a character: g++ 12 optimising warns falsely (-Wrestrict) on the literal.
        std::string name = '/' + std::string(e->name);
        DcgBaseNode* r = pets ? cgCreateFileNode(name.data(), &e->attributes, nullptr, inherit)
                              : cgCreateDirNode(name.data(), &e->attributes, nullptr, bTrue, inherit);
        if (!r) continue;
        void* n = prev ? cgInsSibling(prev, r) : (pets ? cgInsPet(node, r) : cgInsChild(node, r));
        if (n) prev = n;
        if (loadCallback_) loadCallback_(hl, count, callbackData_);
      }
    }
    mpDestroy(dirPool);
    mpDestroy(filePool);
    fmDeleteFileSpec(spec);
    return rc;
  }

  // A filter with criteria in force: nothing is answered whole.
  void restrict() {
    struct Restricted : DcgFilterEngine {
      using DcgFilterEngine::DcgFilterEngine;
      zqBool_t cgIsFullyWildcarded() override { return bFalse; }
    };
    delete filterEngine_;
    filterEngine_ = new Restricted(this);
  }
};


}  // namespace apptest
