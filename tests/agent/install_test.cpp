// The build's install step puts the agent in place as it must run: the
// super-user's, with the set-user-id bit, beside the message repository.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tcatest.h"

TEST(TcaInstallStep, TheAgentIsInstalledTheSuperUsersAndSetUserId) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a set-user-id program needs the super-user";
  char tmpl[] = "/tmp/zqtcainstXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dest = tmpl;
  std::string install = "'" ZQ_CMAKE_COMMAND "' --install '" ZQ_BINARY_DIR "' --component agent >" + dest +
                        "/install.log 2>&1";
#ifdef ZQ_TCA_TEST_MARKERS
  // A test build's agent goes only where a test asks for it.
  ASSERT_NE(0, std::system(("DESTDIR=" + dest + " " + install).c_str()));
  EXPECT_NE(std::string::npos, tcatest::slurp(dest + "/install.log").find("test build is not installed"));
  ASSERT_NE(0, std::system(("ZQ_INSTALL_TEST_AGENT=1 DESTDIR= " + install).c_str()));
  install = "ZQ_INSTALL_TEST_AGENT=1 " + install;
#endif
  std::string cmd = "DESTDIR=" + dest + " " + install;
  ASSERT_EQ(0, std::system(cmd.c_str())) << tcatest::slurp(dest + "/install.log");
  std::string dir = dest + ZQ_INSTALL_DIR;
  struct stat st;
  ASSERT_EQ(0, stat((dir + "/zqvtca").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0u, st.st_gid);
  EXPECT_EQ(04755u, st.st_mode & 07777);
  EXPECT_EQ(tcatest::slurp(ZQ_TCA_PLAIN), tcatest::slurp(dir + "/zqvtca"));
  ASSERT_EQ(0, stat((dir + "/zqcameng.txt").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  std::filesystem::remove_all(dest);
}
