// The archive verbs byte for byte, and the server level ArchUpd needs.
#include "archiveverbs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "backupverbs.h"
#include "objverbfixture.h"

using namespace sesstest;

namespace {

using ArchiveVerbTest = ObjVerbTest;

// The names as they travel, with the delimiter moved to the end of the first. They take 8 + 5 = 13
// bytes, which is why the owner behind them starts at offset 000D.
const std::string kNames = hexOf("/home/u/") + hexOf("f.txt");

TEST_F(ArchiveVerbTest, EachBuilderWritesItsFieldsByName) {
  // ArchUpd is refused below this level, so its case in the table depends on this line.
  s->sessSetServerLevel(s, 3, 1, 2, 1);
  Bytes rec = attribRecord(10);
  fileSpec_t* file = spec("/home/u", "/f.txt");
  fileSpec_t* all = spec("/home/u", "*");
  // Dates travel as seven bytes, unchanged: 07E8 is the year 2024. A null date is sent as seven
  // zero bytes.
  nfDate lower = {{0x07, 0xE8}, 1, 2, 3, 4, 5}, upper = {{0xFF, 0xFF}, 0, 0, 0, 0, 0};
  // The ArchIns fixed part is 47 bytes. With names 13, owner 4, description 8 and attributes 97
  // the verb has 169, the 00A9 at its head. Offsets follow the same sums: 13, then 17 (0011), then
  // 25 (0019).
  struct Case {
    const char* name;
    std::function<int()> build;
    std::string bytes;
  } cases[] = {
      {"ArchIns", [&] { return cuArchIns(s, file, 1, 2, 3, "root", "year end", rec.data(), 97, 1, 2, 2); },
       "00A989A5" "00000007" "01" "00000008" "00080005" "00000003" "00000002" "000D0004" "00110008"
       "00190061" "00000001" "00000002" "00" "02" + kNames + hexOf("root") + hexOf("year end") + hex(rec)},
      // Neither owner nor description: both pairs still name the place
      // after the names.
      {"ArchIns bare", [&] { return cuArchIns(s, file, 2, 2, 3, nullptr, nullptr, nullptr, 0, 0, 0, 1); },
       "003C89A5" "00000007" "02" "00000008" "00080005" "00000003" "00000002" "000D0000" "000D0000"
       "000D0000" "00000000" "00000000" "00" "01" + kNames},
      {"ArchDel", [&] { return cuArchDel(s, 1, 2); }, "000C88A5" "00000001" "00000002"},
      {"ArchUpd", [&] { return cuArchUpd(s, 1, 2, 1, "root", nullptr, 0, "new*", 5); },
       "00228AA5" "00000001" "00000002" "0005" "00000004" "00000000" "00040004" + hexOf("root") +
           hexOf("new") + "18"},
      // An empty owner is "*"; no description is an empty field.
      {"ArchQry", [&] { return cuArchQry(s, "node1", all, 255, 0, 0, "", 2, &lower, &upper, nullptr, &upper, nullptr); },
       "005246A5" "00000005" "00000007" "FF" "00050008" "000D0001" "00000000" "00000000" "000E0001" "02"
       "07E80102030405" "FFFF0000000000" "00000000000000" "FFFF0000000000" "000F0000" "00" + hexOf("NODE1") +
           hexOf("/home/u/") + "18" "18"},
      {"ArchDescQry", [&] { return cuArchDescQry(s, "node1", "", &lower, &upper, "y*"); },
       "003645A5" "00000005" "00050002" "00070001" "07E80102030405" "FFFF0000000000"
       "00000000000000000000000000000000" + hexOf("NODE1") + hexOf("y") + "18" "18"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.build(), 0) << c.name;
    EXPECT_EQ(sentOne(), c.bytes) << c.name;
  }
}

TEST_F(ArchiveVerbTest, DescriptionsAreNeverConverted) {
  s->sessSetUint8(s, sfServerCodeSet, 22);
  fileSpec_t* file = spec("/home/u", "/f.txt");
  // Owner and description are the same text, so only the conversion can tell them apart: the owner
  // goes out as 8182, the description stays 6162.
  ASSERT_EQ(cuArchIns(s, file, 1, 2, 3, "ab", "ab", nullptr, 0, 0, 0, 1), 0);
  // 94 hex digits skip the 47 fixed bytes.
  EXPECT_EQ(sentOne().substr(94), kNames + "8182" + hexOf("ab"));
  ASSERT_EQ(cuArchQry(s, "n", file, 1, 0, 0, "ab", 1, nullptr, nullptr, nullptr, nullptr, "ab"), 0);
  // The fixed part of ArchQry is 67 bytes, or 134 digits. The node behind it is put in upper case
  // and converted, so "n" becomes D5.
  EXPECT_EQ(sentOne().substr(134), "D5" + kNames + "8182" + hexOf("ab"));
}

// The level is compared part by part: a sublevel of 20 on level 1 must not
// count as level 3.1.2.1.
TEST_F(ArchiveVerbTest, ArchUpdNeedsLevelThreeOneTwoOne) {
  struct Case {
    uint16_t v, r, l, sub;
    bool sends;
  } cases[] = {
      {3, 1, 2, 0, false}, {3, 1, 2, 1, true}, {3, 1, 1, 20, false}, {3, 0, 9, 99, false},
      {2, 9, 9, 9, false}, {3, 1, 3, 0, true}, {3, 2, 0, 0, true},   {4, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    s->sessSetServerLevel(s, c.v, c.r, c.l, c.sub);
    EXPECT_EQ(cuArchUpd(s, 1, 2, 1, nullptr, nullptr, 0, nullptr, 0), c.sends ? 0 : RC_SERVER_DOWNLEVEL)
        << c.v << "." << c.r << "." << c.l << "." << c.sub;
    // A refused update must put nothing on the wire, so the count is checked along with the
    // result.
    EXPECT_EQ(tap->sent.size(), c.sends ? 1u : 0u);
    // The tap keeps what was sent, and without this the next accepted level would count two verbs.
    tap->sent.clear();
  }
}

TEST_F(ArchiveVerbTest, AFailedSendIsReturned) {
  // Replaces the session's send function, so both builders get as far as sending and must hand
  // back its -50 unchanged.
  s->sessSendVerb = [](Sess_o*, const unsigned char*) { return -50; };
  EXPECT_EQ(cuArchDel(s, 1, 2), -50);
  EXPECT_EQ(cuArchDescQry(s, "n", "", nullptr, nullptr, nullptr), -50);
  EXPECT_NE(errorLog().find("cuArchDel: Received rc -50"), std::string::npos) << errorLog();
  EXPECT_NE(errorLog().find("cuArchDescQry: Received rc: -50 trying to send ArchQry verb"), std::string::npos);
}

TEST_F(ArchiveVerbTest, AZeroIdentifierIsTheCallersFault) {
  // The last argument makes the file space number 0. The other two calls use a good spec and pass
  // a zero in the argument list instead.
  fileSpec_t* none = spec("/home/u", "/f.txt", 0);
  fileSpec_t* file = spec("/home/u", "/f.txt");
  std::function<int()> calls[] = {
      [&] { return cuArchIns(s, none, 1, 2, 3, "", "", nullptr, 0, 0, 0, 1); },
      [&] { return cuArchIns(s, file, 1, 0, 3, "", "", nullptr, 0, 0, 0, 1); },
      [&] { return cuArchIns(s, file, 1, 2, 0, "", "", nullptr, 0, 0, 0, 1); },
      [&] { return cuArchQry(s, "n", none, 1, 0, 0, "", 2, nullptr, nullptr, nullptr, nullptr, nullptr); },
  };
  // In a debug build the call must die with this message. With NDEBUG the statement simply runs,
  // and the inner check then expects RC_UNEXPECTED.
  for (auto& call : calls) EXPECT_DEBUG_DEATH(EXPECT_EQ(call(), RC_UNEXPECTED), "required identifier");
  EXPECT_TRUE(tap->sent.empty());
}

}  // namespace
