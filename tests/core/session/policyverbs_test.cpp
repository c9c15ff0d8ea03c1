// The policy-set and option-set queries and the event-log verb against the
// scripted peer: their bytes, the answers they take, and what the policy
// object and the option object make of them through the session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eventlog.h"
#include "optinclexcl.h"
#include "optqryverbs.h"
#include "optserver.h"
#include "policyobject.h"
#include "policyrecord.h"
#include "psqverbs.h"
#include "signedon.h"

using namespace sesstest;

namespace {

// The fixed part is 8 bytes: a 4-byte header and, at byte 4, a pair of offset and length counted
// from the end of the fixed part, behind which field puts the record.
Bytes psqResp(const Bytes& record) { return PeerVerb(161, 8).field(4, record).done(); }
Bytes optResp(const Bytes& items) { return PeerVerb(163, 20).field(4, items).done(); }

class QueryTest : public SignedOnTest {
 protected:
  // After the sign-on the peer answers every PSQry and OptQry with the
  // verbs given, and Ping as usual.
  Sess_o* serving(std::vector<Bytes> psAnswer, std::vector<Bytes> optAnswer = {}) {
    return signedOn([ps = std::move(psAnswer), opt = std::move(optAnswer)](PeerConn& c) {
      while (auto g = c.read()) {
        if (g->code == 20) return;
        if (g->code == 24) c.send(PeerVerb(24, 4).done());
        // Codes other than 160 and 162, such as the 0x12 verb sent ahead of each query, get an
        // empty list, so this loop sends nothing for them.
        for (const Bytes& v : g->code == 160 ? ps : g->code == 162 ? opt : std::vector<Bytes>{}) c.send(v);
      }
    });
  }
  static Bytes smallSet() {
    using polrec::archiveCG, polrec::backupCG, polrec::header, polrec::mgmtClass;
    return polrec::cat({header("STANDARD", 1, 9), mgmtClass("STANDARD", 1, {backupCG("S", 11, 0, 30)}),
                        mgmtClass("MCA", 2, {backupCG("S", 21, 0, 60), archiveCG("S", 22, 5)})});
  }
};

TEST_F(QueryTest, TheQueryVerbsHaveTheirBytes) {
  Sess_o* s = serving({});
  ASSERT_EQ(cuPSQry(s, "node1"), 0);
  ASSERT_EQ(cuOptQry(s), 0);
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  // Each query is two verbs, a bare 0x12 header and the query itself. The PSQry length 000D is 13:
  // 8 fixed bytes plus the 5 of NODE1, which the pair 0000 0005 places at offset 0.
  EXPECT_EQ(sentAfterSignOn(4), (std::vector<std::string>{
                                    "000412A5",
                                    "000DA0A500000005" "4E4F444531",   // node name upper-cased
                                    "000412A5",
                                    "0010A2A5" "000000000000000000000000",
                                }));
}

TEST_F(QueryTest, ThePolicySetAnswer) {
  const Bytes record = smallSet();
  // An abort hands its reason back as rc, with two exceptions: reason 2 becomes 188, and reason 0
  // becomes 157, so that an abort can't pass for success. The record outside its verb claims 50
  // bytes where the verb ends right after its 8 fixed ones.
  struct Case {
    const char* what;
    std::vector<Bytes> answer;
    int rc;
    bool record;
  } cases[] = {
      {"one record, then commit", {psqResp(record), endTxn(1, 0)}, 0, true},
      {"commit without a record", {endTxn(1, 0)}, 0, false},
      {"a second record", {psqResp(record), psqResp(record)}, 136, false},
      {"no set for the node", {endTxn(2, 2)}, 188, false},
      {"another reason", {endTxn(2, 5)}, 5, false},
      {"an abort that gives no reason", {endTxn(2, 0)}, 157, false},
      {"a record outside its verb", {PeerVerb(161, 8).u16(4, 0).u16(6, 50).done()}, 136, false},
      {"a verb out of turn", {PeerVerb(24, 4).done()}, 136, false},
      {"an EndTxn long enough to reach the record", {psqResp(record), PeerVerb(19, 200).u8(4, 1).done()}, 136,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sess_o* s = serving(c.answer);
    ASSERT_EQ(cuPSQry(s, "node1"), 0);
    // A non-null pointer and a length of 7 go in, so that the cases without a record prove the
    // call resets both instead of leaving them alone.
    const unsigned char* got = reinterpret_cast<const unsigned char*>(1);
    uint32_t length = 7;
    EXPECT_EQ(cuGetPSQryResp(s, &got, &length), c.rc);
    if (c.record) {
      ASSERT_EQ(length, record.size());
      EXPECT_EQ(Bytes(got, got + length), record);
    } else {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(length, 0u);
    }
  }
}

TEST_F(QueryTest, ThePolicyObjectQueriesThroughItsSession) {
  Sess_o* s = serving({psqResp(smallSet()), endTxn(1, 0)});
  PolicyObject* po = s->sessGetPolicy(s);
  ASSERT_NE(po, nullptr);
  // The statement is entered before the policy is known, so its class name, here in lower case,
  // can be bound to MCA only once the set has arrived.
  ASSERT_EQ(opt->validateAnyOptionStr(opt, "INCLUDE /a/* mca", 1, SRC_FILE), 0);
  ASSERT_EQ(po->psqSendQuery(po, s, nullptr), 0);
  auto got = gotAfterSignOn(2);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[1].code, 160u);
  EXPECT_EQ(got[1].field(8, 4), bytesOf("NODE1"));   // the session's node
  const pmMgmtClass* mca = po->psqGetMC(po, "MCA", 0);
  ASSERT_NE(mca, nullptr);
  // Pointers are compared, not names: the options must refer to the very class the policy object
  // returns. Nothing in this test names a class for directories, yet both directory entries end up
  // at MCA.
  EXPECT_EQ(options()->fileInExList->mcInfo.mcP, mca);
  EXPECT_EQ(options()->dirMC.mcP, mca);
  EXPECT_EQ(options()->dirArchMC.mcP, mca);
}

TEST_F(QueryTest, ServerOptionsThroughTheSession) {
  using polrec::option;
  const Bytes items = polrec::cat({option(148, false, "no"), option(222, true, "EXCLUDE /tmp/*")});
  Bytes badPair = PeerVerb(163, 20).u16(4, 0).u16(6, 40).done();
  // The first item is good and the two bytes after it are not. The case expects neither this item
  // nor the good answer that follows to be applied, so one bad item voids the whole set.
  Bytes badItems = optResp(polrec::cat({option(148, false, "no"), Bytes{0x00, 0x02}}));
  // Reason 2 comes back as 2 here, whereas cuGetPSQryResp turns it into 188.
  struct Case {
    const char* what;
    std::vector<Bytes> answer;
    int rc;
    bool applied;
  } cases[] = {
      {"items, then commit", {optResp(items), endTxn(1, 0)}, 0, true},
      {"items in two answers", {optResp(option(148, false, "no")), optResp(option(222, true, "EXCLUDE /tmp/*")),
                                endTxn(1, 0)},
       0, true},
      {"no option set", {endTxn(2, 2)}, 2, false},
      {"item data outside its verb", {badPair, endTxn(1, 0)}, 136, false},
      {"an item of a bad length, then good ones", {badItems, optResp(items), endTxn(1, 0)}, 136, false},
      {"a verb out of turn", {PeerVerb(24, 4).done()}, 136, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Options outlive a case. compressal starts at 1 so that the server's "no" shows as 0, and
    // entries from an earlier server answer are dropped so that the list starts empty.
    options()->compressal = 1;
    opt->typeFreeOptions(opt, SRC_SERVER | SRC_SERVER_FORCED);
    Sess_o* s = serving({}, c.answer);
    EXPECT_EQ(optSendQuery(s), c.rc);
    EXPECT_EQ(options()->compressal == 0, c.applied);
    EXPECT_EQ(options()->fileInExList != nullptr, c.applied);
  }
}

class EventLogTest : public SignedOnTest {
 protected:
  static constexpr int kMsg = 14999;   // the event vector covers 14000-14999
  // For 14999 the bit number is 999: byte 999 / 8 = 124, mask 0x80 >> 7 = 0x01. The vector is
  // served with the sign-on, so enable must run before session.
  void enable() { cfg.eventVector[(kMsg - 14000) / 8] |= static_cast<unsigned char>(0x80 >> ((kMsg - 14000) % 8)); }
  Sess_o* session() {
    return signedOn([](PeerConn& c) {
      while (auto g = c.read())
        if (g->code == 20) return;
    });
  }
  // The EventLog verbs the peer has received after the sign-on.
  std::vector<Got> events(size_t atLeast) {
    std::vector<Got> out;
    // atLeast counts verbs of every code, since the filter for 224 comes after the wait. The
    // result can therefore be shorter than atLeast.
    for (const Got& g : gotAfterSignOn(atLeast))
      if (g.code == 224) out.push_back(g);
    return out;
  }
};

TEST_F(EventLogTest, AMessageGoesWithItsTypedInserts) {
  enable();
  Sess_o* s = session();
  ASSERT_EQ(cuLogEvent(EVT_SERVER, s, kMsg, "QRV0123E"), 0);
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  auto got = events(1);
  ASSERT_EQ(got.size(), 1u);
  const Bytes& v = got[0].bytes;
  // The fixed part is 30 bytes. The insert pair (offset 0, length 12) puts the insert at 30 to 41,
  // and the text pair (offset 12) puts the text at 42, hence the minimum of 42. The insert's own
  // length 000C counts its 4-byte head and 8 characters.
  ASSERT_GE(v.size(), 42u);
  EXPECT_EQ(get2(v, 0), v.size());
  EXPECT_EQ(get2(v, 4), static_cast<unsigned>(kMsg));
  EXPECT_EQ(v[6], 3);   // W
  EXPECT_EQ(get2(v, 7), 1u);
  EXPECT_EQ(v[9], 21);
  EXPECT_EQ(get2(v, 10), 0u);
  EXPECT_EQ(get2(v, 12), 12u);
  EXPECT_EQ(get2(v, 14), 12u);
  EXPECT_EQ(get2(v, 16), v.size() - 42);
  EXPECT_EQ(Bytes(v.begin() + 18, v.begin() + 30), Bytes(12, 0));
  EXPECT_EQ(hex(Bytes(v.begin() + 30, v.begin() + 42)), "000C0005" + hex(bytesOf("QRV0123E")));
  std::string text(v.begin() + 42, v.end());
  EXPECT_NE(text.find("QRV0123E"), std::string::npos) << text;
}

TEST_F(EventLogTest, TheServerOnlyGetsWhatItAskedFor) {
  Sess_o* s = session();   // the vector enables nothing
  EXPECT_EQ(cuLogEvent(EVT_SERVER, s, kMsg, "QRV0123E"), 0);
  EXPECT_EQ(cuLogEvent(EVT_SERVER, nullptr, kMsg, "QRV0123E"), 0);
  EXPECT_EQ(cuLogEvent(EVT_SERVER, s, 1, "x"), RC_EVENT_EMPTY);   // no such message
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  EXPECT_TRUE(events(0).empty());
}

TEST_F(EventLogTest, QueuedEventsGoWhenFlushed) {
  enable();
  Sess_o* s = session();
  ASSERT_EQ(cuLogEvent(EVT_SERVER | EVT_QUEUE, s, kMsg, "QRV0001E"), 0);
  ASSERT_EQ(cuLogEvent(EVT_SERVER | EVT_QUEUE, s, kMsg, "QRV0002E"), 0);
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  EXPECT_TRUE(events(0).empty());
  // sessFlushEvent hands the queued events on as verbs, and the sessFlushVerb after it sends them;
  // the flush before it sent none.
  ASSERT_EQ(s->sessFlushEvent(s), 0);
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  auto got = events(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(std::string(got[0].bytes.begin(), got[0].bytes.end()).find("QRV0001E"), std::string::npos);
  EXPECT_NE(std::string(got[1].bytes.begin(), got[1].bytes.end()).find("QRV0002E"), std::string::npos);
}

TEST_F(EventLogTest, AMessageTooLongSendsItsIdentifierInstead) {
  enable();
  Sess_o* s = session();
  std::string huge = "QRV0456E" + std::string(3100, 'x');
  // The call reports the excess and still sends a verb: 3108 characters go in, and fewer than 3030
  // bytes come out.
  EXPECT_EQ(cuLogEvent(EVT_SERVER, s, kMsg, huge.c_str()), RC_EVENT_TOO_LONG);
  ASSERT_EQ(s->sessFlushVerb(s), 0);
  auto got = events(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_LT(got[0].bytes.size(), 3030u);
  // The insert is the identifier of the long message, which is this
  // message too: the first 8 characters of the text sent.
  const Bytes& v = got[0].bytes;
  ASSERT_EQ(get2(v, 12), 12u);
  EXPECT_EQ(Bytes(v.begin() + 34, v.begin() + 42), Bytes(v.begin() + 42, v.begin() + 50));
}

}  // namespace
