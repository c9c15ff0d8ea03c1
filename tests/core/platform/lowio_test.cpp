/*
 * Checks how files are opened, written and restored, from whole restores down to thin descriptor
 * and stream wrappers. The restore tests take attributes from a model file or device, adjust them,
 * and hand them with the data to a fixture helper that opens the target, writes in pieces and
 * closes it. Results are then mostly examined with direct system calls such as stat and lseek, so
 * the code under test does not vouch for itself. The wrapper tests skip the helper and compare
 * return values, errno and file contents. Where a target must not be touched, its old contents are
 * read back as well.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "attrib.h"
#include "fileobj.h"
#include "fiotest.h"
#include "lowio.h"
#include "transerrno.h"

namespace {

using fiotest::slurp;
using fiotest::specOf;
using fiotest::spit;

// The count includes "." and ".." and the descriptor that opendir itself holds, so only the
// difference between two calls means anything.
int openDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

// Joins the two halves of a restore: attribOf supplies attributes that a test may alter, and
// restore applies them to a target.
class LowIo : public fiotest::Scratch {
 protected:
  // A failed read is recorded without ending the test, and the caller then gets whatever is in the
  // structure, which started out zeroed.
  Attrib attribOf(const std::string& file, int follow = 1) {
    Attrib a{};
    fileSpec_t* spec = specOf(file);
    EXPECT_EQ(fioGetAttrib(spec, &a, follow), 0);
    fmDeleteFileSpec(spec);
    return a;
  }
  // Restores data into target through the object layer in one stream block.
  int restore(const std::string& target, const std::string& data, Attrib a) {
    // The attributes came from a model of another length, so the size is set to that of the data;
    // a is a copy and the caller's stays as it was.
    a.size = pkSet64(0, static_cast<uint32_t>(data.size()));
    std::string stream;
    if (!data.empty()) {
      // Ten header bytes go before the data, the last four holding its length with the high byte
      // first: 1048576 bytes give 0, 16, 0, 0. Empty data gets no header, so nothing is written
      // and the target results from open and close alone.
      const unsigned char hdr[] = {4, 2, 0, 0, 0, 0, static_cast<unsigned char>(data.size() >> 24),
                                   static_cast<unsigned char>(data.size() >> 16),
                                   static_cast<unsigned char>(data.size() >> 8), static_cast<unsigned char>(data.size())};
      stream.assign(reinterpret_cast<const char*>(hdr), sizeof hdr);
      stream += data;
    }
    fileSpec_t* spec = specOf(target);
    fioHandle_t* h = nullptr;
    int rc = fioOpen(spec, &a, FIO_MODE_WRITE, 0, &h);
    if (rc == 0) {
      // Pieces of odd sizes so that the hole logic meets unaligned offsets.
      for (std::size_t at = 0; at < stream.size() && rc == 0; at += 777) {
        uint32_t used = 0;
        std::size_t n = std::min<std::size_t>(777, stream.size() - at);
        rc = fioWrite(h, reinterpret_cast<const unsigned char*>(stream.data() + at), static_cast<uint32_t>(n), &used);
      }
      // The handle is closed even after a failed write, and the error of the close counts only if
      // no earlier one would be hidden by it.
      int crc = fioClose(h);
      if (rc == 0) rc = crc;
    }
    fmDeleteFileSpec(spec);
    return rc;
  }
};

// The data is 1048576 bytes with letters only at 300000 to 301023. The old files end before the
// letters (8192), after them (500000) or past the new end (1053576), so zeros that are merely
// skipped over would let old 'X' bytes show through.
TEST_F(LowIo, SparseRestoreKeepsHolesAndLeavesNoStaleBytes) {
  spit(path("model"), "x");
  Attrib plain = attribOf(path("model"));
  // Zeros, one written kilobyte in the middle, zeros to the end.
  std::string data(1 << 20, '\0');
  for (int i = 0; i < 1024; ++i) data[300000 + i] = static_cast<char>('a' + i % 26);

  struct Case {
    const char* what;
    uint8_t flags;
    std::size_t existing;  // size of an old file of 'X' bytes at the target, 0 none
  } const cases[] = {
      {"sparse flag, new file", ATTR_FLAG_SPARSE, 0},
      {"old format over a smaller file", ATTR_FLAG_OLDFORMAT, 8192},
      {"old format over a larger file", ATTR_FLAG_OLDFORMAT, (1 << 20) + 5000},
      {"sparse flag over a smaller file", ATTR_FLAG_SPARSE, 500000},
  };
  for (const Case& c : cases) {
    std::string target = path("sparse");
    // Each case starts without the file left by the one before; with an existing size of 0 the
    // target is really new.
    unlink(target.c_str());
    if (c.existing) spit(target, std::string(c.existing, 'X'));
    Attrib a = plain;
    a.flags = c.flags;
    ASSERT_EQ(restore(target, data, a), 0) << c.what;
    EXPECT_TRUE(slurp(target) == data) << c.what;
    int fd = open(target.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // 299008 is 73 * 4096 and also 292 * 1024, the last such boundary before 300000, so the first
    // allocated data begins there and not exactly at the first letter.
    EXPECT_EQ(lseek(fd, 0, SEEK_DATA), 299008) << c.what;  // the kilobyte pieces before the data are holes
    // The end of a file counts as a hole, so only a result below the full length proves that there
    // is one after the letters.
    EXPECT_LT(lseek(fd, 300000, SEEK_HOLE), static_cast<off_t>(data.size())) << c.what;
    struct stat st;
    fstat(fd, &st);
    // st_blocks counts units of 512 bytes whatever the block size of the file system. A fully
    // allocated megabyte would far exceed this limit.
    EXPECT_LT(st.st_blocks * 512, 256 * 1024) << c.what;
    close(fd);
  }

  // All zeros: the full length, the last byte really written.
  std::string zeros(4096, '\0');
  Attrib a = plain;
  a.flags = ATTR_FLAG_SPARSE;
  ASSERT_EQ(restore(path("zeros"), zeros, a), 0);
  struct stat st;
  ASSERT_EQ(stat(path("zeros").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4096);
  EXPECT_EQ(slurp(path("zeros")), zeros);
}

// The new data is 100 bytes, so an old file of 50 must grow and those of 500 and 2000000 must lose
// their tails.
TEST_F(LowIo, RestoreOverExistingFilesGivesTheNewLength) {
  spit(path("model"), "x");
  Attrib a = attribOf(path("model"));
  for (std::size_t existing : {std::size_t{500}, std::size_t{50}, std::size_t{2000000}}) {
    spit(path("t"), std::string(existing, 'X'));
    std::string data(100, 'n');
    ASSERT_EQ(restore(path("t"), data, a), 0);
    EXPECT_EQ(slurp(path("t")), data) << existing;
  }
}

TEST_F(LowIo, LockedFileIsRefusedWithoutLeakingTheDescriptor) {
  spit(path("locked"), "data");
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  // Record locks belong to a process and never conflict within it, so another process has to hold
  // this one.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path("locked").c_str(), O_RDWR);
    struct flock lk {};
    lk.l_type = F_WRLCK;
    // Start and length stay zero, which locks the whole file.
    lk.l_whence = SEEK_SET;
    fcntl(fd, F_SETLKW, &lk);
    char c = 1;
    (void)!write(pipefd[1], &c, 1);
    // The lock goes when its owner exits or closes the file, so the child waits here until it is
    // killed.
    pause();
    _exit(0);
  }
  char c;
  // The byte arrives only after the child's lock call has returned, so the open below cannot run
  // ahead of the lock.
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  // Taken after the pipe exists and just before the refused open, so a descriptor left behind by
  // that open would show as one more.
  int before = openDescriptors();
  fileSpec_t* spec = specOf(path("locked"));
  fioHandle_t* h = nullptr;
  EXPECT_EQ(fioOpen(spec, nullptr, FIO_MODE_READ_LOCKED, 0, &h), RC_FIO_BUSY);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(openDescriptors(), before);
  // Without the lock the read goes on.
  ASSERT_EQ(fioOpen(spec, nullptr, FIO_MODE_READ, 0, &h), 0);
  EXPECT_EQ(fioClose(h), 0);
  fmDeleteFileSpec(spec);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(pipefd[0]);
  close(pipefd[1]);
}

TEST_F(LowIo, SpecialFiles) {
  Attrib dev = attribOf("/dev/null");
  spit(path("nul"), "old");
  // With no data the old regular file must be replaced by the device node through open and close
  // only. The numbers 1 and 3 checked below are those of /dev/null on Linux.
  ASSERT_EQ(restore(path("nul"), "", dev), 0);
  struct stat st;
  ASSERT_EQ(lstat(path("nul").c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(major(st.st_rdev), 1u);
  EXPECT_EQ(minor(st.st_rdev), 3u);

  Attrib sock = dev;
  // Replaces the type bits of the device, so the attributes now describe a socket.
  sock.dep.mode = S_IFSOCK | 0755;
  fileSpec_t* spec = specOf(path("sock"));
  HlHandle_t* hl = nullptr;
  zqUint64_t size{};
  EXPECT_EQ(HlOpen(spec, &sock, FIO_MODE_WRITE, 0, &size, &hl), RC_FIO_SOCKET);
  EXPECT_EQ(HlOpen(spec, &sock, 3, 0, &size, &hl), RC_BAD_ARG);
  // Reading without attributes is refused here, while fioOpen accepts a null pointer for them when
  // reading.
  EXPECT_EQ(HlOpen(spec, nullptr, FIO_MODE_READ, 0, &size, &hl), RC_BAD_ARG);
  fmDeleteFileSpec(spec);

  // A zero-length file makes no stream handle on read.
  spit(path("empty"), "");
  Attrib e = attribOf(path("empty"));
  spec = specOf(path("empty"));
  ASSERT_EQ(HlOpen(spec, &e, FIO_MODE_READ, 0, &size, &hl), 0);
  // A value other than null, so that the null found afterwards must have been stored by FileOpen.
  void* stream = reinterpret_cast<void*>(1);
  EXPECT_EQ(FileOpen(spec, &e, FIO_MODE_READ, &size, &stream, hl), 0);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(HlClose(hl), 0);
  fmDeleteFileSpec(spec);
}

TEST_F(LowIo, RestoreNeverFollowsALinkAtTheTarget) {
  spit(path("victim"), "keep me");
  ASSERT_EQ(symlink(path("victim").c_str(), path("link").c_str()), 0);
  spit(path("model"), "x");
  Attrib a = attribOf(path("model"));
  EXPECT_NE(restore(path("link"), "overwrite", a), 0);
  // The error alone would not show this: the victim could have been truncated before the restore
  // failed.
  EXPECT_EQ(slurp(path("victim")), "keep me");
}

TEST_F(LowIo, SetIdBitsOnlyWithTheOwner) {
  spit(path("model"), "x");
  Attrib a = attribOf(path("model"));
  uid_t plain = plainUser();
  // Lets the plain user create files in the scratch directory for the second half of the test.
  chown(dir.c_str(), plain, gid);
  a.dep.mode = S_IFREG | 04755;

  // As root the owner is set, so the set-user-id bit stays.
  a.dep.uid = plain;
  a.dep.gid = gid;
  ASSERT_EQ(restore(path("root-made"), "#!", a), 0);
  struct stat st;
  ASSERT_EQ(stat(path("root-made").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, plain);
  EXPECT_EQ(st.st_mode & 07777, 04755u);

  // A plain user restoring root's set-user-id file gets a file of its own without the bit.
  a.dep.uid = 0;
  a.dep.gid = 0;
  std::string target = path("user-made");
  int rc = asPlainUser([&] { return restore(target, "#!", a) == 0 ? 0 : 1; });
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The owner 0 asked for cannot be given by a plain user. The bit would then lend the rights of
  // the wrong owner, so 04755 must come out as 0755.
  EXPECT_EQ(st.st_uid, plain);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// The descriptor must be open: for a bad one fcntl returns -1, in which this bit is set too. The
// callers check that first.
bool closeOnExec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// The thin descriptor wrappers behave as their calls, and a file they make
// is close-on-exec, made through no link and no wider than 0644.
TEST_F(LowIo, DescriptorWrappers) {
  // With the mask cleared, the narrowing from 0777 to 0644 can only come from the wrapper.
  mode_t old = umask(0);
  std::string file = dir + "/plain";
  int fd = fioOpenG(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0777);
  umask(old);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(closeOnExec(fd));
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(fioWriteG(fd, "hello world", 11), 11);
  // Offset 6 is the "w" of "hello world", leaving five bytes to read; the zeroed buffer supplies
  // the terminator.
  EXPECT_EQ(fioLseekG(fd, 6, SEEK_SET), 6);
  char buf[16] = {};
  EXPECT_EQ(fioReadG(fd, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(fioReadG(fd, buf, sizeof buf), 0);
  EXPECT_EQ(fioCloseG(fd), 0);
  errno = 0;
  EXPECT_EQ(fioCloseG(fd), -1);
  EXPECT_EQ(errno, EBADF);

  // Opening without creating still follows a link; creating never does.
  std::string link = dir + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  fd = fioOpenG(link.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(closeOnExec(fd));
  fioCloseG(fd);
  errno = 0;
  EXPECT_EQ(fioOpenG(link.c_str(), O_WRONLY | O_CREAT, 0600), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(slurp(file), "hello world");
}

TEST_F(LowIo, StreamWrappersOpenByMode) {
  struct Case {
    const char* mode;
    bool exists;      // the file holds "old" beforehand
    const char* put;  // written after opening, then the stream is closed
    int err;          // 0: opens; else the errno of the refusal
    // Expected contents at the end, also after a refusal; null where no file exists to compare.
    const char* after;
  } cases[] = {
      {"w", true, "new", 0, "new"},      {"wb", false, "new", 0, "new"},  {"a", true, "new", 0, "oldnew"},
      {"a+", true, "new", 0, "oldnew"},  {"r+", true, "N", 0, "Nld"},      {"r", true, "", 0, "old"},
      {"wx", true, "", EEXIST, "old"},   {"wx", false, "x", 0, "x"},       {"r", false, "", ENOENT, nullptr},
      {"q", true, "", EINVAL, "old"},    {"rw", true, "", EINVAL, "old"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string file = dir + "/s" + std::to_string(n++);
    if (c.exists) spit(file, "old");
    mode_t old = umask(0);
    errno = 0;
    FILE* f = fioFopen(file.c_str(), c.mode);
    umask(old);
    if (c.err) {
      EXPECT_EQ(f, nullptr) << c.mode;
      EXPECT_EQ(errno, c.err) << c.mode;
    } else {
      ASSERT_NE(f, nullptr) << c.mode;
      EXPECT_TRUE(closeOnExec(fileno(f))) << c.mode;
      EXPECT_GE(fioFputs(c.put, f), 0) << c.mode;
      EXPECT_EQ(fioFclose(f), 0) << c.mode;
      struct stat st;
      ASSERT_EQ(stat(file.c_str(), &st), 0);
      // Only a file made by this open shows the wrapper's mode; one that existed keeps its own.
      if (!c.exists) {
        EXPECT_EQ(st.st_mode & 07777, 0644u) << c.mode;
      }
    }
    if (c.after) {
      EXPECT_EQ(slurp(file), c.after) << c.mode;
    }
  }

  // A stream that creates its file never goes through a link at the name.
  std::string target = dir + "/target", link = dir + "/slink";
  spit(target, "kept");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // Each of these modes may create the file, and "w" and "w+" would also empty the target if the
  // link were followed.
  for (const char* mode : {"w", "a", "w+"}) {
    errno = 0;
    EXPECT_EQ(fioFopen(link.c_str(), mode), nullptr) << mode;
    EXPECT_EQ(errno, ELOOP) << mode;
  }
  EXPECT_EQ(slurp(target), "kept");
}

TEST_F(LowIo, StreamWrappersReadWriteAndSeek) {
  std::string file = dir + "/lines";
  FILE* f = fioFopen(file.c_str(), "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_GE(fioFputs("first line\n", f), 0);
  EXPECT_EQ(fioFwrite("second\n", 1, 7, f), 7u);
  // Until the flush the text may sit in the stream's buffer, where a separate read of the file
  // would miss it.
  EXPECT_EQ(fioFflush(f), 0);
  EXPECT_EQ(slurp(file), "first line\nsecond\n");
  EXPECT_EQ(fioFseek(f, 0, SEEK_SET), 0);
  // Eight bytes hold seven characters and the terminator, so the eleven of "first line\n" take two
  // reads, of seven and four.
  char line[8];
  ASSERT_NE(fioFgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "first l");  // cut at the buffer, terminated
  ASSERT_NE(fioFgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "ine\n");
  char rest[16] = {};
  EXPECT_EQ(fioFread(rest, 1, sizeof rest, f), 7u);
  EXPECT_STREQ(rest, "second\n");
  EXPECT_EQ(fioFgets(line, sizeof line, f), nullptr);  // the end
  EXPECT_EQ(fioFseek(f, -1, SEEK_SET), -1);
  EXPECT_EQ(fioFgets(line, 0, f), nullptr);
  EXPECT_EQ(fioFclose(f), 0);

  // A null stream is an error, not a crash.
  errno = 0;
  EXPECT_EQ(fioFclose(nullptr), EOF);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(fioFread(rest, 1, 1, nullptr), 0u);
  EXPECT_EQ(fioFwrite(rest, 1, 1, nullptr), 0u);
  EXPECT_EQ(fioFseek(nullptr, 0, SEEK_SET), -1);
  EXPECT_EQ(fioFputs("x", nullptr), EOF);
  EXPECT_EQ(fioFgets(line, sizeof line, nullptr), nullptr);
}

}  // namespace
