// The backup and archive verbs end to end against the storage-server
// stand-in, whose verb codec is its own: what the client builds, the
// stand-in reads field by field into its verb log and its store, and what
// the stand-in answers, the readers give back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../server/storequery.h"
#include "archiveverbs.h"
#include "backupverbs.h"
#include "objverbfixture.h"
#include "policyobject.h"
#include "queryresp.h"
#include "signon.h"
#include "standin.h"
#include "txnverbs.h"

using namespace sesstest;
using zqtest::StandIn;

namespace {

// One object as a reader gave it.
struct Obj {
  uint32_t fsID = 0;
  std::string hl, ll, description;
  // Starts zeroed, as does sattr, so that a field the reader leaves alone compares equal to zero.
  Attrib attrib{};
  ServerAttrib sattr{};
};

// A time on the stand-in's day, 14 March 2024.
nfDate at(unsigned h, unsigned m, unsigned sec) {
  // The year is two bytes, high byte first: 0x07E8 is 2024.
  return nfDate{{0x07, 0xE8}, 3, 14, static_cast<unsigned char>(h), static_cast<unsigned char>(m),
                static_cast<unsigned char>(sec)};
}

// Compares byte for byte, so two dates are equal only when they agree down to the second; an
// all-zero date equals nfDate{}.
bool sameDate(const nfDate& a, const nfDate& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The open upper end of a date range; the matching open lower end is an all-zero nfDate.
nfDate plusInfinity() {
  nfDate d;
  dateSetPlusInfinite(&d);
  return d;
}

class ObjStandInTest : public SessTest {
 protected:
  void TearDown() override {
    for (fileSpec_t* f : specs) fmDeleteFileSpec(f);
    specs.clear();
    SessTest::TearDown();
  }
  // A stand-in whose clock starts at 09:00:00 on 14 March 2024 and moves a
  // minute after each commit that changed the store, and a session signed
  // on to it.
  Sess_o* start(const std::vector<std::string>& more = {}) {
    // The fixed clock is what lets tests expect exact dates: the first commit that changes the
    // store is stamped 09:00:00, the second 09:01:00, the third 09:02:00.
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--clock", "2024-03-14T09:00:00", "--clock-step",
                                     "60"};
    args.insert(args.end(), more.begin(), more.end());
    srv = std::make_unique<StandIn>(args, StandIn::Store::Directory);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return a session.
    EXPECT_TRUE(srv->ok()) << srv->error();
    return session();
  }
  Sess_o* session() {
    Sess_o* s = makeInit(srv->port());
    s->sessSetPassword(s, "secret99");
    EXPECT_EQ(OpenSess(s), 0);
    return s;
  }
  fileSpec_t* spec(const char* hl, const char* ll, uint32_t fsID = 7) {
    fileSpec_t* f = fmNewFileSpec("/home", hl, ll);
    fmSetfsID(f, fsID);
    // The list owns the spec and TearDown frees it, so callers can pass spec(...) straight into a
    // verb and must not free it themselves.
    specs.push_back(f);
    return f;
  }
  // The last line of the verb log that is dir/name, once it is there.
  zqtest::VerbLine last(const std::string& dir, const std::string& name) {
    srv->waitFor([&](const auto& log) { return zqtest::count(log, dir, name) > 0; }, 5000);
    zqtest::VerbLine found;
    // Runs through the whole log and keeps the latest match, as a test may send the same verb
    // several times. Without a match the line stays default-constructed.
    for (const auto& l : srv->log())
      if (l.is(dir, name)) found = l;
    return found;
  }
  // Reads the store behind the server's back, so a test can check what was kept independently of
  // what the client's readers return.
  zqtest::Rows store(const std::string& sql) { return zqtest::query(srv->storeDir(), sql.c_str()); }
  // A backup version of one file, committed: its insertion is the clock's.
  void backUp(Sess_o* s, const char* hl, const char* ll, uint8_t type = 1, uint32_t uid = 0) {
    Bytes rec = attribRecord(100, uid);
    // A transaction for each version moves the clock on, so successive calls get insertion times a
    // minute apart. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(cuBeginTxn(s), 0);
    // Class 2, copy group 3, 97 bytes of attributes and an estimate of 100. Tests look for the
    // class and copy group again in the answers.
    ASSERT_EQ(cuBackIns(s, spec(hl, ll), type, 2, 3, "root", rec.data(), 97, 0, 100, MEDIA_WAIT_NO), 0);
    ASSERT_EQ(cuEndTxnCommit(s), 0);
  }
  void archive(Sess_o* s, const char* hl, const char* ll, const char* description) {
    Bytes rec = attribRecord(200);
    ASSERT_EQ(cuBeginTxn(s), 0);
    // Copy group 4, where backUp uses 3, so that a mix-up of the two kinds would show.
    ASSERT_EQ(cuArchIns(s, spec(hl, ll), 1, 2, 4, "root", description, rec.data(), 97, 0, 200, MEDIA_WAIT_YES), 0);
    ASSERT_EQ(cuEndTxnCommit(s), 0);
  }
  // Every object of the stream the query just sent begins; the end code.
  int readAll(Sess_o* s, bool archive, std::vector<Obj>& out) {
    // Lets a test reuse one vector for query after query without seeing earlier results.
    out.clear();
    for (;;) {
      Obj o;
      char hl[1100], ll[300], descr[300];
      // A marker no test uses as a file space: an answer that carries no file space id leaves 99
      // standing.
      o.fsID = 99;
      int rc = archive ? cuGetArchQryResp(s, &o.fsID, hl, sizeof hl, ll, sizeof ll, &o.attrib, &o.sattr, descr,
                                          sizeof descr)
                       : cuGetBackQryResp(s, &o.fsID, hl, sizeof hl, ll, sizeof ll, &o.attrib, &o.sattr);
      // Any code but 0 ends the stream: RC_FINISHED after the last object, 2 when nothing matched,
      // or an error. It must come before the copies below, as the name buffers start
      // uninitialised. Objects read earlier stay in out.
      if (rc != 0) return rc;
      o.hl = hl;
      o.ll = ll;
      if (archive) o.description = descr;
      out.push_back(o);
    }
  }
  int backQry(Sess_o* s, const char* hl, const char* ll, uint8_t type, uint8_t state, std::vector<Obj>& out,
              const nfDate* pit = nullptr) {
    // The client sends no commit after a query: the stream is read to its end code, and the next
    // transaction can then begin on the same session.
    EXPECT_EQ(cuBeginTxn(s), 0);
    EXPECT_EQ(cuBackQry(s, "node1", spec(hl, ll), type, 0, 0, "", state, 1, pit), 0);
    return readAll(s, false, out);
  }
  int archQry(Sess_o* s, const char* hl, const char* ll, const char* description, const nfDate* from,
              const nfDate* to, std::vector<Obj>& out) {
    // Without from and to the first date range is as open as the second, from all zeros to plus
    // infinity. Only the first, the insertion date, is ever narrowed.
    nfDate lo{}, hi = plusInfinity();
    EXPECT_EQ(cuBeginTxn(s), 0);
    EXPECT_EQ(cuArchQry(s, "node1", spec(hl, ll), 255, 0, 0, "", ARCH_QRY_LIST, from ? from : &lo, to ? to : &hi,
                        &lo, &hi, description),
              0);
    return readAll(s, true, out);
  }

  std::unique_ptr<StandIn> srv;
  std::vector<fileSpec_t*> specs;
};

std::vector<std::string> names(const std::vector<Obj>& objs) {
  std::vector<std::string> out;
  // The low-level name brings its own slash: "/home/u" and "/f.txt" give "/home/u/f.txt". The
  // order of the answer is kept, so comparisons check that too.
  for (const auto& o : objs) out.push_back(o.hl + o.ll);
  return out;
}

TEST_F(ObjStandInTest, EveryChangeVerbIsReadFieldByField) {
  Sess_o* s = start();
  // The two records differ only in the owner's uid, 0 against 1000, which is enough for the
  // attribute update below to show in the stored hex.
  Bytes rec = attribRecord(4096), rec2 = attribRecord(4096, 1000);
  fileSpec_t* file = spec("/home/u", "/f.txt");
  ASSERT_EQ(cuBeginTxn(s), 0);
  // Both inserts share one transaction, so they become objects 1 and 2 with the same insertion
  // time; the clock moves only after the commit.
  ASSERT_EQ(cuBackIns(s, file, 1, 2, 3, "root", rec.data(), 97, 0, 4096, MEDIA_WAIT_YES), 0);
  ASSERT_EQ(cuArchIns(s, file, 1, 2, 4, "root", "year end", rec.data(), 97, 0, 4096, MEDIA_WAIT_NO), 0);
  ASSERT_EQ(cuEndTxnCommit(s), 0);
  auto ins = last("in", "BackIns");
  EXPECT_EQ(ins.get("fsid"), "7");
  EXPECT_EQ(ins.get("type"), "1");
  // The slash between the names changes sides on the way: the client's "/home/u" and "/f.txt" are
  // read as "/home/u/" and "f.txt".
  EXPECT_EQ(ins.get("hl"), "/home/u/");
  EXPECT_EQ(ins.get("ll"), "f.txt");
  EXPECT_EQ(ins.get("owner"), "root");
  EXPECT_EQ(ins.get("class"), "2");
  EXPECT_EQ(ins.get("copy-group"), "3");
  EXPECT_EQ(ins.get("attrs"), "97");
  EXPECT_EQ(ins.get("estimate"), "4096");
  // MEDIA_WAIT_YES travels as 2 and MEDIA_WAIT_NO as 1, as the archive insert shows.
  EXPECT_EQ(ins.get("media-wait"), "2");
  auto arch = last("in", "ArchIns");
  EXPECT_EQ(arch.get("description"), "year end");
  EXPECT_EQ(arch.get("copy-group"), "4");
  EXPECT_EQ(arch.get("media-wait"), "1");
  EXPECT_EQ(store("SELECT id, kind, fsid, type, CAST(hl AS TEXT), CAST(ll AS TEXT), owner, class, copy_group, "
                  "hex(attrs), estimate, media_wait, CAST(description AS TEXT), state, inserted FROM objects ORDER BY id"),
            (zqtest::Rows{{"1", "backup", "7", "1", "/home/u/", "f.txt", "root", "2", "3", hex(rec), "4096", "2", "NULL",
                           "1", "2024-03-14T09:00:00"},
                          {"2", "archive", "7", "1", "/home/u/", "f.txt", "root", "2", "4", hex(rec), "4096", "1",
                           "year end", "1", "2024-03-14T09:00:00"}}));

  // Each change in a transaction of its own, and what the store then holds.
  struct Step {
    // The steps build on each other and must keep their order. The rename moves object 1 to
    // /home/v/g.txt, so the delete has to name it there. A deleted backup keeps its row with state
    // 2, while a deleted archive copy loses its row.
    const char* verb;
    // Called only inside the loop, after cuBeginTxn, so each verb is sent within its own step's
    // transaction.
    std::function<int()> change;
    // Just the fields that matter to the step. The selector says what an update changes: 2
    // replaces the attributes and leaves the owner root, 1 changes only the owner, and 5 on an
    // archive copy changes owner and description.
    std::vector<std::pair<std::string, std::string>> logged;
    const char* sql;
    zqtest::Rows rows;
  } steps[] = {
      {"BackUpd", [&] { return cuBackUpd(s, file, 1, 3, nullptr, rec2.data(), 97, BACK_UPD_ATTRIBS); },
       {{"selector", "2"}, {"attrs", "97"}, {"copy-group", "3"}}, "SELECT hex(attrs), owner FROM objects WHERE id = 1",
       {{hex(rec2), "root"}}},
      {"BackUpd", [&] { return cuBackUpd(s, file, 1, 3, "bob", nullptr, 0, 1); }, {{"selector", "1"}, {"owner", "bob"}},
       "SELECT owner FROM objects WHERE id = 1", {{"bob"}}},
      {"BackRebind", [&] { return cuBackRebind(s, file, 1, 3, 9); }, {{"class", "9"}},
       "SELECT class FROM objects WHERE id = 1", {{"9"}}},
      {"BackRename", [&] { return cuBackRename(s, 7, 1, "/home/u", "/f.txt", "/home/v", "/g.txt"); },
       {{"hl", "/home/u/"}, {"new-hl", "/home/v/"}, {"new-ll", "g.txt"}},
       "SELECT CAST(hl AS TEXT), CAST(ll AS TEXT) FROM objects WHERE id = 1", {{"/home/v/", "g.txt"}}},
      {"BackDel", [&] { return cuBackDel(s, spec("/home/v", "/g.txt"), 1, 3); }, {{"ll", "g.txt"}},
       "SELECT state FROM objects WHERE id = 1", {{"2"}}},
      {"ArchUpd", [&] { return cuArchUpd(s, 0, 2, 1, "eve", nullptr, 0, "final", 5); },
       {{"id", "2"}, {"selector", "5"}, {"owner", "eve"}, {"description", "final"}},
       "SELECT owner, CAST(description AS TEXT) FROM objects WHERE id = 2", {{"eve", "final"}}},
      {"ArchDel", [&] { return cuArchDel(s, 0, 2); }, {{"id", "2"}}, "SELECT count(*) FROM objects WHERE id = 2",
       {{"0"}}},
  };
  for (const Step& st : steps) {
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(st.change(), 0) << st.verb;
    ASSERT_EQ(cuEndTxnCommit(s), 0) << st.verb;
    // Has to be read within the step: BackUpd is sent twice, and last() would later find only the
    // second.
    auto l = last("in", st.verb);
    for (const auto& [key, value] : st.logged) EXPECT_EQ(l.get(key), value) << st.verb << " " << key;
    EXPECT_EQ(store(st.sql), st.rows) << st.verb;
  }
  // A change that finds nothing to change aborts, with the server's reason.
  ASSERT_EQ(cuBeginTxn(s), 0);
  // The verb itself returns 0 even though no such object exists; the refusal arrives as the result
  // of the commit, here 2.
  ASSERT_EQ(cuBackDel(s, spec("/nowhere", "/x"), 1, 3), 0);
  EXPECT_EQ(cuEndTxnCommit(s), 2);
}

TEST_F(ObjStandInTest, QueriesFindVersionsByNamePatternStateAndPointInTime) {
  Sess_o* s = start();
  backUp(s, "/home/u", "/f.txt");               // id 1 at 09:00, inactive at 09:01
  backUp(s, "/home/u", "/f.txt", 1, 1000);      // id 2 at 09:01
  backUp(s, "/home/u", "/g.txt");               // id 3 at 09:02
  backUp(s, "/home", "/u", 2);                  // id 4: the directory
  std::vector<Obj> got;
  EXPECT_EQ(backQry(s, "/home/u", "/f.txt", 1, BACK_STATE_ACTIVE, got), RC_FINISHED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].fsID, 7u);
  EXPECT_EQ(got[0].hl, "/home/u");
  EXPECT_EQ(got[0].ll, "/f.txt");
  // The second backup of the same name became the active version, so id 2 is found and id 1 is
  // left to the inactive query.
  EXPECT_EQ(got[0].sattr.objId, pkSet64(0, 2));
  EXPECT_EQ(got[0].sattr.objState, 1);
  EXPECT_EQ(got[0].sattr.objType, 1);
  EXPECT_TRUE(sameDate(got[0].sattr.insDate, at(9, 1, 0)));
  EXPECT_EQ(got[0].attrib.dep.uid, 1000u);
  // The numbers given to backUp at insertion come back within the attributes, not the server
  // attributes.
  EXPECT_EQ(got[0].attrib.classNumber, 2u);
  EXPECT_EQ(got[0].attrib.cgNumber, 3u);
  EXPECT_TRUE(sameDate(got[0].sattr.expDate, nfDate{})) << "an active version has no second date";

  EXPECT_EQ(backQry(s, "/home/u", "/f.txt", 1, BACK_STATE_INACTIVE, got), RC_FINISHED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sattr.objId, pkSet64(0, 1));
  EXPECT_EQ(got[0].sattr.objState, 2);
  EXPECT_TRUE(sameDate(got[0].sattr.expDate, at(9, 1, 0))) << "made inactive by the second";
  EXPECT_EQ(backQry(s, "/home/u", "/f.txt", 1, BACK_STATE_ANY, got), RC_FINISHED);
  EXPECT_EQ(got.size(), 2u);

  // Every active file of the directory; every object of any type directly
  // in /home; every file in the directories below /home.
  EXPECT_EQ(backQry(s, "/home/u", "*", 1, BACK_STATE_ACTIVE, got), RC_FINISHED);
  EXPECT_EQ(names(got), (std::vector<std::string>{"/home/u/f.txt", "/home/u/g.txt"}));
  // Type 255 takes any type, yet only the directory is found: it is stored as "/u" in "/home",
  // whereas the files lie in "/home/u".
  EXPECT_EQ(backQry(s, "/home", "*", 255, BACK_STATE_ACTIVE, got), RC_FINISHED);
  EXPECT_EQ(names(got), (std::vector<std::string>{"/home/u"}));
  EXPECT_EQ(got[0].sattr.objType, 2);
  // The wildcard in the high-level name reaches the directories below /home, and type 1 keeps the
  // directory object out.
  EXPECT_EQ(backQry(s, "/home/*", "*", 1, BACK_STATE_ACTIVE, got), RC_FINISHED);
  EXPECT_EQ(names(got), (std::vector<std::string>{"/home/u/f.txt", "/home/u/g.txt"}));

  // At 09:00:30 only the first version of f.txt was there, and active.
  nfDate pit = at(9, 0, 30);
  // The time lies between the first two commits, so id 1 is found although it is inactive by now;
  // id 2 and g.txt came later.
  EXPECT_EQ(backQry(s, "/home/u", "*", 1, BACK_STATE_ANY, got, &pit), RC_FINISHED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sattr.objId, pkSet64(0, 1));
  EXPECT_EQ(backQry(s, "/home/u", "/none", 1, BACK_STATE_ANY, got), 2) << "nothing matched";

  // All active files of the file space at once, without server attributes.
  ASSERT_EQ(cuBeginTxn(s), 0);
  // This query has no helper, so the transaction is begun by hand, but readAll can read its
  // answer.
  ASSERT_EQ(cuBackActiveQry(s, 7, 1), 0);
  EXPECT_EQ(readAll(s, false, got), RC_FINISHED);
  ASSERT_EQ(names(got), (std::vector<std::string>{"/home/u/f.txt", "/home/u/g.txt"}));
  // Still readAll's marker: these answers carry neither a file space nor an object id, and the
  // insertion date comes in attrib.serverDate instead.
  EXPECT_EQ(got[0].fsID, 99u);
  EXPECT_EQ(got[0].sattr.objId, pkMake64(0));
  EXPECT_TRUE(sameDate(got[0].attrib.serverDate, at(9, 1, 0)));
  // The inactive version of f.txt and the directory are not counted.
  EXPECT_EQ(last("in", "BackActiveQry").get("matches"), "2");
}

TEST_F(ObjStandInTest, ArchiveCopiesAreFoundByNameDescriptionAndDate) {
  Sess_o* s = start();
  archive(s, "/home/u", "/f.txt", "year end");  // id 1 at 09:00
  archive(s, "/home/u", "/f.txt", "monthly");   // id 2 at 09:01
  archive(s, "/home/u", "/g.txt", "monthly");   // id 3 at 09:02
  std::vector<Obj> got;
  // A null description sets no condition, so both copies of f.txt come back; archiving a name
  // again does not make the earlier copy inactive.
  EXPECT_EQ(archQry(s, "/home/u", "/f.txt", nullptr, nullptr, nullptr, got), RC_FINISHED);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].description, "year end");
  EXPECT_EQ(got[1].description, "monthly");
  for (const Obj& o : got) EXPECT_EQ(o.sattr.objState, 1);
  // The pattern drops id 1, "year end", and leaves one copy of each file.
  EXPECT_EQ(archQry(s, "/home/u", "*", "mon*", nullptr, nullptr, got), RC_FINISHED);
  EXPECT_EQ(names(got), (std::vector<std::string>{"/home/u/f.txt", "/home/u/g.txt"}));
  // Half a minute on either side of 09:01:00, so of the three copies only id 2 falls inside.
  nfDate from = at(9, 0, 30), to = at(9, 1, 30);
  EXPECT_EQ(archQry(s, "/home/u", "*", nullptr, &from, &to, got), RC_FINISHED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sattr.objId, pkSet64(0, 2));
  EXPECT_EQ(archQry(s, "/home/u", "*", "weekly", nullptr, nullptr, got), 2);
  auto q = last("in", "ArchQry");
  EXPECT_EQ(q.get("description"), "weekly");
  EXPECT_EQ(q.get("owner"), "\x18");

  // The distinct descriptions, once each.
  ASSERT_EQ(cuBeginTxn(s), 0);
  nfDate open = plusInfinity();
  ASSERT_EQ(cuArchDescQry(s, "node1", "", nullptr, &open, nullptr), 0);
  std::vector<std::string> descriptions;
  char d[300];
  uint32_t number = 0;
  int rc;
  // Null pointers stand for the results this test does not want. The number counts the copies that
  // share a description: two "monthly", one "year end".
  while ((rc = cuGetArchDescQryResp(s, d, sizeof d, nullptr, 0, &number, nullptr, 0, nullptr, nullptr, 1)) == 0)
    descriptions.push_back(std::string(d) + ":" + std::to_string(number));
  EXPECT_EQ(rc, RC_FINISHED);
  // The descriptions come in alphabetical order, not in order of archiving, where "year end" was
  // first.
  EXPECT_EQ(descriptions, (std::vector<std::string>{"monthly:2", "year end:1"}));
}

// Both answer forms carry the same objects; only the enhanced one all five
// restore-order words.
TEST_F(ObjStandInTest, PlainAndEnhancedAnswersGiveTheSameObjects) {
  for (const char* form : {"plain", "enhanced"}) {
    Sess_o* s = start({"--query-form", form, "--restore-order", "spread"});
    backUp(s, "/home/u", "/f.txt");
    archive(s, "/home/u", "/f.txt", "year end");
    std::vector<Obj> back, arch;
    EXPECT_EQ(backQry(s, "/home/u", "/f.txt", 1, BACK_STATE_ANY, back), RC_FINISHED) << form;
    EXPECT_EQ(archQry(s, "/home/u", "/f.txt", nullptr, nullptr, nullptr, arch), RC_FINISHED) << form;
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(arch.size(), 1u);
    // Makes sure the round really used the form it names; otherwise two equal rounds would prove
    // nothing.
    EXPECT_EQ(last("in", "BackQry").get("form"), form);
    EXPECT_EQ(back[0].ll, "/f.txt");
    EXPECT_EQ(arch[0].description, "year end");
    EXPECT_EQ(arch[0].sattr.objState, 1);
    bool enhanced = std::string(form) == "enhanced";
    for (const Obj* o : {&back[0], &arch[0]}) {
      const uint32_t* w = o->sattr.restoreOrder.word;
      // The first word tells the forms apart: set in an enhanced answer, zero in a plain one.
      EXPECT_EQ(w[0] != 0, enhanced) << form;
      if (!enhanced) {
        EXPECT_EQ(w[1] | w[2], 0u);
      }
    }
  }
}

// Owners and nodes reach an EBCDIC server converted; names and
// descriptions as they are.
TEST_F(ObjStandInTest, AnEbcdicServerGetsConvertedOwnersAndNodes) {
  Sess_o* s = start({"--codeset", "ebcdic"});
  backUp(s, "/home/u", "/f.txt");
  archive(s, "/home/u", "/f.txt", "Year End");
  EXPECT_EQ(last("in", "BackIns").get("owner"), "root");
  EXPECT_EQ(store("SELECT owner, CAST(hl AS TEXT), CAST(description AS TEXT) FROM objects ORDER BY id"),
            (zqtest::Rows{{"root", "/home/u/", "NULL"}, {"root", "/home/u/", "Year End"}}));
  std::vector<Obj> got;
  // The mixed-case pattern finds the description only because both reach the server unchanged.
  EXPECT_EQ(archQry(s, "/home/u", "/f.txt", "Year*", nullptr, nullptr, got), RC_FINISHED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].description, "Year End");
  EXPECT_EQ(last("in", "ArchQry").get("node"), "NODE1");
}

// The attributes of a response are bound to the class of their number in
// the set the session fetched; an archive copy's second date is its
// expiry, by its copy group's retention.
TEST_F(ObjStandInTest, ObjectsComeBoundToTheirClass) {
  zqtest::TempFile policy(
      "set node=NODE1 default=STANDARD grace=9\n"
      "  class name=STANDARD number=1\n"
      "    backup number=11\n"
      "  class name=MCA number=2\n"
      "    backup number=3\n"
      "    archive number=4 retain=730\n");
  Sess_o* s = start({"--policy", policy.path()});
  PolicyObject* p = s->sessGetPolicy(s);
  // The set has to be fetched before the queries, as the class number in an answer is looked up in
  // what the session holds.
  ASSERT_EQ(p->psqSendQuery(p, s, nullptr), 0);
  archive(s, "/home/u", "/f.txt", "year end");
  Bytes rec = attribRecord(1);
  ASSERT_EQ(cuBeginTxn(s), 0);
  // Sent directly rather than through backUp, which would use class 2. The server accepts 77
  // although its policy has no such class.
  ASSERT_EQ(cuBackIns(s, spec("/home/u", "/g.txt"), 1, 77, 3, "root", rec.data(), 97, 0, 1, 1), 0);
  ASSERT_EQ(cuEndTxnCommit(s), 0);
  std::vector<Obj> got;
  ASSERT_EQ(archQry(s, "/home/u", "/f.txt", nullptr, nullptr, nullptr, got), RC_FINISHED);
  ASSERT_EQ(got.size(), 1u);
  auto* mc = static_cast<pmMgmtClass*>(got[0].attrib.boundClass);
  ASSERT_NE(mc, nullptr);
  EXPECT_STREQ(mc->name, "MCA");
  // The archive was the first commit, so it is stamped 09:00:00. No 29 February lies in the 730
  // days that follow, so they are two years to the day and only the year's low byte changes, from
  // 0xE8 to 0xEA.
  nfDate expires = at(9, 0, 0);
  expires.year[1] = 0xEA;  // 2026: 730 days on from 14 March 2024
  EXPECT_TRUE(sameDate(got[0].sattr.expDate, expires));
  ASSERT_EQ(backQry(s, "/home/u", "/g.txt", 1, BACK_STATE_ACTIVE, got), RC_FINISHED);
  ASSERT_EQ(got.size(), 1u);
  mc = static_cast<pmMgmtClass*>(got[0].attrib.boundClass);
  ASSERT_NE(mc, nullptr);
  // An unknown number is bound to a placeholder class, not to null, so code that uses boundClass
  // still finds a name.
  EXPECT_STREQ(mc->name, psqUnknownName) << "class 77 is not in the set";
}

TEST_F(ObjStandInTest, HostileAnswersAreRefused) {
  for (const char* kind : {"pair", "hl0"}) {
    Sess_o* s = start({"--hostile", kind});
    // The insert goes through as usual; only the answer to the query is malformed.
    backUp(s, "/home/u", "/f.txt");
    std::vector<Obj> got;
    EXPECT_EQ(backQry(s, "/home/u", "/f.txt", 1, BACK_STATE_ANY, got), RC_PROTOCOL_ERROR) << kind;
    // The error comes before any object is handed over, so no part of a malformed answer reaches
    // the caller.
    EXPECT_TRUE(got.empty());
  }
}

TEST_F(ObjStandInTest, ADescriptionStreamStopsWhenTheClientAsks) {
  for (int go : {1, 0}) {
    Sess_o* s = start({"--desc-confirm", "1"});
    archive(s, "/home/u", "/f.txt", "one");
    archive(s, "/home/u", "/f.txt", "two");
    ASSERT_EQ(cuBeginTxn(s), 0);
    nfDate open = plusInfinity();
    ASSERT_EQ(cuArchDescQry(s, "node1", "", nullptr, &open, nullptr), 0);
    char d[64];
    int n = 0, rc;
    // The reader answers the question itself, from go. With 1 the loop counts both descriptions;
    // with 0 it counts the first, and the next call returns RC_QRY_STOPPED.
    while ((rc = cuGetArchDescQryResp(s, d, sizeof d, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, go)) == 0)
      ++n;
    EXPECT_EQ(rc, go ? int{RC_FINISHED} : int{RC_QRY_STOPPED}) << go;
    EXPECT_EQ(n, go ? 2 : 1) << go;
    // The server hears the decision as well: reply 1 to continue, 2 to stop.
    EXPECT_EQ(last("in", "ConfirmResp").get("reply"), go ? "1" : "2");
  }
}

TEST_F(ObjStandInTest, TheStoreSurvivesARestart) {
  Sess_o* s = start();
  backUp(s, "/home/u", "/f.txt");
  archive(s, "/home/u", "/f.txt", "year end");
  // The old session belongs to the process about to end, so it is closed first and a new one is
  // opened after the restart.
  s->sessClose(s);
  ASSERT_TRUE(srv->restart()) << srv->error();
  s = session();
  std::vector<Obj> got;
  EXPECT_EQ(backQry(s, "/home/u", "/f.txt", 1, BACK_STATE_ACTIVE, got), RC_FINISHED);
  ASSERT_EQ(got.size(), 1u);
  // The ids are the ones given before the restart, so the objects were kept and not merely made
  // again.
  EXPECT_EQ(got[0].sattr.objId, pkSet64(0, 1));
  EXPECT_EQ(archQry(s, "/home/u", "*", "year*", nullptr, nullptr, got), RC_FINISHED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sattr.objId, pkSet64(0, 2));
}

}  // namespace
