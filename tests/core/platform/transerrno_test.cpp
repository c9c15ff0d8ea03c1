#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "heap.h"
#include "nls.h"
#include "transerrno.h"

namespace {

// The codes by number, not by name: the numbers are what callers outside the
// client see, so a renumbered name shows here.
TEST(TransErrno, MapsByErrnoName) {
  struct Case {
    int err;
    int rc;
  } cases[] = {
      {0, 0},          {EPERM, 106},     {EACCES, 106},        {ENOTDIR, 106},       {EISDIR, 106},
      {EROFS, 106},    {EDEADLK, 106},   {ETOOMANYREFS, 106},  {ETIMEDOUT, 106},     {ENOENT, 104},
      {ENODEV, 104},   {EIO, 164},       {ENFILE, 164},        {EMFILE, 164},        {ENOTEMPTY, 164},
      {ECONNREFUSED, 164}, {EHOSTDOWN, 164}, {EHOSTUNREACH, 164}, {E2BIG, 102},      {ENOMEM, 102},
      {EAGAIN, 112},   {EEXIST, 108},    {ETXTBSY, 116},       {EFBIG, 166},         {EOVERFLOW, 166},
      {ENOSPC, 111},   {EREMOTE, 163},   {ENAMETOOLONG, 119},  {ENOSYS, 180},        {ELOOP, 118},
      {ESTALE, 171},   {ZQV_ESTATTIMEDOUT, 171},
      // Outside the table: unexpected.
      {EBADF, 131},    {EINVAL, 131},    {-1, 131},            {-ENOENT, 131},       {9999, 131},
  };
  for (const Case& c : cases) EXPECT_EQ(TransErrno(c.err, "stat"), c.rc) << "errno " << c.err;
}

TEST(TransErrno, UsesTheValuePassedAndKeepsErrno) {
  errno = EACCES;
  EXPECT_EQ(TransErrno(ENOENT, "open"), RC_NOT_FOUND);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(TransErrno(EBADF, nullptr), RC_UNEXPECTED);
  EXPECT_EQ(errno, EACCES);
}

// The error log in a directory of the test's own; the core is cleaned up in
// TearDown, where a failed assertion cannot skip it.
class TransErrnoLog : public ::testing::Test {
 protected:
  void TearDown() override { zqCoreCleanUp(); }
};

TEST_F(TransErrnoLog, UnexpectedValuesGoToTheErrorLogOnce) {
  ASSERT_EQ(zqCoreInit(), 0);
  char dir[] = "/tmp/transerrnoXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string log = std::string(dir) + "/error.log";
  nlResetErrorLogName(log.c_str());
  EXPECT_EQ(TransErrno(ENOENT, "stat"), RC_NOT_FOUND);
  EXPECT_EQ(TransErrno(EBADF, "fcntl"), RC_UNEXPECTED);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  EXPECT_NE(all.find("TransErrno: Unexpected error from fcntl, errno = " + std::to_string(EBADF)), std::string::npos)
      << all;
  EXPECT_EQ(all.find("from stat"), std::string::npos);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1);
  std::string cmd = std::string("rm -rf ") + dir;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
