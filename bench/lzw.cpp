// LZW speed beside compress(1) at 12 bits on the same bytes.
//
// 8 MB of mixed data (text, binary records, sparse blocks, already
// compressed bytes) is compressed and expanded in process, the way the
// sender and the restore side drive the objects, and by `compress -b 12`
// and `compress -d` run as children on the same bytes, their output to
// /dev/null as ours stays in memory. The runs are
// interleaved and repeated; what is compared is processor time (ours: this
// thread's; theirs: the child's user and system time), so that a busy
// machine does not move the ratio. The medians and their ratios are
// printed; a ratio of 0.50 means we take half compress(1)'s time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lzw.h"

extern char** environ;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned kVerb = 32764;       // a data verb's payload
constexpr unsigned kRestoreBuf = 0xFFFF4;  // the restore side's receive buffer
constexpr int kRounds = 15;

// The system's own messages as its logs show them ("QRV1228E Sending of
// object %s%s%s failed."), from the message source the repository is
// built from.
std::vector<std::string> messageLines() {
  std::vector<std::string> out;
  std::ifstream in(ZQ_MESSAGE_SOURCE);
  for (std::string line; std::getline(in, line);) {
    unsigned number = 0;
    char severity = 0;
    int used = 0;
    if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%u %c %n", &number, &severity, &used) != 2)
      continue;
    char id[16];
    std::snprintf(id, sizeof id, "QRV%04u%c ", number % 10000, severity);
    std::string text = id;
    for (size_t i = static_cast<size_t>(used); i < line.size(); i++) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        char e = line[++i];
        text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        text += line[i];
      }
    }
    if (text.back() != '\n') text += '\n';
    out.push_back(text);
  }
  if (out.empty()) {
    std::fprintf(stderr, "no messages in %s\n", ZQ_MESSAGE_SOURCE);
    std::exit(1);
  }
  return out;
}

// Text 3 MB, binary records 3 MB, sparse blocks 1 MB, random 1 MB.
Bytes mixedData() {
  Bytes b;
  std::mt19937 rng(42);
  // The last, rarest word is one of the system's messages.
  static const char* words[] = {"backup ", "archive ", "restore ", "the ", "file ", "space ",
                                "server\n", "node ", "2026-12-21 ", "policy ", "management ",
                                "class ", "/home/ann/", "error ", "transaction ", "of ", "a ",
                                "and ", "to ", "is ", "in ", "volume ", "12:04:31 ", nullptr};
  constexpr size_t nWords = sizeof words / sizeof words[0];
  const std::vector<std::string> messages = messageLines();
  auto until = [&](size_t mb) { return b.size() < (mb << 20); };
  while (until(3)) {
    // Skewed word choice, as in real text.
    size_t i = std::min(rng() % nWords, rng() % nWords);
    if (words[i]) {
      b.insert(b.end(), words[i], words[i] + std::strlen(words[i]));
    } else {
      const std::string& m = messages[rng() % messages.size()];
      b.insert(b.end(), m.begin(), m.end());
    }
  }
  b.resize(3u << 20);
  for (uint32_t i = 0; until(6); i++) {
    uint32_t rec[8] = {i, i * 7, 0, 0x1000 + (i & 0xFF), static_cast<uint32_t>(rng() & 0xFFFF),
                       0xFFFFFFFFu, i >> 4, 0};
    const auto* p = reinterpret_cast<const unsigned char*>(rec);
    b.insert(b.end(), p, p + sizeof rec);
  }
  b.resize(6u << 20);
  while (until(7)) {
    // 4 KB pages, most of them zero, some with a little data.
    size_t at = b.size();
    b.resize(at + 4096, 0);
    if (rng() % 4 == 0)
      for (int k = 0; k < 300; k++) b[at + rng() % 4096] = static_cast<unsigned char>(rng());
  }
  b.resize(7u << 20);
  while (until(8)) b.push_back(static_cast<unsigned char>(rng()));
  b.resize(8u << 20);
  return b;
}

// The buffers live across rounds, so that the rounds time the objects
// rather than the kernel's page faults on fresh memory.
struct Buffers {
  Bytes payload = Bytes(kVerb - 1);
  Bytes restoreBuf = Bytes(kRestoreBuf);
  Bytes stream, data;
};

// Input in verb-sized pieces, output into one payload; the bytes are taken
// on status 3 only, as the sender does. The stream goes to buf.stream.
void compressAll(const Bytes& data, Buffers& buf) {
  cmCompression* c = cmNewCompression();
  if (!c || c->init(c, 12) != CM_NO_ERROR) {
    std::fprintf(stderr, "compressor init failed\n");
    std::exit(1);
  }
  Bytes& stream = buf.stream;
  Bytes& out = buf.payload;
  stream.clear();
  size_t pos = 0;
  unsigned inLen = static_cast<unsigned>(std::min<size_t>(kVerb, data.size()));
  for (;;) {
    unsigned got = 0;
    int status = 0;
    int rc = c->compress(c, inLen ? data.data() + pos : nullptr, inLen, out.data(),
                         static_cast<unsigned>(out.size()), &got, &status);
    if (rc) break;
    if (status == CM_STATUS_OUTPUT_READY) {
      stream.insert(stream.end(), out.begin(), out.begin() + got);
    } else if (status == CM_STATUS_NEED_INPUT) {
      pos += inLen;
      inLen = static_cast<unsigned>(std::min<size_t>(kVerb, data.size() - pos));
    }
  }
  cmDeleteCompression(c);
}

// Expands buf.stream into buf.data, through the restore side's buffer.
void expandAll(Buffers& buf) {
  cmExpansion* e = cmNewExpansion();
  if (!e || e->init(e, 16) != CM_NO_ERROR) {
    std::fprintf(stderr, "expander init failed\n");
    std::exit(1);
  }
  const Bytes& stream = buf.stream;
  Bytes& data = buf.data;
  Bytes& out = buf.restoreBuf;
  data.clear();
  size_t pos = 0;
  unsigned inLen = static_cast<unsigned>(std::min<size_t>(kVerb, stream.size()));
  for (;;) {
    unsigned got = 0;
    int status = 0;
    int rc = e->expand(e, inLen ? stream.data() + pos : nullptr, inLen, out.data(),
                       static_cast<unsigned>(out.size()), &got, &status);
    if (rc) break;
    if (status == CM_STATUS_OUTPUT_READY) {
      data.insert(data.end(), out.begin(), out.begin() + got);
    } else {
      pos += inLen;
      inLen = static_cast<unsigned>(std::min<size_t>(kVerb, stream.size() - pos));
    }
  }
  cmDeleteExpansion(e);
}

// Runs a program with stdin from a file and stdout to another; returns its
// processor time in milliseconds.
double runChild(const std::vector<const char*>& argv, const std::string& inPath, const std::string& outPath) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const char* a : argv) args.push_back(const_cast<char*>(a));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  rusage ru{};
  // compress(1) exits with 2 when its output is not smaller; it is written all the same.
  if (rc != 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) ||
      (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2)) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double timeMs(const std::function<void()>& fn) {
  double t0 = threadMs();
  fn();
  return threadMs() - t0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

size_t fileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<size_t>(in.tellg());
}

}  // namespace

int main() {
  const Bytes data = mixedData();
  const std::string dir = "/tmp/bench_lzw_" + std::to_string(getpid());
  const std::string raw = dir + ".raw", z = dir + ".Z";
  writeFile(raw, data);
  const char* compress = "/usr/bin/compress";
  if (access(compress, X_OK) != 0) compress = "/bin/compress";
  runChild({compress, "-b", "12", "-c"}, raw, z);

  Buffers buf;
  buf.stream.reserve(data.size());
  buf.data.reserve(data.size());
  compressAll(data, buf);
  expandAll(buf);
  if (buf.data != data) {
    std::fprintf(stderr, "round trip lost data\n");
    return 1;
  }

  std::vector<double> ours, theirs, oursX, theirsX;
  for (int r = 0; r < kRounds; r++) {
    ours.push_back(timeMs([&] { compressAll(data, buf); }));
    theirs.push_back(runChild({compress, "-b", "12", "-c"}, raw, "/dev/null"));
    oursX.push_back(timeMs([&] { expandAll(buf); }));
    if (buf.data.size() != data.size()) return 1;
    theirsX.push_back(runChild({compress, "-d", "-c"}, z, "/dev/null"));
  }
  const double mb = static_cast<double>(data.size()) / (1 << 20);
  std::printf("LZW at 12 bits on %.0f MB (3 text, 3 binary records, 1 sparse, 1 random), processor time, "
              "median of %d interleaved runs\n",
              mb, kRounds);
  std::printf("  stream size: ours %zu bytes, compress -b 12 %zu bytes\n", buf.stream.size(), fileSize(z));
  // The ratio is the median of the rounds' own ratios: a round that the
  // machine slowed slows both sides alike.
  auto line = [&](const char* what, const std::vector<double>& a, const std::vector<double>& b, const char* ref) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size(); i++) r.push_back(a[i] / b[i]);
    double ratio = median(r);
    std::printf("  %-8s ours %8.1f ms (%6.1f MB/s)   %-14s %8.1f ms   ratio ours/ref %.2f (%.2f times its speed)\n",
                what, median(a), mb / (median(a) / 1000), ref, median(b), ratio, 1 / ratio);
  };
  line("compress", ours, theirs, "compress -b 12");
  line("expand", oursX, theirsX, "compress -d");
  std::remove(raw.c_str());
  std::remove(z.c_str());
  return 0;
}
