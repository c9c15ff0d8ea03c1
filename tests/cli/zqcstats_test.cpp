// The summaries after backup, archive, restore and retrieve, from crafted
// statistics records: which lines show, the compression share at its
// edges, the elapsed time's layout.
#include <gtest/gtest.h>

#include <string>

#include "clcfixture.h"
#include "int64.h"
#include "zqcdriver.h"

namespace {

using clctest::Capture;

// Feeds hand-filled records to the two summary printers and returns what they write to stdout, so
// each test compares plain text.
class Stats : public clctest::RepoTest {
 protected:
  // The record is value-initialised, so a counter the test does not set is 0. The start time is
  // set back by whole seconds (a fraction is dropped), which makes the printer work out that much
  // elapsed time.
  static zqvcStat_t record(double secondsAgo) {
    zqvcStat_t st{};
    GetTod(&st.startTime);
    long whole = static_cast<long>(secondsAgo);
    st.startTime.tv_sec -= whole;
    return st;
  }
  std::string insert(const zqvcStat_t& st, uint8_t command) {
    Capture o(stdout);
    DispInsertStats(st, nullptr, command);
    return o.text();
  }
  std::string restore(const zqvcStat_t& st, uint8_t command) {
    Capture o(stdout);
    DispRestoreStats(st, nullptr, command);
    return o.text();
  }
};

TEST_F(Stats, BackupSummary) {
  EXPECT_EQ(insert(record(1), ZQC_CMD_INCREMENTAL), "") << "nothing inspected, no summary";

  // 3725 s is 1 x 3600 + 2 x 60 + 5, hence 01:02:05 below.
  zqvcStat_t st = record(3725);
  st.inspected = 12345;
  st.sent = 7;
  st.kind9 = 1;
  st.kind8 = 2;
  st.kind5 = 3;
  st.failed = 4;
  st.transferTime = 2500000;  // 2.5 s
  // 2048 bytes show as 2.00 KB, and 2 KB over the 2.5 s of transfer gives the rate of 0.80 KB/sec.
  st.bytesTransferred = pkMake64(2048);
  // The share is what was saved: (1000 - 400) / 1000 = 60%.
  st.bytesBeforeCompression = pkMake64(1000);
  st.bytesAfterCompression = pkMake64(400);
  std::string out = insert(st, ZQC_CMD_INCREMENTAL);
  for (const char* line : {"Total number of objects inspected:           12,345\n",
                           "Total number of objects backed up:                7\n",
                           "Total number of objects updated:                  1\n",
                           "Total number of objects rebound:                  2\n",
                           "Total number of objects expired:                  3\n",
                           "Total number of objects failed:                   4\n",
                           "Data transfer time:                            2.50 sec\n",
                           "Network data transfer rate:                    0.80 KB/sec\n",
                           "Objects compressed by:                          60%\n",
                           "Elapsed processing time:                   01:02:05\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("archived"), std::string::npos);
  EXPECT_EQ(out.find("restored"), std::string::npos);
  EXPECT_NE(out.find("2.00 KB"), std::string::npos) << out;
  // The same counter, sent, appears under another label when the command is an archive.
  EXPECT_NE(insert(st, ZQC_CMD_ARCHIVE).find("Total number of objects archived:                 7\n"),
            std::string::npos);
}

// With nothing before compression the share must come out as 0% without a division by zero. Saving
// 99001 of 100000 bytes is 99.001%, shown as 99%, and equal sizes give 0%.
TEST_F(Stats, CompressionShareAtItsEdges) {
  struct Case {
    uint32_t before, after;
    const char* shown;
  } cases[] = {
      {0, 0, "Objects compressed by:                           0%"},
      {100000, 999, "Objects compressed by:                          99%"},
      {100000, 100000, "Objects compressed by:                           0%"},
  };
  for (const Case& c : cases) {
    zqvcStat_t st = record(0);
    // A record with nothing inspected prints no summary, so one object is needed to reach the
    // compression line.
    st.inspected = 1;
    st.bytesBeforeCompression = pkMake64(c.before);
    st.bytesAfterCompression = pkMake64(c.after);
    std::string out = insert(st, ZQC_CMD_SELECTIVE);
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
  }
}

TEST_F(Stats, RestoreSummary) {
  EXPECT_EQ(restore(record(0), ZQC_CMD_RESTORE), "");
  zqvcStat_t st = record(59);
  // Failures alone are enough to bring up the restore summary, even with 0 objects restored.
  st.failed = 3;
  std::string out = restore(st, ZQC_CMD_RESTORE);
  EXPECT_NE(out.find("Total number of objects restored:                 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Total number of objects failed:                   3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Elapsed processing time:                   00:00:59\n"), std::string::npos) << out;
  // These two lines belong to the backup and archive summary and must not leak into this one.
  EXPECT_EQ(out.find("inspected"), std::string::npos);
  EXPECT_EQ(out.find("compressed"), std::string::npos);
  st.restored = 2;
  EXPECT_NE(restore(st, ZQC_CMD_RETRIEVE).find("Total number of objects retrieved:                2\n"),
            std::string::npos);
}

}  // namespace
