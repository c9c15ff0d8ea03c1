// A real tree in a temporary directory, listed through the directory
// listing with a policy object, each entry shown as its binding left it:
//   "<result> <class or -> <class number>/<copy-group number>[ out]"
// where "out" says that pbIsConsideredExcluded leaves it out of the
// listing's operation.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dirlist.h"
#include "objectname.h"
#include "policybind.h"
#include "policyobject.h"
#include "pool.h"

class BoundTree {
 public:
  BoundTree() {
    char templ[] = "/tmp/zqtreeXXXXXX";
    if (mkdtemp(templ)) root_ = templ;
  }
  ~BoundTree() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  BoundTree(const BoundTree&) = delete;
  BoundTree& operator=(const BoundTree&) = delete;

  const std::string& root() const { return root_; }
  // Paths below the root; one ending in "/" is a directory.
  void make(const std::vector<std::string>& paths) const {
    for (const std::string& p : paths) {
      std::string full = root_ + "/" + p;
      if (p.back() == '/')
        std::filesystem::create_directories(full);
      else
        std::ofstream(full) << "data";
    }
  }
  // Every entry of the directory sub, as its binding left it. The lists'
  // pools live for the one listing (the core is started by then).
  std::map<std::string, std::string> list(PolicyObject* policy, const std::string& sub, int operation) const {
    fileSpec_t* spec = fmNewFileSpec("/", (root_ + "/" + sub).c_str(), "");
    DirEntNode* dirs = nullptr;
    DirEntNode* objs = nullptr;
    int dirPool = mpCreate(16), objPool = mpCreate(16);
    int rc = fioGetDirEntries2(policy, dirPool, objPool, spec, &dirs, &objs, operation, 1, 1, 1, 0);
    fmDeleteFileSpec(spec);
    EXPECT_EQ(rc, 0);
    int kind = operation == FIO_OP_ARCHIVE ? PB_KIND_ARCHIVE : PB_KIND_INCR_BY_DATE;
    std::map<std::string, std::string> out;
    for (DirEntNode* l : {dirs, objs})
      for (DirEntNode* e = l; e; e = e->next) {
        const Attrib& a = e->attributes;
        auto* mc = static_cast<const pmMgmtClass*>(a.boundClass);
        out[e->name] = std::to_string(attrGetBindResult(&a)) + " " + (mc ? mc->name : "-") + " " +
                       std::to_string(a.classNumber) + "/" + std::to_string(a.cgNumber) +
                       (pbIsConsideredExcluded(&a, kind) ? " out" : "");
      }
    mpDestroy(dirPool);
    mpDestroy(objPool);
    return out;
  }

 private:
  std::string root_;
};
