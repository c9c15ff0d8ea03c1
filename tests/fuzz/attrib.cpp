// The attribute record that comes back from the server with every stored
// object: read it, write it again, read that.
//
// Input: the record itself (any length).
// Oracle: a record this client's reader accepts, of the current layout or
// the older one, is written as the 97-byte record and read back to the same
// attributes. Bits that the current record does not carry are left out:
// flags bit 5 (always sent as 0) and the older-form mark.
#include <cstring>
#include <vector>

#include "attrib.h"
#include "fuzzsupport.h"

namespace {

bool sameDep(const AttribDep& a, const AttribDep& b) {
  return a.version == b.version && a.inode == b.inode && a.mode == b.mode && a.uid == b.uid && a.gid == b.gid &&
         a.mtime == b.mtime && a.ctime == b.ctime && a.aclSize == b.aclSize && a.atime == b.atime &&
         a.sizeKB.hi == b.sizeKB.hi && a.sizeKB.lo == b.sizeKB.lo &&
         std::memcmp(a.opaque, b.opaque, sizeof a.opaque) == 0 && a.aclChecksum == b.aclChecksum &&
         a.devMajor == b.devMajor && a.devMinor == b.devMinor && a.fullWidth == b.fullWidth;
}

constexpr uint8_t kNotCarried = 0x20 | ATTR_FLAG_OLDFORMAT;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of the record's own length, so that any read past it is seen.
  std::vector<unsigned char> rec(data, data + size);
  Attrib a;
  int rc = NetToAttrib(&a, rec.data(), static_cast<int>(rec.size()));
  if (rc != 0) return 0;
  // Layout 2 is another client's, read but never written by this one.
  bool older = rec[0] == 1 || rec[0] == 2;
  if (!older && a.layout != 1) return 0;

  unsigned char out[ATTR_WIRE_SIZE];
  std::memset(out, 0xEE, sizeof out);
  FUZZ_CHECK(AttribToNet(out, &a) == ATTR_WIRE_GENERIC, "generic part length");
  FUZZ_CHECK(AttribDepToNetDep(out + ATTR_WIRE_GENERIC, &a.dep) == ATTR_WIRE_DEP, "dependent part length");
  Attrib b;
  rc = NetToAttrib(&b, out, sizeof out);
  FUZZ_CHECK(rc == 0, "the record written from an accepted one is refused with %d", rc);
  FUZZ_CHECK(a.platform == b.platform && a.fsKind == b.fsKind && b.layout == 1, "platform, kind or layout");
  FUZZ_CHECK(a.size.hi == b.size.hi && a.size.lo == b.size.lo, "size");
  FUZZ_CHECK(a.typeFlags == b.typeFlags, "type flags %#x against %#x", a.typeFlags, b.typeFlags);
  FUZZ_CHECK((a.flags & ~kNotCarried) == (b.flags & ~kNotCarried) && a.extFlags == b.extFlags,
             "flags %#x/%#x against %#x/%#x", a.flags, a.extFlags, b.flags, b.extFlags);
  FUZZ_CHECK(sameDep(a.dep, b.dep), "the dependent part comes back changed");
  return 0;
}
