// The build's install step into an empty directory, and the programs, the
// library and its header used from there alone: no build tree on the path
// or in the environment, no ZQV_* or ZQVI_* variable. zqvc and zqvadmc
// sign on to the stand-in through the installation's zqv.sys, HELP reads
// the installed volume, and the README's C example is compiled against the
// installed header and library and run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "childwait.h"
#include "standin.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What a shell command printed, with its exit status.
std::string output(const std::string& command, int* status) {
  std::string text;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int rc = pclose(p);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return text;
}

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqinstXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    chmod(dir.c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Runs program with args in DIR, its environment the bare minimum; the
  // sanitizers' settings are passed on. Standard input from a file of
  // input. The exit status; what it printed in *out.
  int run(const std::string& program, const std::vector<std::string>& args, std::string* out,
          const std::string& input = "") {
    zqtest::TempFile in(input);
    fs::path log = dir / "run.out";
    pid_t pid = fork();
    if (pid == 0) {
      std::vector<std::string> env = {"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin", "HOME=" + dir.string(),
                                      "LANG=C", "LC_ALL=C"};
      for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      std::vector<std::string> all = {program};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (chdir(dir.c_str()) != 0 || !std::freopen(in.path().c_str(), "r", stdin) ||
          !std::freopen(log.c_str(), "w", stdout))
        _exit(126);
      dup2(1, 2);
      setsid();
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    int status = zqtest::finishWithin(pid, 60);
    *out = slurp(log);
    return status;
  }

  fs::path dir;
};

TEST_F(Installation, WorksFromItsOwnDirectory) {
  if (ZQ_INSTALL_ABSOLUTE[0]) GTEST_SKIP() << "the installation directory is fixed at " ZQ_INSTALL_ABSOLUTE;
  // The set-user-id agent is the super-user's to install.
  std::string component = geteuid() == 0 ? "" : " --component Unspecified";
  int status = -1;
  std::string log = output("'" ZQ_CMAKE_COMMAND "' --install '" ZQ_BINARY_DIR "' --prefix '" + dir.string() + "'" +
                               component,
                           &status);
  ASSERT_EQ(status, 0) << log;

  std::vector<std::string> files = {"bin/zqvc",        "bin/zqvadmc",       "lib/libApiZQ.so.1", "lib/libApiZQ.so",
                                    "include/zqvapi.h", "zqcameng.txt",     "en_US/zqvc.hlp"};
  if (ZQ_HAVE_ZQV[0]) {
    for (const char* f : {"bin/zqv", "en_US/zqvhelp.key", "en_US/zqvhelp.text"}) files.push_back(f);
  }
  for (const std::string& f : files) EXPECT_TRUE(fs::exists(dir / f)) << f << " is not installed\n" << log;
  std::string dynamic = output("readelf -d '" + (dir / "lib/libApiZQ.so.1").string() + "'", &status);
  EXPECT_TRUE(has(dynamic, "Library soname: [libApiZQ.so.1]")) << dynamic;
  EXPECT_TRUE(fs::is_symlink(dir / "lib/libApiZQ.so"));
  struct stat st {};
  if (lstat((dir / "zqvtca").c_str(), &st) == 0) {
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_TRUE(st.st_mode & S_ISUID);
  }

  // The installation's system options file names the stand-in.
  zqtest::TempFile policy(
      "set node=ALPHA default=STANDARD\nclass name=STANDARD number=1\nbackup number=11\narchive number=12\n");
  int port = 0;
  auto srv = zqtest::startOnOptionsPort(port, {"--node", "ALPHA=PW", "--admin", "ADMIN=SECRET", "--policy",
                                               policy.path(), "--server-name", "STANDIN"});
  ASSERT_TRUE(srv) << "no stand-in";
  std::ofstream(dir / "zqv.sys") << "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " << port
                                 << "\n  NODENAME ALPHA\n";

  std::string out;
  EXPECT_EQ(run((dir / "bin/zqvc").string(), {"query", "session", "-password=PW"}, &out), 0) << out;
  EXPECT_TRUE(has(out, "QRV1109I Session established with the server.")) << out;
  EXPECT_EQ(run((dir / "bin/zqvc").string(), {"help"}, &out, "q\n"), 0) << out;
  EXPECT_TRUE(has(out, " 0 - Using zqvc")) << out;
  EXPECT_EQ(run((dir / "bin/zqvadmc").string(), {"-id=admin", "-password=secret", "query", "node"}, &out), 0) << out;
  EXPECT_TRUE(has(out, "ALPHA")) << out;

  // The README's example against the installed header and library.
  std::string compile = "'" ZQ_C_COMPILER "' " ZQ_EXAMPLE_FLAGS " -std=c99 -Wall -Werror -I '" +
                        (dir / "include").string() + "' '" ZQ_EXAMPLE_SOURCE "' -L '" + (dir / "lib").string() +
                        "' -Wl,-rpath,'" + (dir / "lib").string() + "' -lApiZQ -o '" + (dir / "zqvexample").string() +
                        "'";
  std::string built = output(compile, &status);
  ASSERT_EQ(status, 0) << compile << "\n" << built;
  EXPECT_EQ(run((dir / "zqvexample").string(), {"ALPHA", "PW"}, &out), 0) << out;
  EXPECT_EQ(out, "/example/greetings/hello: Hello from zqvexample.\n");
  EXPECT_EQ(slurp(dir / "zqverror.log"), "") << "the runs succeeded";
}

}  // namespace
