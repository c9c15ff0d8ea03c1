// The restore and retrieve verbs against the scripted peer: the bytes of
// every request, the remembered-restore answers in every form and
// malformed, the cancel's verdicts, and the drains, which must stop at the
// end of the stream and read nothing past it.
#include "restoreverbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peeranswers.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbio.h"
#include "verbstring.h"

using namespace sesstest;

namespace {

const Bytes kDate = {0x07, 0xE8, 3, 14, 9, 26, 53};     // 2024-03-14 09:26:53
const Bytes kSecond = {0x07, 0xE8, 3, 15, 10, 0, 1};
const nfDate kNfDate = {{0x07, 0xE8}, 3, 14, 9, 26, 53};

Bytes dateBytes(const nfDate& d) { return {d.year[0], d.year[1], d.mon, d.day, d.hour, d.min, d.sec}; }

// Node, owner and block go behind the 65 fixed bytes in that order, so the node starts at byte 65;
// the malformed cases count on this.
Bytes restQryResp(const Bytes& node, const Bytes& owner, const Bytes& block) {
  return PeerVerb(VB_RestoreQryResp, 65)
      .field(4, node)
      .u8(12, 2)
      .field(13, owner)
      .raw(17, kDate)
      .raw(24, kSecond)
      .raw(31, {0, 1, 0, 2})
      .u8(39, 2)
      .u32(41, 2097152)
      .u32(45, 1024)
      .field(49, block)
      .u32(53, 4711)
      .done();
}

class RestoreVerbTest : public SpecTest {
 protected:
  fileSpec_t* spec(const char* hl, const char* ll) { return SpecTest::spec("/fs", hl, ll); }
};

TEST_F(RestoreVerbTest, TheRequestsHaveTheirBytes) {
  // Both code sets are run to show what is converted: the node name differs, while the paths and
  // the 0x18 that stands for any owner keep their bytes.
  struct Case {
    unsigned codeSet;
    std::string node;  // as the server's code set has it
  } cases[] = {{CU_CS_ASCII, "4E4F444531"}, {CU_CS_EBCDIC, "D5D6C4C5F1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeSet);
    TraceCapture trace({TR_VERBINFO});
    Sess_o* s = signedOn();
    s->sessSetUint8(s, sfServerCodeSet, static_cast<uint8_t>(c.codeSet));
    // Each id is a high and a low word. Three of them give 10 + 3 * 8 = 34 bytes, the 0022 at the
    // start of the first verb.
    const zqUint64_t ids[] = {{0, 1}, {0x12345678, 0x9ABCDEF0}, {1, 0}};
    ASSERT_EQ(cuObjRtrv(s, ids, 3, CU_COPY_BACKUP, 2), 0);
    cuNqrParams_t p{1, 1, CU_MOUNT_NO_PROMPT, 1048576, 1024};
    const Bytes block = {1, 2, 3};
    ASSERT_EQ(cuNoQryRestore(s, spec("/home", "/f*"), "node1", nullptr, &p, 1, block.data(), 3, &kNfDate), 0);
    ASSERT_EQ(cuRestQry(s, "node1", ""), 0);
    ASSERT_EQ(s->sessFlushVerb(s), 0);
    // Offsets in the second verb count from the end of its 58 fixed bytes: node at 0, owner at 5,
    // the name entry at 6, which takes 2 + 6 + 2 + 2 = 12 bytes, and so the restart block at 18,
    // hence 0012 0003. In all 58 + 18 + 3 = 79, or 004F. In the low-level name "/f*" the leading
    // delimiter goes and the star becomes 0x18.
    EXPECT_EQ(sentAfterSignOn(3),
              (std::vector<std::string>{
                  "002248A5" "0B02" "00000018"            // three backup versions, may wait for a mount
                  "0000000000000001" "123456789ABCDEF0" "0000000100000000",
                  "004F53A5" "00000005" "00000007" "01" "00050001"  // node, fsID, type, owner
                  "07E8030E091A35" "00" "01" "00" "02"                 // date, 24-27
                  "0001" "0006" "02" "01" "00100000" "00000400"        // one entry at 6, restart
                  "00120003" "000000000000000000000000" +
                      c.node + "18" "0006" "2F686F6D652F" "0002" "6618" "010203",
                  "001A62A5" "00000005" "00050001" "0000000000000000" + c.node + "18",
              }));
    EXPECT_NE(trace.text().find("cuObjRtrv: 3 objects, copy type BACKUP, media wait true"), std::string::npos)
        << trace.text();
    EXPECT_NE(trace.text().find("cuNoQryRestore: BACKUP, object type 1, mount prompt false, restart true"),
              std::string::npos);
  }
}

TEST_F(RestoreVerbTest, TheNameEntryEndsThePathWithTheDelimiterUnlessItEndsWithAStar) {
  struct Case {
    const char* hl;
    const char* ll;
    std::string entry;  // hex
  } cases[] = {
      {"/home/*", "/*", "0007" "2F686F6D652F18" "0001" "18"},
      {"/home", "/*", "0006" "2F686F6D652F" "0001" "18"},
      {"", "/*", "0001" "2F" "0001" "18"},
      {"/home", "*", "0006" "2F686F6D652F" "0001" "18"},  // no leading delimiter to take off
      {"/a?", "", "0004" "2F61192F" "0000"},
  };
  Sess_o* s = signedOn();
  cuNqrParams_t p{CU_NQR_OBJ_ANY, 0, CU_MOUNT_PROMPT, 0, 0};
  for (const Case& c : cases) ASSERT_EQ(cuNoQryRestore(s, spec(c.hl, c.ll), "n", "*", &p, 0, nullptr, 0, nullptr), 0);
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  auto got = gotAfterSignOn(std::size(cases));
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(cases[i].hl);
    const Bytes& v = got[i].bytes;
    EXPECT_EQ(get2(v, 30), 2u);  // behind node "N" and owner 0x18
    // The entry starts at byte 58 + 2, with two hex digits to a byte. No restart block follows, so
    // the rest of the verb is the entry.
    EXPECT_EQ(hex(v).substr(2 * (58 + 2)), cases[i].entry);
    EXPECT_EQ(hex(Bytes(v.begin() + 17, v.begin() + 24)), "00000000000000");  // no date: minus infinity
  }
}

TEST_F(RestoreVerbTest, ARequestThatDoesNotFitIsNotSent) {
  Sess_o* s = signedOn();
  // The session's buffer takes 4095 identifiers.
  std::vector<zqUint64_t> ids(4096, zqUint64_t{0, 9});
  // The refused request comes first, so the accepted one after it shows that the session can still
  // be used. At 8 bytes an identifier, 4096 of them would make 10 + 32768 bytes.
  EXPECT_EQ(cuObjRtrv(s, ids.data(), 4096, CU_COPY_ARCHIVE, 1), RC_VERB_TOO_LONG);
  EXPECT_EQ(cuObjRtrv(s, ids.data(), 4095, CU_COPY_ARCHIVE, 1), 0);
  EXPECT_EQ(cuObjRtrv(s, ids.data(), 0, CU_COPY_ARCHIVE, 1), RC_UNEXPECTED);  // a request for nothing
  cuNqrParams_t p{1, 0, 1, 0, 0};
  std::string longPath = "/" + std::string(40000, 'p');
  EXPECT_EQ(cuNoQryRestore(s, spec(longPath.c_str(), "/f"), "n", "", &p, 0, nullptr, 0, nullptr),
            RC_VERB_TOO_LONG);
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  auto got = gotAfterSignOn(1);
  // A single verb arrives, so the refused requests left nothing behind to be sent.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes.size(), 10u + 8 * 4095);
}

TEST_F(RestoreVerbTest, RememberedRestoresAreRead) {
  const Bytes block = {0, 1, 1, 0, 3, '/', 'a', 0, 0, 0, 0};
  struct Case {
    const char* what;
    unsigned codeSet;
    Bytes node, owner;
    const char* ownerOut;
  } cases[] = {
      {"ASCII", CU_CS_ASCII, bytesOf("NODE1"), bytesOf("ann"), "ann"},
      {"EBCDIC", CU_CS_EBCDIC, {0xD5, 0xD6, 0xC4, 0xC5, 0xF1}, {0x81, 0x95, 0x95}, "ann"},
      {"any owner", CU_CS_ASCII, bytesOf("NODE1"), {0x18}, "*"},
      {"no owner", CU_CS_ASCII, bytesOf("NODE1"), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sess_o* s = signedOn(answering(VB_RestoreQry, {restQryResp(c.node, c.owner, block), endTxn(1, 0)}));
    // The code set has to be in place before the answer is read, because the names are converted
    // on reading: the EBCDIC bytes D5 D6 C4 C5 F1 must come out as NODE1.
    s->sessSetUint8(s, sfServerCodeSet, static_cast<uint8_t>(c.codeSet));
    // cuRestQry sends its own verb alone, unlike cuCancelRestore, so the transaction is begun
    // here.
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuRestQry(s, "node1", "*"), 0);
    // The "x" shows whether a name is written: in the case without an owner it must come back
    // empty.
    char node[SESS_NAME_SIZE] = "x", owner[SESS_NAME_SIZE] = "x";
    cuRestQryResp_t r{};
    const unsigned char* got = nullptr;
    uint32_t gotLen = 0;
    ASSERT_EQ(cuGetRestQryResp(s, node, sizeof node, owner, sizeof owner, &r, &got, &gotLen), 0);
    EXPECT_STREQ(node, "NODE1");
    EXPECT_STREQ(owner, c.ownerOut);
    EXPECT_EQ(r.objType, 2);
    EXPECT_EQ(dateBytes(r.date), kDate);
    EXPECT_EQ(dateBytes(r.secondDate), kSecond);
    EXPECT_EQ(hex(Bytes(r.bytes24to27, r.bytes24to27 + 4)), "00010002");
    EXPECT_EQ(r.byte32, 2);
    EXPECT_EQ(r.txnByteLimit, 2097152u);
    EXPECT_EQ(r.confirmFileSize, 1024u);
    EXPECT_EQ(r.restoreNumber, 4711u);
    ASSERT_EQ(gotLen, block.size());
    EXPECT_EQ(Bytes(got, got + gotLen), block);
    EXPECT_EQ(cuGetRestQryResp(s, nullptr, 0, nullptr, 0, nullptr, &got, &gotLen), RC_FINISHED);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(gotLen, 0u);
  }
}

TEST_F(RestoreVerbTest, TheEndOfTheRememberedRestores) {
  // Reasons 2 and 11 come back as they are, and an abort without a reason as RC_TXN_ABORTED. The
  // short EndTxn has 5 bytes, one less than the drains are sent below, and the malformed answer
  // claims 1 byte of node where nothing follows its 65 fixed ones.
  struct Case {
    const char* what;
    Bytes answer;
    int rc;
  } cases[] = {
      {"commit", endTxn(1, 0), RC_FINISHED},
      {"nothing remembered", endTxn(2, 2), 2},
      {"another reason", endTxn(2, 11), 11},
      {"an abort without a reason", endTxn(2, 0), RC_TXN_ABORTED},
      {"a short EndTxn", PeerVerb(VB_EndTxn, 5).u8(4, 1).done(), RC_PROTOCOL_ERROR},
      {"another verb", PeerVerb(VB_BackQryResp, 66).done(), RC_PROTOCOL_ERROR},
      {"a malformed answer", PeerVerb(VB_RestoreQryResp, 65).u16(4, 0).u16(6, 1).done(), RC_PROTOCOL_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sess_o* s = signedOn(answering(VB_RestoreQry, {c.answer}));
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuRestQry(s, "node1", nullptr), 0);
    char node[SESS_NAME_SIZE], owner[SESS_NAME_SIZE];
    EXPECT_EQ(cuGetRestQryResp(s, node, sizeof node, owner, sizeof owner, nullptr, nullptr, nullptr), c.rc);
  }
  // Checked after the loop, over the log of all cases: the abort for reason 11 is logged, the one
  // for reason 2 is not.
  EXPECT_NE(errorLog().find("The server ended the query with reason 11."), std::string::npos) << errorLog();
  EXPECT_EQ(errorLog().find("reason 2."), std::string::npos);
}

// Each answer lands in a block of its own size, so that ASan sees any
// read past what the server sent.
TEST_F(RestoreVerbTest, MalformedAnswersAreRefusedAtTheirBounds) {
  const Bytes good = restQryResp(bytesOf("NODE1"), bytesOf("ann"), {9, 9});
  const Mangled m{good};
  // 64 characters and the zero byte fill a buffer of SESS_NAME_SIZE, as the fullNode case expects;
  // one character more is refused rather than cut.
  const Bytes longNode = restQryResp(bytesOf(std::string(65, 'N')), {}, {});
  const Bytes fullNode = restQryResp(bytesOf(std::string(64, 'N')), {}, {});
  // framing: the fault lies in the frame or a pair, so that it is found
  // when no field is wanted as well.
  struct Case {
    const char* what;
    Bytes verb;
    int rc;
    bool framing;
  } cases[] = {
      {"as sent", good, 0, false},
      {"a node that fills the buffer", fullNode, 0, false},
      {"a node one byte too long", longNode, RC_PROTOCOL_ERROR, false},
      {"a node holding a zero byte", m.with([](Bytes& v) { v[65 + 1] = 0; }), RC_PROTOCOL_ERROR, false},
      {"the fixed part one byte short", m.cut(64), RC_PROTOCOL_ERROR, true},
      {"the block one byte short", m.cut(good.size() - 1), RC_PROTOCOL_ERROR, true},
      {"a node pair past the end", m.with([](Bytes& v) { put2(v, 4, 200); }), RC_PROTOCOL_ERROR, true},
      {"an owner pair past the end", m.with([](Bytes& v) { put2(v, 15, 0xFFFF); }), RC_PROTOCOL_ERROR, true},
      {"a block pair past the end", m.with([](Bytes& v) { put2(v, 51, 3); }), RC_PROTOCOL_ERROR, true},
      {"a length past the bytes", m.with([](Bytes& v) { put2(v, 0, static_cast<unsigned>(v.size() + 1)); }),
       RC_PROTOCOL_ERROR, true},
      {"another code", m.with([](Bytes& v) { v[2] = VB_FSQryResp; }), RC_PROTOCOL_ERROR, true},
      {"a 12-byte header", m.extended(), RC_PROTOCOL_ERROR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExactBytes e(c.verb);
    char node[SESS_NAME_SIZE], owner[SESS_NAME_SIZE];
    cuRestQryResp_t r;
    const unsigned char* block = nullptr;
    uint32_t blockLen = 0;
    EXPECT_EQ(cuParseRestQryResp(e.p.get(), static_cast<uint32_t>(e.size), CU_CS_ASCII, node, sizeof node, owner,
                                 sizeof owner, &r, &block, &blockLen),
              c.rc);
    // The same verb with every output null. A node that is too long or holds a zero byte passes
    // here, as that is noticed only when the name is copied out.
    EXPECT_EQ(cuParseRestQryResp(e.p.get(), static_cast<uint32_t>(e.size), CU_CS_ASCII, nullptr, 0, nullptr, 0,
                                 nullptr, nullptr, nullptr),
              c.framing ? RC_PROTOCOL_ERROR : 0);
  }
}

TEST_F(RestoreVerbTest, CancellingARememberedRestore) {
  struct Case {
    // A commit gives 0, an abort its reason, and an abort with reason 0 becomes RC_TXN_ABORTED so
    // that it doesn't read as success.
    unsigned vote, reason;
    int rc;
  } cases[] = {{1, 0, 0}, {2, 37, 37}, {2, 0, RC_TXN_ABORTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Sess_o* s = signedOn(answering(VB_CancelRestore, {endTxn(c.vote, c.reason)}));
    // The call begins the transaction, sends the cancel and reads the verdict itself, which is why
    // two verbs are expected. The second is 4 + 4 + 7 + 11 = 26 bytes: header, restore number,
    // date and zeros.
    EXPECT_EQ(cuCancelRestore(s, 0x01020304, &kNfDate), c.rc);
    EXPECT_EQ(sentAfterSignOn(2), (std::vector<std::string>{
                                      "000412A5",
                                      "001A64A5" "01020304" "07E8030E091A35" "0000000000000000000000",
                                  }));
  }
  Sess_o* s = signedOn(answering(VB_CancelRestore, {PeerVerb(VB_Ping, 4).done()}));
  EXPECT_EQ(cuCancelRestore(s, 1, &kNfDate), RC_PROTOCOL_ERROR);
  EXPECT_NE(errorLog().find("cuCancelRestore: Received rc: 136 trying to read a EndTxn verb"), std::string::npos);
}

TEST_F(RestoreVerbTest, TheStreamDrainEndsAtEndTxnAndReadsNoFurther) {
  TraceCapture trace({TR_SESSION});
  // The stream mixes forms the drain must pass over, a verb with the extended header among them.
  // Its EndTxn is an abort without a reason, and the drain still returns 0: its result tells of
  // the reading, not of the transaction.
  Sess_o* s = signedOn(answering(0, {
                                        PeerVerb(VB_BeginObjData, 20).done(),
                                        PeerVerb(VB_Data, 8).raw(4, bytesOf("abcd")).done(),
                                        extendedVerb(VB_ExtendedData, Bytes(100, 'x')),
                                        PeerVerb(VB_Confirm, 4).done(),
                                        PeerVerb(VB_EndObjData, 13).done(),
                                        endTxn(2, 0),
                                        PeerVerb(VB_Ping, 4).done(),  // past the stream
                                    }));
  EXPECT_EQ(cuFlushServerStream(s), 0);
  uint32_t code = 0;
  // The Ping was sent behind the EndTxn. Receiving it now shows that the drain left it unread.
  ASSERT_EQ(cuReceive(s, nullptr, 0, &code), 0);
  EXPECT_EQ(code, VB_Ping);
  EXPECT_EQ(sentAfterSignOn(1), std::vector<std::string>{"00050AA502"});  // one ConfirmResp 2, nothing else
  EXPECT_EQ(trace.count("cuFlushServerStream: Draining the rest of the server's stream."), 1);
}

TEST_F(RestoreVerbTest, TheNoQueryDrainAnswersAndEndsAtTheFirstEndNoQueryRestore) {
  // mediaWait adds one reply, 000558A502, ahead of the other two, which are the same in both
  // cases.
  struct Case {
    bool mediaWait;
    std::vector<std::string> replies;
  } cases[] = {
      {false, {"000756A5020000", "000654A50200"}},
      {true, {"000558A502", "000756A5020000", "000654A50200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mediaWait);
    Sess_o* s = signedOn(answering(0, {
                                          PeerVerb(VB_MediaMount, 20).done(),
                                          PeerVerb(VB_Confirm, 4).done(),
                                          PeerVerb(VB_BackInsNorm, 43).done(),
                                          PeerVerb(VB_EndTxn, 6).u8(4, 1).done(),
                                          PeerVerb(VB_EndNoQueryRestore, 5).done(),
                                          PeerVerb(VB_EndNoQueryRestore, 5).done(),  // past the stream
                                      }));
    s->sessSetBool(s, sfMediaWait, c.mediaWait);
    EXPECT_EQ(cuFlushServer(s), 0);
    uint32_t code = 0;
    ASSERT_EQ(cuReceive(s, nullptr, 0, &code), 0);
    // Two EndNoQueryRestore verbs were sent, and one is still there to be received after the
    // drain.
    EXPECT_EQ(code, VB_EndNoQueryRestore);
    EXPECT_EQ(sentAfterSignOn(c.replies.size()), c.replies);
  }
}

TEST_F(RestoreVerbTest, ADrainCutByALostConnectionGivesItsCode) {
  for (auto drain : {cuFlushServerStream, cuFlushServer}) {
    Sess_o* s = signedOn([](PeerConn& c) {
      c.send(PeerVerb(VB_Data, 7).raw(4, bytesOf("abc")).done());
      // The header announces 40 bytes and 5 are sent. The script then returns, so the connection
      // ends while the drain still waits for the rest of the verb.
      c.send(Bytes{0, 40, VB_Data, 0xA5, 'x'});  // a verb cut short, then the server goes
    });
    EXPECT_LT(drain(s), 0);
    // sessIsInit has to hold after the loss, so that the session isn't left looking signed on.
    EXPECT_TRUE(s->sessIsInit(s));
  }
}

}  // namespace
