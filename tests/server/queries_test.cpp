// The backup and archive queries as the stand-in answers them: the bytes of
// every answer form, which stored objects a query's patterns, state, point
// in time and dates take, and the hostile answers.
#include <gtest/gtest.h>

#include "standin.h"
#include "testsession.h"

namespace {

using rawc::Bytes;
using rawc::hex;
using rawc::RawClient;
using side::ObjectArgs;
using side::QueryArgs;
using side::with;
using zqtest::StandIn;

const std::vector<std::string>& kRun = side::kClockedRun;
using side::kCommitted;
using side::kNoMatch;
// The first two bytes are the year, high byte first (hex 07e8 is 2024); month, day, hour, minute
// and second follow in one byte each.
const std::string kDate = "07 e8 03 01 0a 00 00";  // 2024-03-01T10:00:00

// Everything goes out in one send and one frame is read back, so this suits verbs that draw no
// answer of their own before the EndTxn. Objects passed in one call share an insertion date; the
// tests below count on the next call's objects being dated a minute later.
bool commit(RawClient& cl, std::initializer_list<Bytes> verbs) {
  Bytes all = side::beginTxn();
  for (const auto& v : verbs) all = rawc::cat({all, v});
  if (!cl.send(rawc::cat({all, side::endTxn(1, 0)}))) return false;
  auto end = cl.recvFrame();
  return end && *end == hex(kCommitted);
}

using side::ask;
using side::hexes;
using side::hx;

// The object ids of backup or archive answers, and how the stream ended.
std::string idsOf(const std::vector<Bytes>& answers) {
  // The ids are joined in the order of arrival, so a comparison with the result checks the order
  // of the answers as well as the choice.
  std::string s;
  for (const auto& a : answers) {
    // Code 19 (hex 13) is EndTxn: byte 4 is the vote, 1 for commit, and byte 5 the reason shown
    // after an abort.
    if (a[2] == 19) return s + (a[4] == 1 ? "commit" : "abort " + std::to_string(a[5]));
    std::uint64_t id = 0;
    // The id stands at bytes 29 to 36, high byte first, after the 4 header bytes and the first 25
    // bytes of kHead. The plain and enhanced forms of both kinds share this head, so one offset
    // serves all four.
    for (int i = 29; i < 37; i++) id = id << 8 | a[static_cast<std::size_t>(i)];
    s += std::to_string(id) + " ";
  }
  return s + "no end";
}

// The names and fields one stored object's answers carry: fsid 1, type 1,
// /home/u/ f.txt, copy group 11 (archive 12), class 1, owner root, id 1.
const std::string kHead = "00 00 00 01 01 00 00 00 08 00 08 00 05 00 00 00 0b 00 00 00 01 00 0d 00 04 00 00 00 00 00 00 00 01";
// Differs from kHead in the copy group alone. A name is given as a pair of offset and length into
// kNames: 0 and 8 for the directory, 8 and 5 for the file, 13 and 4 for the owner.
const std::string kArchHead = "00 00 00 01 01 00 00 00 08 00 08 00 05 00 00 00 0c 00 00 00 01 00 0d 00 04 00 00 00 00 00 00 00 01";
// 17 bytes, "/home/u/", "f.txt" and "root" with no separator, which is why the next pair in the
// answers begins at offset hex 11.
const std::string kNames = "2f 68 6f 6d 65 2f 75 2f 66 2e 74 78 74 72 6f 6f 74";
const std::string kSixteenZeros = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

TEST(StandInQueries, AnswersHaveTheExactBytes) {
  // The length adds up as 66 fixed bytes, 17 of names and the 4 last bytes: 87, hex 57. A change
  // to the names must change it too.
  const std::string backPlain = "00 57 0e a5" + kHead + "00 00 00 00 00 00 00 01 10 01" + kDate +
                                "00 00 00 00 00 00 00 01 00 11 00 04" + kNames + "01 02 03 04";
  // Five words of restore order take 20 bytes where the plain form has 8, and 16 zero bytes come
  // before the names: 87 + 12 + 16 = 115, hex 73.
  const std::string backEnhanced = "00 73 59 a5" + kHead + "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01" +
                                   "10 01" + kDate + "00 00 00 00 00 00 00 01 00 11 00 04" + kSixteenZeros + kNames +
                                   "01 02 03 04";
  // The insertion date is followed by a second date that begins ff ff. "Weekly" lies at offset 17
  // with length 6, so the last four bytes are at offset 23, hex 17.
  const std::string archPlain = "00 60 0d a5" + kArchHead + "00 00 00 00 00 00 00 01 10" + kDate +
                                "ff ff 00 00 00 00 00 00 11 00 06 01 00 17 00 04" + kNames +
                                "57 65 65 6b 6c 79 01 02 03 04";
  // The same 28 bytes more as between the backup forms: 96 + 28 = 124, hex 7c.
  const std::string archEnhanced = "00 7c c3 a5" + kArchHead +
                                   "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 10" + kDate +
                                   "ff ff 00 00 00 00 00 00 11 00 06 01 00 17 00 04" + kSixteenZeros + kNames +
                                   "57 65 65 6b 6c 79 01 02 03 04";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    bool archive;
    bool enhancedSignOn;
    std::string answer;
  };
  // The enhanced form is expected when the client signs on enhanced and the run does not choose
  // plain; the second and third cases take away one of these each.
  const Case cases[] = {
      {"backup, a client of level 3.1", {}, false, true, backEnhanced},
      {"backup, a server without the enhanced sign-on", {"--func-bits", "5"}, false, false, backPlain},
      {"backup, plain by the run's choice", {"--query-form", "plain"}, false, true, backPlain},
      {"archive, a client of level 3.1", {}, true, true, archEnhanced},
      {"archive, plain by the run's choice", {"--query-form", "plain"}, true, true, archPlain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new server with an empty store for each case, so that the one object gets id 1 and the
    // date in kDate again.
    StandIn srv(with(kRun, c.args), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}, c.enhancedSignOn));
    // The copy group has to follow the kind, as kHead carries 11 and kArchHead 12.
    ObjectArgs o{.copyGroup = c.archive ? 12u : 11u, .description = "Weekly"};
    ASSERT_TRUE(commit(cl, {c.archive ? side::archIns(o) : side::backIns(o)}));
    QueryArgs q;
    EXPECT_EQ((std::vector<std::string>{hx(c.answer), hx(kCommitted)}),
              hexes(ask(cl, c.archive ? side::archQry(q) : side::backQry(q))));
  }
}

TEST(StandInQueries, TheActiveQueryGivesTheActiveVersions) {
  StandIn srv(kRun, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  ASSERT_TRUE(commit(cl, {side::backIns({}), side::backIns({.ll = "g.txt"}), side::backIns({.type = 2, .ll = "d"}),
                          side::backIns({.fsid = 2})}));
  // The delete comes in a transaction of its own, after g.txt has been stored and active.
  ASSERT_TRUE(commit(cl, {side::backDel({.ll = "g.txt"})}));
  // This answer carries no file space, type or id, which makes it 57 bytes long (hex 39) and keeps
  // idsOf from reading it.
  EXPECT_EQ((std::vector<std::string>{hx("00 39 61 a5 00 00 00 08 00 08 00 05 00 00 00 0b 00 00 00 01 00 0d 00 04" +
                                         kDate + "01 00 11 00 04" + kNames + "01 02 03 04"),
                                      hx(kCommitted)}),
            hexes(ask(cl, side::backActiveQry(1, 1))));
  // Type 255 takes the directory d beside f.txt; the EndTxn at the end is the frame subtracted.
  EXPECT_EQ(2u, ask(cl, side::backActiveQry(1, 255)).size() - 1);
  EXPECT_EQ((std::vector<std::string>{hx(kNoMatch)}), hexes(ask(cl, side::backActiveQry(3, 255))));
}

// Which versions a backup query takes. Stored at 10:00: C /home/ u (a
// directory, 3), G "/home/u*/" lit (7), A /home/u/ f.txt (1), B /home/u/
// g.txt (owner ann, 2), D /home/u/sub/ f.txt (4), E /home/u/sub/deep/ x
// (5), F the same as A in file space 2 (6); at 10:01 A again (8), which
// makes A inactive; at 10:02 B deleted.
TEST(StandInQueries, BackupQueriesMatchPatternsStatesAndPointsInTime) {
  StandIn srv(kRun, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  // Ids are given in the order of these verbs, 1 to 7, and the expected lists below depend on it:
  // a verb added in the middle would shift them.
  ASSERT_TRUE(commit(cl, {side::backIns({}), side::backIns({.ll = "g.txt", .owner = "ann"}),
                          side::backIns({.type = 2, .hl = "/home/", .ll = "u"}), side::backIns({.hl = "/home/u/sub/"}),
                          side::backIns({.hl = "/home/u/sub/deep/", .ll = "x"}), side::backIns({.fsid = 2}),
                          side::backIns({.hl = "/home/u*/", .ll = "lit"})}));
  ASSERT_TRUE(commit(cl, {side::backIns({})}));
  // A delete takes no id: version 2 turns inactive, and the next two objects stored are 9 and 10.
  ASSERT_TRUE(commit(cl, {side::backDel({.ll = "g.txt"})}));
  // Names beside the ends of the ranges a pattern's fixed bytes give.
  ASSERT_TRUE(commit(cl, {side::backIns({.hl = "/home/u\xff/", .ll = "y"}), side::backIns({.hl = "/home/v/"})}));
  auto at = [](const char* date) { return hex(date); };
  struct Case {
    const char* label;
    QueryArgs q;
    const char* ids;
  };
  // Answers are sorted by name bytes, then id. With the directory open at its end, 7 comes first
  // because the star (hex 2a) sorts before the slash (hex 2f), and 9 last because of its byte ff.
  // At 10:00:30 versions 1 and 2 are active; at 10:01:30 version 8 has replaced 1, while 2 lives
  // until 10:02.
  const Case cases[] = {
      {"every version in a directory", {}, "1 8 2 commit"},
      {"active versions", {.state = 1}, "8 commit"},
      {"inactive versions", {.state = 2}, "1 2 commit"},
      {"one name", {.ll = "f.txt"}, "1 8 commit"},
      {"one character open", {.ll = "{?}.txt"}, "1 8 2 commit"},
      {"a plain star is itself", {.ll = "*"}, "abort 2"},
      {"everything below a directory", {.hl = "/home/u/{*}/"}, "4 5 commit"},
      {"a directory name open at its end", {.hl = "/home/u{*}"}, "7 1 8 2 4 5 9 commit"},
      {"a name open after a byte 0xFF", {.hl = "/home/u\xff{*}"}, "9 commit"},
      {"the next name past the range", {.hl = "/home/v{?}"}, "10 commit"},
      {"a name open at its start", {.hl = "{*}v/"}, "10 commit"},
      {"a plain star in a directory name", {.hl = "/home/u*/"}, "7 commit"},
      {"directories", {.type = 2, .hl = "/home/"}, "3 commit"},
      {"files where there are none", {.type = 1, .hl = "/home/"}, "abort 2"},
      {"an owner", {.owner = "ann"}, "2 commit"},
      {"an owner pattern", {.owner = "r{*}"}, "1 8 commit"},
      {"before the second version", {.pit = at("07 e8 03 01 0a 00 1e")}, "1 2 commit"},
      {"after it, before the delete", {.pit = at("07 e8 03 01 0a 01 1e")}, "8 2 commit"},
      {"after the delete, active at that time", {.state = 1, .pit = at("07 e8 03 01 0a 02 1e")}, "8 commit"},
      {"before anything was stored", {.pit = at("07 e8 03 01 09 00 00")}, "abort 2"},
      {"another file space", {.fsid = 2}, "6 commit"},
      {"another node", {.node = "ALPHA"}, "abort 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.ids, idsOf(ask(cl, side::backQry(c.q))));
  }
  // The record compared is that of the first case: its three matches are versions 1, 8 and 2, and
  // the byte hex 18 is the pattern that took every low-level name and owner.
  auto in = zqtest::find(srv.log(), "in", "BackQry");
  ASSERT_TRUE(in);
  EXPECT_EQ("BARE 1 255 /home/u/ \x18 \x18 255 1 enhanced 3",
            in->get("node") + " " + in->get("fsid") + " " + in->get("type") + " " + in->get("hl") + " " + in->get("ll") +
                " " + in->get("owner") + " " + in->get("state") + " " + in->get("purpose") + " " + in->get("form") +
                " " + in->get("matches"));
}

// Archive copies stored at 10:00 (x, Weekly, ann; y, Weekly, ann) and
// 10:01 (z, Monthly, root): ids 1, 2, 3.
bool storeThreeCopies(RawClient& cl) {
  // Two transactions, so that z gets a later date than x and y; the second is sent only when the
  // first has committed.
  return commit(cl, {side::archIns({.ll = "x", .owner = "ann", .description = "Weekly"}),
                     side::archIns({.ll = "y", .owner = "ann", .description = "Weekly"})}) &&
         commit(cl, {side::archIns({.ll = "z", .description = "Monthly"})});
}

TEST(StandInQueries, ArchiveQueriesMatchDescriptionsAndDates) {
  StandIn srv(kRun, StandIn::Store::Memory);
  ASSERT_TRUE(srv.ok()) << srv.error();
  RawClient cl(srv.port());
  ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
  ASSERT_TRUE(storeThreeCopies(cl));
  struct Case {
    const char* label;
    QueryArgs q;
    const char* ids;
  };
  // 10:00:30, between the two transactions of storeThreeCopies, and the first day of 2038 (hex
  // 07f6). The copies' second date begins ff ff, which lies after any such bound, so the case that
  // uses it matches nothing.
  const Bytes half = hex("07 e8 03 01 0a 00 1e"), far = hex("07 f6 01 01 00 00 00");
  const Case cases[] = {
      {"every copy", {}, "1 2 3 commit"},
      {"a description", {.description = "Weekly"}, "1 2 commit"},
      {"a description pattern", {.description = "{*}ly"}, "1 2 3 commit"},
      {"stored after half past", {.insertedFrom = half}, "3 commit"},
      {"stored up to half past", {.insertedTo = half}, "1 2 commit"},
      {"expiring by 2038: never, without a policy set", {.secondTo = far}, "abort 2"},
      {"an owner", {.owner = "root"}, "3 commit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.ids, idsOf(ask(cl, side::archQry(c.q))));
  }
}

TEST(StandInQueries, DescriptionsAreAnsweredOncePerOwner) {
  // The pairs point at "Monthly" (0 and 7), "root" (7 and 4) and "BARE" (11 and 4); the word
  // between them is the number of copies, 1. The date is 10:01, when z was stored.
  const std::string monthly = "00 3b 0f a5 00 00 00 07 00 07 00 04 00 00 00 01 00 0b 00 04 07 e8 03 01 0a 01 00 01" +
                              kSixteenZeros + "4d 6f 6e 74 68 6c 79 72 6f 6f 74 42 41 52 45";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::optional<std::uint8_t> reply;  // to the server's Confirm after the first answer
    std::vector<std::string> codes;     // the verbs that come, by code
  };
  // Monthly is answered before Weekly although it was stored later, as the answers are sorted. A
  // refusal to go on cuts off the second description but still ends in a commit.
  const Case cases[] = {
      {"both descriptions", {}, std::nullopt, {"0f", "0f", "13"}},
      {"a Confirm between, answered yes", {"--desc-confirm", "1"}, 1, {"0f", "09", "0f", "13"}},
      {"a Confirm between, answered no", {"--desc-confirm", "1"}, 2, {"0f", "09", "13"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StandIn srv(with(kRun, c.args), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_TRUE(storeThreeCopies(cl));
    // No EndTxn is sent with the query: the server ends the transaction itself after its last
    // answer.
    ASSERT_TRUE(cl.send(rawc::cat({side::beginTxn(), side::archDescQry({})})));
    std::vector<std::string> codes;
    std::vector<Bytes> got;
    // No case brings more than four verbs; the bound keeps a server that does not stop from
    // holding the test.
    for (int i = 0; i < 8; i++) {
      auto f = cl.recvFrame();
      if (!f) break;
      char code[3];
      std::snprintf(code, sizeof code, "%02x", (*f)[2]);
      codes.push_back(code);
      got.push_back(*f);
      // Code 9 is the server's Confirm, and it sends nothing more until this 5-byte reply, whose
      // last byte is the choice, has come.
      if ((*f)[2] == 9) {
        ASSERT_TRUE(cl.send(rawc::cat({hex("00 05 0a a5"), {*c.reply}})));
      }
      if ((*f)[2] == 19) break;
    }
    EXPECT_EQ(c.codes, codes);
    EXPECT_EQ(hx(monthly), rawc::toHex(got[0]));
    EXPECT_EQ(hx(kCommitted), rawc::toHex(got.back()));
    // Four verbs come only in the case answered yes, where the third is the second description.
    // Byte 15 is the low byte of its number of copies.
    if (c.codes.size() == 4) {
      EXPECT_EQ(2, got[2][15]);  // Weekly, ann: two copies
    }
  }
}

// The restore-order words the run makes from the object ids, as the five
// words of the enhanced answers give them.
TEST(StandInQueries, RestoreOrderWordsFollowTheRun) {
  struct Case {
    const char* order;
    const char* words;  // of object 1
  };
  // For id 1, insert puts the id itself in the last two words and reverse its complement, ff ff ff
  // ff ff ff ff fe, so that later objects sort first. Spread leads with a word that differs from
  // the others and keeps the id at the end.
  const Case cases[] = {
      {"insert", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
      {"reverse", "00 00 00 00 00 00 00 00 00 00 00 00 ff ff ff ff ff ff ff fe"},
      {"spread", "ff ff ff fe 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    StandIn srv(with(kRun, {"--restore-order", c.order}), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    ASSERT_TRUE(commit(cl, {side::backIns({})}));
    auto got = ask(cl, side::backQry({}));
    ASSERT_EQ(2u, got.size());
    // The five words begin after the 4 header bytes and the 33 of kHead, so they are bytes 37 to
    // 56. This needs the enhanced form, which the run's defaults give.
    EXPECT_EQ(hx(c.words), rawc::toHex(Bytes(got[0].begin() + 37, got[0].begin() + 57)));
  }
}

// A hostile answer plays on the first answer of the connection alone.
TEST(StandInQueries, HostileAnswersPlayOnce) {
  struct Case {
    const char* kind;
    const char* hlPair;  // of the first answer
  };
  // The plain answer has 21 bytes of names and data behind its fixed part, so a length of hex 16,
  // 22, reaches one byte past its end. The other kind gives the high-level name no length at all.
  const Case cases[] = {{"pair", "00 00 00 16"}, {"hl0", "00 00 00 00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    StandIn srv(with(kRun, {"--hostile", c.kind, "--query-form", "plain"}), StandIn::Store::Memory);
    ASSERT_TRUE(srv.ok()) << srv.error();
    RawClient cl(srv.port());
    ASSERT_TRUE(side::signOnPlain(cl, {.node = "BARE"}));
    // Two objects, so that a second answer exists to show the true pair, offset 0 and length 8,
    // once the hostile one has played.
    ASSERT_TRUE(commit(cl, {side::backIns({}), side::backIns({.ll = "g.txt"})}));
    auto got = ask(cl, side::backQry({}));
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(hx(c.hlPair), rawc::toHex(Bytes(got[0].begin() + 9, got[0].begin() + 13)));
    EXPECT_EQ(hx("00 00 00 08"), rawc::toHex(Bytes(got[1].begin() + 9, got[1].begin() + 13)));
    EXPECT_EQ(c.kind, zqtest::find(srv.log(), "out", "BackQryResp")->get("hostile"));
  }
}

}  // namespace
