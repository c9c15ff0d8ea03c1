/*
 * Checks start-up, cluster facts and the simple handlers of the file subsystem. The cluster facts
 * are one process-wide record, which FileSubsystemInit clears.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "filesubsys.h"

namespace {

TEST(FileSubsystem, StartClearsTheRecordAndClusterFactsReadBack) {
  SetClusterEnabledFlag(1);
  // Written straight into the shared record; GetClusterName gives it back in lower case.
  std::strcpy(gfileSubsystemInfo.clusterName, "NodeA");
  EXPECT_EQ(IsClusterEnabled(), 1);
  char name[65];
  GetClusterName(name);
  EXPECT_STREQ(name, "nodea");
  EXPECT_EQ(FileSubsystemInit(), 0);
  EXPECT_EQ(IsClusterEnabled(), 0);
  EXPECT_EQ(IsClusterServerRunning(), 0);
  GetClusterName(name);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(FileSubsystemTerm(), 0);
}

TEST(FileSubsystem, StartKeyIsTheHostName) {
  char key[65], host[65] = {};
  // Filling the buffer first means a missing end of string would show in the comparison.
  std::memset(key, 'x', sizeof key);
  ASSERT_EQ(fioStartKey(key), 0);
  ASSERT_EQ(gethostname(host, 64), 0);
  EXPECT_STREQ(key, host);
}

TEST(FileSubsystem, HandlersReportWholeLengths) {
  // Starts at -1 so that the reported length must have been written by the call.
  int done = -1;
  EXPECT_EQ(psACLRead(nullptr, nullptr, 300, &done), 0);
  EXPECT_EQ(done, 300);
  void* handle = nullptr;
  ASSERT_EQ(psSpecialOpen(nullptr, 0, &handle), 0);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(psSpecialWrite(handle, "abc", 3, &done), 0);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(psSpecialClose(handle), 0);
  EXPECT_EQ(psIsSpecialFile(nullptr), 0);
  EXPECT_EQ(smIsFileResident(nullptr), 1);
  EXPECT_STREQ(fioGetAltName(nullptr), "");
}

}  // namespace
