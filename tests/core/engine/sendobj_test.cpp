// Sending one object to the stand-in: the insert with its attribute record,
// owner and estimate; the data verbs at the edges of their payload, plain
// and extended; compression, its in-place fallback and the compressor's
// failures; links; and what the file's second look decides.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "datasend.h"
#include "lzw.h"
#include "sendobj.h"
#include "txnfixture.h"

using namespace txntest;

// Linux keeps no target longer than 4,095 bytes, so a link whose target
// fills the whole buffer (as one from another system's file server may)
// is made here: this program's readlink reports a full buffer for any
// link called "overlong" and leaves every other call to the real one.
extern "C" ssize_t readlink(const char* path, char* buf, size_t size) {
  std::string_view p(path);
  if (p.size() >= 9 && p.substr(p.size() - 9) == "/overlong") {
    std::memset(buf, 'z', size);
    return static_cast<ssize_t>(size);
  }
  using Real = ssize_t (*)(const char*, char*, size_t);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "readlink"));
  return real(path, buf, size);
}

namespace {

// The object data stream of an LZW stream.
Bytes expand(const Bytes& compressed) {
  Bytes out;
  cmExpansion* ex = cmNewExpansion();
  EXPECT_EQ(ex->init(ex, CM_LZW_MAX_EXP_BITS), 0);
  unsigned char buf[4096];
  const unsigned char* in = compressed.data();
  unsigned inLen = static_cast<unsigned>(compressed.size());
  for (;;) {
    unsigned got = 0;
    int status = 0;
    int rc = ex->expand(ex, in, inLen, buf, sizeof buf, &got, &status);
    // The output is the caller's only at status 3; at status 2 it goes on filling.
    if (status == CM_STATUS_OUTPUT_READY) out.insert(out.end(), buf, buf + got);
    if (rc != 0 || status == CM_STATUS_DONE) break;
    if (status == CM_STATUS_NEED_INPUT) {
      if (!in) break;
      in = nullptr;
      inLen = 0;
    }
  }
  cmDeleteExpansion(ex);
  return out;
}

class SendObjTest : public TxnTest {};

TEST_F(SendObjTest, OneFileIsInsertedWithItsRecordOwnerAndEstimateThenCommitted) {
  ASSERT_TRUE(start());
  makeList();
  Bytes data = textBytes(5000);
  file("docs/report.txt", data);
  fileSpec_t* f = spec("docs/report.txt");
  Attrib a = bound(f);
  ASSERT_EQ(tlBackObj(list, BA_OBJ_FILE, f, &a), 0);
  ASSERT_EQ(tlEnd(list), 0);

  // 64 before, the data verb's statistics, 69 after the vote (the group's
  // only object), the transaction's statistics, 65 after the commit.
  std::vector<int> codes;
  for (const auto& e : rec.events) codes.push_back(e.code * 100 + (e.code == BACK_CB_STATS ? e.state : 0));
  EXPECT_EQ(codes, (std::vector<int>{6400, 6700 + TIMER_DATA_VERB, 6700 + TIMER_TXN_END, 6900, 6500}));

  auto ins = lines("in", "BackIns");
  ASSERT_EQ(ins.size(), 1u);
  EXPECT_EQ(ins[0].get("hl"), "/docs/");
  EXPECT_EQ(ins[0].get("ll"), "report.txt");
  EXPECT_EQ(ins[0].get("owner"), getpwuid(getuid())->pw_name);
  EXPECT_EQ(ins[0].get("class"), "1");
  EXPECT_EQ(ins[0].get("copy-group"), "11");
  // The stream's 5010 bytes plus one, rounded up to whole kilobytes.
  EXPECT_EQ(ins[0].get("estimate"), "5120");
  EXPECT_EQ(ins[0].get("media-wait"), "1");  // verbose: the server may not wait for a mount

  // The record the server keeps reads back as the file's attributes.
  auto rows = store("SELECT hex(attrs), bytes FROM objects");
  ASSERT_EQ(rows.size(), 1u);
  Bytes rec97(ATTR_WIRE_SIZE);
  AttribToNet(rec97.data(), &a);
  transCliAttribDep(rec97.data() + ATTR_WIRE_GENERIC, &a.dep);
  std::string hex;
  for (unsigned char c : rec97) hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
  EXPECT_EQ(rows[0][0], hex);
  Attrib back{};
  ASSERT_EQ(NetToAttrib(&back, rec97.data(), ATTR_WIRE_SIZE), 0);
  EXPECT_EQ(back.size.lo, 5000u);
  EXPECT_EQ(back.dep.mode, a.dep.mode);
  EXPECT_EQ(back.dep.uid, a.dep.uid);

  Bytes sent = storedData("report.txt");
  Bytes expect = {0};
  Bytes st = stream(data);
  expect.insert(expect.end(), st.begin(), st.end());
  EXPECT_EQ(sent, expect);
}

// What a stored object's data holds: the leading byte, then the object
// data stream as it is or as an LZW stream.
void expectData(const Bytes& stored, const Bytes& fileData, int leading) {
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0], leading);
  Bytes rest(stored.begin() + 1, stored.end());
  if (leading == SD_COMPRESS_LZW) rest = expand(rest);
  EXPECT_TRUE(rest == stream(fileData)) << "stored " << rest.size() << " bytes for a stream of "
                                        << stream(fileData).size();
}

TEST_F(SendObjTest, SizesAtTheEdgesOfTheEstimateTheThresholdAndAVerbsPayload) {
  struct Case {
    const char* what;
    size_t size;
    bool compress, large;
    const char* estimate;
    std::vector<long> verbs;  // payload bytes; negative: extended
    int leading;              // -1: no data at all
  } cases[] = {
      {"empty file", 0, false, false, "0", {}, -1},
      {"one byte: a stream of 11", 1, false, false, "1024", {12}, 0},
      {"1014 bytes: a stream of 1024 is not compressed", 1014, true, false, "2048", {1025}, 0},
      {"1015 bytes: a stream of 1025 is", 1015, true, false, "2048", {}, SD_COMPRESS_LZW},
      // The leading byte and the stream's 10 bytes: a file of n bytes is n + 11 bytes of payload.
      {"one byte under a verb", 32752, false, false, "32768", {32763}, 0},
      {"a verb exactly", 32753, false, false, "32768", {32764}, 0},
      {"one byte over a verb", 32754, false, false, "32768", {32764, 1}, 0},
      {"one byte under an extended verb", 65524, false, true, "65536", {-65535}, 0},
      {"an extended verb exactly", 65525, false, true, "65536", {-65536}, 0},
      {"one byte over an extended verb", 65526, false, true, "66560", {-65536, -1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    options()->useExtendedDataVerb = c.large;
    ASSERT_TRUE(start({"--compression", c.compress ? "yes" : "no"}));
    makeList();
    Bytes data = textBytes(c.size);
    file("f", data);
    ASSERT_EQ(backUp("f"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    auto ins = lines("in", "BackIns");
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].get("estimate"), c.estimate);
    if (c.leading != SD_COMPRESS_LZW) {
      EXPECT_EQ(dataVerbs("f"), c.verbs);
    }
    EXPECT_EQ(rec.named(BACK_CB_COMMITTED), std::vector<std::string>{"f"});
    if (c.leading < 0)
      EXPECT_TRUE(storedData("f").empty());
    else
      expectData(storedData("f"), data, c.leading);
    reset();
  }
}

TEST_F(SendObjTest, ASparseFileIsSentWithItsHolesAsZeros) {
  ASSERT_TRUE(start());
  makeList();
  std::string path = file("sparse", {});
  Bytes data(3u << 20, 0);
  for (size_t at : {size_t{0}, size_t{1} << 20, data.size() - 1}) data[at] = 0x5A;
  {
    int fd = open(path.c_str(), O_WRONLY);
    for (size_t at : {size_t{0}, size_t{1} << 20, data.size() - 1}) ASSERT_EQ(pwrite(fd, &data[at], 1, at), 1);
    close(fd);
  }
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  ASSERT_LT(st.st_blocks * 512, static_cast<long>(data.size()));  // holes indeed
  ASSERT_EQ(backUp("sparse"), 0);
  ASSERT_EQ(tlEnd(list), 0);
  expectData(storedData("sparse"), data, 0);
}

TEST_F(SendObjTest, CompressedDataThatGrowsIsSentAsItIs) {
  struct Case {
    const char* what;
    size_t size;
    bool always;
    std::vector<std::string> votes;
    int leading;
  } cases[] = {
      // All of it is read before the first output: nothing has gone out
      // yet, and the same insert carries the data as it is.
      {"small random file: in place", 20000, false, {"commit"}, 0},
      // Output went out before the growth showed: the transaction is
      // aborted and the object sent again uncompressed.
      {"large random file: in a new transaction", 200000, false, {"abort:3", "commit"}, 0},
      {"COMPRESSALWAYS keeps it compressed", 200000, true, {"commit"}, SD_COMPRESS_LZW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(start({"--compression", "client"}));
    makeList();
    EXPECT_EQ(tlSetCompressStates(list, 1, c.always), TL_COMPRESS_LZW);
    Bytes data = randomBytes(c.size, 7);
    file("random", data);
    ASSERT_EQ(backUp("random"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    EXPECT_EQ(votes(), c.votes);
    EXPECT_EQ(lines("in", "BackIns").size(), c.votes.size());
    expectData(storedData("random"), data, c.leading);
    EXPECT_EQ(rec.named(BACK_CB_COMMITTED), std::vector<std::string>{"random"});
    reset();
  }
}

// A compressor that fails once it has given its first output.
bool gaveOutput = false;
int (*realCompress)(cmCompression*, const unsigned char*, unsigned, unsigned char*, unsigned, unsigned*, int*);
int failingCompress(cmCompression* c, const unsigned char* in, unsigned inLen, unsigned char* out, unsigned outSize,
                    unsigned* outLen, int* status) {
  if (gaveOutput) {
    *status = CM_STATUS_OUTPUT_READY;
    return CM_BAD_STATE;
  }
  int rc = realCompress(c, in, inLen, out, outSize, outLen, status);
  gaveOutput = *status == CM_STATUS_OUTPUT_READY;
  return rc;
}
cmCompression* failingCompressor() {
  cmCompression* c = cmNewCompression();
  realCompress = c->compress;
  c->compress = failingCompress;
  return c;
}
cmCompression* noCompressor() { return nullptr; }

TEST_F(SendObjTest, ACompressorFailureFailsTheObjectAndCommitsNothing) {
  struct Case {
    const char* what;
    sdCompressorMaker_t maker;
    int rc;
  } cases[] = {
      {"no compressor", noCompressor, RC_COMPRESSOR_UNAVAILABLE},
      {"an error after the first verb went out", failingCompressor, CM_BAD_STATE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(start({"--compression", "yes"}));
    makeList();
    file("text", textBytes(400000));
    gaveOutput = false;
    sdSetCompressorMaker(c.maker);
    ASSERT_EQ(backUp("text"), 0);
    EXPECT_EQ(tlEnd(list), c.rc);
    sdSetCompressorMaker(nullptr);
    if (c.maker == failingCompressor) {
      EXPECT_FALSE(dataVerbs("text").empty());
    }
    EXPECT_TRUE(storedNames().empty());
    EXPECT_EQ(rec.count(BACK_CB_COMMITTED), 0);
    EXPECT_EQ(rec.failed().size(), 0u);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back().code, BACK_CB_FLUSH_FAILED);
    EXPECT_EQ(rec.events.back().state, c.rc);
    reset();
  }
}

TEST_F(SendObjTest, ALinkCarriesItsWholeTargetWithoutALeadingByte) {
  ASSERT_TRUE(start());
  makeList();
  // The longest target Linux keeps, and one past what older clients kept.
  std::string longest(4095, 'x'), past(1345, 'y');
  for (size_t i = 100; i < longest.size(); i += 100) longest[i] = '/';
  struct Link {
    std::string name, target;
  } links[] = {{"short", "../docs/report.txt"}, {"past", past}, {"longest", longest}};
  for (const auto& l : links) {
    ASSERT_EQ(symlink(l.target.c_str(), (root + "/" + l.name).c_str()), 0) << l.name;
    fileSpec_t* f = spec(l.name);
    Attrib a = bound(f);
    ASSERT_EQ(tlBackObj(list, BA_OBJ_SYMLINK, f, &a), 0);
  }
  ASSERT_EQ(tlEnd(list), 0);
  for (const auto& l : links) {
    SCOPED_TRACE(l.name);
    Bytes stored = storedData(l.name);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), l.target);
    auto ins = lines("in", "BackIns");
    auto it = std::find_if(ins.begin(), ins.end(), [&](const auto& v) { return v.get("ll") == l.name; });
    ASSERT_NE(it, ins.end());
    EXPECT_EQ(it->num("estimate"), l.target.size());  // the link's size, not rounded
    EXPECT_EQ(it->get("type"), "1");
  }
}

TEST_F(SendObjTest, ALinkWhoseTargetFillsTheBufferFailsAndIsNotStoredCut) {
  ASSERT_TRUE(start());
  makeList();
  file("before", textBytes(100));
  ASSERT_EQ(symlink("anywhere", (root + "/overlong").c_str()), 0);
  file("after", textBytes(100));
  ASSERT_EQ(backUp("before"), 0);
  ASSERT_EQ(backUp("overlong", nullptr, BA_OBJ_SYMLINK), 0);
  ASSERT_EQ(backUp("after"), 0);
  ASSERT_EQ(tlEnd(list), 0);
  EXPECT_EQ(rec.failed(), (std::map<std::string, int>{{"overlong", RC_PATH_TOO_LONG}}));
  // Its insert went out, but no data verb with a cut target, and its
  // transaction was aborted; the others went again and were committed.
  EXPECT_TRUE(dataVerbs("overlong").empty());
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(votes().front(), "abort:3");
}

TEST_F(SendObjTest, TestFlagsNodataAndSendverbsize) {
  struct Case {
    const char* flags;
    size_t size;
    const char* estimate;
    std::vector<long> verbs;
  } cases[] = {
      {"", 300000, "300032", {-65536, -65536, -65536, -65536, -37867}},
      {"SENDVERBSIZE:128", 300000, "300032", {-131072, -131072, -37867}},
      {"SENDVERBSIZE:1024", 300000, "300032", {-65536, -65536, -65536, -65536, -37867}},  // not below 1 MB
      {"NODATA", 300000, "0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    if (*c.flags) {
      ASSERT_EQ(trProcTestFlags(c.flags), 0);
    }
    options()->useExtendedDataVerb = 1;
    ASSERT_TRUE(start());
    makeList();
    file("f", textBytes(c.size));
    ASSERT_EQ(backUp("f"), 0);
    ASSERT_EQ(tlEnd(list), 0);
    auto ins = lines("in", "BackIns");
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].get("estimate"), c.estimate);
    EXPECT_EQ(dataVerbs("f"), c.verbs);
    EXPECT_EQ(rec.named(BACK_CB_COMMITTED), std::vector<std::string>{"f"});
    reset();
  }
}

}  // namespace
