// The file-space verbs against the scripted peer: the bytes of every
// builder and update selector, the transaction around each change, and
// the query's answers in every form and malformed.
#include "filespaceverbs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "peeranswers.h"
#include "restoreverbs.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbstring.h"

using namespace sesstest;

namespace {

// Seven bytes as on the wire: the year in two bytes, high byte first (0x07E8 is 2024), then month,
// day, hour, minute and second.
const Bytes kStart = {0x07, 0xE8, 3, 14, 9, 26, 53};
const Bytes kDone = {0x07, 0xE8, 3, 14, 10, 2, 0};

// Builds one query answer with 53 fixed bytes, followed by the name, type and information in that
// order. Their pairs count from byte 53: "/home", "EXT4" and three information bytes give (0, 5),
// (5, 4) and (9, 3), 65 bytes in all. The malformed cases below patch these positions by number,
// so the layout and the patches must change together.
Bytes fsResp(const Bytes& name, uint32_t number, const Bytes& type, const Bytes& info, unsigned delimiter = '/') {
  return PeerVerb(VB_FSQryResp, 53)
      .field(4, name)
      .u32(8, number)
      .field(12, type)
      .field(16, info)
      .u8(20, delimiter)
      .u16(21, 0x0102)
      .raw(23, kStart)
      .raw(30, kDone)
      .done();
}

Bytes dateBytes(const nfDate& d) { return {d.year[0], d.year[1], d.mon, d.day, d.hour, d.min, d.sec}; }

// What a reader call gave.
struct Answer {
  // The starting values differ from a good answer, so an output that the reader failed to set
  // shows up in the comparison.
  int rc = -1;
  // Room for 1025 characters and the closing zero; a name of 1026 must therefore be refused. The
  // type buffer works the same way with 32.
  char name[1026] = "x";
  uint32_t number = 0;
  char type[33] = "x";
  // One byte more than the reader may fill. The constructor sets it to 0xEE, so a write past the
  // kept bytes can be seen.
  unsigned char info[FS_INFO_KEPT + 1];
  uint16_t infoLength = 0;
  char delimiter = 0;
  uint16_t fsInfo = 0;
  nfDate start{}, complete{};
  Answer() { std::memset(info, 0xEE, sizeof info); }
  // Takes the next answer of the running query. Nothing is reset between calls, so the tests use a
  // fresh Answer for each one.
  void read(Sess_o* s) {
    rc = cuGetFSQryResp(s, name, sizeof name, &number, type, sizeof type, info, &infoLength, &delimiter, &fsInfo,
                        &start, &complete);
  }
};

class FileSpaceVerbTest : public SignedOnTest {};

// File space names and types are converted to the server's code set, while the information bytes
// go as they are. The add verb has 35 fixed bytes, and with 5 + 4 + 8 of data that makes 52, 0x34
// in the header. The lengths agree in both code sets because each character stays one byte.
TEST_F(FileSpaceVerbTest, TheChangesHaveTheirBytes) {
  struct Case {
    unsigned codeSet;
    std::string name, type;  // in the server's code set
  } cases[] = {{CU_CS_ASCII, "2F686F6D65", "45585434"}, {CU_CS_EBCDIC, "6188969485", "C5E7E3F4"}};
  const unsigned char info[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeSet);
    Sess_o* s = signedOn();
    s->sessSetUint8(s, sfServerCodeSet, static_cast<uint8_t>(c.codeSet));
    // capacity 2,048,000 bytes, occupancy 1,536,000: the arguments run the other way round to the wire
    ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", info, 8, '/', 0x0304, 0, 2048000, 0, 1536000), 0);
    ASSERT_EQ(cuFSDel(s, 3, CU_COPY_BACKUP), 0);
    // The query begins a transaction but sends no end, because the server's answers are still to
    // come. Three verbs for the add, three for the delete and two here make the eight expected
    // below.
    ASSERT_EQ(cuFSQry(s, "node1", "/h*"), 0);
    // Nothing has waited for an answer since the query was queued, so it is flushed before the
    // peer's record is read.
    ASSERT_EQ(s->sessFlushVerb(s), 0);
    // Only the "/h" differs between the code sets; the "*" is 18 in both.
    const std::string pattern = c.codeSet == CU_CS_ASCII ? "2F6818" : "618818";
    const std::string node = c.codeSet == CU_CS_ASCII ? "4E4F444531" : "D5D6C4C5F1";
    EXPECT_EQ(sentAfterSignOn(8), (std::vector<std::string>{
                                      "000412A5",
                                      "0034B0A5" "00000005" "00050004" "00090008" "2F" "0304"
                                      "00000000" "00177000"   // occupancy at 19 and 23
                                      "00000000" "001F4000" +  // capacity at 27 and 31
                                          c.name + c.type + "0102030405060708",
                                      "000613A50100",
                                      "000412A5",
                                      "0009B2A5" "00000003" "0B",
                                      "000613A50100",
                                      "000412A5",
                                      "0014B3A5" "00000005" "00050003" + node + pattern,
                                  }));
  }
}

// The fixed part is always 39 bytes, 0x27, and fields that are not being changed stay zero. A new
// name of four characters makes it 43, 0x2B, and its pair becomes (0, 4).
TEST_F(FileSpaceVerbTest, EachUpdateSelectorSendsItsFields) {
  // The two halves are sent in the order written here, but occupancy goes before capacity: 3, 4,
  // 1, 2.
  const zqUint64_t capacity{1, 2}, occupancy{3, 4};
  const unsigned char info[8] = {9, 9, 9, 9, 9, 9, 9, 1};
  const char slash = '/';
  // Hex text has two digits a byte: 12 bytes for the three pairs and 16 for the two sizes.
  const std::string pairs0(2 * 12, '0'), none(2 * 16, '0');
  // The sizes selector, 0xE0, includes the delimiter's bit 0x80, so that row supplies a delimiter
  // as well. The information has no bit of its own in these rows: it travels with name and type
  // under selector 3, with the pair (3, 8).
  struct Case {
    uint16_t selector;
    const char* name;
    const char* type;
    const unsigned char* info;
    const zqUint64_t* capacity;
    const zqUint64_t* occupancy;
    const char* delimiter;
    std::string bytes;
  } cases[] = {
      {FS_UPD_BACK_START, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       "0027B1A5" "00000003" "0008" + pairs0 + "00" + none},
      {FS_UPD_BACK_COMPLETE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       "0027B1A5" "00000003" "0010" + pairs0 + "00" + none},
      {FS_UPD_NAME, "/new", nullptr, nullptr, nullptr, nullptr, nullptr,
       "002BB1A5" "00000003" "0001" "00000004" "0000000000000000" "00" + none + "2F6E6577"},
      {FS_UPD_TYPE, nullptr, "XFS", nullptr, nullptr, nullptr, nullptr,
       "002AB1A5" "00000003" "0002" "00000000" "00000003" "00000000" "00" + none + "584653"},
      {FS_UPD_DELIMITER, nullptr, nullptr, nullptr, nullptr, nullptr, &slash,
       "0027B1A5" "00000003" "0080" + pairs0 + "2F" + none},
      {FS_UPD_SIZES, nullptr, nullptr, nullptr, &capacity, &occupancy, &slash,
       "0027B1A5" "00000003" "00E0" + pairs0 + "2F"
       "0000000300000004" "0000000100000002"},
      {FS_UPD_NAME | FS_UPD_TYPE, "/n", "T", info, nullptr, nullptr, nullptr,
       "0032B1A5" "00000003" "0003" "00000002" "00020001" "00030008" "00" + none + "2F6E" "54" "0909090909090901"},
  };
  Sess_o* s = signedOn();
  // The information length is 8 in every call, even when the pointer is null; the pair must then
  // still be zero, or it would describe bytes that are not in the verb.
  for (const Case& c : cases)
    ASSERT_EQ(cuFSUpd(s, 3, c.selector, c.name, c.type, c.info, 8, c.capacity, c.occupancy, c.delimiter), 0);
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  auto got = gotAfterSignOn(3 * std::size(cases));
  // This has to stop the test, since the loop below indexes three verbs per case: begin, update,
  // end.
  ASSERT_EQ(got.size(), 3 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].selector);
    EXPECT_EQ(hex(got[3 * i].bytes), "000412A5");
    EXPECT_EQ(hex(got[3 * i + 1].bytes), cases[i].bytes);
    EXPECT_EQ(hex(got[3 * i + 2].bytes), "000613A50100");
  }
}

// A vote of 1 gives 0, and a vote of 2 gives the server's reason. An abort whose reason is 0 must
// become RC_TXN_ABORTED, or the caller would take it for success.
TEST_F(FileSpaceVerbTest, AChangeGivesTheServersVerdict) {
  struct Case {
    unsigned vote, reason;
    int rc;
  } cases[] = {{1, 0, 0}, {2, 19, 19}, {2, 0, RC_TXN_ABORTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The vote and reason are set before signedOn(), and each case signs on again to get a session
    // with its own verdict.
    cfg.vote = c.vote;
    cfg.reason = c.reason;
    Sess_o* s = signedOn();
    EXPECT_EQ(cuFSAdd(s, "/a", "EXT4", nullptr, 0, '/', 0, 0, 0, 0, 0), c.rc);
    EXPECT_EQ(cuFSUpd(s, 4, FS_UPD_BACK_START, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), c.rc);
    EXPECT_EQ(cuFSDel(s, 4, CU_COPY_ALL), c.rc);
  }
  // A verb that cannot be built begins no transaction.
  cfg = ServerCfg{};
  Sess_o* s = signedOn();
  // 40000 would still fit a two-byte length, so this refusal comes from a lower limit than that of
  // the pair.
  std::string huge(40000, 'n');
  EXPECT_EQ(cuFSAdd(s, huge.c_str(), "EXT4", nullptr, 0, '/', 0, 0, 0, 0, 0), RC_VERB_TOO_LONG);
  EXPECT_EQ(cuFSQry(s, "node1", huge.c_str()), RC_VERB_TOO_LONG);
  // A change that works after the refused calls. The peer then holds just its three verbs, which
  // shows that the refused ones left no open transaction or partial verb behind.
  EXPECT_EQ(cuFSDel(s, 4, CU_COPY_ALL), 0);
  EXPECT_EQ(sentAfterSignOn(3), (std::vector<std::string>{"000412A5", "0009B2A5" "00000004" "01", "000613A50100"}));
}

TEST_F(FileSpaceVerbTest, TheQueryAnswers) {
  // Twelve bytes, more than FS_INFO_KEPT, to check that the copy stops at eight while the reported
  // length stays 12.
  const Bytes info12 = {1, 2, 3, 4, 5, 6, 7, 3, 9, 10, 11, 12};
  TraceCapture trace({TR_VERBINFO});
  Sess_o* s = signedOn(answering(VB_FSQry, {fsResp(bytesOf("/home"), 2, bytesOf("EXT4"), info12), endTxn(1, 0)}));
  ASSERT_EQ(cuFSQry(s, "node1", "*"), 0);
  Answer a;
  a.read(s);
  ASSERT_EQ(a.rc, 0);
  EXPECT_STREQ(a.name, "/home");
  EXPECT_EQ(a.number, 2u);
  EXPECT_STREQ(a.type, "EXT4");
  EXPECT_EQ(a.infoLength, 12);  // as sent, but only the first eight are kept
  EXPECT_EQ(Bytes(a.info, a.info + FS_INFO_KEPT + 1), (Bytes{1, 2, 3, 4, 5, 6, 7, 3, 0xEE}));
  EXPECT_EQ(a.delimiter, '/');
  EXPECT_EQ(a.fsInfo, 0x0102);
  EXPECT_EQ(dateBytes(a.start), kStart);
  EXPECT_EQ(dateBytes(a.complete), kDone);
  // The end of the transaction gives RC_FINISHED because an answer came before it; with no answer
  // at all the result is RC_FS_NONE.
  Answer end;
  end.read(s);
  EXPECT_EQ(end.rc, RC_FINISHED);

  // Every output may be left out.
  EXPECT_NE(trace.text().find("cuGetFSQryResp: file space '/home', number 2, type 'EXT4'"), std::string::npos);
  // The trace prints the 0x0102 of the answer in decimal, 258.
  EXPECT_NE(trace.text().find("delimiter '/', information length 12, u16 258"), std::string::npos);
  EXPECT_NE(trace.text().find("information bytes 01 02 03 04 05 06 07 03 \n"), std::string::npos) << trace.text();

  // A delimiter of zero this time, which the trace must show as a blank instead of putting a zero
  // byte in its text.
  s = signedOn(answering(VB_FSQry, {fsResp(bytesOf("/"), 1, bytesOf("EXT4"), {}, 0), endTxn(1, 0)}));
  ASSERT_EQ(cuFSQry(s, "node1", "*"), 0);
  // A null output is skipped, but the answer is still consumed: the second call reaches the end of
  // the query.
  EXPECT_EQ(cuGetFSQryResp(s, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(cuGetFSQryResp(s, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            RC_FINISHED);
  EXPECT_NE(trace.text().find("delimiter ' '"), std::string::npos) << trace.text();
}

// Each row scripts what the peer sends and the codes that successive reads must give. A clean end
// depends on whether an answer came first, while an abort gives its reason, or RC_TXN_ABORTED when
// the reason is 0. The over-long name and type are exactly as long as their buffers, leaving no
// room for the closing zero.
TEST_F(FileSpaceVerbTest, TheEndOfTheQuery) {
  const Bytes one = fsResp(bytesOf("/home"), 2, bytesOf("EXT4"), {});
  struct Case {
    const char* what;
    std::vector<Bytes> answer;
    std::vector<int> rcs;
  } cases[] = {
      {"none", {endTxn(1, 0)}, {RC_FS_NONE}},
      {"one", {one, endTxn(1, 0)}, {0, RC_FINISHED}},
      {"none, the server's way", {endTxn(2, 2)}, {2}},
      {"a reason", {one, endTxn(2, 11)}, {0, 11}},
      {"an abort without a reason", {endTxn(2, 0)}, {RC_TXN_ABORTED}},
      {"another verb", {one, PeerVerb(VB_AuthQryResp, 29).done()}, {0, RC_PROTOCOL_ERROR}},
      {"a name too long for the buffer", {fsResp(bytesOf(std::string(1026, 'n')), 2, {}, {})}, {RC_PROTOCOL_ERROR}},
      {"a type too long for the buffer", {fsResp(bytesOf("/"), 2, bytesOf(std::string(33, 'T')), {})},
       {RC_PROTOCOL_ERROR}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sess_o* s = signedOn(answering(VB_FSQry, c.answer));
    ASSERT_EQ(cuFSQry(s, "node1", "*"), 0);
    for (int rc : c.rcs) {
      Answer a;
      a.read(s);
      EXPECT_EQ(a.rc, rc);
    }
  }
  EXPECT_NE(errorLog().find("The server ended the query with reason 11."), std::string::npos) << errorLog();
  // The log gives the verb type in decimal; 194 is the VB_AuthQryResp sent in the "another verb"
  // row.
  EXPECT_NE(errorLog().find("cuGetFSQryResp: Out of sequence verb 194 received."), std::string::npos);
}

// Each answer lands in a block of its own size, so that ASan sees any
// read past what the server sent.
TEST_F(FileSpaceVerbTest, MalformedAnswersAreRefusedAtTheirBounds) {
  // 65 bytes, 12 of them variable data. Each bad row starts from this message, and the "as sent"
  // row shows that it parses, so a refusal is due to the change alone. An information length of 4,
  // for example, ends at 9 + 4 = 13, one byte past the data.
  const Bytes good = fsResp(bytesOf("/home"), 2, bytesOf("EXT4"), {1, 2, 3});
  const Mangled m{good};
  struct Case {
    const char* what;
    Bytes verb;
    int rc;
  } cases[] = {
      {"as sent", good, 0},
      {"the fixed part one byte short", m.cut(52), RC_PROTOCOL_ERROR},
      {"the information one byte short", m.cut(good.size() - 1), RC_PROTOCOL_ERROR},
      {"a name pair past the end", m.with([](Bytes& v) { put2(v, 4, 60); }), RC_PROTOCOL_ERROR},
      {"a type pair past the end", m.with([](Bytes& v) { put2(v, 14, 0xFFFF); }), RC_PROTOCOL_ERROR},
      {"an information pair past the end", m.with([](Bytes& v) { put2(v, 18, 4); }), RC_PROTOCOL_ERROR},
      {"a 12-byte header", m.extended(), RC_PROTOCOL_ERROR},
      {"a name holding a zero byte", m.with([](Bytes& v) { v[53 + 2] = 0; }), RC_PROTOCOL_ERROR},
      {"a length past the bytes", m.with([](Bytes& v) { put2(v, 0, static_cast<unsigned>(v.size() + 1)); }),
       RC_PROTOCOL_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExactBytes e(c.verb);
    // Large enough for "/home" and "EXT4", so no refusal here can come from a short buffer.
    char name[16], type[16];
    unsigned char info[FS_INFO_KEPT];
    uint16_t infoLength = 0;
    // The parser is called directly, without a session, and gets the real size of the block. It
    // must check the length in the header against that size: the last row claims 66 bytes where
    // there are 65.
    EXPECT_EQ(cuParseFSQryResp(e.p.get(), static_cast<uint32_t>(e.size), CU_CS_ASCII, name, sizeof name, nullptr,
                               type, sizeof type, info, &infoLength, nullptr, nullptr, nullptr, nullptr),
              c.rc);
  }
}

}  // namespace
