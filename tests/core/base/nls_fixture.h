// Shared pieces of the message-layer tests: a repository writer of our own
// (kept apart from the message compiler so that a layout fault in either
// shows), a temporary directory, and capturing output callbacks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "heap.h"
#include "log.h"
#include "nls.h"
#include "optseam.h"
#include "trace.h"

namespace testnls {

struct Segment {
  int severity = 0;
  std::string response;
  std::string text;
  bool more = false;  // set by the writer
};

// Writes the repository layout: control record, index at 62 + 2n, each
// message on its own 64-byte records.
inline std::string buildRepository(const std::map<unsigned, std::vector<Segment>>& msgs,
                                   std::string magic = "1R3V", int numberFormat = 1) {
  unsigned top = msgs.empty() ? 1 : msgs.rbegin()->first;
  std::string out(64, '\0');
  out.replace(0, magic.size(), magic);
  out[20] = 1;
  out[21] = 1;
  out[22] = static_cast<char>(numberFormat);
  out.resize((62 + 2 * top + 2 + 63) / 64 * 64, '\0');
  for (const auto& [n, segs] : msgs) {
    unsigned record = static_cast<unsigned>(out.size() / 64 + 1);
    out[62 + 2 * n] = static_cast<char>(record & 0xFF);
    out[63 + 2 * n] = static_cast<char>(record >> 8);
    for (size_t i = 0; i < segs.size(); ++i) {
      const Segment& s = segs[i];
      unsigned h = static_cast<unsigned>(s.text.size()) | (static_cast<unsigned>(s.response.size()) << 9) |
                   (static_cast<unsigned>(s.severity) << 12) | (i + 1 < segs.size() ? 0x8000u : 0u);
      out.push_back(static_cast<char>(h & 0xFF));
      out.push_back(static_cast<char>(h >> 8));
      out += s.response;
      out += s.text;
    }
    out.resize((out.size() + 63) / 64 * 64, '\0');
  }
  return out;
}

inline std::vector<Segment> one(int severity, const std::string& text, const std::string& resp = "") {
  return {Segment{severity, resp, text}};
}

// The ordered-insert form: order list, descriptors {extra, type, conversion text}, pieces.
struct OrderedInsert {
  int extra;
  int type;
  std::string spec;
};
inline std::string ordered(const std::vector<int>& order, const std::vector<OrderedInsert>& ins,
                           const std::vector<std::string>& pieces) {
  std::string t;
  t.push_back('\0');
  t.push_back(static_cast<char>(order.size()));
  for (int v : order) t.push_back(static_cast<char>(v));
  for (const auto& i : ins) {
    t.push_back(static_cast<char>(i.extra));
    t.push_back(static_cast<char>(i.type));
    t += i.spec;
    t.push_back('\0');
  }
  for (const auto& p : pieces) {
    t += p;
    t.push_back('\0');
  }
  return t;
}

inline std::vector<std::string>& shown(int sev) {
  static std::vector<std::string> s[NLS_NUM_SEVERITIES];
  return s[sev];
}
template <int S>
void capture(char* text) {
  shown(S).push_back(text);
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A temporary directory, the NLS global object with capturing callbacks,
// and an error log inside the directory.
class NlsTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::string repoPath;
  std::string errLog;
  std::string savedSchedLog = optSeamSchedLogName();
  int savedDateFormat = optSeamDateFormat();
  int savedTimeFormat = optSeamTimeFormat();

  void SetUp() override {
    char tmpl[] = "/tmp/zqnlsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    errLog = (dir / "zqverror.log").string();
    for (int i = 0; i < NLS_NUM_SEVERITIES; ++i) shown(i).clear();
    // As a program starts: the core first, then its own output callbacks.
    ASSERT_EQ(zqCoreInit(), 0);
    ASSERT_NE(getNlsGlobalObjectHandle(), nullptr);
    nlsOutputCallback_t cbs[NLS_NUM_SEVERITIES] = {capture<0>, capture<1>, capture<2>, capture<3>, capture<4>,
                                                   capture<5>, capture<6>, capture<7>, capture<8>};
    ASSERT_NE(newNlsGlobalObject(cbs), nullptr);
    optSeamSetReaders(nullptr);
    optSeamSetErrorLogRetention(10000, 'D');
  }

  // The option values a test sets go back here, where a failed assertion
  // cannot skip it.
  void TearDown() override {
    optSeamSetSchedLogName(savedSchedLog.c_str());
    optSeamSetDateFormat(savedDateFormat);
    optSeamSetTimeFormat(savedTimeFormat);
    optSeamSetReaders(nullptr);
    zqCoreCleanUp();
    EXPECT_EQ(getNlsGlobalObjectHandle(), nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Writes a repository into the directory and opens it.
  int open(const std::map<unsigned, std::vector<Segment>>& msgs, int cache = 10) {
    repoPath = (dir / "repo.txt").string();
    writeFile(repoPath, buildRepository(msgs));
    return nlinit(repoPath.c_str(), cache, errLog.c_str());
  }

  std::string errors() {
    std::string all;
    for (const auto& s : shown(NLS_SEV_E)) all += s;
    return all;
  }
};

}  // namespace testnls
