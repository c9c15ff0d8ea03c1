// The readers of the query responses against scripted responses of every
// form, and against malformed ones received into blocks of exactly their
// size, so that ASan sees any byte read past the verb.
#include "queryresp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archiveverbs.h"
#include "backupverbs.h"
#include "objverbfixture.h"
#include "txnverbs.h"

using namespace sesstest;

namespace {

// The year is two bytes, high byte first: 0x07E8 is 2024. kInsDate and kSecondDate below spell the
// same dates as structs and must change with these.
const Bytes kIns = {0x07, 0xE8, 3, 14, 9, 26, 53};
const Bytes kSecond = {0x07, 0xE9, 1, 2, 3, 4, 5};
const nfDate kInsDate = {{0x07, 0xE8}, 3, 14, 9, 26, 53};
const nfDate kSecondDate = {{0x07, 0xE9}, 1, 2, 3, 4, 5};

// The fields every backup and archive response begins with (fsID 7, a
// file /home/u/f.txt, copy group 3, class 2, object id 1.2).
PeerVerb head(unsigned code, size_t fixedLen, bool owner = true) {
  // text puts its offset and length at the given place and its characters behind the fixed part,
  // in call order: "/home/u/" at 0, "f.txt" at 8 and "root" at 13. Archive responses leave out the
  // owner. The builders add their record last, so the offsets that the malformed cases patch stay
  // as they are.
  PeerVerb v(code, fixedLen);
  v.u32(4, 7).u8(8, 1).text(9, "/home/u/").text(13, "f.txt").u32(17, 3).u32(21, 2);
  if (owner) v.text(25, "root");
  v.u32(29, 1).u32(33, 2);
  return v;
}

Bytes backQryResp(const Bytes& rec, unsigned state = 2) {
  // Bytes 37 and 41 hold the last two words of the restore order; the first three are expected as
  // 0. The state is a parameter so that a test can tell two responses apart.
  PeerVerb v = head(VB_BackQryResp, 66);
  v.u32(37, 44).u32(41, 55).u8(45, MEDIA_LIBRARY).u8(46, state).raw(47, kIns).raw(54, kSecond).u8(61, 2);
  return v.field(62, rec).done();
}

Bytes backQryRespEnhanced2(const Bytes& rec) {
  PeerVerb v = head(VB_BackQryRespEnhanced2, 94);
  // Gives the words 11, 22, 33, 44 and 55 at 37, 41, 45, 49 and 53, so that a swapped word shows
  // in the restore order. The 0xEE bytes fill 78 to 93, the end of the fixed part.
  for (int i = 0; i < 5; ++i) v.u32(37 + 4 * i, 11 * (i + 1));
  v.u8(57, MEDIA_SHELF).u8(58, 1).raw(59, kIns).raw(66, kSecond).u8(73, 1).raw(78, Bytes(16, 0xEE));
  return v.field(74, rec).done();
}

Bytes backActiveQryResp(const Bytes& rec) {
  PeerVerb v(VB_BackActiveQryResp, 36);
  // This form carries no file space number, object id, restore order or server state, and its
  // names sit at other places than those head writes.
  v.text(4, "/home/u/").text(8, "f.txt").u32(12, 3).u32(16, 2).text(20, "root").raw(24, kIns).u8(31, 2);
  return v.field(32, rec).done();
}

Bytes archQryResp(const Bytes& rec, const std::string& descr = "year end") {
  PeerVerb v = head(VB_ArchQryResp, 69, false);
  // No state byte follows the media class, so the dates begin at 46, one byte earlier than in
  // backQryResp, and the description pair comes before that of the record.
  v.u32(37, 44).u32(41, 55).u8(45, MEDIA_OFFSITE).raw(46, kIns).raw(53, kSecond).text(60, descr).u8(64, 1);
  return v.field(65, rec).done();
}

Bytes archQryRespEnhanced2(const Bytes& rec) {
  PeerVerb v = head(VB_ArchQryRespEnhanced2, 97, false);
  for (int i = 0; i < 5; ++i) v.u32(37 + 4 * i, 11 * (i + 1));
  v.u8(57, MEDIA_FIXED).raw(58, kIns).raw(65, kSecond).text(72, "year end").u8(76, 2);
  return v.field(77, rec).done();
}

Bytes archDescQryResp(const std::string& descr, const std::string& t2, const std::string& t3) {
  PeerVerb v(VB_ArchDescQryResp, 44);
  v.text(4, descr).text(8, t2).u32(12, 12345).text(16, t3).raw(20, kIns).u8(27, 9);
  return v.done();
}

class QueryRespTest : public ObjVerbTest {
 protected:
  // One backup (archive when archive is set) object read into the members.
  int read(bool archive) {
    // Both readers write the same members, so a test must look at them before the next call or set
    // them anew.
    return archive ? cuGetArchQryResp(s, &fsID, hl, sizeof hl, ll, sizeof ll, &attrib, &sattr, descr, sizeof descr)
                   : cuGetBackQryResp(s, &fsID, hl, sizeof hl, ll, sizeof ll, &attrib, &sattr);
  }
  uint32_t fsID = 0;
  char hl[64] = "", ll[64] = "", descr[64] = "";
  Attrib attrib{};
  ServerAttrib sattr{};
};

TEST_F(QueryRespTest, EveryFormGivesItsObject) {
  Bytes rec = attribRecord(4096, 1000);
  struct Case {
    const char* name;
    Bytes verb;
    bool archive;
    uint32_t fsID;  // 99: left as it was
    zqUint160_t order;
    uint8_t state;
    bool serverAttribs;
    const char* description;
  } cases[] = {
      {"BackQryResp", backQryResp(rec), false, 7, {{0, 0, 0, 44, 55}}, 2, true, ""},
      {"BackQryRespEnhanced2", backQryRespEnhanced2(rec), false, 7, {{11, 22, 33, 44, 55}}, 1, true, ""},
      {"BackActiveQryResp", backActiveQryResp(rec), false, 99, {{0, 0, 0, 0, 0}}, 0, false, ""},
      {"ArchQryResp", archQryResp(rec), true, 7, {{0, 0, 0, 44, 55}}, 1, true, "year end"},
      {"ArchQryRespEnhanced2", archQryRespEnhanced2(rec), true, 7, {{11, 22, 33, 44, 55}}, 1, true, "year end"},
  };
  for (const Case& c : cases) {
    exactWire().push({c.verb, endTxn(1, 0)});
    // Marks both outputs beforehand: 99 shows a file space number that wasn't written, and 0x5A
    // shows server attributes that weren't cleared. The active form must leave the first and zero
    // the second.
    fsID = 99;
    std::memset(&sattr, 0x5A, sizeof sattr);
    ASSERT_EQ(read(c.archive), 0) << c.name;
    EXPECT_EQ(fsID, c.fsID) << c.name;
    // The response has "/home/u/" and "f.txt"; the reader moves the delimiter from the end of the
    // one name to the start of the other.
    EXPECT_STREQ(hl, "/home/u") << c.name;
    EXPECT_STREQ(ll, "/f.txt") << c.name;
    if (c.archive) {
      EXPECT_STREQ(descr, c.description) << c.name;
    }
    EXPECT_EQ(attrib.size, pkMake64(4096)) << c.name;
    EXPECT_EQ(attrib.dep.uid, 1000u) << c.name;
    EXPECT_EQ(attrib.classNumber, 2u) << c.name;
    EXPECT_EQ(attrib.cgNumber, 3u) << c.name;
    EXPECT_EQ(std::memcmp(&attrib.serverDate, &kInsDate, 7), 0) << c.name;
    EXPECT_EQ(attrib.flags & 0x07, 3) << c.name;
    if (c.serverAttribs) {
      EXPECT_EQ(sattr.objId, pkSet64(1, 2)) << c.name;
      EXPECT_EQ(sattr.objState, c.state) << c.name;
      EXPECT_EQ(sattr.objType, 1) << c.name;
      EXPECT_EQ(std::memcmp(&sattr.insDate, &kInsDate, 7), 0) << c.name;
      EXPECT_EQ(std::memcmp(&sattr.expDate, &kSecondDate, 7), 0) << c.name;
    } else {
      EXPECT_EQ(sattr.objState, 0) << c.name;
      EXPECT_EQ(sattr.objId, pkMake64(0)) << c.name;
    }
    EXPECT_EQ(sattr.restoreOrder, c.order) << c.name;
    // What follows the object is the commit, so the second read has to return the end of the query
    // rather than an object.
    EXPECT_EQ(read(c.archive), RC_FINISHED) << c.name;
  }
}

TEST_F(QueryRespTest, TheServersEndOfTheStream) {
  // A commit ends the query whatever reason it carries. An abort gives its reason as rc, or
  // RC_TXN_ABORTED when the reason is 0. Reason 2 isn't logged, since finding nothing is an
  // ordinary outcome.
  struct Case {
    unsigned vote, reason;
    int rc;
    bool logged;
  } cases[] = {
      {TXN_VOTE_COMMIT, 0, RC_FINISHED, false},
      {TXN_VOTE_COMMIT, 11, RC_FINISHED, false},
      {TXN_VOTE_ABORT, 2, 2, false},  // nothing matched
      {TXN_VOTE_ABORT, 11, 11, true},
      // An abort without a reason must not read as an object delivered.
      {TXN_VOTE_ABORT, 0, RC_TXN_ABORTED, true},
  };
  for (const Case& c : cases)
    for (bool archive : {false, true}) {
      exactWire().push(endTxn(c.vote, c.reason));
      // The log grows from case to case, so only what this read added is searched.
      std::string before = errorLog();
      EXPECT_EQ(read(archive), c.rc) << c.vote << "/" << c.reason;
      std::string logged = errorLog().substr(before.size());
      EXPECT_EQ(logged.find("ended the query with reason " + std::to_string(c.reason)) != std::string::npos,
                c.logged)
          << logged;
    }
}

TEST_F(QueryRespTest, AnObjectWhoseAttributesCannotBeReadIsSkipped) {
  Bytes good = attribRecord(10), form3 = attribRecord(10, 0, 3);
  // One read has to pass over two objects, one with a record of form 3 and one with an empty
  // record, and deliver the third. Its state 1 tells it from the first, built with the default 2.
  exactWire().push({backQryResp(form3), backActiveQryResp(Bytes{}), backQryResp(good, 1), endTxn(1, 0)});
  ASSERT_EQ(read(false), 0);
  EXPECT_EQ(sattr.objState, 1);
  EXPECT_EQ(tap->pending(), 1u);
  std::string log = errorLog();
  EXPECT_NE(log.find("A backup version in file space 7, '/home/u' '/f.txt', has attributes"), std::string::npos)
      << log;
  EXPECT_NE(log.find("An active backup version '/home/u' '/f.txt'"), std::string::npos) << log;
  // With no readable object before the EndTxn, the same call runs on to the end of the stream and
  // returns RC_FINISHED.
  exactWire().push({archQryResp(form3), endTxn(1, 0)});
  EXPECT_EQ(read(true), RC_FINISHED);
  EXPECT_NE(errorLog().find("An archive copy in file space 7"), std::string::npos);
}

// Each fault of a response, received into a block of its own size.
TEST_F(QueryRespTest, AMalformedResponseIsAProtocolError) {
  Bytes rec = attribRecord(10);
  auto with = [](Bytes v, size_t at, std::initializer_list<unsigned char> bytes) {
    std::copy(bytes.begin(), bytes.end(), v.begin() + static_cast<long>(at));
    return v;
  };
  Bytes good = backQryResp(rec);
  Bytes shortFixed = PeerVerb(VB_BackQryResp, 65).done();
  // Swaps the 4-byte header for one of 12 and keeps the rest, so the header's form is the sole
  // fault. Just the last byte of the length field is set, which limits the verb to 255 bytes.
  Bytes extended = cat({{0, 0, 8, 0xA5, 0, 0, 0, 14, 0, 0, 0, 0}, Bytes(good.begin() + 4, good.end())});
  extended[11] = static_cast<unsigned char>(extended.size());
  // The patches hit the pairs that head and the builder wrote. Bytes 9 and 11 are offset and
  // length of the high-level name, 15 is the length of the low-level one, 27 that of the owner and
  // 64 that of the record: 0x62 is 98, one byte more than a record's 97. Byte 66 + 2 is the "o" in
  // "/home/u/".
  struct Case {
    const char* name;
    Bytes verb;
    bool archive;
  } cases[] = {
      {"shorter than its fixed part", shortFixed, false},
      {"extended header", extended, false},
      {"high-level name past the end", with(good, 9, {0xFF, 0xF0}), false},
      {"low-level length past the end", with(good, 15, {0x01, 0x00}), false},
      {"owner past the end", with(good, 27, {0x7F, 0xFF}), false},
      {"attributes past the end", with(good, 64, {0x00, 0x62}), false},
      {"empty high-level name", with(good, 11, {0, 0}), false},
      {"high-level name without its delimiter", PeerVerb(good[2], 66).text(9, std::string("/a\0", 3)).done(),
       false},
      {"a zero byte inside a name", with(good, 66 + 2, {0}), false},
      {"description past the end", with(archQryResp(rec), 62, {0x10, 0x00}), true},
      {"active version's record past the end", with(backActiveQryResp(rec), 34, {0x10, 0x00}), false},
      {"an archive response to the backup reader", archQryResp(rec), false},
      {"a backup response to the archive reader", good, true},
      {"a verb of another kind", PeerVerb(VB_FSQryResp, 4).done(), false},
      {"an EndTxn too short", PeerVerb(VB_EndTxn, 5).done(), true},
  };
  for (const Case& c : cases) {
    exactWire().push(c.verb);
    EXPECT_EQ(read(c.archive), RC_PROTOCOL_ERROR) << c.name;
    EXPECT_EQ(tap->pending(), 0u) << c.name;
  }
  EXPECT_NE(errorLog().find("cuGetBackQryResp: The BackQryResp verb received is malformed."), std::string::npos);
  EXPECT_NE(errorLog().find("cuGetBackQryResp: Out of sequence verb 13 received."), std::string::npos);
}

TEST_F(QueryRespTest, CopiesAreBoundedByTheCallersBuffers) {
  Bytes rec = attribRecord(10);
  char small[8];  // "/home/u" fits exactly; "/f.txt" and "year end" not in 6
  uint32_t id = 0;
  // Each size must hold the text and its zero byte: 7 + 1 for "/home/u", 6 + 1 for "/f.txt", 8 + 1
  // for "year end". The other three rows take one byte from one buffer each, and a text that
  // doesn't fit is refused, not cut.
  struct Case {
    size_t hlSize, llSize, descrSize;
    int rc;
  } cases[] = {
      {8, 7, 9, 0}, {7, 7, 9, RC_PROTOCOL_ERROR}, {8, 6, 9, RC_PROTOCOL_ERROR}, {8, 7, 8, RC_PROTOCOL_ERROR},
  };
  for (const Case& c : cases) {
    exactWire().push(archQryResp(rec));
    char l[8], d[9];
    EXPECT_EQ(cuGetArchQryResp(s, &id, small, c.hlSize, l, c.llSize, &attrib, &sattr, d, c.descrSize), c.rc)
        << c.hlSize << " " << c.llSize << " " << c.descrSize;
  }
  // No description buffer: none is stored; no server block or fsID: fine.
  exactWire().push(archQryResp(rec, std::string(300, 'd')));
  EXPECT_EQ(cuGetArchQryResp(s, nullptr, hl, sizeof hl, ll, sizeof ll, &attrib, nullptr, nullptr, 0), 0);
}

// Every prefix of every form, announced as the whole verb, is refused.
TEST_F(QueryRespTest, EveryTruncationIsRefused) {
  Bytes rec = attribRecord(10);
  for (const Bytes& full : {backQryResp(rec), backQryRespEnhanced2(rec), backActiveQryResp(rec), archQryResp(rec),
                            archQryRespEnhanced2(rec)}) {
    cuQryResp_t r;
    ExactBytes whole(full);
    // The whole verb has to parse first; otherwise the refusals below could have another cause
    // than the cut.
    ASSERT_EQ(cuParseQryResp(whole.p.get(), static_cast<uint32_t>(whole.size), &r), 0);
    for (size_t n = 4; n < full.size(); ++n) {
      Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
      // The length is rewritten to n, so the header agrees with the bytes received. The cut must
      // then be noticed from the fixed part or from a pair that reaches too far.
      put2(cut, 0, static_cast<unsigned>(n));
      ExactBytes b(cut);
      EXPECT_EQ(cuParseQryResp(b.p.get(), static_cast<uint32_t>(n), &r), RC_PROTOCOL_ERROR) << full[2] << " " << n;
    }
    // A header that claims more than was received.
    EXPECT_EQ(cuParseQryResp(whole.p.get(), static_cast<uint32_t>(whole.size - 1), &r), RC_PROTOCOL_ERROR);
  }
  Bytes desc = archDescQryResp("d", "t2", "t3");
  cuArchDescResp_t d;
  // The verb is 44 + 1 + 2 + 2 = 49 bytes, so n runs from 4 to 48: up to 43 the fixed part is
  // short, and from 44 on a text reaches past the end.
  for (size_t n = 4; n < desc.size(); ++n) {
    Bytes cut(desc.begin(), desc.begin() + static_cast<long>(n));
    put2(cut, 0, static_cast<unsigned>(n));
    ExactBytes b(cut);
    EXPECT_EQ(cuParseArchDescResp(b.p.get(), static_cast<uint32_t>(n), &d), RC_PROTOCOL_ERROR) << n;
  }
}

TEST_F(QueryRespTest, DescriptionsComeWithTheirTextsAndTheServersConfirm) {
  s->sessSetUint8(s, sfServerCodeSet, 22);
  char d[16], t2[16], t3[16];
  uint32_t number = 0;
  nfDate date{};
  uint8_t byte = 0;
  // The description as sent; the other two texts back from EBCDIC.
  exactWire().push({PeerVerb(VB_Confirm, 4).done(), archDescQryResp("Ab", "\xC1\x82", "\x81"), endTxn(1, 0)});
  // The last argument, 1, asks to go on. The Confirm ahead of the description is answered inside
  // the call with 00050AA501: 5 bytes, code 0x0A, answer 1.
  ASSERT_EQ(cuGetArchDescQryResp(s, d, sizeof d, t2, sizeof t2, &number, t3, sizeof t3, &date, &byte, 1), 0);
  EXPECT_STREQ(d, "Ab");
  EXPECT_STREQ(t2, "Ab");
  EXPECT_STREQ(t3, "a");
  EXPECT_EQ(number, 12345u);
  EXPECT_EQ(std::memcmp(&date, &kInsDate, 7), 0);
  EXPECT_EQ(byte, 9);
  ASSERT_EQ(tap->sent.size(), 1u);
  EXPECT_EQ(hex(tap->sent[0]), "00050AA501");
  // Null is accepted for every output; the EndTxn still on the wire is what this call reads.
  EXPECT_EQ(cuGetArchDescQryResp(s, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 1), RC_FINISHED);

  // Asked to stop: the reply is 2 and the server's commit ends it with 907.
  exactWire().push({PeerVerb(VB_Confirm, 4).done(), endTxn(1, 0)});
  EXPECT_EQ(cuGetArchDescQryResp(s, d, sizeof d, t2, sizeof t2, &number, t3, sizeof t3, &date, &byte, 0),
            RC_QRY_STOPPED);
  EXPECT_EQ(hex(tap->sent.at(0)), "00050AA502");

  // In the text past the end, the pair at 8 claims 1 byte at offset 0 while nothing follows the 44
  // fixed bytes. The 16 characters need 17 bytes with the zero, one more than d has.
  struct Case {
    const char* name;
    Bytes verb;
    int rc;
  } cases[] = {
      {"an abort", endTxn(2, 11), 11},
      {"nothing matched", endTxn(2, 2), 2},
      {"another verb", backQryResp(attribRecord(1)), RC_PROTOCOL_ERROR},
      {"a text past the end", PeerVerb(VB_ArchDescQryResp, 44).u16(8, 0).u16(10, 1).done(), RC_PROTOCOL_ERROR},
      {"a text too long for its buffer", archDescQryResp(std::string(16, 'x'), "", ""), RC_PROTOCOL_ERROR},
  };
  for (const Case& c : cases) {
    exactWire().push(c.verb);
    EXPECT_EQ(cuGetArchDescQryResp(s, d, sizeof d, t2, sizeof t2, &number, t3, sizeof t3, &date, &byte, 1), c.rc)
        << c.name;
  }
}

TEST_F(QueryRespTest, ALostSessionComesBackAsItsCode) {
  exactWire();  // an empty script: the connection is gone
  EXPECT_EQ(read(false), -50);
  EXPECT_EQ(read(true), -50);
  EXPECT_EQ(cuGetArchDescQryResp(s, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 1), -50);
  tap->push(PeerVerb(VB_Confirm, 4).done());
  // Now the read of the Confirm works and the reply to it fails, so the code of the send has to
  // come back too.
  s->sessSendVerb = [](Sess_o*, const unsigned char*) { return -50; };
  EXPECT_EQ(cuGetArchDescQryResp(s, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 1), -50);
}

// With verb tracing on, every builder and reader names what it sends and
// reads (and every insert matches its text).
TEST_F(QueryRespTest, TracesNameTheFields) {
  TraceCapture trace({TR_VERBINFO});
  s->sessSetServerLevel(s, 5, 1, 0, 0);
  fileSpec_t* file = spec("/home/u", "/f.txt");
  Bytes rec = attribRecord(4096);
  nfDate pit = kInsDate;
  // The arguments can be told apart in the trace: class 2, copy group 3, and a size given as high
  // and low word, 0 and 4096, traced as 0.4096.
  ASSERT_EQ(cuBackIns(s, file, 1, 2, 3, "root", rec.data(), 97, 0, 4096, MEDIA_WAIT_YES), 0);
  ASSERT_EQ(cuBackDel(s, file, 2, 3), 0);
  ASSERT_EQ(cuBackRebind(s, file, 1, 3, 9), 0);
  ASSERT_EQ(cuBackUpd(s, file, 1, 3, "root", rec.data(), 97, 3), 0);
  ASSERT_EQ(cuBackRename(s, 7, 1, "/home/u", "/f.txt", "/home/v", "/f.txt"), 0);
  ASSERT_EQ(cuBackActiveQry(s, 7, 3), 0);
  ASSERT_EQ(cuBackQry(s, "node1", file, 255, 5, 6, "", BACK_STATE_INACTIVE, 1, &pit), 0);
  ASSERT_EQ(cuArchIns(s, file, 1, 2, 3, "root", "year end", rec.data(), 97, 0, 1, MEDIA_WAIT_NO), 0);
  ASSERT_EQ(cuArchDel(s, 1, 2), 0);
  ASSERT_EQ(cuArchUpd(s, 1, 2, 1, nullptr, rec.data(), 97, "d", 2), 0);
  ASSERT_EQ(cuArchQry(s, "node1", file, 1, 0, 0, "", 1, &pit, &pit, nullptr, nullptr, "d*"), 0);
  ASSERT_EQ(cuArchDescQry(s, "node1", "", &pit, &pit, nullptr), 0);
  exactWire().push({backQryResp(rec), archQryRespEnhanced2(rec)});
  ASSERT_EQ(read(false), 0);
  ASSERT_EQ(read(true), 0);
  std::string t = trace.text();
  for (const char* want : {
           "cuBackIns: fsID 7, hl '/home/u', ll '/f.txt'", "objType FILE, owner 'root'",
           "media wait true, size 0.4096, class 2, copy group 3", "objType DIR, copy group 3",
           "new class 9", "UPDATING owner", "UPDATING attributes", "New Path: /home/v New Name: /f.txt",
           "cuBackActiveQry: fsID 7, objType AGGR", "cuBackQry: state I", "filter words 5 and 6, restore true",
           "owner 'root', description 'year end'", "cuArchDel: object id 1.2", "UPDATING description",
           "retrieve true", "cuArchDescQry: owner: '*', descr: ''", "insDateLower:",
           "cuGetBackQryResp: I fsID 7, hl '/home/u', ll '/f.txt', objType FILE",
           "flag true, 'root'", "restore order 0.0.0.44.55, media library",
           "cuGetArchQryResp: A fsID 7", "flag true, 'year end'", "restore order 11.22.33.44.55, media fixed",
       })
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
}

TEST(MediaClass, EveryClassHasItsName) {
  EXPECT_STREQ(GetMediaClassName(16), "fixed");
  EXPECT_STREQ(GetMediaClassName(32), "library");
  EXPECT_STREQ(GetMediaClassName(48), "network");
  EXPECT_STREQ(GetMediaClassName(64), "shelf");
  EXPECT_STREQ(GetMediaClassName(80), "offsite");
  EXPECT_STREQ(GetMediaClassName(240), "unavailable");
  // 17 differs from 16 in its lowest bit alone. The name goes by the whole value, so this is
  // unknown rather than fixed.
  EXPECT_STREQ(GetMediaClassName(17), "UNKNOWN");
}

}  // namespace
