/*
 * Turns files into backup streams and streams back into files, and checks bytes, attributes and
 * return codes. The fixture's backup() reads until the stream is finished, and restore() feeds a
 * stream in pieces of a chosen size, so headers and data get split at many places. A handle must
 * be opened before it is read or written, and it is closed before its name record is deleted. The
 * later tests build streams by hand or call the handle functions directly to reach the refusals.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "attrib.h"
#include "fileobj.h"
#include "fiotest.h"
#include "trace.h"

namespace {

using fiotest::slurp;
using fiotest::specOf;
using fiotest::spit;

class DataStream : public fiotest::Scratch {
 protected:
  // The whole backup stream of a file, read with buffers of the given size.
  std::string backup(const std::string& file, uint32_t bufSize, int* calls = nullptr) {
    // Reads until RC_FINISHED, which must come with a length of zero. Only successful reads are
    // counted in calls, not the finishing one.
    fileSpec_t* spec = specOf(file);
    fioHandle_t* h = nullptr;
    EXPECT_EQ(fioOpen(spec, nullptr, FIO_MODE_READ, 0, &h), 0);
    std::string out;
    std::vector<unsigned char> buf(bufSize);
    int n = 0;
    for (;;) {
      uint32_t got = 0;
      int rc = fioRead(h, buf.data(), bufSize, &got);
      if (rc == RC_FINISHED) {
        EXPECT_EQ(got, 0u);
        break;
      }
      EXPECT_EQ(rc, 0);
      // EXPECT_EQ does not leave the loop, so without this break a lasting error would be read for
      // ever.
      if (rc != 0) break;
      out.append(reinterpret_cast<char*>(buf.data()), got);
      ++n;
    }
    if (calls) *calls = n;
    EXPECT_EQ(fioClose(h), 0);
    fmDeleteFileSpec(spec);
    return out;
  }

  // Feeds a stream to a restore of target in chunks; returns the first error.
  int restore(const std::string& target, const std::string& stream, std::size_t chunk, const Attrib& a,
              int mode = FIO_MODE_WRITE) {
    fileSpec_t* spec = specOf(target);
    fioHandle_t* h = nullptr;
    int rc = fioOpen(spec, &a, mode, 0, &h);
    if (rc == 0) {
      for (std::size_t at = 0; at < stream.size() && rc == 0; at += chunk) {
        // The last piece is shorter when the stream is not a multiple of the chunk size. An empty
        // stream makes no write at all, only open and close.
        std::size_t n = std::min(chunk, stream.size() - at);
        uint32_t used = 0;
        rc = fioWrite(h, reinterpret_cast<const unsigned char*>(stream.data() + at), static_cast<uint32_t>(n), &used);
        if (rc == 0) {
          EXPECT_EQ(used, n);
        }
      }
      // The handle is closed even after a failed write. The close code is returned only if the
      // writes went well, so the first error is the one reported.
      int crc = fioClose(h);
      if (rc == 0) rc = crc;
    }
    fmDeleteFileSpec(spec);
    return rc;
  }

  Attrib attribOf(const std::string& file) {
    Attrib a{};
    fileSpec_t* spec = specOf(file);
    EXPECT_EQ(fioGetAttrib(spec, &a, 1), 0);
    fmDeleteFileSpec(spec);
    return a;
  }
};

TEST_F(DataStream, FiveByteFileIsOneBlockOfFifteenBytes) {
  spit(path("five"), "hello");
  int calls = 0;
  std::string s = backup(path("five"), 32764, &calls);
  EXPECT_EQ(calls, 1);
  // A version byte, a block type and an eight-byte length with the highest byte first make ten
  // bytes before the data. With the five bytes of hello that is 15.
  const unsigned char want[] = {4, 2, 0, 0, 0, 0, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(s, std::string(reinterpret_cast<const char*>(want), sizeof want));

  Attrib a = attribOf(path("five"));
  // Feeding one byte at a time means the header has to be put together over ten writes.
  ASSERT_EQ(restore(path("copy"), s, 1, a), 0);
  EXPECT_EQ(slurp(path("copy")), "hello");
}

TEST_F(DataStream, RoundTripsThroughEveryChunking) {
  std::string data;
  // The largest product, 199999 * 7919, is about 1.58 thousand million and still fits an int.
  for (int i = 0; i < 200000; ++i) data.push_back(static_cast<char>((i * 7919) >> 3));
  spit(path("src"), data, 0640);
  // The second entry is the modification time. Setting it to a fixed past value means a match on
  // the restored file cannot come from the clock.
  struct timespec ts[2] = {{1000000000, 0}, {1200000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("src").c_str(), ts, 0), 0);
  Attrib a = attribOf(path("src"));
  // Nine, ten and eleven bytes lie around the ten-byte header. The stream must be the data plus
  // ten bytes whatever the buffer size, so a small buffer does not split the file into more
  // blocks.
  for (uint32_t buf : {9u, 10u, 11u, 4096u, 64512u}) {
    std::string s = backup(path("src"), buf);
    ASSERT_EQ(s.size(), data.size() + 10) << buf;
    EXPECT_EQ(s.substr(10), data) << buf;
  }
  std::string s = backup(path("src"), 32764);
  // The small chunks cut the header at different places, 10 ends exactly behind it, and the last
  // one passes the whole stream in one write.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{9}, std::size_t{10}, std::size_t{1023},
                            std::size_t{65536}, s.size()}) {
    std::string target = path("dst" + std::to_string(chunk));
    ASSERT_EQ(restore(target, s, chunk, a), 0) << chunk;
    EXPECT_EQ(slurp(target), data) << chunk;
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1200000000);
  }
}

TEST_F(DataStream, EmptyFileAndDirectoryHaveEmptyStreams) {
  spit(path("empty"), "");
  EXPECT_EQ(backup(path("empty"), 100), "");
  ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
  EXPECT_EQ(backup(path("d"), 100), "");
  Attrib d = attribOf(path("d"));
  EXPECT_EQ(pkGet64Lo(fioApproxSize(&d)), 0u);

  // Restoring with no data block still makes the file, with its attributes.
  Attrib a = attribOf(path("empty"));
  // An unusual mode, so finding 0604 on the result shows that it came from these attributes and
  // not from a default or from the old file.
  a.dep.mode = (a.dep.mode & ~07777u) | 0604;
  spit(path("old"), "stale contents");
  ASSERT_EQ(restore(path("old"), "", 1, a), 0);
  struct stat st;
  ASSERT_EQ(stat(path("old").c_str(), &st), 0);
  // The old contents must be gone although nothing was written.
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ASSERT_EQ(restore(path("fresh"), "", 1, a), 0);
  EXPECT_EQ(stat(path("fresh").c_str(), &st), 0);
}

TEST_F(DataStream, ReaderFormsAndRefusals) {
  spit(path("src"), "abc");
  Attrib a = attribOf(path("src"));
  struct Case {
    const char* what;
    std::string stream;
    int rc;
    const char* content;
  };
  // The literal is split before abc because those letters are hex digits and would be read as part
  // of the escape. The length is given since the string holds null bytes: ten of header and three
  // of data.
  const std::string v4 = std::string("\x04\x02\0\0\0\0\0\0\0\x03" "abc", 13);
  const Case cases[] = {
      {"version 1, five-byte headers", std::string("\x01\x02\0\0\0\x03" "abc", 9), 0, "abc"},
      {"version 5 refused", std::string("\x05\x02\0\0\0\0\0\0\0\x03" "abc", 13), RC_FIO_BAD_VERSION, nullptr},
      {"unknown block skipped", std::string("\x04\x07\0\0\0\0\0\0\0\x02" "zz", 12) + v4.substr(1), 0, "abc"},
      {"end block closes", v4 + std::string("\0\0\0\0\0\0\0\0\0", 9), 0, "abc"},
      {"data after the end block", v4 + std::string("\0\0\0\0\0\0\0\0\0", 9) + "x", RC_UNEXPECTED, nullptr},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, c.stream.size()}) {
      std::string target = path("t");
      // Removes the result of the case before, so its contents cannot make this one pass.
      unlink(target.c_str());
      EXPECT_EQ(restore(target, c.stream, chunk, a), c.rc) << c.what << " chunk " << chunk;
      if (c.content) {
        EXPECT_EQ(slurp(target), c.content) << c.what;
      }
    }
  }
}

TEST_F(DataStream, HandleChecks) {
  spit(path("src"), "abc");
  fileSpec_t* spec = specOf(path("src"));
  fioHandle_t* h = nullptr;
  ASSERT_EQ(fioOpen(spec, nullptr, FIO_MODE_READ, 0, &h), 0);
  uint32_t n = 0;
  unsigned char b[16] = {};
  EXPECT_EQ(fioWrite(h, b, 1, &n), RC_ACCESS_DENIED);
  // Eight bytes cannot hold the ten-byte header. The call succeeds with a length of zero, and the
  // stream has not moved on, as the next read shows.
  EXPECT_EQ(fioRead(h, b, 8, &n), 0);  // too small a buffer: nothing yet
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(fioRead(h, b, sizeof b, &n), 0);
  EXPECT_EQ(n, 13u);
  // After going back to the start the same 13 bytes come again, header included.
  EXPECT_EQ(fioGotoStart(h), 0);
  EXPECT_EQ(fioRead(h, b, sizeof b, &n), 0);
  EXPECT_EQ(n, 13u);
  // The trace facility's test entry makes the file handler fail on demand.
  ASSERT_EQ(fioGotoStart(h), 0);
  trTestVec[TT_RETURNRC] = {1, RC_FIO_IO_ERROR};
  EXPECT_EQ(fioRead(h, b, sizeof b, &n), RC_FIO_IO_ERROR);
  // The test entry is process-wide and has to be cleared, or the close below would run with it
  // still armed.
  trTestVec[TT_RETURNRC] = {0, 0};
  EXPECT_EQ(fioClose(h), 0);
  // A zeroed handle was never opened, and read and close must both refuse it.
  fioHandle_t bad{};
  EXPECT_EQ(fioRead(&bad, b, sizeof b, &n), RC_WRONG_HANDLE);
  EXPECT_EQ(fioClose(&bad), RC_WRONG_HANDLE);

  // Create-only refuses an existing file; a missing directory path is made.
  Attrib a{};
  ASSERT_EQ(fioGetAttrib(spec, &a, 1), 0);
  // The refused open leaves nothing to close, so h is free for the next open.
  EXPECT_EQ(fioOpen(spec, &a, FIO_MODE_CREATE, 0, &h), RC_FIO_EXISTS);
  fmDeleteFileSpec(spec);
  spec = specOf(path("x/y/z"));
  ASSERT_EQ(fioOpen(spec, &a, FIO_MODE_CREATE, 0, &h), 0);
  EXPECT_EQ(fioClose(h), 0);
  fmDeleteFileSpec(spec);
  struct stat st;
  EXPECT_EQ(stat(path("x/y/z").c_str(), &st), 0);
}

TEST_F(DataStream, ReadOnlyTargetNeedsTheReadOnlyMode) {
  spit(path("src"), "new data");
  spit(path("ro"), "old", 0444);
  Attrib a = attribOf(path("src"));
  std::string s;
  {
    int calls = 0;
    s = backup(path("src"), 1000, &calls);
  }
  // As root the write check says 907, which the plain restore mode refuses.
  EXPECT_EQ(restore(path("ro"), s, 4, a), RC_ACCESS_DENIED);
  EXPECT_EQ(restore(path("ro"), s, 4, a, FIO_MODE_WRITE_READONLY), 0);
  EXPECT_EQ(slurp(path("ro")), "new data");
}

}  // namespace
