// File-space registration against the stand-in: each sequence as its verb
// log shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
  int operator()(Sess_o* s, const char* name, fileSpec_t* sp, uint8_t drive = 0) {
    record = fsRegRecord_t{};
    std::memset(type, 0, sizeof type);
    std::memset(info, 0xEE, sizeof info);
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
  void TearDown() override {
    for (fileSpec_t* p : specs) fmDeleteFileSpec(p);
    StandInTest::TearDown();
  }
  fileSpec_t* spec(const char* fs) {
    specs.push_back(fmNewFileSpec(fs, "", ""));
    return specs.back();
  }
  int check(const char* name, fileSpec_t* sp, uint8_t drive = 0) { return reg(s, name, sp, drive); }
  // The description of a local file system that once had another name.
  static fsInfo_t renamed(const char* older, unsigned char localDrive = 0) {
    fsInfo_t fi{};
    fi.fsOne1 = fi.fsOne2 = 1;
    fi.fsReserved1 = localDrive;
    std::snprintf(fi.fsReservedSpace, sizeof fi.fsReservedSpace, "%s", older);
    return fi;
  }
  std::vector<std::string> moreArgs;
  Sess_o* s = nullptr;
  Reg reg;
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
  size_t m = mark();
  ASSERT_EQ(0, check("/", root, 5));
  EXPECT_EQ((std::vector<std::string>{"FSQry", "FSAdd", "FSQry"}), fsVerbNames(m));
  EXPECT_EQ(1u, record.addedNow);
  EXPECT_NE(0u, record.fsID);
  EXPECT_EQ(record.fsID, root->fsID);
  EXPECT_EQ(kNoDate, dateText(record.backStartDate));
  EXPECT_EQ(kNoDate, dateText(record.backCompleteDate));
  EXPECT_EQ(5, info[7]);
  for (int i = 0; i < 7; i++) EXPECT_EQ(0, info[i]);
  fsInfo_t fi{};
  ASSERT_EQ(0, GetFSInfo("/", &fi));
  EXPECT_STREQ(fi.fsType, type);
  EXPECT_EQ('/', record.delimiter);
  uint32_t number = record.fsID;

  // Found again by name and number, through the table.
  corrSTable_t* t = new_CorrSTable(s, "NODE1");
  ASSERT_EQ(0, t->ctGetTable(t));
  EXPECT_EQ(t->ctFindItem(t, number, nullptr), t->ctFindItem(t, 0, "/"));
  ASSERT_NE(nullptr, t->ctFindItem(t, 0, "/"));

  // A second registration refreshes it.
  m = mark();
  ASSERT_EQ(0, check("/", root, 5));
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
  ASSERT_EQ((std::vector<std::string>{"FSQry", "FSQry", "FSUpd"}), fsVerbNames(m));
  EXPECT_EQ("/", renaming[0].get("pattern"));
  EXPECT_EQ("/srv/new", renaming[1].get("pattern"));
  EXPECT_EQ(1u, renaming[2].num("selector"));
  EXPECT_EQ(number, renaming[2].num("number"));
  EXPECT_EQ("/srv/new", renaming[2].get("name"));
  EXPECT_NE(std::string::npos, errorLog().find("QRV1053")) << errorLog();
  ASSERT_EQ(0, t->ctGetTable(t));
  EXPECT_EQ(nullptr, t->ctFindItem(t, 0, "/"));
  EXPECT_STREQ("/srv/new", t->ctGetFilespaceName(t, t->ctFindItem(t, number, nullptr)));

  // Its incremental dates: the start alone, then the completion read back.
  m = mark();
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
  ASSERT_EQ(0, fsIncrDateUpdate(s, number, "/srv/new", FS_UPD_BACK_START, &start));
  EXPECT_EQ(kClock, dateText(start));
  ASSERT_EQ(0, t->ctGetTable(t));
  _CorrSInfo* e = t->ctFindItem(t, number, nullptr);
  EXPECT_EQ(kClock, dateText(t->ctGetBackStartDate(t, e)));
  EXPECT_EQ(kClock, dateText(t->ctGetBackCompleteDate(t, e)));
  delete_CorrSTable(t);
}

TEST_F(Registration, MigrationThatChangesNothing) {
  uint32_t older = addOnServer(s, "/old", "EXT4", 3);
  addOnServer(s, "/both");
  addOnServer(s, "/both-old");
  struct Case {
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
  ASSERT_EQ(0, check("/mnt/a?", spec("/")));
  EXPECT_EQ((std::vector<std::string>{"FSQry", "FSAdd", "FSQry"}), fsVerbNames(m));
  EXPECT_EQ(1u, record.addedNow);
  EXPECT_NE(0u, record.fsID);
  EXPECT_NE(other, record.fsID);
  uint32_t mine = record.fsID;

  m = mark();
  ASSERT_EQ(0, check("/mnt/a?", spec("/")));
  EXPECT_EQ((std::vector<std::string>{"FSQry", "FSUpd"}), fsVerbNames(m));
  EXPECT_EQ(mine, fsVerbs(m)[1].num("number"));

  // /mnt/ab answers the query first; its date is a minute older.
  nfDate theirs{}, ours{};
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
  EXPECT_EQ(104, check("/no/such/file/system", spec("/no/such/file/system")));
  EXPECT_TRUE(fsVerbNames(m).empty());
  EXPECT_NE(std::string::npos, errorLog().find("fsCheckAdd: the file system of /no/such/file/system")) << errorLog();
}

}  // namespace
