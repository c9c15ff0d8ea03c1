// The access-rule verbs against the scripted peer: the bytes of each
// builder with the delimiter shift that every rule carries, the
// transaction around each change, and the listing's answers in every form
// and malformed.
#include "accessruleverbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peeranswers.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbstring.h"

using namespace sesstest;

namespace {

// Builds a listing answer with a fixed part of 29 bytes, the last pair starting at 25. Each name
// is a 2-byte offset and a 2-byte length there, with its bytes placed behind the fixed part in the
// order of the calls. The malformed cases below overwrite these offsets and lengths by position.
Bytes ruleResp(uint32_t number, unsigned type, const Bytes& node, const Bytes& user, uint32_t fsID, const Bytes& hl,
               const Bytes& ll) {
  return PeerVerb(VB_AuthQryResp, 29)
      .u32(4, number)
      .u8(8, type)
      .field(9, node)
      .field(13, user)
      .u32(17, fsID)
      .field(21, hl)
      .field(25, ll)
      .done();
}

class AccessRuleVerbTest : public SpecTest {};

TEST_F(AccessRuleVerbTest, TheVerbsHaveTheirBytes) {
  // The node is sent in upper case and the user as given. In both, * becomes 0x18 and ? becomes
  // 0x19, and these markers are the same in either code set: "node*?a" is NODE 18 19 A in ASCII
  // and D5D6C4C5 18 19 C1 in EBCDIC.
  struct Case {
    unsigned codeSet;
    std::string nodeUser;  // in the server's code set
  } cases[] = {{CU_CS_ASCII, "4E4F4445181941" "616E6E18"}, {CU_CS_EBCDIC, "D5D6C4C51819C1" "81959518"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeSet);
    TraceCapture trace({TR_VERBINFO});
    Sess_o* s = signedOn();
    s->sessSetUint8(s, sfServerCodeSet, static_cast<uint8_t>(c.codeSet));
    ASSERT_EQ(cuAuthDef(s, AUTH_RULE_BACKUP, "node*?a", "ann*", spec("/home", "/u", "/*", 5)), 0);
    ASSERT_EQ(cuAuthDel(s, 42), 0);
    // The query sends the same opening verb as the two changes but no closing one, which makes 3 +
    // 3 + 2 = 8 verbs in all.
    ASSERT_EQ(cuAuthQry(s), 0);
    ASSERT_EQ(s->sessFlushVerb(s), 0);
    // The names are never converted: path /u and file pattern /* travel as /u/ and 0x18.
    EXPECT_EQ(sentAfterSignOn(8), (std::vector<std::string>{
                                      "000412A5",
                                      "0028C1A5" "0B" "00000007" "00070004" "00000005" "000B0003" "000E0001" +
                                          c.nodeUser + "2F752F" "18",
                                      "000613A50100",
                                      "000412A5",
                                      "000803A5" "0000002A",
                                      "000613A50100",
                                      "000412A5",
                                      "000404A5",
                                  }));
    // The trace shows the names as the caller gave them, before upper case, markers and shift.
    EXPECT_NE(trace.text().find("cuAuthDef: Backup rule, node 'node*?a', user 'ann*', fsID 5, hl '/u', ll '/*'"),
              std::string::npos)
        << trace.text();
    // The fixed part is 25 bytes and the names take 7 + 4 + 3 + 1, which gives 40, the 0x28 at the
    // head of the verb.
    EXPECT_NE(trace.text().find("Sending an AuthDef verb of 40 bytes."), std::string::npos);
  }
}

TEST_F(AccessRuleVerbTest, EveryRuleCarriesTheShift) {
  struct Case {
    const char* hl;
    const char* ll;
    std::string names;  // hl pair, ll pair and the two fields
  } cases[] = {
      {"/home/u", "/*", "00020008" "000A0001" "2F686F6D652F752F" "18"},
      {"", "/f?", "00020001" "00030002" "2F" "6619"},
      {"/a", "", "00020003" "00050000" "2F612F"},  // a name without its delimiter keeps its length
  };
  Sess_o* s = signedOn();
  for (const Case& c : cases) ASSERT_EQ(cuAuthDef(s, AUTH_RULE_ARCHIVE, "n", "u", spec("/fs", c.hl, c.ll)), 0);
  // Each rule is a transaction of three verbs, so the rule itself is the middle one, at 3 * i + 1.
  auto got = gotAfterSignOn(3 * std::size(cases));
  ASSERT_EQ(got.size(), 3 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].hl);
    std::string h = hex(got[3 * i + 1].bytes);
    EXPECT_EQ(h.substr(2 * 4, 2), "0A");
    // The two pairs take bytes 17 to 24 and the names start at 25. One byte each of node and user
    // puts the high-level name at 27.
    EXPECT_EQ(h.substr(2 * 17, 16) + h.substr(2 * 27), cases[i].names);  // behind node "N" and user "u"
  }
}

TEST_F(AccessRuleVerbTest, AChangeGivesTheServersVerdict) {
  // An abort returns the server's reason as the result. With reason 0 that would read as success,
  // so RC_TXN_ABORTED takes its place.
  struct Case {
    unsigned vote, reason;
    int rc;
  } cases[] = {{1, 0, 0}, {2, 2, 2}, {2, 0, RC_TXN_ABORTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    cfg.vote = c.vote;
    cfg.reason = c.reason;
    Sess_o* s = signedOn();
    EXPECT_EQ(cuAuthDel(s, 99), c.rc);
    EXPECT_EQ(cuAuthDef(s, AUTH_RULE_BACKUP, "*", "*", spec("/fs", "/a", "/*")), c.rc);
  }
}

TEST_F(AccessRuleVerbTest, TheListingsAnswers) {
  // The expected strings are null wherever rc is not 0, because the loop moves on before it
  // compares them.
  struct Case {
    const char* what;
    unsigned codeSet;
    Bytes answer;
    int rc;
    const char* node;
    const char* user;
    const char* path;
    const char* name;
  } cases[] = {
      {"any node", CU_CS_ASCII, ruleResp(3, 11, {0x18}, bytesOf("ann"), 5, bytesOf("/home/u/"), {0x18}), 0, "*",
       "ann", "/home/u", "/*"},
      {"markers everywhere", CU_CS_ASCII,
       ruleResp(3, 10, {'N', 0x19}, {'a', 0x18}, 5, {'/', 'x', 0x19, '/'}, {'f', 0x18}), 0, "N?", "a*", "/x?", "/f*"},
      {"only the delimiter", CU_CS_ASCII, ruleResp(3, 11, bytesOf("N"), bytesOf("u"), 5, bytesOf("/"), bytesOf("f")),
       0, "N", "u", "", "/f"},
      {"an EBCDIC server", CU_CS_EBCDIC,
       ruleResp(3, 11, {0xD5, 0x18}, {0x81, 0x95, 0x95}, 5, bytesOf("/u/"), bytesOf("f")), 0, "N*", "ann", "/u", "/f"},
      {"no high-level field", CU_CS_ASCII, ruleResp(3, 11, bytesOf("N"), bytesOf("u"), 5, {}, bytesOf("f")),
       RC_PROTOCOL_ERROR, nullptr, nullptr, nullptr, nullptr},
      {"a node too long for the buffer", CU_CS_ASCII,
       ruleResp(3, 11, bytesOf(std::string(65, 'N')), bytesOf("u"), 5, bytesOf("/"), {}), RC_PROTOCOL_ERROR, nullptr,
       nullptr, nullptr, nullptr},
      {"a high-level field ending in a zero byte", CU_CS_ASCII,
       ruleResp(3, 11, bytesOf("N"), bytesOf("u"), 5, {'/', 'a', 0}, {}), RC_PROTOCOL_ERROR, nullptr, nullptr,
       nullptr, nullptr},
      {"the end", CU_CS_ASCII, endTxn(1, 0), RC_FINISHED, nullptr, nullptr, nullptr, nullptr},
      {"an aborted end", CU_CS_ASCII, endTxn(2, 11), 11, nullptr, nullptr, nullptr, nullptr},
      {"another verb", CU_CS_ASCII, PeerVerb(VB_FSQryResp, 53).done(), RC_PROTOCOL_ERROR, nullptr, nullptr, nullptr,
       nullptr},
  };
  TraceCapture trace({TR_VERBINFO});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sess_o* s = signedOn(answering(VB_AuthQry, {c.answer}));
    // The code set is changed after sign-on and before the answer is read, since the node and user
    // are converted by it while the path and name are not.
    s->sessSetUint8(s, sfServerCodeSet, static_cast<uint8_t>(c.codeSet));
    ASSERT_EQ(cuAuthQry(s), 0);
    uint32_t number = 0;
    uint8_t type = 0;
    char node[SESS_NAME_SIZE] = "x", user[SESS_NAME_SIZE] = "x";
    // The old names make it visible whether the spec was written to: a good answer must replace
    // both, a refused one must leave them.
    fileSpec_t* f = spec("/home", "/old", "/old");
    ASSERT_EQ(cuGetAuthQryResp(s, &number, &type, node, sizeof node, user, sizeof user, f), c.rc);
    if (c.rc != 0) {
      EXPECT_STREQ(f->hl, "/old");  // left as it was
      continue;
    }
    EXPECT_EQ(number, 3u);
    // Compared with the raw byte at offset 8 of the answer, so the type is passed through
    // unchanged.
    EXPECT_EQ(type, c.answer[8]);
    EXPECT_STREQ(node, c.node);
    EXPECT_STREQ(user, c.user);
    EXPECT_EQ(f->fsID, 5u);
    // The answer carries only the number of the file space, so the name in the spec stays.
    EXPECT_STREQ(f->fs, "/home");
    // The shift is undone here: "/home/u/" loses its last delimiter and the low-level name gets it
    // back in front, so a lone "/" gives an empty path and "f" gives "/f".
    EXPECT_STREQ(f->hl, c.path);
    EXPECT_STREQ(f->ll, c.name);
  }
  EXPECT_NE(trace.text().find("cuGetAuthQryResp: rule 3, Backup, node '*', user 'ann', fsID 5, path '/home/u', "
                              "name '/*'"),
            std::string::npos)
      << trace.text();
  // Type 10 is traced as Archive and type 11 as Backup.
  EXPECT_NE(trace.text().find("rule 3, Archive, node 'N?'"), std::string::npos);
  EXPECT_NE(errorLog().find("cuGetAuthQryResp: The server ended the query with reason 11."), std::string::npos)
      << errorLog();
  EXPECT_NE(errorLog().find("cuGetAuthQryResp: Out of sequence verb 180 received."), std::string::npos);
}

// Each answer lands in a block of its own size, so that ASan sees any
// read past what the server sent.
TEST_F(AccessRuleVerbTest, MalformedAnswersAreRefusedAtTheirBounds) {
  // The names take 1 + 1 + 3 + 1 = 6 bytes behind the fixed 29, so the verb has 35. The cases that
  // lengthen a pair overrun this by exactly one byte: node 0 + 7, high-level 2 + 5 and low-level 5
  // + 2 each end at 7.
  const Bytes good = ruleResp(3, 11, bytesOf("N"), bytesOf("u"), 5, bytesOf("/a/"), bytesOf("f"));
  const Mangled m{good};
  struct Case {
    const char* what;
    Bytes verb;
    int rc;
  } cases[] = {
      {"as sent", good, 0},
      {"the fixed part one byte short", m.cut(28), RC_PROTOCOL_ERROR},
      {"the low-level name one byte short", m.cut(good.size() - 1), RC_PROTOCOL_ERROR},
      {"a node pair past the end", m.with([](Bytes& v) { put2(v, 11, 7); }), RC_PROTOCOL_ERROR},
      {"a user pair past the end", m.with([](Bytes& v) { put2(v, 13, 0xFFF0); }), RC_PROTOCOL_ERROR},
      {"a high-level pair past the end", m.with([](Bytes& v) { put2(v, 23, 5); }), RC_PROTOCOL_ERROR},
      {"a low-level pair past the end", m.with([](Bytes& v) { put2(v, 27, 2); }), RC_PROTOCOL_ERROR},
      {"a 12-byte header", m.extended(), RC_PROTOCOL_ERROR},
      {"a high-level field of length 0", m.with([](Bytes& v) { put2(v, 23, 0); }), RC_PROTOCOL_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExactBytes e(c.verb);
    // Null outputs with size 0 are accepted, and the bounds are checked all the same: the good
    // verb returns 0 and the others still fail.
    EXPECT_EQ(cuParseAuthQryResp(e.p.get(), static_cast<uint32_t>(e.size), CU_CS_ASCII, nullptr, nullptr, nullptr,
                                 0, nullptr, 0, nullptr),
              c.rc);
  }
}

}  // namespace
