// The backup and archive verb tests: a session over a tap (verbtap.h),
// file name records, and attribute records made by the platform layer's
// own writer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "attrib.h"
#include "objectname.h"
#include "sessfixture.h"
#include "sesspeer.h"
#include "verbtap.h"

namespace sesstest {

// The record of a regular file of size bytes, owned by uid, as AttribToNet
// writes it; form replaces the record-version byte when given.
inline Bytes attribRecord(uint32_t size, uint32_t uid = 0, int form = -1) {
  Attrib a{};
  a.platform = ATTR_PLATFORM_CODE;
  a.layout = 1;
  a.size = pkMake64(size);
  a.typeFlags = ATTR_KIND_FILE | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
  a.dep.version = 2;
  a.dep.inode = 4711;
  a.dep.mode = 0100644;
  a.dep.uid = uid;
  a.dep.mtime = 1700000000;
  Bytes rec(ATTR_WIRE_SIZE);
  AttribToNet(rec.data(), &a);
  AttribDepToNetDep(rec.data() + ATTR_WIRE_GENERIC, &a.dep);
  if (form >= 0) rec[0] = static_cast<unsigned char>(form);
  return rec;
}

class ObjVerbTest : public SessTest {
 protected:
  void SetUp() override {
    SessTest::SetUp();
    s = make();
    ASSERT_NE(s, nullptr);
    s->sessSetUint8(s, sfServerCodeSet, 21);
    tap = std::make_unique<VerbTap>(s);
  }
  void TearDown() override {
    for (fileSpec_t* f : specs) fmDeleteFileSpec(f);
    specs.clear();
    tap.reset();
    SessTest::TearDown();
  }
  VerbTap& wire() { return *tap; }
  // A new tap whose received verbs land in blocks of their own size.
  VerbTap& exactWire() {
    tap.reset();
    tap = std::make_unique<VerbTap>(s, true);
    return *tap;
  }
  fileSpec_t* spec(const char* hl, const char* ll, uint32_t fsID = 7) {
    fileSpec_t* f = fmNewFileSpec("/home", hl, ll);
    EXPECT_NE(f, nullptr);
    fmSetfsID(f, fsID);
    specs.push_back(f);
    return f;
  }
  // The hex of the only verb sent since the last call.
  std::string sentOne() {
    auto& t = wire();
    EXPECT_EQ(t.sent.size(), 1u);
    std::string h = t.sent.empty() ? "" : hex(t.sent.back());
    t.sent.clear();
    return h;
  }

  Sess_o* s = nullptr;
  std::unique_ptr<VerbTap> tap;
  std::vector<fileSpec_t*> specs;
};

inline std::string hexOf(const std::string& text) { return hex(bytesOf(text)); }

}  // namespace sesstest
