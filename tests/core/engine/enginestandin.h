// Engine tests against the storage-server stand-in: a session signed on
// to one whose clock starts at 09:00:00 on 14 March 2024 and moves a
// minute after each commit that changed its store, and helpers that store
// backup versions and archive copies with the session's own verbs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archiveverbs.h"
#include "attrib.h"
#include "backupverbs.h"
#include "browse.h"
#include "objectname.h"
#include "standinfixture.h"
#include "txnverbs.h"

namespace enginetest {

// The attributes of a stored object: a directory or a file, told apart by
// its inode.
inline Attrib objAttrib(bool dir, uint64_t inode) {
  Attrib a{};
  a.platform = ATTR_PLATFORM_CODE;
  a.layout = 1;
  a.size = pkMake64(dir ? 0 : 100);
  a.typeFlags = (dir ? ATTR_KIND_DIR : ATTR_KIND_FILE) | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
  a.dep.version = 2;
  a.dep.inode = inode;
  a.dep.mode = dir ? 040755 : 0100644;
  a.dep.mtime = 1700000000;
  return a;
}

inline std::vector<unsigned char> wireRecord(const Attrib& a) {
  std::vector<unsigned char> rec(ATTR_WIRE_SIZE);
  AttribToNet(rec.data(), &a);
  AttribDepToNetDep(rec.data() + ATTR_WIRE_GENERIC, &a.dep);
  return rec;
}

// A time on the stand-in's day.
inline nfDate at(unsigned h, unsigned m, unsigned s) {
  return nfDate{{0x07, 0xE8}, 3, 14, static_cast<unsigned char>(h), static_cast<unsigned char>(m),
                static_cast<unsigned char>(s)};
}

// One object to store: high-level and low-level name, directory or file,
// and for archive copies the description.
struct Stored {
  const char* hl;
  const char* ll;
  bool dir;
  uint64_t inode;
  const char* description = nullptr;  // set: an archive copy
};

class EngineStandInTest : public StandInTest {
 protected:
  void TearDown() override {
    hlResettoDate();
    dtDestroy(theTree);
    theTree = nullptr;
    for (fileSpec_t* f : specs) fmDeleteFileSpec(f);
    specs.clear();
    StandInTest::TearDown();
  }
  Sess_o* startSignedOn(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--clock", "2024-03-14T09:00:00", "--clock-step",
                                     "60"};
    args.insert(args.end(), more.begin(), more.end());
    srv = std::make_unique<zqtest::StandIn>(args, zqtest::StandIn::Store::Memory);
    EXPECT_TRUE(srv->ok()) << srv->error();
    return signedOn();
  }
  fileSpec_t* spec(const char* hl, const char* ll, uint32_t fsID = 7) {
    fileSpec_t* f = fmNewFileSpec("/home", hl, ll);
    fmSetfsID(f, fsID);
    specs.push_back(f);
    return f;
  }
  // The objects, stored in one transaction (so with one insertion date).
  void store(Sess_o* s, const std::vector<Stored>& objs, uint32_t fsID = 7) {
    ASSERT_EQ(cuBeginTxn(s), 0);
    for (const Stored& o : objs) {
      auto rec = wireRecord(objAttrib(o.dir, o.inode));
      uint8_t type = o.dir ? 2 : 1;
      if (o.description)
        ASSERT_EQ(cuArchIns(s, spec(o.hl, o.ll, fsID), type, 2, 4, "root", o.description, rec.data(), ATTR_WIRE_SIZE,
                            0, 0, MEDIA_WAIT_NO),
                  0);
      else
        ASSERT_EQ(cuBackIns(s, spec(o.hl, o.ll, fsID), type, 2, 3, "root", rec.data(), ATTR_WIRE_SIZE, 0, 0,
                            MEDIA_WAIT_NO),
                  0);
    }
    ASSERT_EQ(cuEndTxnCommit(s), 0);
  }
  std::vector<fileSpec_t*> specs;
};

}  // namespace enginetest
