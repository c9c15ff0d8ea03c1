// The tree's compact attribute form gives back every field exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "attribcode.h"

namespace {

// A block whose padding holds garbage, as a caller's stack block may.
Attrib dirty() {
  Attrib a;
  std::memset(static_cast<void*>(&a), 0xA5, sizeof a);
  return a;
}

// Every field compared by name, so that padding does not count.
void expectSame(const Attrib& x, const Attrib& y) {
  EXPECT_EQ(x.platform, y.platform);
  EXPECT_EQ(x.fsKind, y.fsKind);
  EXPECT_EQ(x.layout, y.layout);
  EXPECT_EQ(x.reserved, y.reserved);
  EXPECT_EQ(x.size, y.size);
  EXPECT_EQ(x.typeFlags, y.typeFlags);
  EXPECT_EQ(x.boundClass, y.boundClass);
  EXPECT_EQ(x.classNumber, y.classNumber);
  EXPECT_EQ(x.cgNumber, y.cgNumber);
  EXPECT_EQ(0, std::memcmp(&x.serverDate, &y.serverDate, sizeof x.serverDate));
  EXPECT_EQ(x.flags, y.flags);
  EXPECT_EQ(x.extFlags, y.extFlags);
  const AttribDep &p = x.dep, &q = y.dep;
  EXPECT_EQ(p.version, q.version);
  EXPECT_EQ(0, std::memcmp(p.reserved0, q.reserved0, sizeof p.reserved0));
  EXPECT_EQ(p.inode, q.inode);
  EXPECT_EQ(p.mode, q.mode);
  EXPECT_EQ(p.uid, q.uid);
  EXPECT_EQ(p.gid, q.gid);
  EXPECT_EQ(p.mtime, q.mtime);
  EXPECT_EQ(p.ctime, q.ctime);
  EXPECT_EQ(p.aclSize, q.aclSize);
  EXPECT_EQ(p.reserved1, q.reserved1);
  EXPECT_EQ(p.atime, q.atime);
  EXPECT_EQ(p.sizeKB, q.sizeKB);
  EXPECT_EQ(0, std::memcmp(p.opaque, q.opaque, sizeof p.opaque));
  EXPECT_EQ(p.aclChecksum, q.aclChecksum);
  EXPECT_EQ(p.devMajor, q.devMajor);
  EXPECT_EQ(p.devMinor, q.devMinor);
  EXPECT_EQ(p.fullWidth, q.fullWidth);
}

// What a query answer gives for a plain file.
Attrib serverEntry() {
  Attrib a{};
  a.platform = ATTR_PLATFORM_CODE;
  a.fsKind = 1;
  a.layout = 1;
  a.size = pkMake64(48213);
  a.typeFlags = ATTR_KIND_FILE | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
  a.classNumber = 3;
  a.cgNumber = 4;
  a.serverDate = nfDate{{0x07, 0xE8}, 3, 14, 9, 0, 0};
  a.flags = 2;
  a.dep.version = 2;
  a.dep.inode = 2883611;
  a.dep.mode = 0100644;
  a.dep.uid = 1000;
  a.dep.gid = 1000;
  a.dep.mtime = 1710406800;
  a.dep.ctime = 1710406800;
  a.dep.atime = 1710406900;
  a.dep.sizeKB = pkMake64(48);
  return a;
}

TEST(AttribCode, EveryFieldComesBack) {
  std::vector<Attrib> cases;
  Attrib zero = dirty();
  std::memset(static_cast<void*>(&zero), 0, sizeof zero);
  cases.push_back(zero);
  cases.push_back(serverEntry());
  // Every field at its largest, negative times, full byte arrays.
  Attrib big = dirty();
  big.size = pkSet64(0xFFFFFFFF, 0xFFFFFFFF);
  big.boundClass = reinterpret_cast<void*>(std::numeric_limits<uintptr_t>::max());
  big.classNumber = big.cgNumber = big.extFlags = 0xFFFFFFFF;
  big.dep.inode = std::numeric_limits<uint64_t>::max();
  big.dep.mtime = std::numeric_limits<int64_t>::min();
  big.dep.ctime = -1;
  big.dep.atime = std::numeric_limits<int64_t>::max();
  cases.push_back(big);
  // Byte arrays with zeros inside and at their ends.
  Attrib holes = serverEntry();
  holes.dep.opaque[0] = 0;
  holes.dep.opaque[5] = 9;
  holes.dep.opaque[27] = 0;
  holes.dep.reserved0[2] = 1;
  holes.serverDate = nfDate{{0, 0}, 0, 0, 0, 0, 1};
  cases.push_back(holes);
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200; ++i) {
    Attrib r;
    auto* b = reinterpret_cast<unsigned char*>(&r);
    for (size_t k = 0; k < sizeof r; ++k) b[k] = static_cast<unsigned char>(rng() >> (k % 3 == 0 ? 60 : 0));
    cases.push_back(r);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> form(acMaxSize + 1, 0xEE);
    size_t n = acEncode(&cases[i], form.data());
    EXPECT_LE(n, acMaxSize);
    EXPECT_EQ(n, acEncodedSize(&cases[i]));
    EXPECT_EQ(form[acMaxSize], 0xEE);
    Attrib back = dirty();
    EXPECT_EQ(acDecode(form.data(), &back), n);
    expectSame(cases[i], back);
    // Padding comes back as zero, so whole blocks compare equal.
    Attrib again = dirty();
    acDecode(form.data(), &again);
    EXPECT_EQ(0, std::memcmp(&back, &again, sizeof back));
  }
}

TEST(AttribCode, AServerEntryIsSmall) {
  Attrib a = serverEntry();
  // Less than half the block: what makes a large tree affordable.
  EXPECT_LE(acEncodedSize(&a), 64u);
  EXPECT_LT(acMaxSize, 256u);
}

}  // namespace
