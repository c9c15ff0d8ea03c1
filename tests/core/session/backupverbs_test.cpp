// The backup verbs byte for byte, as the session's send slot gets them.
#include "backupverbs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "objverbfixture.h"

using namespace sesstest;

namespace {

using BackupVerbTest = ObjVerbTest;

// The delimiter has moved from the front of the low-level name to the end of the high-level one:
// the tests pass "/home/u" and "/f.txt", and the verbs carry 8 and 5 bytes, hence the pairs (0, 8)
// and (8, 5).
const std::string kNames = hexOf("/home/u/") + hexOf("f.txt");

// Each row runs one builder and compares the whole verb in hex: two bytes of length, the verb
// type, A5, the fixed fields, then the variable data. Offsets in a pair count from the end of the
// fixed fields, so BackDel is 21 + 8 + 5 = 34 bytes, 0x22 in its header. Argument order is not
// wire order: the 2, 3 given to cuBackIns are sent as 3, 2.
TEST_F(BackupVerbTest, EachBuilderWritesItsFieldsByName) {
  Bytes rec = attribRecord(4096);
  const std::string recHex = hex(rec);
  fileSpec_t* file = spec("/home/u", "/f.txt");
  fileSpec_t* pattern = spec("/home", "*");
  nfDate pit = {{0x07, 0xE8}, 3, 14, 9, 26, 53};
  struct Case {
    const char* name;
    std::function<int()> build;
    std::string bytes;
  } cases[] = {
      // 43 + 8 + 5 + 4 + 97: pairs (0, 8), (8, 5), (13, 4), (17, 97).
      {"BackIns", [&] { return cuBackIns(s, file, 1, 2, 3, "root", rec.data(), 97, 0, 4096, MEDIA_WAIT_YES); },
       "009D8DA5" "00000007" "01" "00000008" "00080005" "00000003" "00000002" "000D0004" "00110061"
       "00000000" "00001000" "00" "02" + kNames + hexOf("root") + recHex},
      {"BackDel", [&] { return cuBackDel(s, file, 1, 3); },
       "00228CA5" "00000007" "01" "00000008" "00080005" "00000003" + kNames},
      {"BackRebind", [&] { return cuBackRebind(s, file, 1, 3, 9); },
       "002690A5" "00000007" "01" "00000008" "00080005" "00000003" "00000009" + kNames},
      // No owner: its pair stays 0 and the record follows the names.
      {"BackUpd attributes", [&] { return cuBackUpd(s, file, 1, 3, nullptr, rec.data(), 97, BACK_UPD_ATTRIBS); },
       "008D91A5" "00000007" "01" "00000008" "00080005" "00000003" "0002" "00000000" "000D0061" + kNames +
           recHex},
      {"BackUpd owner", [&] { return cuBackUpd(s, file, 1, 3, "root", nullptr, 0, 1); },
       "003091A5" "00000007" "01" "00000008" "00080005" "00000003" "0001" "000D0004" "00000000" + kNames +
           hexOf("root")},
      {"BackRename", [&] { return cuBackRename(s, 7, 1, "/home/u", "/f.txt", "/home/v", "/g.txt"); },
       "003396A5" "00000007" "01" "00000008" "00080005" "000D0008" "00150005" + kNames + hexOf("/home/v/") +
           hexOf("g.txt")},
      {"BackActiveQry", [&] { return cuBackActiveQry(s, 7, 2); }, "000960A5" "00000007" "02"},
      // Type 255 with the pattern "*": the delimiter is added to /home and
      // "*" goes whole; an empty owner is "*". Minus infinity is all zero.
      {"BackQry", [&] { return cuBackQry(s, "node1", pattern, 255, 0, 0, "", BACK_STATE_ACTIVE, 2, nullptr); },
       "003847A5" "00000005" "00000007" "FF" "00050006" "000B0001" "00000000" "00000000" "000C0001" "01" "00"
       "02" "00000000000000" + hexOf("NODE1") + hexOf("/home/") + "18" "18"},
      // Filter words in their own places, a point in time, a pattern that
      // begins with the delimiter shifted as usual.
      {"BackQry at a point in time",
       [&] {
         // The third argument is the file space number, 7 in the other rows. The filter words
         // 0x11, 0x22 are sent in reverse order, and "*" and "?" become the single bytes 18 and
         // 19.
         fileSpec_t* f = spec("/home/u", "/f*.txt", 8);
         return cuBackQry(s, "n", f, 1, 0x11, 0x22, "ow?er", BACK_STATE_ANY, 1, &pit);
       },
       "003F47A5" "00000001" "00000008" "01" "00010008" "00090006" "00000022" "00000011" "000F0005" "FF" "00"
       "01" "07E8030E091A35" + hexOf("N") + hexOf("/home/u/") + hexOf("f") + "18" + hexOf(".txt") +
           hexOf("ow") + "19" + hexOf("er")},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.build(), 0) << c.name;
    EXPECT_EQ(sentOne(), c.bytes) << c.name;
  }
}

// With code set 22 the owner and node go out in EBCDIC while the object names keep their bytes.
// Both verbs checked here have 43 fixed bytes, so substr(86) starts at the variable data.
TEST_F(BackupVerbTest, OwnersAndNodesAreConvertedNamesNever) {
  s->sessSetUint8(s, sfServerCodeSet, 22);
  fileSpec_t* file = spec("/home/u", "/f.txt");
  ASSERT_EQ(cuBackIns(s, file, 1, 2, 3, "root", nullptr, 0, 0, 0, MEDIA_WAIT_NO), 0);
  // The names as held, the owner in EBCDIC, no record.
  EXPECT_EQ(sentOne().substr(86), kNames + "999696A3");
  // The node is put in upper case before it is converted, so "ab" gives C1C2. A null owner counts
  // as "*", whose byte stays 18 in this code set too.
  ASSERT_EQ(cuBackQry(s, "ab", file, 1, 0, 0, nullptr, BACK_STATE_INACTIVE, 2, nullptr), 0);
  EXPECT_EQ(sentOne().substr(86), "C1C2" + kNames + "18");
}

// Both name parts are equal, so the call succeeds without a verb; a caller cannot take 0 as proof
// that something was sent.
TEST_F(BackupVerbTest, ARenameToTheSameNamesSendsNothing) {
  wire();
  EXPECT_EQ(cuBackRename(s, 7, 1, "/home/u", "/f.txt", "/home/u", "/f.txt"), 0);
  EXPECT_TRUE(tap->sent.empty());
}

TEST_F(BackupVerbTest, AFailedSendIsReturned) {
  wire();
  // Replacing the session's send slot makes every later send fail with a code that the builders
  // must hand back unchanged.
  s->sessSendVerb = [](Sess_o*, const unsigned char*) { return -50; };
  fileSpec_t* file = spec("/home/u", "/f.txt");
  EXPECT_EQ(cuBackDel(s, file, 1, 3), -50);
  EXPECT_EQ(cuBackQry(s, "n", file, 1, 0, 0, "*", 1, 1, nullptr), -50);
  // The low-level names must differ here, or the rename would return 0 before it reached the
  // failing send.
  EXPECT_EQ(cuBackRename(s, 7, 1, "/a", "/b", "/a", "/c"), -50);
  EXPECT_NE(errorLog().find("cuBackDel: Received rc -50"), std::string::npos) << errorLog();
  EXPECT_NE(errorLog().find("cuBackRename: Received rc: -50 trying to send BackRename verb"), std::string::npos);
}

TEST_F(BackupVerbTest, AFieldTooLongForItsPairIsRefused) {
  wire();
  // A pair holds its length in two bytes, at most 65535. An owner of 70000 characters must be
  // refused, since a cut-off length would describe the wrong data.
  std::string owner(70000, 'o');
  fileSpec_t* file = spec("/home/u", "/f.txt");
  EXPECT_EQ(cuBackIns(s, file, 1, 2, 3, owner.c_str(), nullptr, 0, 0, 0, 1), RC_VERB_TOO_LONG);
  EXPECT_TRUE(tap->sent.empty());
}

TEST_F(BackupVerbTest, AZeroIdentifierIsTheCallersFault) {
  wire();
  fileSpec_t* none = spec("/home/u", "/f.txt", 0);
  fileSpec_t* file = spec("/home/u", "/f.txt");
  // Each call has one zero among its required numbers: the file space, from the spec or passed
  // directly, or one of the identifiers.
  std::function<int()> calls[] = {
      [&] { return cuBackIns(s, none, 1, 2, 3, "", nullptr, 0, 0, 0, 1); },
      [&] { return cuBackIns(s, file, 1, 0, 3, "", nullptr, 0, 0, 0, 1); },
      [&] { return cuBackIns(s, file, 1, 2, 0, "", nullptr, 0, 0, 0, 1); },
      [&] { return cuBackDel(s, file, 1, 0); },
      [&] { return cuBackRebind(s, file, 1, 3, 0); },
      [&] { return cuBackUpd(s, none, 1, 3, nullptr, nullptr, 0, 2); },
      [&] { return cuBackActiveQry(s, 0, 1); },
      [&] { return cuBackQry(s, "n", none, 1, 0, 0, "", 1, 1, nullptr); },
  };
  // In a debug build the call runs in a child process that must die with this text. With NDEBUG it
  // runs here instead, and the inner EXPECT_EQ checks the returned code.
  for (auto& call : calls) EXPECT_DEBUG_DEATH(EXPECT_EQ(call(), RC_UNEXPECTED), "required identifier");
  EXPECT_TRUE(tap->sent.empty());
}

}  // namespace
