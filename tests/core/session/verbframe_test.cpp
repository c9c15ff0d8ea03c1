#include "verbframe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <set>

#include "sessiontest.h"
#include "verbstring.h"
#include "zqtypes.h"

using namespace sesstest;

namespace {

TEST(VerbFrame, IntegersAreBigEndianAndUnaligned) {
  unsigned char b[9] = {};
  SetTwo(b + 1, 0x1234);
  EXPECT_EQ(hex(b + 1, 2), "1234");
  SetTwo(b, 0xABCDE);  // only the low 16 bits
  EXPECT_EQ(GetTwo(b), 0xBCDE);
  const unsigned char v256[] = {0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(GetFour(v256), 256u);
  SetFour(b + 1, 0xFEDCBA98);
  EXPECT_EQ(hex(b + 1, 4), "FEDCBA98");
  EXPECT_EQ(GetFour(b + 1), 0xFEDCBA98u);
  // 5 GiB as two halves: high 1, low 1,073,741,824.
  SetEight(b + 1, zqUint64_t{1, 0x40000000});
  EXPECT_EQ(hex(b + 1, 8), "0000000140000000");
  EXPECT_EQ(GetEight(b + 1), (zqUint64_t{1, 0x40000000}));
}

TEST(VerbFrame, TraceNamesCoverTheNamedCodesOnly) {
  struct {
    int code;
    const char* name;
  } cases[] = {{3, "AuthDel"},          {7, "Data"},          {98, "VB_RestoreQry"},
               {99, "VB_RestoreQryResp"}, {241, "AdmCmdResp"}, {256, "ExtendedData"},
               {5, "(Unknown)"},        {8, "(Unknown)"},     {69, "(Unknown)"},
               {300, "(Unknown)"},      {-1, "(Unknown)"},    {0, "(Unknown)"}};
  for (const auto& c : cases) EXPECT_STREQ(SessVerbType(c.code), c.name) << c.code;
  std::set<std::string> names;
  int named = 0;
  for (int code = -5; code < 1000; ++code)
    if (std::strcmp(SessVerbType(code), "(Unknown)") != 0) {
      ++named;
      names.insert(SessVerbType(code));
    }
  EXPECT_EQ(named, 102);
  EXPECT_EQ(names.size(), 102u);
}

// Header-only verbs and fixed-size verbs as the transaction and sign-on
// verbs lay them out.
TEST(VerbFrame, BuildsHeadersAndFixedParts) {
  unsigned char buf[64];
  std::memset(buf, 0xEE, sizeof buf);
  verbBuilder_t b;
  uint32_t len = 0;

  ASSERT_EQ(cuBeginVerb(&b, buf, sizeof buf, VB_SignOff, 4), 0);
  ASSERT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(hex(buf, len), "0004" "14" "A5");

  ASSERT_EQ(cuBeginVerb(&b, buf, sizeof buf, VB_EndTxn, 6), 0);
  buf[4] = 1;
  ASSERT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(hex(buf, len), "000613A50100");

  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(cuBeginVerb(&b, buf, sizeof buf, VB_BeginTxnEnhanced, 20), 0);
  SetEight(buf + 4, zqUint64_t{1, 1073741824});
  ASSERT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(hex(buf, len), "0014C4A5" "0000000140000000" "0000000000000000");
}

TEST(VerbFrame, ExtendedVerbsCarryA32BitCodeAndLength) {
  Bytes buf(200, 0xEE);
  verbBuilder_t b;
  ASSERT_EQ(cuBeginVerb(&b, buf.data(), 200, VB_ExtendedData, VERB_EXT_HDR_LEN), 0);
  unsigned char* data = cuReserveData(&b, 100);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data, buf.data() + 12);
  std::memset(data, 0x5A, 100);
  uint32_t len = 0;
  ASSERT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(len, 112u);
  EXPECT_EQ(hex(buf.data(), 12), "000008A5" "00000100" "00000070");

  verbHeader_t h;
  ASSERT_EQ(cuVerbInfo(buf.data(), &h), 0);
  EXPECT_EQ(h.code, 256u);
  EXPECT_EQ(h.length, 112u);
  EXPECT_EQ(h.headerLen, 12u);

  // A data verb of the small buffers keeps the 4-byte header.
  ASSERT_EQ(cuBeginVerb(&b, buf.data(), 200, VB_Data, VERB_HDR_LEN), 0);
  ASSERT_NE(cuReserveData(&b, 3), nullptr);
  ASSERT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(hex(buf.data(), 4), "000707A5");
}

// The insert verb of a backup, laid out from the dirty remains of a longer
// verb: names shifted, owner, attribute record, and the reserved byte 0.
TEST(VerbFrame, BackupInsertLayout) {
  Bytes buf(VERB_BUFFER_SIZE, 0xEE);
  Bytes attrib(97, 0x33);
  verbBuilder_t b;
  ASSERT_EQ(cuBeginVerb(&b, buf.data(), VERB_BUFFER_SIZE, VB_BackIns, 43), 0);
  SetFour(buf.data() + 4, 7);
  buf[8] = CU_OBJ_FILE;
  cuAddObjName(&b, 9, 13, CU_OBJ_FILE, "/home/u", "/f.txt", '/', 0);
  SetFour(buf.data() + 17, 11);
  SetFour(buf.data() + 21, 12);
  cuAddText(&b, 25, "root", -1, CU_CS_ASCII, 0);
  cuAddField(&b, 29, attrib.data(), 97);
  buf[42] = 1;
  uint32_t len = 0;
  ASSERT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(len, 157u);
  EXPECT_EQ(hex(buf.data(), 4), "009D8DA5");
  EXPECT_EQ(hex(buf.data() + 9, 8), "0000" "0008" "0008" "0005");
  EXPECT_EQ(hex(buf.data() + 25, 8), "000D" "0004" "0011" "0061");
  EXPECT_EQ(buf[41], 0) << "reserved byte";
  EXPECT_EQ(std::string(buf.begin() + 43, buf.begin() + 60), "/home/u/f.txtroot");
  EXPECT_EQ(buf[156], 0x33);
  EXPECT_EQ(buf[157], 0xEE) << "nothing written past the verb";
}

// Absent pairs are left unwritten by the update verb; they go out as zeros,
// not as whatever the buffer held.
TEST(VerbFrame, AbsentPairsGoOutAsZero) {
  Bytes buf(256, 0xEE);
  Bytes attrib(97, 0x44);
  verbBuilder_t b;
  ASSERT_EQ(cuBeginVerb(&b, buf.data(), 256, VB_BackUpd, 31), 0);
  cuAddObjName(&b, 9, 13, CU_OBJ_FILE, "/home/u", "/f.txt", '/', 0);
  SetTwo(buf.data() + 21, 2);
  cuAddField(&b, 27, attrib.data(), 97);
  uint32_t len = 0;
  ASSERT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(len, 31u + 13 + 97);
  EXPECT_EQ(hex(buf.data() + 23, 4), "00000000") << "owner pair";
  EXPECT_EQ(hex(buf.data() + 27, 4), "000D0061");
}

TEST(VerbFrame, AnEmptyFieldKeepsItsOffset) {
  unsigned char buf[32];
  verbBuilder_t b;
  ASSERT_EQ(cuBeginVerb(&b, buf, sizeof buf, VB_SignOnAuth, 12), 0);
  cuAddField(&b, 4, "abcde", 5);
  EXPECT_EQ(cuReserveField(&b, 8, 0), nullptr);
  uint32_t len = 0;
  ASSERT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(len, 17u);
  EXPECT_EQ(hex(buf + 4, 8), "00000005" "00050000");
}

TEST(VerbFrame, BuildingRefusesWhatDoesNotFit) {
  Bytes big(70000, 'x');
  Bytes buf(100000);
  verbBuilder_t b;
  uint32_t len = 0;
  struct {
    const char* what;
    uint32_t capacity, fixedLen, field;
  } cases[] = {
      {"fixed part beyond the buffer", 10, 20, 0},
      {"fixed part shorter than the header", 100, 3, 0},
      {"field beyond the buffer", 30, 10, 21},
      {"field longer than a pair can say", 100000, 10, 65536},
      {"short verb over 65,535 bytes", 100000, 10, 65530},
  };
  for (const auto& c : cases) {
    cuBeginVerb(&b, buf.data(), c.capacity, VB_BackIns, c.fixedLen);
    if (c.field) {
      cuAddField(&b, 4, big.data(), c.field);
      if (c.field == 65530) cuAddField(&b, 4, big.data(), 10);
    }
    EXPECT_EQ(cuEndVerb(&b, &len), RC_VERB_TOO_LONG) << c.what;
  }
  // A pair outside the fixed part is a builder's mistake, refused too.
  cuBeginVerb(&b, buf.data(), 100, VB_BackIns, 10);
  EXPECT_EQ(cuAddField(&b, 8, "a", 1), RC_VERB_TOO_LONG);
  // The extended form has room for the large buffer.
  ASSERT_EQ(cuBeginVerb(&b, buf.data(), 100000, VB_ExtendedData, 12), 0);
  ASSERT_NE(cuReserveData(&b, 70000), nullptr);
  EXPECT_EQ(cuEndVerb(&b, &len), 0);
  EXPECT_EQ(len, 70012u);
}

// A reply as a server sends it: fixed part 45, two texts in EBCDIC.
Bytes identifyResp() {
  Bytes v(45, 0);
  v[4] = 3;
  v[5] = CU_CS_EBCDIC;
  Bytes name = {0xE2, 0xD9, 0xE5, 0xF1};         // SRV1
  Bytes type = {0xD3, 0x89, 0x95, 0xA4, 0xA7};   // Linux
  SetTwo(v.data() + 13, 0);
  SetTwo(v.data() + 15, 4);
  SetTwo(v.data() + 17, 4);
  SetTwo(v.data() + 19, 5);
  v = cat({v, name, type});
  SetTwo(v.data(), static_cast<unsigned>(v.size()));
  v[2] = VB_IdentifyResp;
  v[3] = 0xA5;
  return v;
}

TEST(VerbFrame, ReadsFieldsOfAReceivedVerb) {
  ExactBytes v(identifyResp());
  verbView_t view;
  ASSERT_EQ(cuOpenVerb(v.p.get(), static_cast<uint32_t>(v.size), 45, &view), 0);
  EXPECT_EQ(view.code, VB_IdentifyResp);
  EXPECT_EQ(view.length, 54u);
  char name[65], type[33];
  ASSERT_EQ(cuGetText(&view, 13, CU_CS_EBCDIC, name, sizeof name, CU_TEXT_REQUIRED), 0);
  ASSERT_EQ(cuGetText(&view, 17, CU_CS_EBCDIC, type, sizeof type, 0), 0);
  EXPECT_STREQ(name, "SRV1");
  EXPECT_STREQ(type, "Linux");
}

// Every malformed frame is 136, and nothing is read outside the exact-size
// block the bytes arrived in.
TEST(VerbFrame, MalformedFramesAreProtocolErrors) {
  const Bytes good = identifyResp();
  auto with = [&](auto change) {
    Bytes v = good;
    change(v);
    return v;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t fixedLen;
    uint32_t pairAt;  // 0: only the frame is checked
    unsigned flags;
  };
  std::vector<Case> cases = {
      {"three bytes", Bytes(good.begin(), good.begin() + 3), 45, 0, 0},
      {"header only, fixed part missing", Bytes(good.begin(), good.begin() + 4), 45, 0, 0},
      {"length below the header", with([](Bytes& v) { SetTwo(v.data(), 3); }), 45, 0, 0},
      {"length below the fixed part", with([](Bytes& v) { SetTwo(v.data(), 44); }), 45, 0, 0},
      {"length past the bytes received", with([](Bytes& v) { SetTwo(v.data(), 55); }), 45, 0, 0},
      {"bad magic", with([](Bytes& v) { v[3] = 0xA4; }), 45, 0, 0},
      {"extended header cut short", Bytes{0x00, 0x00, 0x08, 0xA5, 0, 0, 0, 1, 0, 0, 0}, 12, 0, 0},
      {"extended length below 12", Bytes{0x00, 0x00, 0x08, 0xA5, 0, 0, 1, 0, 0, 0, 0, 11}, 12, 0, 0},
      {"field past the end", with([](Bytes& v) { SetTwo(v.data() + 19, 6); }), 45, 17, 0},
      {"offset past the end", with([](Bytes& v) { SetTwo(v.data() + 13, 100); }), 45, 13, 0},
      {"largest offset and length", with([](Bytes& v) { SetTwo(v.data() + 13, 0xFFFF); SetTwo(v.data() + 15, 0xFFFF); }), 45, 13, 0},
      {"pair outside the fixed part", good, 45, 43, 0},
      {"pair inside the header", good, 45, 2, 0},
      {"zero-length required name", with([](Bytes& v) { SetTwo(v.data() + 15, 0); }), 45, 13, CU_TEXT_REQUIRED},
      {"zero byte inside a name", with([](Bytes& v) { v[46] = 0; }), 45, 13, 0},
  };
  for (const auto& c : cases) {
    ExactBytes v(c.bytes);
    verbView_t view;
    int rc = cuOpenVerb(v.p.get(), static_cast<uint32_t>(v.size), c.fixedLen, &view);
    if (c.pairAt == 0) {
      EXPECT_EQ(rc, RC_PROTOCOL_ERROR) << c.what;
      continue;
    }
    ASSERT_EQ(rc, 0) << c.what;
    char out[65];
    EXPECT_EQ(cuGetText(&view, c.pairAt, CU_CS_EBCDIC, out, sizeof out, c.flags), RC_PROTOCOL_ERROR)
        << c.what;
    const unsigned char* field;
    uint32_t n;
    if (c.flags == 0 && std::string(c.what).find("zero byte") == std::string::npos) {
      EXPECT_EQ(cuGetField(&view, c.pairAt, &field, &n), RC_PROTOCOL_ERROR) << c.what;
    }
  }
  // A text longer than the caller's buffer is refused, not cut.
  ExactBytes v(good);
  verbView_t view;
  ASSERT_EQ(cuOpenVerb(v.p.get(), static_cast<uint32_t>(v.size), 45, &view), 0);
  char small[4];
  EXPECT_EQ(cuGetText(&view, 13, CU_CS_EBCDIC, small, sizeof small, 0), RC_PROTOCOL_ERROR);
}

TEST(VerbFrame, HeaderLengthMustFitTheBuffer) {
  unsigned char h[12] = {0x01, 0x00, VB_Data, 0xA5};
  verbHeader_t out;
  EXPECT_EQ(cuParseVerbHeader(h, 4, 256, &out), 0);
  EXPECT_EQ(cuParseVerbHeader(h, 4, 255, &out), RC_PROTOCOL_ERROR);
  const unsigned char ext[12] = {0x12, 0x34, 0x08, 0xA5, 0, 0, 1, 0, 0, 0x10, 0, 8};
  EXPECT_EQ(cuParseVerbHeader(ext, 12, VERB_LARGE_BUFFER_SIZE, &out), 0);
  EXPECT_EQ(out.length, VERB_LARGE_BUFFER_SIZE) << "the 16-bit length is ignored";
  EXPECT_EQ(cuParseVerbHeader(ext, 12, VERB_BUFFER_SIZE, &out), RC_PROTOCOL_ERROR);
}

// A peer that hands out the verb as scripted and records every read.
struct Script {
  Bytes data;
  size_t at = 0;
  std::vector<int> reads;
  int failAt = -1;  // the read that fails, by number
  static int read(void* ctx, unsigned char* buf, int n) {
    auto* s = static_cast<Script*>(ctx);
    s->reads.push_back(n);
    if (static_cast<int>(s->reads.size()) - 1 == s->failAt) return -50;
    if (s->at + static_cast<size_t>(n) > s->data.size()) return -50;
    std::memcpy(buf, s->data.data() + s->at, static_cast<size_t>(n));
    s->at += static_cast<size_t>(n);
    return 0;
  }
};

TEST(VerbFrame, ReceiveReadsHeaderThenBody) {
  struct {
    const char* what;
    Bytes data;
    uint32_t capacity;
    int failAt;
    int rc;
    std::vector<int> reads;
  } cases[] = {
      {"short verb", identifyResp(), VERB_BUFFER_SIZE, -1, 0, {4, 50}},
      {"header only", {0x00, 0x04, VB_Ping, 0xA5}, VERB_BUFFER_SIZE, -1, 0, {4}},
      {"extended verb, 16-bit length ignored", cat({{0x77, 0x77, 0x08, 0xA5, 0, 0, 1, 0, 0, 0, 0, 15}, {1, 2, 3}}),
       VERB_BUFFER_SIZE, -1, 0, {4, 8, 3}},
      {"bad magic: nothing more is read", {0x00, 0x10, VB_Data, 0xA4, 1, 2}, VERB_BUFFER_SIZE, -1, 136, {4}},
      {"longer than the buffer: the body is not read", {0x01, 0x00, VB_Data, 0xA5}, 255, -1, 136, {4}},
      {"extended, longer than the buffer", {0, 0, 0x08, 0xA5, 0, 0, 1, 0, 0, 0x10, 0, 9}, VERB_LARGE_BUFFER_SIZE, -1,
       136, {4, 8}},
      {"length below the header", {0x00, 0x02, VB_Data, 0xA5}, 100, -1, 136, {4}},
      {"transport fails in the body", identifyResp(), VERB_BUFFER_SIZE, 1, -50, {4, 50}},
  };
  for (const auto& c : cases) {
    Script s;
    s.data = c.data;
    s.failAt = c.failAt;
    Bytes buffer(c.capacity);
    verbHeader_t h{};
    EXPECT_EQ(cuReadVerb(Script::read, &s, buffer.data(), c.capacity, &h), c.rc) << c.what;
    EXPECT_EQ(s.reads, c.reads) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(h.length, c.data.size()) << c.what;
      EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), buffer.begin())) << c.what;
    }
  }
}

}  // namespace
