/*
 * Checks how the attributes of a file system object are gathered, sent and compared. fioGetAttrib
 * fills an Attrib from a path, AttribToNet and transCliAttribDep write it as a 97-byte record,
 * NetToAttrib reads such records back, older layouts included, and fioCmpAttribs decides between
 * equal, update and backup. The fixture gives its tests a temporary directory and a started core,
 * so that live objects can be held against stat or lstat. The wire and comparison tests mostly
 * start from the fixed values of sample() and change single bytes or fields.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "attrib.h"
#include "fsinfo.h"
#include "pool.h"
#include "objectname.h"
#include "heap.h"
#include "platopts.h"

namespace {

uint64_t u64(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }
// pkSet64 takes the high word first, the reverse of what a reader used to little-endian pairs may
// expect.
zqUint64_t z64(uint64_t v) { return pkSet64(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)); }

class Attributes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    unsetenv("ZQV_DIR");  // status calls made directly
    char tmpl[] = "/tmp/attribXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    zqCoreCleanUp();
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  // ftruncate sets the size without writing data. O_TRUNC lets a test reuse one name for several
  // sizes, as SizeInKilobytes does.
  void makeFile(const char* name, std::size_t size) const {
    int fd = open(path(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0640);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
  }
  // Attributes of a full path, split the way the engine splits names.
  int get(const std::string& full, Attrib* a, int follow) const {
    // The last slash stays with the name: "/tmp/attribX/f" is split into "/tmp/attribX" and "/f",
    // below the file system "/".
    auto slash = full.rfind('/');
    fileSpec_t* spec = fmNewFileSpec("/", full.substr(0, slash).c_str(), full.substr(slash).c_str());
    int rc = fioGetAttrib(spec, a, follow);
    fmDeleteFileSpec(spec);
    return rc;
  }
  std::string dir;
};

// Holds for attributes read from a live object. Those from a wire record differ in fullWidth,
// which is 0 there, and may carry ATTR_FLAG_OLDFORMAT.
void expectFromStat(const Attrib& a, const struct stat& st) {
  EXPECT_EQ(a.platform, 12);
  EXPECT_EQ(a.layout, 1);
  EXPECT_EQ(a.dep.version, 2);
  EXPECT_EQ(a.dep.inode, st.st_ino);
  EXPECT_EQ(a.dep.mode, st.st_mode);
  EXPECT_EQ(a.dep.uid, st.st_uid);
  EXPECT_EQ(a.dep.gid, st.st_gid);
  EXPECT_EQ(a.dep.mtime, st.st_mtime);
  EXPECT_EQ(a.dep.ctime, st.st_ctime);
  EXPECT_EQ(a.dep.atime, st.st_atime);
  // st_rdev is the device that a special file stands for, not the one that its directory entry
  // lies on, which would be st_dev.
  EXPECT_EQ(a.dep.devMajor, major(st.st_rdev));
  EXPECT_EQ(a.dep.devMinor, minor(st.st_rdev));
  EXPECT_EQ(a.dep.fullWidth, 1);
  EXPECT_EQ(a.flags & ATTR_FLAG_OLDFORMAT, 0);
}

TEST_F(Attributes, KindsAgainstStat) {
  makeFile("plain", 1023);
  makeFile("linked", 10);
  ASSERT_EQ(link(path("linked").c_str(), path("linked2").c_str()), 0);
  ASSERT_EQ(mkdir(path("sub").c_str(), 0750), 0);
  ASSERT_EQ(symlink("plain", path("sym").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // Making device nodes needs privileges, so the chr and blk cases run for root and are skipped
  // for others.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(mknod(path("chr").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ASSERT_EQ(mknod(path("blk").c_str(), S_IFBLK | 0600, makedev(7, 250)), 0);
  }
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un sun {};
  sun.sun_family = AF_UNIX;
  std::string sockPath = path("sock");
  // sun was zeroed and one byte less than the array is copied, so the path stays terminated even
  // if it is cut.
  std::strncpy(sun.sun_path, sockPath.c_str(), sizeof sun.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&sun), sizeof sun), 0);

  // The low three bits of typeFlags give the kind: 0x249 & 7 is 1 for a file, 0x24A & 7 is 2 for a
  // directory, 0x24C & 7 is 4 for a special file and 0x8E & 7 is 6 for a socket. A second link
  // turns 0x249 into 0x349, which is bit 0x100. An unfollowed link, 0x11, shares kind 1 with files
  // and differs in the bits above.
  struct Case {
    const char* name;
    int follow;
    unsigned typeFlags;
  } cases[] = {
      {"plain", 1, 0x249},   // regular, plain, known kind, one link
      {"linked", 1, 0x349},  // two links
      {"sub", 1, 0x24A},     // directory inside a known file system
      {"sym", 0, 0x11},      // the link itself
      {"sym", 1, 0x249},     // followed to its file
      {"fifo", 1, 0x24C},
      {"chr", 1, 0x24C},
      {"blk", 0, 0x24C},
      {"sock", 0, 0x8E},
  };
  for (const Case& c : cases) {
    if (!root && (std::string(c.name) == "chr" || std::string(c.name) == "blk")) continue;
    SCOPED_TRACE(std::string(c.name) + (c.follow ? " followed" : ""));
    Attrib a;
    ASSERT_EQ(get(path(c.name), &a, c.follow), 0);
    struct stat st;
    // The reference must follow links exactly when fioGetAttrib did, or "sym" would be held
    // against the wrong object.
    ASSERT_EQ((c.follow ? stat : lstat)(path(c.name).c_str(), &st), 0);
    EXPECT_EQ(a.typeFlags, c.typeFlags);
    expectFromStat(a, st);
    // For kind 4 the size is reported as 0 whatever stat says.
    EXPECT_EQ(u64(a.size), (c.typeFlags & 7) == 4 ? 0u : static_cast<uint64_t>(st.st_size));
  }
  close(sock);
  if (root) {
    Attrib a;
    ASSERT_EQ(get(path("blk"), &a, 1), 0);
    EXPECT_EQ(a.dep.devMajor, 7u);
    EXPECT_EQ(a.dep.devMinor, 250u);
  }
}

// The values fit (size + 1) / 1024 in whole numbers: 1022 gives 1023 / 1024 = 0, 1023 gives 1,
// 2046 still gives 1 and 2047 gives 2. The cases lie on both sides of each step.
TEST_F(Attributes, SizeInKilobytes) {
  struct Case {
    std::size_t size;
    uint64_t kb;
  } cases[] = {{0, 0}, {1022, 0}, {1023, 1}, {1024, 1}, {2046, 1}, {2047, 2}};
  for (const Case& c : cases) {
    makeFile("f", c.size);
    Attrib a;
    ASSERT_EQ(get(path("f"), &a, 1), 0);
    EXPECT_EQ(u64(a.dep.sizeKB), c.kb) << c.size;
  }
}

TEST_F(Attributes, RefusedAndMissingObjects) {
  Attrib a;
  for (const char* p : {"/proc", "/proc/self/status"}) {
    // The filler shows that typeFlags is written even though the call fails: 0xAB bytes could not
    // read as 0x86.
    std::memset(&a, 0xAB, sizeof a);
    fileSpec_t* spec = fmNewFileSpec(p, "", "");
    EXPECT_EQ(fioGetAttrib(spec, &a, 1), RC_ACCESS_DENIED) << p;
    EXPECT_EQ(a.typeFlags, 0x86);
    fmDeleteFileSpec(spec);
  }
  EXPECT_EQ(get(path("missing"), &a, 0), RC_NOT_FOUND);
  EXPECT_EQ(a.typeFlags, 0x86);
  makeFile("f", 1);
  // A path that runs through a regular file is told apart from a missing name: it counts as access
  // denied, not as not found.
  EXPECT_EQ(get(path("f") + "/below", &a, 1), RC_ACCESS_DENIED);  // ENOTDIR
  EXPECT_EQ(a.typeFlags, 0x86);
}

// The values are chosen so that mistakes show: most fields differ from each other, and the size
// and inode need more than 32 bits, which tells a cut field from a whole one.
Attrib sample() {
  Attrib a{};
  a.platform = 12;
  a.fsKind = 3;
  a.layout = 1;
  a.size = z64(0x0000000123456789ULL);
  a.typeFlags = 0x349;
  a.flags = 0xC0 | 0x20;  // bits 6 and 7 travel; bit 5 is sent as 0
  a.extFlags = 0x05;
  a.dep.version = 2;
  a.dep.inode = 0x00000001DEADBEEFULL;  // above 32 bits: the wire keeps the low word
  a.dep.mode = 0100644;
  a.dep.uid = 1000;
  a.dep.gid = 100;
  a.dep.mtime = 0x5F000001;
  a.dep.ctime = 0x5F000002;
  a.dep.atime = 0x5F000003;
  a.dep.sizeKB = z64(0x123456789ULL / 1024);
  for (int i = 0; i < 28; ++i) a.dep.opaque[i] = static_cast<uint8_t>(i + 1);
  a.dep.devMajor = 0x0102;
  a.dep.devMinor = 0x0304;
  a.dep.fullWidth = 1;
  return a;
}

// The generic part takes 20 bytes and the dependent part 77, which makes 97. The 0xEE filler
// exposes bytes that the writers leave untouched.
std::vector<unsigned char> toWire(const Attrib& a) {
  std::vector<unsigned char> out(97, 0xEE);
  EXPECT_EQ(AttribToNet(out.data(), &a), 20);
  EXPECT_EQ(transCliAttribDep(out.data() + 20, &a.dep), 77);
  return out;
}

TEST_F(Attributes, WireRecordLayout) {
  std::vector<unsigned char> w = toWire(sample());
  // The flags byte is 0x2E: bits 6 and 7 of flags move down by five, 0xC0 >> 5 = 0x06, and
  // extFlags moves up by three, 0x05 << 3 = 0x28. Bit 5 would land on 0x01, which stays 0.
  const unsigned char expect[97] = {
      6, 6, 20, 0, 77, 12, 3, 1,                        // versions, offset, length, codes
      0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89,   // size high, low
      0x03, 0x49,                                       // type flags
      0x02 | 0x04 | 0x08 | 0x20, 0,                     // flags bits 6-7, ext bits 0 and 2
      2,                                                // dependent part: version
      0xDE, 0xAD, 0xBE, 0xEF,                           // inode, low word
      0x00, 0x00, 0x81, 0xA4,                           // mode
      0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x64,   // uid, gid
      0x5F, 0x00, 0x00, 0x01, 0x5F, 0x00, 0x00, 0x02,   // mtime, ctime
      0, 0, 0, 0,                                       // ACL size
      0x5F, 0x00, 0x00, 0x03,                           // atime
      0x00, 0x48, 0xD1, 0x59,                           // size in KB, low word
      1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
      0, 0, 0, 0,                                       // ACL checksum
      0, 0, 0x01, 0x02, 0, 0, 0x03, 0x04,               // device major, minor
  };
  ASSERT_EQ(w.size(), sizeof expect);
  for (std::size_t i = 0; i < sizeof expect; ++i) EXPECT_EQ(w[i], expect[i]) << "offset " << i;
}

TEST_F(Attributes, WireRecordRoundTrips) {
  Attrib a = sample();
  std::vector<unsigned char> w = toWire(a);
  Attrib b;
  ASSERT_EQ(NetToAttrib(&b, w.data(), static_cast<int>(w.size())), 0);
  EXPECT_EQ(b.platform, 12);
  EXPECT_EQ(b.fsKind, 3);
  EXPECT_EQ(b.size, a.size);
  EXPECT_EQ(b.typeFlags, a.typeFlags);
  // Bit 5 was set in the sample but is lost on the way, so 0xE0 comes back as 0xC0.
  EXPECT_EQ(b.flags, 0xC0);
  EXPECT_EQ(b.extFlags, 0x05u);
  EXPECT_EQ(b.dep.inode, 0xDEADBEEFu);
  EXPECT_EQ(b.dep.mtime, a.dep.mtime);
  EXPECT_EQ(b.dep.sizeKB, pkMake64(a.dep.sizeKB.lo));
  EXPECT_EQ(0, std::memcmp(b.dep.opaque, a.dep.opaque, 28));
  EXPECT_EQ(b.dep.devMajor, a.dep.devMajor);
  EXPECT_EQ(b.dep.devMinor, a.dep.devMinor);
  EXPECT_EQ(b.dep.fullWidth, 0);
  // What the server holds matches the object it came from.
  EXPECT_EQ(fioCmpAttribs(&b, &a), ATTRIBS_EQUAL);

  // A real file: stored and read back, it still compares equal to itself.
  makeFile("f", 5000);
  Attrib local;
  ASSERT_EQ(get(path("f"), &local, 1), 0);
  w = toWire(local);
  ASSERT_EQ(NetToAttrib(&b, w.data(), 97), 0);
  EXPECT_EQ(fioCmpAttribs(&b, &local), ATTRIBS_EQUAL);
}

TEST_F(Attributes, OlderAndUnknownForms) {
  // Version 1 and 2 records: 10-byte generic part and seven words.
  for (unsigned char version : {1, 2}) {
    // The fixed part holds the version, a 0, platform 12, kind 5, the size in four bytes, 0x0800 =
    // 2048, and the type flags 0x0249. With seven words of four bytes this makes 10 + 28 = 38.
    unsigned char rec[38] = {version, 0, 12, 5, 0x00, 0x00, 0x08, 0x00, 0x02, 0x49};
    const uint32_t words[7] = {77, 0100600, 10, 20, 1000, 2000, 0};
    // Writes each word with its high byte first: the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 7; ++i)
      for (int b = 0; b < 4; ++b) rec[10 + 4 * i + b] = static_cast<unsigned char>(words[i] >> (24 - 8 * b));
    Attrib a;
    ASSERT_EQ(NetToAttrib(&a, rec, sizeof rec), 0) << int(version);
    EXPECT_NE(a.flags & ATTR_FLAG_OLDFORMAT, 0);
    EXPECT_EQ(a.platform, 12);
    EXPECT_EQ(a.fsKind, 5);
    EXPECT_EQ(a.layout, 1);
    EXPECT_EQ(u64(a.size), 2048u);
    EXPECT_EQ(a.typeFlags, 0x249);
    EXPECT_EQ(a.dep.inode, 77u);
    EXPECT_EQ(a.dep.mode, 0100600u);
    EXPECT_EQ(a.dep.mtime, 1000);
    EXPECT_EQ(a.dep.version, 2);
    EXPECT_EQ(u64(a.dep.sizeKB), 2u);  // (2048 + 1023) / 1024
    // Never equal: at best an attribute update.
    Attrib now = a;
    // Makes the copy look like a live object, without the old-format flag and with full-width
    // fields, so that the old format on the stored side alone decides the result.
    now.flags = 0;
    now.dep.fullWidth = 1;
    EXPECT_EQ(fioCmpAttribs(&a, &now), ATTRIBS_UPDATE);
    EXPECT_EQ(NetToAttrib(&a, rec, 37), RC_ATTR_UNKNOWN_FORM);  // a word short
  }

  std::vector<unsigned char> w = toWire(sample());
  Attrib a;
  // 1 and 2 are left out because they select the older layout tested above; 5 and 6 are accepted
  // with the layout used here.
  for (unsigned char version : {0, 3, 4, 7, 122}) {
    w[0] = version;
    EXPECT_EQ(NetToAttrib(&a, w.data(), 97), RC_ATTR_UNKNOWN_FORM) << int(version);
  }
  w[0] = 5;
  EXPECT_EQ(NetToAttrib(&a, w.data(), 97), 0);
  // Records that claim more than they hold are refused, not read past.
  EXPECT_EQ(NetToAttrib(&a, w.data(), 96), RC_ATTR_UNKNOWN_FORM);
  EXPECT_EQ(NetToAttrib(&a, w.data(), 19), RC_ATTR_UNKNOWN_FORM);
  EXPECT_EQ(NetToAttrib(&a, w.data(), 0), RC_ATTR_UNKNOWN_FORM);
  // Byte 2 is the offset of the dependent part. An offset of 10 would lie inside the 20-byte
  // generic part and is refused.
  w[2] = 10;
  EXPECT_EQ(NetToAttrib(&a, w.data(), 97), RC_ATTR_UNKNOWN_FORM);
  w[2] = 20;
  w[20] = 1;  // dependent version 1: no device numbers, 69 bytes are enough
  w[3] = 0;
  w[4] = 69;
  // Without the two device numbers the dependent part is 77 - 8 = 69 bytes, and 20 + 69 = 89 is
  // exactly enough.
  ASSERT_EQ(NetToAttrib(&a, w.data(), 89), 0);
  // The bytes past offset 89 still hold the old device numbers, so 0 shows that they were not
  // read.
  EXPECT_EQ(a.dep.devMajor, 0u);
}

int clientTypeTwo(int* type) {
  *type = 2;
  return 0;
}
int clientTypeFails(int*) { return 409; }

// By default a layout 2 record is read as the old form. With client type 2 it is refused, and an
// error from the client type reader is passed on unchanged as 409.
TEST_F(Attributes, LayoutTwoDependsOnTheClientType) {
  Attrib a = sample();
  std::vector<unsigned char> w = toWire(a);
  w[7] = 2;
  // Layout 2 with the seven-word dependent part at the offset the record gives.
  Attrib b;
  ASSERT_EQ(NetToAttrib(&b, w.data(), 97), 0);
  EXPECT_EQ(b.layout, 2);
  EXPECT_NE(b.flags & ATTR_FLAG_OLDFORMAT, 0);
  auto word = [&](int at) {
    return uint32_t{w[at]} << 24 | uint32_t{w[at + 1]} << 16 | uint32_t{w[at + 2]} << 8 | w[at + 3];
  };
  // The seven words begin at offset 20 itself, with no version byte in front. The byte 2 found
  // there becomes part of the inode, which reads as 0x02DEADBE.
  EXPECT_EQ(b.dep.inode, word(20));
  EXPECT_EQ(b.dep.mode, word(24));

  psOptionReaders readers{};
  readers.clientType = clientTypeTwo;
  psSetOptionReaders(&readers);
  EXPECT_EQ(NetToAttrib(&b, w.data(), 97), RC_ATTR_UNKNOWN_FORM);  // not the new form, not an old version
  readers.clientType = clientTypeFails;
  psSetOptionReaders(&readers);
  EXPECT_EQ(NetToAttrib(&b, w.data(), 97), 409);
  // Takes the readers out again, so that later tests do not meet the failing one.
  psSetOptionReaders(nullptr);
}

// The dependent bytes are present in the record but are not interpreted for platform 7. The
// generic part, such as the size, is still read.
TEST_F(Attributes, OtherPlatformsArriveWithoutDependentPart) {
  std::vector<unsigned char> w = toWire(sample());
  w[5] = 7;
  Attrib a;
  ASSERT_EQ(NetToAttrib(&a, w.data(), 97), 0);
  EXPECT_EQ(a.platform, 7);
  EXPECT_EQ(a.size, sample().size);
  AttribDep zero{};
  EXPECT_EQ(0, std::memcmp(&a.dep, &zero, sizeof zero));
}

TEST_F(Attributes, Comparison) {
  const Attrib base = sample();
  // Content signs such as size, mtime or the ACL checksum ask for a backup, while owner, group,
  // mode and inode ask for an update. When both change, backup wins. The inode's high word counts
  // here because both sides have fullWidth 1.
  struct Case {
    const char* what;
    void (*change)(Attrib&);
    int expect;
  } cases[] = {
      {"nothing", [](Attrib&) {}, ATTRIBS_EQUAL},
      {"owner", [](Attrib& a) { a.dep.uid = 1; }, ATTRIBS_UPDATE},
      {"group", [](Attrib& a) { a.dep.gid = 1; }, ATTRIBS_UPDATE},
      {"size and owner", [](Attrib& a) { a.size = Incr64(a.size, 1); a.dep.uid = 1; }, ATTRIBS_BACKUP},
      {"mtime", [](Attrib& a) { a.dep.mtime++; }, ATTRIBS_BACKUP},
      {"acl", [](Attrib& a) { a.dep.aclChecksum = 9; }, ATTRIBS_BACKUP},
      {"mode", [](Attrib& a) { a.dep.mode = 0100600; }, ATTRIBS_UPDATE},
      {"inode high word", [](Attrib& a) { a.dep.inode += 1ULL << 32; }, ATTRIBS_UPDATE},
      {"ctime and atime", [](Attrib& a) { a.dep.ctime++; a.dep.atime++; }, ATTRIBS_EQUAL},
  };
  for (const Case& c : cases) {
    Attrib now = base;
    c.change(now);
    EXPECT_EQ(fioCmpAttribs(&base, &now), c.expect) << c.what;
  }

  // A symbolic link whose only change is its time was made again, perhaps
  // to another target of the same length: it is sent again.
  Attrib link = base;
  link.typeFlags = 0x11;
  link.dep.mode = 0120777;
  Attrib linkNow = link;
  linkNow.dep.mtime += 100;
  EXPECT_EQ(fioCmpAttribs(&link, &linkNow), ATTRIBS_BACKUP);

  // Directories: the time does not count; owner and mode do.
  Attrib d = base;
  d.typeFlags = 0x24A;
  d.dep.mode = 040755;
  Attrib dNow = d;
  dNow.dep.mtime += 100;
  // The size of a directory is ignored like its time: dNow now differs from d in both and still
  // compares equal.
  dNow.size = z64(4096);
  EXPECT_EQ(fioCmpAttribs(&d, &dNow), ATTRIBS_EQUAL);
  dNow.dep.uid = 5;
  // For a directory a new owner means a backup, where a file gets an update.
  EXPECT_EQ(fioCmpAttribs(&d, &dNow), ATTRIBS_BACKUP);
  Attrib dOld = d;
  dOld.flags |= ATTR_FLAG_OLDFORMAT;
  // The old format limits the answer to an update, as it does for files.
  EXPECT_EQ(fioCmpAttribs(&dOld, &d), ATTRIBS_UPDATE);

  // A time before 1970 stored and read back still matches the file.
  Attrib early = base;
  // One day before the epoch. In 32 bits this is 0xFFFEAE80, which would be 4294880896 if it were
  // taken as unsigned, so the sign must not make the two sides differ.
  early.dep.mtime = -86400;
  std::vector<unsigned char> w = toWire(early);
  Attrib stored;
  ASSERT_EQ(NetToAttrib(&stored, w.data(), 97), 0);
  EXPECT_EQ(fioCmpAttribs(&stored, &early), ATTRIBS_EQUAL);
}

TEST_F(Attributes, NewerSizesAndTypes) {
  Attrib a = sample();
  Attrib b = a;
  // The question is whether the first is newer than the second, so equal times give 0. A later
  // mtime or a later ctime is enough for 1.
  EXPECT_EQ(fioCmpforNewer(&a, &b), 0);
  b.dep.mtime--;
  EXPECT_EQ(fioCmpforNewer(&a, &b), 1);
  b = a;
  b.dep.ctime--;
  EXPECT_EQ(fioCmpforNewer(&a, &b), 1);
  b = a;
  b.dep.mtime++;
  EXPECT_EQ(fioCmpforNewer(&a, &b), 0);

  // The limit itself is still supported, and one byte more is not.
  a.size = z64(0xFF00000000ULL);
  EXPECT_EQ(fioIsFilesizeSupported(&a), 1);
  a.size = Incr64(a.size, 1);
  EXPECT_EQ(fioIsFilesizeSupported(&a), 0);

  a.size = z64(100);
  // The estimate adds a tenth, 100 + 10 = 110. An empty file stays at 0, and so does a directory
  // whatever size it reports.
  EXPECT_EQ(u64(fioApproxSize(&a)), 110u);
  a.size = z64(0);
  EXPECT_EQ(u64(fioApproxSize(&a)), 0u);
  a.size = z64(4096);
  a.typeFlags = 0x24A;
  EXPECT_EQ(u64(fioApproxSize(&a)), 0u);
  EXPECT_EQ(fioGetNameSpace(&a), 2);

  struct {
    mode_t mode;
    int type;
  } types[] = {{S_IFREG, 1}, {S_IFDIR, 2}, {S_IFIFO, 4}, {S_IFCHR, 4}, {S_IFBLK, 4}, {S_IFLNK, 16}, {S_IFSOCK, 6}};
  // Permission bits are mixed in to show that the type is taken from the format bits of the mode.
  for (auto t : types) EXPECT_EQ(GetFileType(t.mode | 0644), t.type) << std::oct << t.mode;
  a.dep.mode = S_IFSOCK | 0777;
  // The answer comes from dep.mode: typeFlags still says directory here.
  EXPECT_EQ(IsSocketFile(&a), 1);
  a.dep.mode = S_IFREG | 0777;
  EXPECT_EQ(IsSocketFile(&a), 0);
}

// Expected dates are built in local time, so the tests do not depend on the time zone of the
// machine.
nfDate localDate(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm;
  localtime_r(&tt, &tm);
  nfDate d;
  dateConvert(&tm, &d);
  return d;
}

// The last argument of fioAttrToNfdate selects the date: 1 is mtime, 3 is atime, 2 gives an
// all-zero date, and 7 leaves the buffer as it was, which the 0xAB filler shows.
TEST_F(Attributes, DatesAndTheRootComparison) {
  Attrib a = sample();
  nfDate d;
  ASSERT_EQ(fioAttrToNfdate(&a, &d, 1), 0);
  nfDate mtime = localDate(a.dep.mtime);
  EXPECT_EQ(dateCmp(&d, &mtime), 0);
  fioAttrToNfdate(&a, &d, 3);
  nfDate atime = localDate(a.dep.atime);
  EXPECT_EQ(dateCmp(&d, &atime), 0);
  fioAttrToNfdate(&a, &d, 2);
  const nfDate zero{};
  EXPECT_EQ(std::memcmp(&d, &zero, sizeof d), 0);
  std::memset(&d, 0xAB, sizeof d);
  fioAttrToNfdate(&a, &d, 7);
  EXPECT_EQ(d.mon, 0xAB);

  nfDate before = localDate(a.dep.mtime - 60), same = localDate(a.dep.mtime), after = localDate(a.dep.mtime + 60);
  // Both objects are the same, so the date alone decides: 1 if mtime lies after it, 0 if it is
  // equal or earlier.
  EXPECT_EQ(fioCmpRoot(&a, &a, &before), 1);
  EXPECT_EQ(fioCmpRoot(&a, &a, &same), 0);
  EXPECT_EQ(fioCmpRoot(&a, &a, &after), 0);
  Attrib changed = a;
  // Without a date the attributes are compared instead, and a changed owner gives 1.
  EXPECT_EQ(fioCmpRoot(&a, &changed, nullptr), 0);
  changed.dep.uid = 77;
  EXPECT_EQ(fioCmpRoot(&a, &changed, nullptr), 1);
}

}  // namespace

namespace {

// Directory sub-kinds from the mount entries that a file name record carries.
TEST_F(Attributes, DirectorySubKindComesFromTheMountEntries) {
  mountEntry_t* real = nullptr;
  int pool = mpCreate(4);
  ASSERT_EQ(fsGetMountEntries(&real, pool), 0);
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  struct stat top{}, sub{};
  ASSERT_EQ(stat(dir.c_str(), &top), 0);
  ASSERT_EQ(stat(path("sub").c_str(), &sub), 0);
  auto subKind = [&](const std::string& full, mountEntry_t* list) {
    auto slash = full.rfind('/');
    fileSpec_t* spec = fmNewFileSpec("/", full.substr(0, slash).c_str(), full.substr(slash).c_str());
    spec->mountEntry = list;
    Attrib a{};
    EXPECT_EQ(fioGetAttrib(spec, &a, 1), 0);
    fmDeleteFileSpec(spec);
    // 0x38 cuts out the three sub-kind bits, so the kind and link bits do not matter here.
    return a.typeFlags & 0x38;
  };
  char name[] = "/mnt/x";
  // Carries the inode and device of the temporary directory, which makes that directory look like
  // the root of a mounted file system. The subdirectory shares the device but not the inode, so it
  // counts as inside.
  mountEntry_t local{nullptr, static_cast<uint64_t>(top.st_ino), static_cast<uint64_t>(top.st_dev), 1, 0, 0, 0, name};
  mountEntry_t remote = local;
  remote.remote = 1;
  mountEntry_t other = local;
  // Neither device nor inode fits the directory now, so the list does not know its file system.
  // The result is the same 0x20 as for a remote root.
  other.device = top.st_dev + 1;
  other.inode = 2;
  EXPECT_EQ(subKind(dir, &local), 0x18);   // root of a local file system
  EXPECT_EQ(subKind(dir, &remote), 0x20);  // root of a remote one
  EXPECT_EQ(subKind(path("sub"), &local), 0x08);  // inside a known file system
  EXPECT_EQ(subKind(dir, &other), 0x20);   // on a file system not in the list
  EXPECT_EQ(subKind(dir, nullptr), 0x08);  // no list
  mpDestroy(pool);
}

}  // namespace
