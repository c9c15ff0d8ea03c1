// The storage-server stand-in under an unchanged incremental of a large
// tree, beside find(1) reading the same attributes of the same tree in the
// same run:
//
//   zqvc  zqvc incremental DIR/ -subdir=yes -quiet against the stand-in on
//         a store on disk that holds the tree unchanged (one backup query
//         per directory; nothing is sent)
//   find  find DIR -printf '%s %T@ %i %m %U %G\n' >/dev/null
//
// Trees of 10^4, 10^5 and 10^6 empty files, ten to a directory (10^3 to
// 10^5 directories), each stored once by a first zqvc run. Per round: the
// run's wall time, zqvc's own processor time (wait4) and the stand-in's
// (from /proc, around the run), so that the stand-in's processor time per
// object shows whether a directory's query grows with the store. Medians
// of the rounds are printed.
//
//   bench_standinincr [largest-files [rounds]]   (default 1000000, 3)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sidebyside.h"
#include "standin.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kPerDir = 10;
constexpr const char* kNode = "ALPHA";
constexpr const char* kPassword = "BENCHPW1";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_standinincr: %s\n", what.c_str());
  std::exit(1);
}

const char* kPolicy =
    "set node=ALPHA default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n";

// files empty files, kPerDir to a directory, the directories 100 to a parent.
void makeTree(const fs::path& root, int files) {
  for (int i = 0; i < files; ++i) {
    if (i % kPerDir == 0) {
      char dir[64];
      std::snprintf(dir, sizeof dir, "p%05d/d%07d", i / kPerDir / 100, i / kPerDir);
      fs::create_directories(root / dir);
    }
    char name[64];
    std::snprintf(name, sizeof name, "p%05d/d%07d/f%08d", i / kPerDir / 100, i / kPerDir, i);
    int fd = open((root / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot make the tree");
    close(fd);
  }
}

struct Run {
  double wall = 0, cpu = 0;
};

Run waitFor(pid_t pid, Clock::time_point t0, const char* what) {
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) fail("wait");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(std::string(what) + " ended with status " + std::to_string(WEXITSTATUS(status)));
  Run r;
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  return r;
}

// Processor seconds the process has used so far.
double cpuOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t at = s.rfind(')');
  if (at == std::string::npos) fail("cannot read the stand-in's processor time");
  std::vector<std::string> fields;
  std::string cur;
  for (size_t i = at + 2; i < s.size(); ++i) {
    if (s[i] == ' ') {
      fields.push_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
  return (std::stod(fields.at(11)) + std::stod(fields.at(12))) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Run zqvc(const fs::path& dir, const std::string& operand) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    setenv("ZQV_DIR", dir.c_str(), 1);
    setenv("ZQV_CONFIG", (dir / "zqv.opt").c_str(), 1);
    setenv("ZQV_LOG", dir.c_str(), 1);
    setenv("LANG", "C", 1);
    std::string pw = std::string("-password=") + kPassword;
    execl(ZQVC_PATH, ZQVC_PATH, "incremental", operand.c_str(), "-subdir=yes", "-quiet", pw.c_str(),
          static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return waitFor(pid, t0, "zqvc");
}

Run find(const fs::path& root) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(out, 1);
    execl("/usr/bin/find", "find", root.c_str(), "-printf", "%s %T@ %i %m %U %G\n", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return waitFor(pid, t0, "find");
}

void runBench(int files, int rounds) {
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  fs::path work = base + "/zqbench-standin-" + std::to_string(getpid()) + "-" + std::to_string(files);
  fs::path root = work / "tree";
  auto t0 = Clock::now();
  makeTree(root, files);
  const double made = std::chrono::duration<double>(Clock::now() - t0).count();
  const std::string operand = root.string() + "/";
  zqtest::TempFile policy(kPolicy);
  int port = 0;
  auto standIn = zqtest::startOnOptionsPort(
      port, {"--node", std::string(kNode) + "=" + kPassword, "--policy", policy.path(), "--verb-log", "/dev/null"});
  if (!standIn) fail("the stand-in did not start");
  zqtest::StandIn& srv = *standIn;
  fs::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", work / "zqcameng.txt");
  std::ofstream(work / "zqv.sys") << "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " << srv.port()
                                  << "\n  NODENAME " << kNode << "\n";
  std::ofstream(work / "zqv.opt") << "SERVERNAME standin\n";
  double before = cpuOf(srv.pid());
  Run first = zqvc(work, operand);
  double firstServer = cpuOf(srv.pid()) - before;
  const int dirs = files / kPerDir + files / kPerDir / 100 + (files / kPerDir % 100 ? 1 : 0);
  const double objects = files + dirs + 1;
  std::printf("%d files in %d directories (tree made in %.1f s): first run %.1f s, the stand-in %.1f s\n", files,
              dirs, made, first.wall, firstServer);
  std::vector<double> wall, client, server, perObject, toClient, findWall, toFind;
  for (int i = 0; i < rounds; ++i) {
    Run z, f;
    double used = 0;
    auto ours = [&] {
      double b = cpuOf(srv.pid());
      z = zqvc(work, operand);
      used = cpuOf(srv.pid()) - b;
    };
    if (i % 2 == 0) {
      ours();
      f = find(root);
    } else {
      f = find(root);
      ours();
    }
    wall.push_back(z.wall);
    client.push_back(z.cpu);
    server.push_back(used);
    perObject.push_back(used / objects * 1e6);
    toClient.push_back(z.wall / z.cpu);
    findWall.push_back(f.wall);
    toFind.push_back(z.wall / f.wall);
  }
  using bench::median;
  std::printf("  unchanged incremental %7.2f s wall; zqvc %.2f s, the stand-in %.2f s of processor time\n",
              median(wall), median(client), median(server));
  std::printf("  the stand-in: %.1f us of processor time per object; wall time %.2f x zqvc's processor time\n",
              median(perObject), median(toClient));
  std::printf("  find                  %7.2f s wall; the incremental takes %.1f x as long\n", median(findWall),
              median(toFind));
  std::fflush(stdout);
  srv.stop();
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace

int main(int argc, char** argv) {
  int largest = argc > 1 ? std::atoi(argv[1]) : 1000000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  for (int files = 10000; files <= largest; files *= 10) runBench(files, rounds);
  return 0;
}
