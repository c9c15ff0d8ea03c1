#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lzw.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Compressor {
  cmCompression* obj = cmNewCompression();
  explicit Compressor(int bits = 12) { EXPECT_EQ(obj->init(obj, bits), 0); }
  ~Compressor() { cmDeleteCompression(obj); }
};

struct Expander {
  cmExpansion* obj = cmNewExpansion();
  explicit Expander(int bits = 16) { EXPECT_EQ(obj->init(obj, bits), 0); }
  ~Expander() { cmDeleteExpansion(obj); }
};

// Drives the compressor as the senders do: input in pieces of inChunk
// bytes, one output buffer of outSize bytes for the whole run. The bytes
// are taken on status 3 only; after status 2 the same buffer goes on
// filling. With leadByte the first output starts one byte in, as the first
// data verb keeps its first byte for the compression type.
Bytes compressWith(cmCompression* obj, const Bytes& data, size_t inChunk = SIZE_MAX, unsigned outSize = 4096,
                   std::vector<unsigned>* callSizes = nullptr, bool leadByte = false) {
  Bytes stream, buf(outSize);
  size_t pos = 0;
  bool ended = false;
  unsigned lead = leadByte ? 1 : 0;
  unsigned held = 0;
  const unsigned char* in = data.data();
  unsigned inLen = static_cast<unsigned>(std::min(inChunk, data.size()));
  for (int guard = 0; guard < 10000000; guard++) {
    unsigned got = 0;
    int status = 0;
    int rc = obj->compress(obj, ended ? nullptr : in, ended ? 0 : inLen, buf.data() + lead, outSize - lead, &got,
                           &status);
    if (rc == RC_FINISHED) {
      EXPECT_EQ(status, CM_STATUS_DONE);
      EXPECT_EQ(held, 0u) << "bytes left in the buffer at the end";
      return stream;
    }
    EXPECT_EQ(rc, 0);
    if (rc) return stream;
    EXPECT_GE(got, held) << "the out count must go on across status 2";
    held = got;
    if (status == CM_STATUS_OUTPUT_READY) {
      stream.insert(stream.end(), buf.begin() + lead, buf.begin() + lead + got);
      if (callSizes) callSizes->push_back(got);
      held = 0;
      lead = 0;
      continue;
    }
    EXPECT_EQ(status, CM_STATUS_NEED_INPUT);
    pos += inLen;
    if (pos >= data.size()) {
      ended = true;
    } else {
      in = data.data() + pos;
      inLen = static_cast<unsigned>(std::min(inChunk, data.size() - pos));
    }
  }
  ADD_FAILURE() << "compressor does not finish";
  return stream;
}

Bytes compress(const Bytes& data, int bits = 12, size_t inChunk = SIZE_MAX, unsigned outSize = 4096,
               std::vector<unsigned>* callSizes = nullptr, bool leadByte = false) {
  Compressor c(bits);
  return compressWith(c.obj, data, inChunk, outSize, callSizes, leadByte);
}

struct Expanded {
  int rc = 0;
  Bytes data;
};

Expanded expand(const Bytes& stream, int bits = 16, size_t inChunk = SIZE_MAX, unsigned outSize = 65536,
                size_t maxCalls = 100000000) {
  Expander e(bits);
  Expanded r;
  Bytes buf(outSize);
  size_t pos = 0;
  bool ended = stream.empty();
  unsigned inLen = static_cast<unsigned>(std::min(inChunk, stream.size()));
  for (size_t calls = 0; calls < maxCalls; calls++) {
    unsigned got = 0;
    int status = 0;
    int rc = e.obj->expand(e.obj, ended ? nullptr : stream.data() + pos, ended ? 0 : inLen, buf.data(),
                           outSize, &got, &status);
    if (rc) {
      r.rc = rc;
      if (rc == RC_FINISHED) {
        EXPECT_EQ(status, CM_STATUS_DONE);
      }
      return r;
    }
    if (status == CM_STATUS_OUTPUT_READY) {
      r.data.insert(r.data.end(), buf.begin(), buf.begin() + got);
      continue;
    }
    EXPECT_EQ(status, CM_STATUS_NEED_INPUT);
    if (status != CM_STATUS_NEED_INPUT) return r;
    // The same output buffer goes on; what it holds is taken with status 3.
    pos += inLen;
    if (pos >= stream.size()) {
      ended = true;
    } else {
      inLen = static_cast<unsigned>(std::min(inChunk, stream.size() - pos));
    }
  }
  r.rc = -1;
  return r;
}

Bytes textData(size_t n, unsigned seed = 1) {
  static const char* words[] = {"backup ", "archive ", "restore ", "the ", "file ", "space ",
                                "server\n", "node ", "12345 ", "policy "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = words[rng() % 10];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}

Bytes randomData(size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  return b;
}

// Bytes of a stream of the current layout at which each CLEAR block
// starts: the writer clears exactly when the dictionary is full, so the
// blocks follow a fixed rhythm of widths.
std::vector<size_t> clearBlockOffsets(size_t streamSize, int maxBits) {
  size_t cycle = 0;
  for (int w = 9; w <= maxBits; w++) cycle += static_cast<size_t>(w) << (w - 4);
  std::vector<size_t> offsets;
  for (size_t at = 3 + cycle; at + maxBits <= streamSize; at += cycle + maxBits) offsets.push_back(at);
  return offsets;
}

std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "lzw_" + std::to_string(getpid()) + "_" + name;
}

void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(Lzw, OneByteInput) {
  Bytes s = compress({'A'});
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0], 0xF1);
  EXPECT_EQ(s[1], 0xD9);
  EXPECT_EQ(s[2], 0xCC);
  EXPECT_EQ(s[3] | (s[4] << 8), 'A');  // 9-bit code, least significant bit first
  Expanded e = expand(s);
  EXPECT_EQ(e.rc, RC_FINISHED);
  EXPECT_EQ(e.data, Bytes{'A'});
}

TEST(Lzw, EmptyInputGivesNoStream) {
  Compressor c;
  unsigned char out[16];
  unsigned got = 99;
  int status = 0;
  EXPECT_EQ(c.obj->compress(c.obj, nullptr, 0, out, sizeof out, &got, &status), RC_FINISHED);
  EXPECT_EQ(status, CM_STATUS_DONE);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(c.obj->compress(c.obj, nullptr, 0, out, sizeof out, &got, &status), RC_FINISHED);
}

TEST(Lzw, RoundTripsAcrossWidthsAndClears) {
  std::vector<std::pair<const char*, Bytes>> inputs = {
      {"run", Bytes(200000, 'x')},  // a run of one byte: codes grow by one byte each
      {"text", textData(300000)},
      {"random", randomData(200000)},  // fills the dictionary and clears it many times
      {"two bytes", {0, 255}},
  };
  for (int bits : {10, 11, 12}) {
    for (auto& [name, data] : inputs) {
      Bytes s = compress(data, bits);
      ASSERT_EQ(s[2], 0xC0 | bits);
      Expanded e = expand(s);
      EXPECT_EQ(e.rc, RC_FINISHED) << name << " " << bits;
      EXPECT_TRUE(e.data == data) << name << " " << bits;
    }
  }
}

TEST(Lzw, RunCrossesToTenBitsAfter256Codes) {
  // A run of n bytes gives codes for strings of 1, 2, 3 ... bytes: 256
  // codes take 256*257/2 bytes, and the 257th code is the first at 10 bits.
  const size_t n256 = 256 * 257 / 2;
  Bytes s = compress(Bytes(n256 + 1, 'a'));
  // 256 nine-bit codes fill 32 whole blocks; the last code (the lone final
  // byte) is ten bits wide in a block of its own.
  EXPECT_EQ(s.size(), 3u + 32 * 9 + 2);
  Bytes s2 = compress(Bytes(n256, 'a'));
  EXPECT_EQ(s2.size(), 3u + 32 * 9);
  EXPECT_EQ(expand(s).data, Bytes(n256 + 1, 'a'));
  EXPECT_EQ(expand(s2).data, Bytes(n256, 'a'));
}

TEST(Lzw, SplitInputAndOutputGiveTheSameStream) {
  Bytes data = textData(2500, 3);
  data.insert(data.end(), 600, 'z');
  Bytes rnd = randomData(1500, 9);
  data.insert(data.end(), rnd.begin(), rnd.end());
  Bytes whole = compress(data);
  for (size_t chunk = 1; chunk <= 40; chunk++) ASSERT_EQ(compress(data, 12, chunk), whole) << chunk;
  for (unsigned out = 12; out <= 40; out++) ASSERT_EQ(compress(data, 12, SIZE_MAX, out), whole) << out;
  for (size_t chunk : {1, 7, 13, 1000}) {
    for (unsigned out : {12, 13, 25}) ASSERT_EQ(compress(data, 12, chunk, out), whole) << chunk << " " << out;
  }
  for (size_t chunk = 1; chunk <= whole.size(); chunk += (chunk < 40 ? 1 : 97)) {
    Expanded e = expand(whole, 16, chunk, 4096);
    ASSERT_EQ(e.rc, RC_FINISHED);
    ASSERT_TRUE(e.data == data) << chunk;
  }
  for (unsigned out = 1; out <= 70; out++) {
    Expanded e = expand(whole, 16, 5, out);
    ASSERT_TRUE(e.data == data) << out;
  }
}

TEST(Lzw, SplitAtEveryPointInTwo) {
  Bytes data = textData(3000, 4);
  Bytes whole = compress(data);
  for (size_t cut = 1; cut < data.size(); cut++) {
    Compressor c;
    Bytes stream, buf(64);
    const unsigned char* in = data.data();
    unsigned inLen = static_cast<unsigned>(cut);
    int piece = 0;
    for (;;) {
      unsigned got = 0;
      int status = 0;
      int rc = c.obj->compress(c.obj, in, inLen, buf.data(), buf.size(), &got, &status);
      if (rc == RC_FINISHED) break;
      ASSERT_EQ(rc, 0);
      if (status == CM_STATUS_OUTPUT_READY) stream.insert(stream.end(), buf.begin(), buf.begin() + got);
      if (status == CM_STATUS_NEED_INPUT) {
        piece++;
        in = piece == 1 ? data.data() + cut : nullptr;
        inLen = piece == 1 ? static_cast<unsigned>(data.size() - cut) : 0;
      }
    }
    ASSERT_EQ(stream, whole) << cut;
  }
  for (size_t cut = 1; cut < whole.size(); cut++) {
    Expander e;
    Bytes out(data.size() + 16);
    unsigned got = 0, total = 0;
    int status = 0;
    ASSERT_EQ(e.obj->expand(e.obj, whole.data(), cut, out.data(), out.size(), &got, &status), 0);
    ASSERT_EQ(status, CM_STATUS_NEED_INPUT);
    ASSERT_EQ(e.obj->expand(e.obj, whole.data() + cut, whole.size() - cut, out.data(), out.size(), &got,
                            &status), 0);
    ASSERT_EQ(status, CM_STATUS_NEED_INPUT);
    ASSERT_EQ(e.obj->expand(e.obj, nullptr, 0, out.data(), out.size(), &got, &status), 0);
    ASSERT_EQ(status, CM_STATUS_OUTPUT_READY);
    total = got;
    ASSERT_EQ(Bytes(out.begin(), out.begin() + total), data) << cut;
    ASSERT_EQ(e.obj->expand(e.obj, nullptr, 0, out.data(), out.size(), &got, &status), RC_FINISHED);
    EXPECT_EQ(status, CM_STATUS_DONE);
  }
}

TEST(Lzw, TwelveByteOutputBuffersHoldOneBlockEach) {
  Bytes data = randomData(20000, 11);
  std::vector<unsigned> sizes;
  Bytes s = compress(data, 12, SIZE_MAX, 12, &sizes);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes[0], 3u);  // the header alone
  for (unsigned n : sizes) EXPECT_LE(n, 12u);
  EXPECT_EQ(s, compress(data));
  EXPECT_TRUE(expand(s).data == data);
}

TEST(Lzw, ProtocolAfterTheEnd) {
  Compressor c;
  unsigned char out[64];
  unsigned got = 0;
  int status = 0;
  const unsigned char in[] = "abcabcabc";
  ASSERT_EQ(c.obj->compress(c.obj, in, 9, out, 11, &got, &status), CM_BAD_STATE);  // below 12 bytes
  ASSERT_EQ(c.obj->compress(c.obj, in, 9, out, sizeof out, &got, &status), 0);
  EXPECT_EQ(status, CM_STATUS_NEED_INPUT);
  ASSERT_EQ(c.obj->compress(c.obj, nullptr, 0, out, sizeof out, &got, &status), 0);
  EXPECT_EQ(status, CM_STATUS_OUTPUT_READY);
  EXPECT_GT(got, 3u);
  EXPECT_EQ(c.obj->compress(c.obj, nullptr, 0, out, sizeof out, &got, &status), RC_FINISHED);
  EXPECT_EQ(status, CM_STATUS_DONE);
  // Re-initialised, the object makes a new stream.
  ASSERT_EQ(c.obj->init(c.obj, 12), 0);
  ASSERT_EQ(c.obj->compress(c.obj, in, 9, out, sizeof out, &got, &status), 0);
}

// Output written before status 2 stays in the buffer and is handed over
// with status 3, counted from the buffer's start.
TEST(Lzw, OutputHeldAcrossStatusTwoIsKept) {
  Compressor c;
  unsigned char out[64];
  unsigned got = 0;
  int status = 0;
  const unsigned char ab[] = {'a', 'b'}, cc[] = {'c'};
  ASSERT_EQ(c.obj->compress(c.obj, ab, 2, out, sizeof out, &got, &status), 0);
  EXPECT_EQ(status, CM_STATUS_NEED_INPUT);
  EXPECT_EQ(got, 3u);  // the header; the code for "a" waits in its block
  ASSERT_EQ(c.obj->compress(c.obj, cc, 1, out, sizeof out, &got, &status), 0);
  EXPECT_EQ(status, CM_STATUS_NEED_INPUT);
  EXPECT_EQ(got, 3u);
  ASSERT_EQ(c.obj->compress(c.obj, nullptr, 0, out, sizeof out, &got, &status), 0);
  EXPECT_EQ(status, CM_STATUS_OUTPUT_READY);
  EXPECT_EQ(Bytes(out, out + got), (Bytes{0xF1, 0xD9, 0xCC, 0x61, 0xC4, 0x8C, 0x01}));
  EXPECT_EQ(c.obj->compress(c.obj, nullptr, 0, out, sizeof out, &got, &status), RC_FINISHED);
}

// The senders' sizes: 32,764-byte input pieces into one data verb's
// payload after its lead byte (32,763 bytes, then 32,764), and with large
// buffers 1,048,564-byte pieces into 65,536-byte payloads.
TEST(Lzw, SenderSizesKeepTheWholeStream) {
  Bytes mixed = textData(200000, 12);
  Bytes r = randomData(150000, 12);
  mixed.insert(mixed.end(), r.begin(), r.end());
  Bytes run(100000, 0);
  mixed.insert(mixed.end(), run.begin(), run.end());
  struct Route { size_t in; unsigned out; } routes[] = {{32764, 32764}, {1048564, 65536}};
  for (const Bytes& data : {textData(300000, 13), mixed}) {
    Bytes whole = compress(data, 12, SIZE_MAX, 1u << 22);
    for (Route rt : routes) {
      std::vector<unsigned> sizes;
      Bytes s = compress(data, 12, rt.in, rt.out, &sizes, true);
      EXPECT_EQ(s.size(), whole.size()) << rt.in;
      EXPECT_TRUE(s == whole) << rt.in;
      EXPECT_LE(sizes.at(0), rt.out - 1);
      Expanded e = expand(s, 16, 32764, 0xFFFF4);
      EXPECT_EQ(e.rc, RC_FINISHED);
      EXPECT_TRUE(e.data == data) << rt.in;
    }
  }
}

// A call that breaks the protocol is refused with 114 and changes nothing:
// after status 2 another buffer or one smaller than what it holds; after
// status 3 an input shorter than what was read of it.
TEST(Lzw, ProtocolBreachesAreRefusedWithoutLoss) {
  Bytes data = randomData(3000, 31);
  Bytes whole = compress(data);
  Compressor c;
  Bytes stream, buf(64), other(64);
  unsigned got = 0;
  int status = 0;
  const unsigned first = 40, half = 1500;
  ASSERT_EQ(c.obj->compress(c.obj, data.data(), first, buf.data(), 64, &got, &status), 0);
  ASSERT_EQ(status, CM_STATUS_NEED_INPUT);
  const unsigned held = got;
  ASSERT_GT(held, 13u);
  const unsigned char* in = data.data() + first;
  unsigned inLen = half - first;
  EXPECT_EQ(c.obj->compress(c.obj, in, inLen, other.data(), 64, &got, &status), CM_BAD_STATE);
  EXPECT_EQ(c.obj->compress(c.obj, in, inLen, buf.data(), held - 1, &got, &status), CM_BAD_STATE);
  // The right buffer goes on; the input fills it and status 3 comes.
  ASSERT_EQ(c.obj->compress(c.obj, in, inLen, buf.data(), 64, &got, &status), 0);
  ASSERT_EQ(status, CM_STATUS_OUTPUT_READY);
  EXPECT_GT(got, held);
  stream.insert(stream.end(), buf.begin(), buf.begin() + got);
  EXPECT_EQ(c.obj->compress(c.obj, in, 1, buf.data(), 64, &got, &status), CM_BAD_STATE);
  // From here on the protocol is kept.
  for (int guard = 0; guard < 100000; guard++) {
    int rc = c.obj->compress(c.obj, in, inLen, buf.data(), 64, &got, &status);
    if (rc == RC_FINISHED) break;
    ASSERT_EQ(rc, 0);
    if (status == CM_STATUS_OUTPUT_READY) {
      stream.insert(stream.end(), buf.begin(), buf.begin() + got);
    } else if (in == data.data() + first) {
      in = data.data() + half;
      inLen = static_cast<unsigned>(data.size() - half);
    } else {
      in = nullptr;
      inLen = 0;
    }
  }
  EXPECT_TRUE(stream == whole);
}

// One object, initialised per file, makes each stream as a new object
// would, also after a stream that was dropped half way.
TEST(Lzw, ReusedCompressorMakesFreshStreams) {
  std::vector<Bytes> inputs = {randomData(50000, 41), textData(3000, 42), Bytes{'x'}, textData(90000, 43),
                               Bytes(70000, 0)};
  Compressor c;
  for (const Bytes& data : inputs) {
    ASSERT_EQ(c.obj->init(c.obj, 12), 0);
    EXPECT_TRUE(compressWith(c.obj, data) == compress(data)) << data.size();
  }
  Bytes rnd = randomData(20000, 44), buf(1 << 16);
  unsigned got = 0;
  int status = 0;
  ASSERT_EQ(c.obj->init(c.obj, 12), 0);
  ASSERT_EQ(c.obj->compress(c.obj, rnd.data(), rnd.size(), buf.data(), buf.size(), &got, &status), 0);
  for (const Bytes& data : inputs) {
    ASSERT_EQ(c.obj->init(c.obj, 11), 0);
    EXPECT_TRUE(compressWith(c.obj, data) == compress(data, 11)) << data.size();
  }
}

// One expander through stream after stream, the first left half read:
// nothing of an earlier stream (its strings, where they were written) may
// leak into a later one, whose output lands in the same buffer.
TEST(Lzw, ReusedExpanderReadsFreshStreams) {
  std::vector<Bytes> inputs = {textData(90000, 51), randomData(30000, 52), Bytes(50000, 'q'), textData(5000, 53),
                               Bytes{'x'}, textData(90000, 54)};
  Expander e;
  Bytes buf(3000);
  bool first = true;
  for (const Bytes& data : inputs) {
    Bytes s = compress(data);
    ASSERT_EQ(e.obj->init(e.obj, 16), 0);
    Bytes got;
    int rc = 0;
    for (bool ended = false; rc == 0;) {
      unsigned n = 0;
      int status = 0;
      rc = e.obj->expand(e.obj, ended ? nullptr : s.data(), ended ? 0 : static_cast<unsigned>(s.size()), buf.data(),
                         static_cast<unsigned>(buf.size()), &n, &status);
      if (rc == 0 && status == CM_STATUS_OUTPUT_READY) got.insert(got.end(), buf.begin(), buf.begin() + n);
      if (rc == 0 && status == CM_STATUS_NEED_INPUT) ended = true;
      if (first && got.size() > data.size() / 2) break;
    }
    if (first) {
      first = false;
      continue;
    }
    EXPECT_EQ(rc, RC_FINISHED);
    EXPECT_TRUE(got == data) << data.size();
  }
}

TEST(Lzw, CompressorWidthIsHeldWithinTenToTwelve) {
  Bytes data = randomData(30000, 2);
  struct { int asked; int got; } cases[] = {{1, 10}, {9, 10}, {10, 10}, {11, 11}, {12, 12}, {16, 12}};
  for (auto c : cases) {
    Bytes s = compress(data, c.asked);
    EXPECT_EQ(s[2], 0xC0 | c.got) << c.asked;
    EXPECT_TRUE(expand(s).data == data) << c.asked;
  }
  // Tables made for a narrow width are replaced when a wider one follows
  // without an end in between.
  Compressor comp(10);
  ASSERT_EQ(comp.obj->init(comp.obj, 12), 0);
  Bytes buf(1 << 20);
  unsigned got = 0;
  int status = 0;
  ASSERT_EQ(comp.obj->compress(comp.obj, data.data(), data.size(), buf.data(), buf.size(), &got, &status), 0);
  EXPECT_EQ(buf[2], 0xCC);
}

TEST(Lzw, HeaderArrivingSplit) {
  Bytes data = textData(5000);
  Bytes s = compress(data);
  for (size_t first : {1, 2, 3}) {
    Expander e;
    Bytes out(8192);
    unsigned got = 0;
    int status = 0;
    ASSERT_EQ(e.obj->expand(e.obj, s.data(), first, out.data(), out.size(), &got, &status), 0);
    EXPECT_EQ(status, CM_STATUS_NEED_INPUT);
    EXPECT_EQ(got, 0u);
    size_t pos = first;
    if (first == 1) {
      ASSERT_EQ(e.obj->expand(e.obj, s.data() + 1, 1, out.data(), out.size(), &got, &status), 0);
      EXPECT_EQ(status, CM_STATUS_NEED_INPUT);
      pos = 2;
    }
    ASSERT_EQ(e.obj->expand(e.obj, s.data() + pos, s.size() - pos, out.data(), out.size(), &got, &status), 0);
    ASSERT_EQ(e.obj->expand(e.obj, nullptr, 0, out.data(), out.size(), &got, &status), 0);
    EXPECT_EQ(status, CM_STATUS_OUTPUT_READY);
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + got) == data) << first;
  }
}

// The expander keeps its output across status 2 in the same way: another
// buffer, or one too small for what it holds, is refused with 114.
TEST(Lzw, ExpanderRefusesAnotherBufferAfterStatusTwo) {
  Bytes data = textData(20000, 51);
  Bytes s = compress(data);
  Expander e;
  Bytes buf(data.size() + 16), other(buf.size());
  unsigned got = 0;
  int status = 0;
  const size_t cut = s.size() / 2;
  ASSERT_EQ(e.obj->expand(e.obj, s.data(), cut, buf.data(), buf.size(), &got, &status), 0);
  ASSERT_EQ(status, CM_STATUS_NEED_INPUT);
  const unsigned held = got;
  ASSERT_GT(held, 100u);
  const unsigned char* rest = s.data() + cut;
  const unsigned restLen = static_cast<unsigned>(s.size() - cut);
  EXPECT_EQ(e.obj->expand(e.obj, rest, restLen, other.data(), other.size(), &got, &status), CM_BAD_STATE);
  EXPECT_EQ(e.obj->expand(e.obj, rest, restLen, buf.data(), held - 1, &got, &status), CM_BAD_STATE);
  ASSERT_EQ(e.obj->expand(e.obj, rest, restLen, buf.data(), buf.size(), &got, &status), 0);
  ASSERT_EQ(status, CM_STATUS_NEED_INPUT);
  ASSERT_EQ(e.obj->expand(e.obj, nullptr, 0, buf.data(), buf.size(), &got, &status), 0);
  ASSERT_EQ(status, CM_STATUS_OUTPUT_READY);
  EXPECT_TRUE(Bytes(buf.begin(), buf.begin() + got) == data);
}

TEST(Lzw, HeaderFaultsAndWidthLimits) {
  Bytes s = compress(textData(4000));
  Bytes bad = s;
  bad[0] = 0x1F;
  EXPECT_EQ(expand(bad).rc, CM_BAD_MAGIC);
  bad = s;
  bad[1] = 0x9D;
  EXPECT_EQ(expand(bad).rc, CM_BAD_MAGIC);
  EXPECT_EQ(expand(Bytes{0xF1}).rc, CM_BAD_MAGIC);  // ends inside the header
  // A stream that ends right after its header holds no data.
  Expanded empty = expand(Bytes{0xF1, 0xD9, 0xCC});
  EXPECT_EQ(empty.rc, RC_FINISHED);
  EXPECT_TRUE(empty.data.empty());
  for (int w : {0, 1, 8, 17, 31}) {
    bad = s;
    bad[2] = static_cast<unsigned char>(0xC0 | w);
    EXPECT_EQ(expand(bad).rc, CM_TOO_WIDE) << w;
  }
  bad = s;
  bad[2] = 0xCD;  // width 13 against an expander of 12
  EXPECT_EQ(expand(bad, 12).rc, CM_TOO_WIDE);
  // Bits 5 and 7 are not examined.
  bad = s;
  bad[2] = 0x6C;
  EXPECT_EQ(expand(bad).rc, RC_FINISHED);
}

// The current layout is the classic compress(1) layout under another
// header, so gzip reads our streams once the header is swapped.
TEST(LzwReference, GzipReadsOurStreams) {
  std::vector<Bytes> inputs = {Bytes{'q'}, Bytes(100000, 'a'), textData(250000, 5), randomData(120000, 3)};
  Bytes mixed = textData(40000, 8);
  Bytes r = randomData(40000, 8);
  mixed.insert(mixed.end(), r.begin(), r.end());
  inputs.push_back(mixed);
  std::string z = tempPath("gz.Z"), outp = tempPath("gz.out");
  for (auto& data : inputs) {
    Bytes s = compress(data);
    s[0] = 0x1F;
    s[1] = 0x9D;
    s[2] = 0x8C;
    writeFile(z, s);
    std::string cmd = "gzip -dc < '" + z + "' > '" + outp + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(readFile(outp) == data) << data.size();
  }
  std::remove(z.c_str());
  std::remove(outp.c_str());
}

TEST(LzwReference, WeReadStreamsOfCompress) {
  Bytes data = textData(150000, 6);
  Bytes r = randomData(150000, 6);
  data.insert(data.end(), r.begin(), r.end());
  Bytes run(70000, 'b');
  data.insert(data.end(), run.begin(), run.end());
  std::string in = tempPath("c.in"), z = tempPath("c.Z");
  writeFile(in, data);
  // compress -b 9 cannot read back its own streams, so widths start at 10;
  // a width-9 stream comes from a short input whose codes stay below 512.
  Bytes small = textData(600, 2);
  Bytes s9 = compress(small);
  s9[2] = 0xC9;
  EXPECT_TRUE(expand(s9).data == small);
  for (int bits = 10; bits <= 16; bits++) {
    std::string cmd = "compress -b " + std::to_string(bits) + " -c < '" + in + "' > '" + z + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Bytes s = readFile(z);
    ASSERT_GT(s.size(), 3u);
    ASSERT_EQ(s[0], 0x1F);
    s[0] = 0xF1;
    s[1] = 0xD9;
    s[2] = static_cast<unsigned char>(0xC0 | bits);
    Expanded e = expand(s, 16, 32764, 32768);
    EXPECT_EQ(e.rc, RC_FINISHED) << bits;
    EXPECT_TRUE(e.data == data) << bits;
    if (bits >= 13) {
      EXPECT_EQ(expand(s, 12).rc, CM_TOO_WIDE) << bits;
    }
  }
  std::remove(in.c_str());
  std::remove(z.c_str());
}

// Older layout: the block that holds a CLEAR may have been written short,
// with only its first two bytes, or whole with padding that repeats the
// last full block.
TEST(Lzw, OlderLayoutShortAndWholeClearBlocks) {
  for (int bits : {10, 12}) {
    Bytes data = randomData(60000, 21);
    Bytes cur = compress(data, bits);
    std::vector<size_t> clears = clearBlockOffsets(cur.size(), bits);
    ASSERT_GE(clears.size(), 3u);
    for (size_t at : clears) {
      ASSERT_EQ(cur[at], 0x00);  // code 256, first in its block
      ASSERT_EQ(cur[at + 1] & ((1 << (bits - 8)) - 1), 0x01);
      // The padding is what the previous block held.
      ASSERT_TRUE(std::equal(cur.begin() + at + 2, cur.begin() + at + bits, cur.begin() + at - bits + 2));
    }
    Bytes whole = cur;
    whole[2] = static_cast<unsigned char>(0x80 | bits);
    Expanded e = expand(whole);
    EXPECT_EQ(e.rc, RC_FINISHED);
    EXPECT_TRUE(e.data == data) << "whole " << bits;

    Bytes shortened;
    size_t from = 0;
    for (size_t at : clears) {
      shortened.insert(shortened.end(), cur.begin() + from, cur.begin() + at + 2);
      from = at + bits;
    }
    shortened.insert(shortened.end(), cur.begin() + from, cur.end());
    shortened[2] = static_cast<unsigned char>(0x80 | bits);
    for (size_t chunk : {SIZE_MAX, size_t(1), size_t(5)}) {
      e = expand(shortened, 16, chunk, 1000);
      EXPECT_EQ(e.rc, RC_FINISHED);
      EXPECT_TRUE(e.data == data) << "short " << bits << " " << chunk;
    }
    // Mixed: the first CLEAR block short, the others whole.
    Bytes mixed(cur.begin(), cur.begin() + clears[0] + 2);
    mixed.insert(mixed.end(), cur.begin() + clears[0] + bits, cur.end());
    mixed[2] = static_cast<unsigned char>(0x80 | bits);
    EXPECT_TRUE(expand(mixed).data == data) << "mixed " << bits;
  }
}

TEST(Lzw, OlderLayoutShortClearNearTheEnd) {
  // Data that ends a few codes after a CLEAR, so the short CLEAR block and
  // its 9-bit codes are the stream's last bytes.
  Bytes data = randomData(60000, 4);
  Bytes cur = compress(data);
  std::vector<size_t> clears = clearBlockOffsets(cur.size(), 12);
  ASSERT_FALSE(clears.empty());
  size_t at = clears.back();
  // At least the final code follows a CLEAR: 2, 3, 5 and 9 bytes hold 1, 2,
  // 4 and 8 nine-bit codes.
  for (size_t extra : {size_t(2), size_t(3), size_t(5), size_t(9)}) {
    // The stream grows with its input: search the input length whose
    // stream ends extra bytes after the last CLEAR block.
    size_t lo = 1, hi = data.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (compress(Bytes(data.begin(), data.begin() + mid)).size() < at + 12 + extra) lo = mid + 1;
      else hi = mid;
    }
    Bytes d(data.begin(), data.begin() + lo);
    Bytes s = compress(d);
    ASSERT_EQ(s.size(), at + 12 + extra);
    Bytes old(s.begin(), s.begin() + at + 2);
    old.insert(old.end(), s.begin() + at + 12, s.end());
    old[2] = 0x8C;
    Expanded e = expand(old);
    EXPECT_EQ(e.rc, RC_FINISHED);
    EXPECT_TRUE(e.data == d) << extra;
  }
}

// Corrupt streams end with an error or a result, never a crash, and the
// expander's memory stays what init allocated.
TEST(Lzw, CorruptStreams) {
  Bytes good = compress(randomData(40000, 17));
  std::mt19937 rng(99);
  for (int round = 0; round < 300; round++) {
    Bytes s = good;
    if (round % 3 == 0) {
      for (int k = 0; k < 5; k++) s[3 + rng() % (s.size() - 3)] = static_cast<unsigned char>(rng());
    } else if (round % 3 == 1) {
      s.resize(3 + rng() % (s.size() - 3));
    } else {
      Bytes r = randomData(500 + rng() % 5000, rng());
      s.resize(3);
      s.insert(s.end(), r.begin(), r.end());
      s[2] = static_cast<unsigned char>(0xC0 | (9 + rng() % 8));
      if (round % 2) s[2] &= ~0x40;
    }
    Expanded e = expand(s, 16, 1 + rng() % 3000, 1 + rng() % 70000, 10000000);
    EXPECT_TRUE(e.rc == RC_FINISHED || e.rc == CM_BAD_MAGIC) << round << " " << e.rc;
  }
  // A chain of codes that loops: after a CLEAR, a code out of sequence
  // becomes the next free code (256) and links back into the old table.
  Bytes loop = {0xF1, 0xD9, 0xC9};
  // Nine-bit codes: "a", "aa", "aaa", CLEAR; then 300 (taken as 256, whose
  // prefix is the old 258), 257 (now 256 + a) and 258, whose chain runs
  // 257 -> 256 -> 258 -> 257 ... through the stale entry 258.
  std::vector<int> codes = {'a', 257, 258, 256};
  std::vector<int> after = {300, 257, 258};
  auto pack = [](const std::vector<int>& cs, Bytes& outb) {
    unsigned long acc = 0;
    int n = 0;
    Bytes blk;
    for (int c : cs) {
      acc |= static_cast<unsigned long>(c) << n;
      n += 9;
      while (n >= 8) { blk.push_back(static_cast<unsigned char>(acc)); acc >>= 8; n -= 8; }
    }
    if (n) blk.push_back(static_cast<unsigned char>(acc));
    blk.resize(9, 0);
    outb.insert(outb.end(), blk.begin(), blk.end());
  };
  pack(codes, loop);
  pack(after, loop);
  Expanded e = expand(loop);
  EXPECT_EQ(e.rc, CM_BAD_MAGIC);
  // The first code must be a literal.
  Bytes notLiteral = {0xF1, 0xD9, 0xCC, 0x2C, 0x01};
  EXPECT_EQ(expand(notLiteral).rc, CM_BAD_MAGIC);
}

TEST(Lzw, OutOfSequenceCodeIsReplacedAndDecodingGoesOn) {
  // 'a', then 400 (above the next free code 257) which stands for 257 =
  // "aa"; then 'b'.
  Bytes s = {0xF1, 0xD9, 0xCC};
  unsigned long acc = 'a' | (400ul << 9) | (static_cast<unsigned long>('b') << 18);
  for (int k = 0; k < 4; k++) s.push_back(static_cast<unsigned char>(acc >> (8 * k)));
  Expanded e = expand(s);
  EXPECT_EQ(e.rc, RC_FINISHED);
  EXPECT_EQ(std::string(e.data.begin(), e.data.end()), "aaab");
}

TEST(Lzw, ObjectsAndSlots) {
  cmCompression* c = cmNewCompression();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->init, &cmInitCompress);
  EXPECT_EQ(c->compress, &cmCompressData);
  EXPECT_EQ(c->end, &cmEndCompress);
  unsigned char out[16];
  unsigned got;
  int status;
  EXPECT_EQ(c->compress(c, out, 1, out, sizeof out, &got, &status), CM_BAD_STATE);  // before init
  c->end(c);  // nothing to free
  cmDeleteCompression(c);
  cmExpansion* e = cmNewExpansion();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->expand, &cmExpandData);
  EXPECT_EQ(e->init(e, 4), 0);  // held to 9
  Bytes s = compress(textData(3000), 10);
  Bytes buf(4096);
  EXPECT_EQ(e->expand(e, s.data(), s.size(), buf.data(), buf.size(), &got, &status), CM_TOO_WIDE);
  // Re-initialised per stream, one expander reads stream after stream.
  Bytes one = textData(70000, 1), two = randomData(9000, 2);
  for (const Bytes* d : {&one, &two, &one}) {
    ASSERT_EQ(e->init(e, 16), 0);
    Bytes st = compress(*d);
    Bytes outb(d->size() + 1);
    ASSERT_EQ(e->expand(e, st.data(), st.size(), outb.data(), outb.size(), &got, &status), 0);
    ASSERT_EQ(status, CM_STATUS_NEED_INPUT);
    ASSERT_EQ(e->expand(e, nullptr, 0, outb.data(), outb.size(), &got, &status), 0);
    ASSERT_EQ(status, CM_STATUS_OUTPUT_READY);
    EXPECT_TRUE(Bytes(outb.begin(), outb.begin() + got) == *d);
  }
  cmDeleteExpansion(e);
  cmDeleteExpansion(nullptr);
}

}  // namespace
