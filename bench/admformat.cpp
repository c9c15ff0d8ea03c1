// The administrative client's table formatter beside column -t on the same
// rows: 10^5 rows of four columns, laid out as a table and written to
// /dev/null, against `column -t` reading the same rows as text from a file
// and writing to /dev/null, in turns. Each run is a process of its own, so
// that its peak resident size (wait4) is its own: the formatter's must stay
// flat from 10^4 to 10^5 rows, while column -t holds every row it reads.
//
//   bench_admformat [rounds]     (default 5)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "admformat.h"
#include "heap.h"
#include "msgrepo.h"
#include "nls.h"
#include "optseam.h"
#include "sidebyside.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Row {
  std::string node, platform, contact;
  uint32_t count;
};

Row row(long i) {
  char node[32];
  std::snprintf(node, sizeof node, "NODE%07ld", i);
  return {node, i % 3 ? "Linux" : "AIX", i % 7 ? "ops" : "backup-team", static_cast<uint32_t>(i * 37 % 100000)};
}

// The answer's table, made row by row as the reader asks for more.
struct Generator {
  long rows = 0, next = 0;
  bool headerDone = false, ended = false;
  std::vector<unsigned char> buf;

  void u8(unsigned v) { buf.push_back(static_cast<unsigned char>(v)); }
  void u16(unsigned v) { u8(v >> 8), u8(v & 0xFF); }
  void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
  void text(const std::string& s) { buf.insert(buf.end(), s.begin(), s.end()); }
  void str(const std::string& s) { u8(1), u8(0), u8(0), u8(0), u16(static_cast<unsigned>(s.size())), text(s); }

  static int piece(admStream_t* st, Sess_o*, const unsigned char** out, uint32_t* length) {
    auto* g = static_cast<Generator*>(st->user);
    g->buf.clear();
    if (!g->headerDone) {
      g->headerDone = true;
      g->u8(2), g->u16(4), g->u16(0);
      for (auto [w, a, h] : {std::tuple{12u, 1u, "Node Name"}, {8u, 1u, "Platform"}, {10u, 2u, "Count"},
                             {12u, 1u, "Contact"}})
        g->u16(w), g->u8(a), g->u16(static_cast<unsigned>(std::string(h).size())), g->text(h);
    }
    while (g->buf.size() < 32000 && g->next < g->rows) {
      Row r = row(g->next++);
      g->str(r.node), g->str(r.platform), g->u8(2), g->u8(0), g->u8(0), g->u8(0), g->u16(4), g->u32(r.count),
          g->str(r.contact);
    }
    if (g->next >= g->rows && !g->ended) {
      g->ended = true;
      for (int i = 0; i < 6; i++) g->u8(i ? 0 : 0xFF);
    }
    if (g->buf.empty()) return -50;
    *out = g->buf.data();
    *length = static_cast<uint32_t>(g->buf.size());
    return 0;
  }
};

// The formatter over rows rows: 0, or 1 on a failure.
int formatRows(long rows) {
  if (zqCoreInit() != 0) return 1;
  optSeamSetReaders(nullptr);
  if (nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, "/dev/null") != 0) return 1;
  Generator g;
  g.rows = rows;
  admStream_t st;
  admStreamInit(&st);
  st.next = Generator::piece;
  st.user = &g;
  admFormatter_t f;
  f.stream = &st;
  FILE* out = std::fopen("/dev/null", "w");
  unsigned char type;
  if (GetResponseBytes(&f, &type, 1, nullptr) != 0) return 1;
  int rc = admFormatTable(&f, nullptr, 79, 21, ' ', [&](const std::string& l) {
    std::fputs(l.c_str(), out);
    return true;
  });
  std::fclose(out);
  return rc == 0 ? 0 : 1;
}

struct Run {
  double ns;
  long maxRssKb;
};

// Runs fn in a child process; its time and peak resident size.
template <typename Fn>
Run inChild(Fn fn) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::fprintf(stderr, "bench_admformat: a run failed\n");
    std::exit(1);
  }
  return {ns, ru.ru_maxrss};
}

Run ours(long rows) { return inChild([rows] { return formatRows(rows); }); }

Run column(const std::string& file) {
  return inChild([&] {
    int in = open(file.c_str(), O_RDONLY), out = open("/dev/null", O_WRONLY);
    dup2(in, 0), dup2(out, 1);
    execlp("column", "column", "-t", static_cast<char*>(nullptr));
    return 127;
  });
}

std::string rowsFile(long rows) {
  std::string path = "/tmp/bench_admformat_" + std::to_string(getpid()) + "_" + std::to_string(rows);
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "Node Platform Count Contact\n");
  for (long i = 0; i < rows; i++) {
    Row r = row(i);
    std::fprintf(f, "%s %s %u %s\n", r.node.c_str(), r.platform.c_str(), r.count, r.contact.c_str());
  }
  std::fclose(f);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds < 1) rounds = 1;
  std::vector<long> sizes = {10000, 100000};
  std::vector<std::string> files;
  for (long n : sizes) files.push_back(rowsFile(n));
  std::printf("%-8s %14s %14s %8s %14s %14s\n", "rows", "ours ns/row", "column ns/row", "ratio", "ours peak KB",
              "column peak KB");
  for (size_t i = 0; i < sizes.size(); i++) {
    long n = sizes[i];
    long ourRss = 0, refRss = 0;
    bench::Pair p = bench::sideBySide(
        rounds,
        [&] {
          Run r = ours(n);
          ourRss = std::max(ourRss, r.maxRssKb);
          return r.ns / static_cast<double>(n);
        },
        [&] {
          Run r = column(files[i]);
          refRss = std::max(refRss, r.maxRssKb);
          return r.ns / static_cast<double>(n);
        });
    std::printf("%-8ld %14.1f %14.1f %8.2f %14ld %14ld\n", n, p.ours, p.ref, p.ratio, ourRss, refRss);
  }
  for (const auto& f : files) std::remove(f.c_str());
  return 0;
}
