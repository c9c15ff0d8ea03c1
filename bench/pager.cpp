// 10^6 listing lines through the pager into a file, beside cat(1) copying
// the same lines from a file into a file, in turns within one run. The
// pager cuts each line to the screen width, escapes control bytes and
// counts lines for the paging prompt; with its output in a file it never
// prompts. Prints the medians and their ratio.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sidebyside.h"
#include "zqcquery.h"

namespace {

constexpr int kLines = 1000000;

std::string lineText(int i) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%17s  %10s %-10s  %-10.10s  %c  /data/projects/%06d/file-%d.txt",
                "1,234,567", "02/01/2026", "01:10:00", "DEFAULT", i % 3 ? 'A' : 'I', i % 1000, i);
  return buf;
}

double pagerRound(const std::vector<std::string>& lines, const std::string& out) {
  std::fflush(stdout);
  int saved = dup(1);
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  dup2(fd, 1);
  close(fd);
  double ns = bench::timeNs([&] {
    int shown = 0;
    for (const auto& l : lines) ZqcDisplayResp(l.c_str(), 1, &shown);
    std::fflush(stdout);
  });
  dup2(saved, 1);
  close(saved);
  return ns / kLines;
}

double catRound(const std::string& in, const std::string& out) {
  double ns = bench::timeNs([&] {
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      execl("/bin/cat", "cat", in.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  });
  return ns / kLines;
}

}  // namespace

int main() {
  char dir[] = "/tmp/zqpagerXXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::string in = std::string(dir) + "/lines", out = std::string(dir) + "/out";
  std::vector<std::string> lines;
  lines.reserve(kLines);
  FILE* f = std::fopen(in.c_str(), "w");
  for (int i = 0; i < kLines; ++i) {
    lines.push_back(lineText(i));
    std::fprintf(f, "%s\n", lines.back().c_str());
  }
  std::fclose(f);
  bench::Pair p = bench::sideBySide(7, [&] { return pagerRound(lines, out); }, [&] { return catRound(in, out); });
  std::printf("pager: %.1f ns/line, cat: %.1f ns/line, ratio pager/cat %.2f\n", p.ours, p.ref, p.ratio);
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(dir);
  return 0;
}
