// File-space registration against the stand-in: each sequence as its verb
// log shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../server/storequery.h"
#include "corrstable.h"
#include "fsinfo.h"
#include "fsregister.h"
#include "objectname.h"
#include "standinfixture.h"

namespace {

// One registration's record and the buffers it fills.
struct Reg {
  fsRegRecord_t record{};
  char type[FS_REG_TYPE_SIZE];
  unsigned char info[FS_REG_INFO_SIZE];
  // The record is rebuilt on each call, so nothing carries over from an earlier registration. The
  // type buffer starts as an empty string, while info is filled with 0xEE, so a zero seen there
  // afterwards must have been written by fsCheckAdd and is no leftover of the set-up.
  int operator()(Sess_o* s, const char* name, fileSpec_t* sp, uint8_t drive = 0) {
    record = fsRegRecord_t{};
    std::memset(type, 0, sizeof type);
    std::memset(info, 0xEE, sizeof info);
    // The record borrows the name and points into this object's own buffers, so the Reg must
    // outlive any use of the record.
    record.fsName = name;
    record.driveNumber = drive;
    record.fsType = type;
    record.info = info;
    record.delimiter = sp->dirDelimiter;
    return fsCheckAdd(s, &record, sp);
  }
};

class Registration : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(start(moreArgs)) << srv->error();
    s = signedOn();
    ASSERT_NE(s, nullptr);
  }
  // The specs go first, then the base fixture is taken down.
  void TearDown() override {
    for (fileSpec_t* p : specs) fmDeleteFileSpec(p);
    StandInTest::TearDown();
  }
  // The fixture owns what this returns: the pointer stays good until TearDown and a test must not
  // delete it.
  fileSpec_t* spec(const char* fs) {
    specs.push_back(fmNewFileSpec(fs, "", ""));
    return specs.back();
  }
  int check(const char* name, fileSpec_t* sp, uint8_t drive = 0) { return reg(s, name, sp, drive); }
  // The description of a local file system that once had another name.
  static fsInfo_t renamed(const char* older, unsigned char localDrive = 0) {
    // Both fsOne flags have to be set for a migration to be considered at all: with fsOne1 at 0
    // the last case of MigrationThatChangesNothing sends no verb. The local drive is a letter, or
    // 0 for none, and is compared with the drive number on the server: 'C' goes with 3 and 'E'
    // with 5.
    fsInfo_t fi{};
    fi.fsOne1 = fi.fsOne2 = 1;
    fi.fsReserved1 = localDrive;
    std::snprintf(fi.fsReservedSpace, sizeof fi.fsReservedSpace, "%s", older);
    return fi;
  }
  std::vector<std::string> moreArgs;
  Sess_o* s = nullptr;
  Reg reg;
  // These three are references into reg, there for shorter test code, so reg has to be declared
  // before them. They show the latest check() and are overwritten by the next one.
  fsRegRecord_t& record = reg.record;
  char* type = reg.type;
  unsigned char* info = reg.info;
  std::vector<fileSpec_t*> specs;
};

// Each change the server takes moves its clock on by a minute.
class MovingClock : public Registration {
 protected:
  MovingClock() { moreArgs = {"--clock-step", "60"}; }
};

TEST_F(Registration, ANewFileSystemRegisteredFoundRenamedAndDated) {
  // Registered: the server did not know it.
  fileSpec_t* root = spec("/");
  // A mark is a position in the verb log; fsVerbNames(m) and fsVerbs(m) then give the file-space
  // verbs logged since. It is taken anew before each step so that the lists hold that step's verbs
  // alone.
  size_t m = mark();
  ASSERT_EQ(0, check("/", root, 5));
  // The first query finds nothing, so the file space is added, and a second query follows the add.
  // The number must end up both in the record and in the spec.
  EXPECT_EQ((std::vector<std::string>{"FSQry", "FSAdd", "FSQry"}), fsVerbNames(m));
  EXPECT_EQ(1u, record.addedNow);
  EXPECT_NE(0u, record.fsID);
  EXPECT_EQ(record.fsID, root->fsID);
  EXPECT_EQ(kNoDate, dateText(record.backStartDate));
  EXPECT_EQ(kNoDate, dateText(record.backCompleteDate));
  // Drive 5 lands in the eighth byte with seven zero bytes before it. Those zeros replace the 0xEE
  // filling, so the registration wrote them itself.
  EXPECT_EQ(5, info[7]);
  for (int i = 0; i < 7; i++) EXPECT_EQ(0, info[i]);
  // The expected type is asked of the machine the test runs on, since the type of its root file
  // system is not known beforehand.
  fsInfo_t fi{};
  ASSERT_EQ(0, GetFSInfo("/", &fi));
  EXPECT_STREQ(fi.fsType, type);
  EXPECT_EQ('/', record.delimiter);
  uint32_t number = record.fsID;

  // Found again by name and number, through the table.
  corrSTable_t* t = new_CorrSTable(s, "NODE1");
  ASSERT_EQ(0, t->ctGetTable(t));
  // Searched by number with no name, then by name with number 0: both must give the same entry.
  // Two failed searches would compare equal as well, which is why the next line rules out null.
  EXPECT_EQ(t->ctFindItem(t, number, nullptr), t->ctFindItem(t, 0, "/"));
  ASSERT_NE(nullptr, t->ctFindItem(t, 0, "/"));

  // A second registration refreshes it.
  m = mark();
  ASSERT_EQ(0, check("/", root, 5));
  // Now the first query finds the name, so an update takes the place of the add and the number
  // stays what it was.
  EXPECT_EQ((std::vector<std::string>{"FSQry", "FSUpd"}), fsVerbNames(m));
  EXPECT_EQ(0u, record.addedNow);
  EXPECT_EQ(number, record.fsID);
  EXPECT_EQ(5, info[7]);

  // Renamed: the file system is now mounted as /srv/new and knows its
  // older name.
  fileSpec_t* moved = spec("/srv/new");
  fsInfo_t older = renamed("/", 'E');  // drive number 5 on the server
  m = mark();
  ASSERT_EQ(0, fsNameMigrate(s, moved, &older));
  auto renaming = fsVerbs(m);
  // The older name is queried first to find the number and drive, then the present name to see
  // that it is still free, and then the update renames. Selector 1 makes it an update of the name;
  // the number is kept, so the file space is the same one under a new name.
  ASSERT_EQ((std::vector<std::string>{"FSQry", "FSQry", "FSUpd"}), fsVerbNames(m));
  EXPECT_EQ("/", renaming[0].get("pattern"));
  EXPECT_EQ("/srv/new", renaming[1].get("pattern"));
  EXPECT_EQ(1u, renaming[2].num("selector"));
  EXPECT_EQ(number, renaming[2].num("number"));
  EXPECT_EQ("/srv/new", renaming[2].get("name"));
  EXPECT_NE(std::string::npos, errorLog().find("QRV1053")) << errorLog();
  // The table holds what it read last, so it is read again before the rename can show in it.
  ASSERT_EQ(0, t->ctGetTable(t));
  EXPECT_EQ(nullptr, t->ctFindItem(t, 0, "/"));
  EXPECT_STREQ("/srv/new", t->ctGetFilespaceName(t, t->ctFindItem(t, number, nullptr)));

  // Its incremental dates: the start alone, then the completion read back.
  m = mark();
  // Without a date to fill, the update is sent alone. With one, as in the completion below, a
  // query follows it to read the date back from the server.
  ASSERT_EQ(0, fsIncrDateUpdate(s, number, "/srv/new", FS_UPD_BACK_START, nullptr));
  auto started = fsVerbs(m);
  ASSERT_EQ((std::vector<std::string>{"FSUpd"}), fsVerbNames(m));
  EXPECT_EQ(8u, started[0].num("selector"));
  EXPECT_EQ(39u, started[0].length);  // the number and the selector alone
  m = mark();
  nfDate done{};
  ASSERT_EQ(0, fsIncrDateUpdate(s, number, "/srv/new", FS_UPD_BACK_COMPLETE, &done));
  EXPECT_EQ((std::vector<std::string>{"FSUpd", "FSQry"}), fsVerbNames(m));
  EXPECT_EQ(kClock, dateText(done));
  nfDate start{};
  // This fixture sets no clock step, so the start and the completion both read kClock however many
  // changes came before.
  ASSERT_EQ(0, fsIncrDateUpdate(s, number, "/srv/new", FS_UPD_BACK_START, &start));
  EXPECT_EQ(kClock, dateText(start));
  ASSERT_EQ(0, t->ctGetTable(t));
  _CorrSInfo* e = t->ctFindItem(t, number, nullptr);
  EXPECT_EQ(kClock, dateText(t->ctGetBackStartDate(t, e)));
  EXPECT_EQ(kClock, dateText(t->ctGetBackCompleteDate(t, e)));
  delete_CorrSTable(t);
}

TEST_F(Registration, MigrationThatChangesNothing) {
  // Drive 3 is what the 'C' in the cases below is compared with. The number is kept to show at the
  // end that this very file space gets renamed.
  uint32_t older = addOnServer(s, "/old", "EXT4", 3);
  addOnServer(s, "/both");
  addOnServer(s, "/both-old");
  struct Case {
    // The present name, the local description, the file-space verbs expected, and the message if
    // one is due. The call returns 0 in all these cases, so the verbs and the message are what
    // tells them apart.
    const char* current;
    fsInfo_t fi;
    std::vector<std::string> verbs;
    const char* message;  // in the error log afterwards, or ""
  };
  fsInfo_t remote = renamed("/old", 'C');
  remote.fsRemote = 1;
  fsInfo_t noName = renamed("");
  fsInfo_t notOne = renamed("/old", 'C');
  notOne.fsOne1 = 0;
  // How far each case gets: /gone ends at the first query, which finds nothing. /old is found
  // there, but its drive 3 does not match a local drive of none. /both-old is found and passes,
  // and the second query then finds /both already taken. The last three stop before any query.
  for (const Case& c : {
           Case{"/new", renamed("/gone"), {"FSQry"}, ""},          // the server never had the older name
           Case{"/new", renamed("/old"), {"FSQry"}, "QRV1055"},    // on drive C there, on none here
           Case{"/both", renamed("/both-old"), {"FSQry", "FSQry"}, "QRV1057"},
           Case{"/new", remote, {}, ""},                           // remote file systems keep their names
           Case{"/new", noName, {}, ""},
           Case{"/new", notOne, {}, ""},
       }) {
    size_t m = mark();
    EXPECT_EQ(0, fsNameMigrate(s, spec(c.current), &c.fi)) << c.current;
    EXPECT_EQ(c.verbs, fsVerbNames(m)) << c.current << " " << c.fi.fsReservedSpace;
    // The log is read whole and not from the start of the case, so a message id proves something
    // for one case only.
    if (*c.message) {
      EXPECT_NE(std::string::npos, errorLog().find(c.message)) << errorLog();
    }
  }
  // The same drive on both sides renames.
  fsInfo_t sameDrive = renamed("/old", 'C');
  size_t m = mark();
  EXPECT_EQ(0, fsNameMigrate(s, spec("/new"), &sameDrive));
  EXPECT_EQ((std::vector<std::string>{"FSQry", "FSQry", "FSUpd"}), fsVerbNames(m));
  EXPECT_EQ(older, fsVerbs(m)[2].num("number"));
}

// The server takes a queried name as a pattern: a name with '?' or '*'
// must not take another file space's number or dates.
TEST_F(MovingClock, ANameWithWildcardsIsItsOwnFileSpace) {
  uint32_t other = addOnServer(s, "/mnt/ab");
  size_t m = mark();
  // The name to register and the spec differ on purpose. The spec points at /, which the machine
  // has, so the file system can be described although nothing need be mounted at /mnt/a?.
  ASSERT_EQ(0, check("/mnt/a?", spec("/")));
  // The query is answered, but with /mnt/ab. As that is not the exact name, the file space counts
  // as unknown and is added with a number of its own.
  EXPECT_EQ((std::vector<std::string>{"FSQry", "FSAdd", "FSQry"}), fsVerbNames(m));
  EXPECT_EQ(1u, record.addedNow);
  EXPECT_NE(0u, record.fsID);
  EXPECT_NE(other, record.fsID);
  uint32_t mine = record.fsID;

  m = mark();
  // Now two file spaces fit the pattern, and the update has to pick the number whose name is
  // exactly /mnt/a?.
  ASSERT_EQ(0, check("/mnt/a?", spec("/")));
  EXPECT_EQ((std::vector<std::string>{"FSQry", "FSUpd"}), fsVerbNames(m));
  EXPECT_EQ(mine, fsVerbs(m)[1].num("number"));

  // /mnt/ab answers the query first; its date is a minute older.
  nfDate theirs{}, ours{};
  // The order matters: this update moves the clock on, so the second completion is a minute later.
  // With a clock standing still both dates would be equal and a date taken from the wrong file
  // space would go unnoticed.
  ASSERT_EQ(0, fsIncrDateUpdate(s, other, "/mnt/ab", FS_UPD_BACK_COMPLETE, &theirs));
  ASSERT_EQ(0, fsIncrDateUpdate(s, mine, "/mnt/a?", FS_UPD_BACK_COMPLETE, &ours));
  EXPECT_NE(dateText(theirs), dateText(ours));
  corrSTable_t* t = new_CorrSTable(s, "NODE1");
  ASSERT_EQ(0, t->ctGetTable(t));
  EXPECT_EQ(dateText(ours), dateText(t->ctGetBackCompleteDate(t, t->ctFindItem(t, mine, nullptr))));
  delete_CorrSTable(t);
}

TEST_F(Registration, DateUpdatesRefusedOrOfAFileSpaceThatIsGone) {
  uint32_t number = addOnServer(s, "/data");
  size_t m = mark();
  nfDate d{};
  // A name selector and an empty selector are both turned down with 113 before any verb is sent,
  // with or without a date to fill.
  EXPECT_EQ(113, fsIncrDateUpdate(s, number, "/data", FS_UPD_NAME, &d));
  EXPECT_EQ(113, fsIncrDateUpdate(s, number, "/data", 0, nullptr));
  EXPECT_TRUE(fsVerbNames(m).empty());  // nothing reaches the server
  EXPECT_NE(std::string::npos, errorLog().find("is not a date selector")) << errorLog();

  // The number is updated, the name queried has no file space: zero.
  d = nfDate{{1, 1}, 1, 1, 1, 1, 1};
  ASSERT_EQ(0, fsIncrDateUpdate(s, number, "/elsewhere", FS_UPD_BACK_START, &d));
  EXPECT_EQ(kNoDate, dateText(d));
  // A number the server lacks: the update's reason.
  EXPECT_EQ(2, fsIncrDateUpdate(s, number + 7, "/data", FS_UPD_BACK_START, nullptr));
  EXPECT_NE(std::string::npos, errorLog().find("fsIncrDateUpdate: updating file space")) << errorLog();
}

TEST_F(Registration, AFileSystemThatCannotBeDescribedIsNotRegistered) {
  size_t m = mark();
  // The description is taken before the server is asked anything, so the failure leaves no verb in
  // the log.
  EXPECT_EQ(104, check("/no/such/file/system", spec("/no/such/file/system")));
  EXPECT_TRUE(fsVerbNames(m).empty());
  EXPECT_NE(std::string::npos, errorLog().find("fsCheckAdd: the file system of /no/such/file/system")) << errorLog();
}

// One field of a file space found by name, changed with the stand-in's
// store at hand.
class FieldUpdates : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    if (HasFatalFailure()) return;
    // Connections 2 to 4 each get one malformed file-space answer.
    ASSERT_TRUE(start({"--conn", "2", "--hostile", "pair", "--conn", "3", "--hostile", "pair", "--conn", "4",
                       "--hostile", "pair"},
                      zqtest::StandIn::Store::Directory))
        << srv->error();
    s = signedOn();
    ASSERT_NE(s, nullptr);
  }
  // The order makes two readings comparable as a whole. The columns are number 0, name 1, type 2
  // and delimiter 3, which is what Case::column counts by.
  zqtest::Rows spaces() const {
    return zqtest::query(srv->storeDir(), "SELECT number, name, type, delimiter FROM filespaces ORDER BY number, name");
  }
  // Zero stands for no row as well as for several rows of that name.
  uint32_t numberOf(const std::string& name) const {
    auto rows = zqtest::query(srv->storeDir(), ("SELECT number FROM filespaces WHERE name='" + name + "'").c_str());
    return rows.size() == 1 ? static_cast<uint32_t>(std::stoul(rows[0][0])) : 0;
  }
  Sess_o* s = nullptr;
};

TEST_F(FieldUpdates, ByNameFoundMissingOrAnsweredBadly) {
  uint32_t data = addOnServer(s, "/data"), home = addOnServer(s, "/home");
  uint32_t ab = addOnServer(s, "/mnt/ab"), cd = addOnServer(s, "/mnt/cd");
  // After /mnt/cd, so that /mnt/cd answers its name first.
  ASSERT_EQ(0, cuFSAdd(s, "/mnt/c?", "EXT4", nullptr, 0, '/', 0, 0, 1, 0, 1));
  uint32_t cq = numberOf("/mnt/c?");
  // The cases in which another file space answers first rest on this order, so the test stops here
  // if it does not hold.
  ASSERT_GT(cq, cd);
  // The stand-in never answers number 0 nor one name twice (its store
  // holds a name once a node): both made behind its back.
  addOnServer(s, "/zero");
  uint32_t twice = addOnServer(s, "/twice");
  zqtest::execute(srv->storeDir(), "UPDATE filespaces SET number=0 WHERE name='/zero'");
  // A table made from a SELECT does not take over the key of the old one, so it accepts a second
  // row with the same name. The copy gets the number plus 100, which makes it a different file
  // space called /twice.
  zqtest::execute(srv->storeDir(),
                  ("CREATE TABLE copied AS SELECT * FROM filespaces; DROP TABLE filespaces;"
                   "ALTER TABLE copied RENAME TO filespaces;"
                   "INSERT INTO filespaces SELECT node, number + 100, name, type, info, delimiter, fsinfo, occupancy,"
                   " capacity, backup_start, backup_complete, added FROM filespaces WHERE number=" +
                   std::to_string(twice))
                      .c_str());
  // Without both rows the answered-twice cases would test nothing.
  ASSERT_EQ(2u, zqtest::query(srv->storeDir(), "SELECT 1 FROM filespaces WHERE name='/twice'").size());

  // The text logged when the number given and the number the server has for the name disagree.
  auto notThis = [](uint32_t n, const char* name) {
    return "file space " + std::to_string(n) + " is not the server's file space " + name;
  };
  const std::string answeredTwice = "the server answered file space /twice more than once";
  using Call = std::function<int(Sess_o*)>;
  // The defaults describe a call that sends no update: number 0 means that the store must stay as
  // it is. A case that does update gives the number, the selector, the logged field and value, and
  // the column and value in the store.
  struct Case {
    const char* what;
    Call call;
    int rc;
    std::vector<std::string> verbs;
    uint32_t number = 0;      // the FSUpd's file space, whose store row changes
    unsigned selector = 0;
    const char* field = "";   // the FSUpd's field in the log, its value there
    std::string logged{};
    int column = 0;           // and in the store
    std::string stored{};
    std::string message{};    // in the error log afterwards ("": nothing of these routines)
    bool malformed = false;   // on a connection whose first answer is malformed
  };
  const std::vector<std::string> queried = {"FSQry"}, updated = {"FSQry", "FSUpd"}, none;
  // The codes follow how far a call gets. A null argument gives 109 with no verb sent. An answer
  // that is malformed, doubled or numbered 0 gives 136. A name not found gives 133 for type and
  // delimiter, and 124 for fsNameUpdate, which also gives 124 when the name has another number.
  // Delimiters are logged and stored as character codes, so a backslash is 92 and a colon 58. The
  // malformed type case sends JFS where XFS is stored by then, so a wrongly sent update would
  // show.
  const std::vector<Case> cases = {
      {"type", [](Sess_o* x) { return fsTypeUpdate(x, "/data", "XFS"); }, 0, updated, data, 2, "fstype", "XFS", 2,
       "XFS"},
      {"type of a file space the server lacks", [](Sess_o* x) { return fsTypeUpdate(x, "/gone", "XFS"); }, 133,
       queried},
      {"type, the pattern takes only another", [](Sess_o* x) { return fsTypeUpdate(x, "/mnt/a?", "XFS"); }, 133,
       queried},
      {"type, another answers first", [](Sess_o* x) { return fsTypeUpdate(x, "/mnt/c?", "BTRFS"); }, 0, updated, cq,
       2, "fstype", "BTRFS", 2, "BTRFS"},
      {"type, answered twice", [](Sess_o* x) { return fsTypeUpdate(x, "/twice", "XFS"); }, 136, queried},
      {"type, answered with number 0", [](Sess_o* x) { return fsTypeUpdate(x, "/zero", "XFS"); }, 136, queried},
      {"type, answer malformed", [](Sess_o* x) { return fsTypeUpdate(x, "/data", "JFS"); }, 136, queried, 0, 0, "",
       "", 0, "", "", true},
      {"no type", [](Sess_o* x) { return fsTypeUpdate(x, "/data", nullptr); }, 109, none},
      {"no name", [](Sess_o* x) { return fsTypeUpdate(x, nullptr, "XFS"); }, 109, none},

      {"delimiter", [](Sess_o* x) { return fsDirDelimiterUpdate(x, "/home", "\\"); }, 0, updated, home, 128,
       "delimiter", "92", 3, "92"},
      {"delimiter of a file space the server lacks", [](Sess_o* x) { return fsDirDelimiterUpdate(x, "/gone", ":"); },
       133, queried},
      {"delimiter, another answers first", [](Sess_o* x) { return fsDirDelimiterUpdate(x, "/mnt/c?", ":"); }, 0,
       updated, cq, 128, "delimiter", "58", 3, "58"},
      {"delimiter, answered twice", [](Sess_o* x) { return fsDirDelimiterUpdate(x, "/twice", ":"); }, 136, queried},
      {"delimiter, answer malformed", [](Sess_o* x) { return fsDirDelimiterUpdate(x, "/data", ":"); }, 136, queried,
       0, 0, "", "", 0, "", "", true},
      {"no delimiter", [](Sess_o* x) { return fsDirDelimiterUpdate(x, "/data", nullptr); }, 109, none},

      // The name the server confirms is sent as the file space's name.
      {"name", [=](Sess_o* x) { return fsNameUpdate(x, home, "/home"); }, 0, updated, home, 1, "name", "/home", 1,
       "/home"},
      {"name, another answers first", [=](Sess_o* x) { return fsNameUpdate(x, cq, "/mnt/c?"); }, 0, updated, cq, 1,
       "name", "/mnt/c?", 1, "/mnt/c?"},
      {"name of no file space", [=](Sess_o* x) { return fsNameUpdate(x, data, "/gone"); }, 124, queried, 0, 0, "", "",
       0, "", notThis(data, "/gone")},
      {"name of another file space", [=](Sess_o* x) { return fsNameUpdate(x, home, "/data"); }, 124, queried, 0, 0,
       "", "", 0, "", notThis(home, "/data")},
      // /mnt/ab answers the pattern, but the name is not its own.
      {"name, the pattern takes only another", [=](Sess_o* x) { return fsNameUpdate(x, ab, "/mnt/a?"); }, 124,
       queried, 0, 0, "", "", 0, "", notThis(ab, "/mnt/a?")},
      {"name, answered twice", [=](Sess_o* x) { return fsNameUpdate(x, twice, "/twice"); }, 136, queried, 0, 0, "", "",
       0, "", answeredTwice},
      {"name, answered with number 0", [](Sess_o* x) { return fsNameUpdate(x, 0, "/zero"); }, 136, queried},
      {"name, answer malformed", [=](Sess_o* x) { return fsNameUpdate(x, data, "/data"); }, 136, queried, 0, 0, "", "",
       0, "", "", true},
      {"no new name", [=](Sess_o* x) { return fsNameUpdate(x, data, nullptr); }, 109, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Signing on comes before the two positions below are taken, so what it logs is not counted
    // for the case.
    Sess_o* x = c.malformed ? signedOn() : s;
    ASSERT_NE(x, nullptr);
    // The expectation is read from the store as the earlier cases left it, then changed in the one
    // column this case updates. The cases therefore build on each other without having to list the
    // whole store.
    zqtest::Rows expected = spaces();
    for (auto& row : expected)
      if (c.number && row[0] == std::to_string(c.number)) row[c.column] = c.stored;
    size_t logBefore = errorLog().size();
    size_t m = mark();

    EXPECT_EQ(c.rc, c.call(x));
    auto verbs = fsVerbs(m);
    EXPECT_EQ(c.verbs, fsVerbNames(m));
    // A wrong verb list is not a fatal failure, so the size is tested again before the second verb
    // is looked at.
    if (c.number && verbs.size() == 2) {
      EXPECT_EQ(c.number, verbs[1].num("number"));
      EXPECT_EQ(c.selector, verbs[1].num("selector"));
      EXPECT_EQ(c.logged, verbs[1].get(c.field));
    }
    // This makes sure the malformed answer really went out during the call, and that 136 did not
    // come from some other cause.
    if (c.malformed) {
      auto log = srv->log();
      EXPECT_TRUE(std::any_of(log.begin() + m, log.end(), [](const zqtest::VerbLine& l) {
        return l.is("out", "FSQryResp") && l.get("hostile") == "pair";
      }));
    }
    // All rows are compared, so an update that hit a neighbour such as /mnt/cd in place of /mnt/c?
    // fails here.
    EXPECT_EQ(expected, spaces());
    std::string logged = errorLog().substr(logBefore);
    // Other lines may be logged without a message being expected; it is fsNameUpdate that must
    // have stayed silent.
    if (c.message.empty()) {
      EXPECT_EQ(std::string::npos, logged.find("fsNameUpdate")) << logged;
    } else {
      EXPECT_NE(std::string::npos, logged.find(c.message)) << logged;
    }
  }
}

TEST_F(FieldUpdates, DrivesLabelsAndNameListsHaveNothingToDoHere) {
  addOnServer(s, "/data");
  // Filled beforehand, so that the empty string found at the end shows that fsGetLabel cleared it.
  char label[16] = "stale";
  struct Case {
    const char* what;
    std::function<int()> call;
    int rc;
    const char* message;  // in the error log afterwards, or ""
  };
  const Case cases[] = {
      {"fsDriveUpdate", [] { return fsDriveUpdate(); }, 131, "file spaces have no drive on this platform"},
      {"fsGetLabel", [&] { return fsGetLabel("/data", label, sizeof label); }, 0, ""},
      {"fsGetLabel without a buffer", [] { return fsGetLabel("/data", nullptr, 0); }, 0, ""},
      {"fsCheckLabel", [&] { return fsCheckLabel(s, "/data"); }, 0, ""},
      {"fsCheckDupLabel", [&] { return fsCheckDupLabel(s, "DATA"); }, 0, ""},
      {"fsUpdFSnameEntry", [] { return fsUpdFSnameEntry("/data"); }, 0, ""},
      {"fsDelFSnameEntry", [] { return fsDelFSnameEntry("/data"); }, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zqtest::Rows before = spaces();
    size_t logBefore = errorLog().size();
    size_t m = mark();
    EXPECT_EQ(c.rc, c.call());
    // The whole verb log must keep its length, which is stricter than the file-space verbs alone
    // and covers all traffic.
    EXPECT_EQ(m, mark());  // nothing reaches the server
    EXPECT_EQ(before, spaces());
    std::string logged = errorLog().substr(logBefore);
    if (*c.message) {
      EXPECT_NE(std::string::npos, logged.find(c.message)) << logged;
    } else {
      // Stricter than in the test above: a case without a message must log nothing whatsoever.
      EXPECT_EQ("", logged);
    }
  }
  EXPECT_STREQ("", label);
}

}  // namespace
