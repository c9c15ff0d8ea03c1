// The shared descriptor and byte helpers, and the most-recently-used ring.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fdutil.h"
#include "mruring.h"

namespace {

TEST(Bytes, BigEndianFieldsMostSignificantFirst) {
  unsigned char b[4] = {};
  // The two-byte write is checked on its own first, because the put32 below covers the same bytes
  // again.
  fdutil::put16(b, 0x1234);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  fdutil::put32(b, 0xA1B2C3D4u);
  EXPECT_EQ(b[0], 0xA1);
  EXPECT_EQ(b[3], 0xD4);
  EXPECT_EQ(fdutil::get32(b), 0xA1B2C3D4u);
  const unsigned char n256[4] = {0, 0, 1, 0};
  EXPECT_EQ(fdutil::get32(n256), 256u);
  // Starting two bytes in, the field is {1, 0}, which is 1 * 256 + 0, so the short read agrees
  // with the long one.
  EXPECT_EQ(fdutil::get16(n256 + 2), 256u);
}

TEST(Bytes, NumericFieldsByWidthAndSign) {
  struct Case {
    uint32_t width;
    int64_t stored;
    bool isSigned;
    int64_t read;
  };
  // A store keeps only the low bytes of the value, and the sign matters only on reading. 70000 in
  // two bytes leaves 70000 - 65536 = 4464, and 0x100000001 in four bytes leaves 1.
  const Case cases[] = {
      {1, -1, false, 255},         {1, -1, true, -1},         {1, 0x1FF, false, 0xFF},
      {2, -2, true, -2},           {2, 70000, false, 4464},   {4, -5, true, -5},
      {4, 0xFFFFFFFF, false, 0xFFFFFFFF}, {4, INT64_C(0x100000001), true, 1},
  };
  for (const Case& c : cases) {
    // Unaligned, with a guard byte on each side that must stay.
    unsigned char buf[7] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    fdutil::storeField(buf + 1, c.width, c.stored);
    EXPECT_EQ(fdutil::loadField(buf + 1, c.width, c.isSigned), c.read) << c.width << " " << c.stored;
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(buf[1 + c.width], 0xEE);
  }
  unsigned char odd[3] = {1, 2, 3};
  fdutil::storeField(odd, 3, 0);
  EXPECT_EQ(odd[0], 1);  // no such width: nothing written
  EXPECT_EQ(fdutil::loadField(odd, 3, false), 0);
}

class Dirs : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // This must be a writable array, since mkdtemp replaces the X characters in place with the
    // name it made.
    char tmpl[] = "/tmp/zqfdutilXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
};

TEST_F(Dirs, ParentsAreMadeFirstAndTheFirstFailureEnds) {
  std::vector<std::string> made;
  auto record = [&](const char* d) {
    made.push_back(d);
    // The 7 stands apart from errno values on purpose of the check: makeDirs has to hand back the
    // callback's own result unchanged.
    return mkdir(d, 0755) == 0 ? 0 : 7;
  };
  // The fixture's directory exists, so the callback first sees its child, and the doubled slash at
  // the end adds no empty component.
  EXPECT_EQ(fdutil::makeDirs(dir + "/a/b/c//", record), 0);
  EXPECT_EQ(made, (std::vector<std::string>{dir + "/a", dir + "/a/b", dir + "/a/b/c"}));
  made.clear();
  EXPECT_EQ(fdutil::makeDirs(dir + "/a/b", record), 0);  // there already
  EXPECT_TRUE(made.empty());

  // Whatever stat finds counts as there: the failure is the child's own.
  ASSERT_EQ(close(open((dir + "/file").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  // mkdir of file/x fails because its parent is a regular file, so record returns 7 and file/x/y
  // is never tried.
  EXPECT_EQ(fdutil::makeDirs(dir + "/file/x/y", record), 7);
  EXPECT_EQ(made, (std::vector<std::string>{dir + "/file/x"}));

  made.clear();
  // A name without a slash has no parent to make, so it reaches the callback whole. This callback
  // creates nothing and only reports 5.
  EXPECT_EQ(fdutil::makeDirs("zq-no-such-relative-name", [&](const char* d) {
              made.push_back(d);
              return 5;
            }),
            5);
  EXPECT_EQ(made, (std::vector<std::string>{"zq-no-such-relative-name"}));
}

TEST_F(Dirs, WriteAllWritesEverythingOrSaysWhy) {
  std::string name = dir + "/out";
  fdutil::Fd fd(open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  ASSERT_GE(fd.fd, 0);
  std::string big(1 << 20, 'x');
  EXPECT_EQ(fdutil::writeAll(fd.fd, big), 0);
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(big.size()));
  // After release the test closes the number itself. Nothing may open a descriptor before the next
  // write, or the number could be in use again and EBADF would not come.
  int gone = fd.release();
  close(gone);
  EXPECT_EQ(fdutil::writeAll(gone, "x", 1), EBADF);
}

TEST(Errno, TheGuardPutsItBack) {
  errno = EACCES;
  {
    // The inner block ends the guard's life before errno is checked; without it the restore would
    // come too late.
    fdutil::ErrnoGuard keep;
    errno = ENOENT;
  }
  EXPECT_EQ(errno, EACCES);
}

struct Node {
  Node* next = nullptr;
  Node* prev = nullptr;
  int id = 0;
};

// The ids from the head round the ring, checked both ways.
std::vector<int> order(Node* head) {
  std::vector<int> ids;
  if (!head) return ids;
  Node* e = head;
  do {
    EXPECT_EQ(e->next->prev, e);
    ids.push_back(e->id);
    e = e->next;
  } while (e != head);
  return ids;
}

TEST(MruRing, UseMovesToTheFrontAndTheLeastRecentIsBeforeTheHead) {
  Node n[4];
  Node* head = nullptr;
  for (int i = 0; i < 4; i++) {
    n[i].id = i;
    mruring::pushFront(head, &n[i]);
  }
  EXPECT_EQ(order(head), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(head->prev->id, 0);
  Node* found = mruring::find(head, [](const Node* e) { return e->id == 1; });
  ASSERT_EQ(found, &n[1]);
  // Node 1 leaves its place between 2 and 0 and becomes the head, while the others keep their
  // order.
  mruring::toFront(head, found);
  EXPECT_EQ(order(head), (std::vector<int>{1, 3, 2, 0}));
  mruring::toFront(head, head);
  EXPECT_EQ(order(head), (std::vector<int>{1, 3, 2, 0}));
  EXPECT_EQ(mruring::find(head, [](const Node* e) { return e->id == 9; }), nullptr);

  // The head is both the ring's entry and the node removed here, so the entry has to move on to
  // node 3.
  mruring::unlink(head, head);
  EXPECT_EQ(order(head), (std::vector<int>{3, 2, 0}));
  mruring::unlink(head, &n[0]);
  mruring::unlink(head, &n[2]);
  EXPECT_EQ(order(head), (std::vector<int>{3}));
  // Removing the last node must set the head to null, which find then has to accept as an empty
  // ring.
  mruring::unlink(head, &n[3]);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(mruring::find(head, [](const Node*) { return true; }), nullptr);
}

}  // namespace
