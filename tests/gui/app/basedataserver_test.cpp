// The preferences store and its line list, on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "basedataserver.h"
#include "filereplace.h"
#include "tempfiles.h"

using apptest::readFile;
using apptest::TempDir;
using apptest::writeFile;

namespace {

// Copies the lines out in order through getLine, so a test can compare content and order in one
// step.
std::vector<std::string> linesOf(TextStoreClass& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.getNumberOfLines(); ++i) out.emplace_back(s.getLine(i));
  return out;
}

}  // namespace

TEST(PreferencesStore, FindsAKeyOnlyAsAWholeKey) {
  TempDir dir;
  writeFile(dir.file(".tavorc"),
            "Main.Width=640\nMain.Height=480\nMain.WidthMax=900\nSpaced   12\nEq = 34\n# a comment\nEmpty=\nBare\n");
  DcgBaseDataServer s(dir.file(".tavorc").c_str());
  EXPECT_TRUE(s.isLoaded());
  struct Case {
    const char* key;
    int found;
    int value;
    const char* text;
  };
  // An equals sign or blanks may follow the key, or nothing at all. "Eq = 34" reads as 34 but
  // keeps the blank in its text, and a key without a value counts as found, with 0 and an empty
  // text. "Main" and "Main.Wid" are only beginnings of longer keys and are not found.
  const Case cases[] = {
      {"Main.Width", 1, 640, "640"},  {"Main.Height", 1, 480, "480"}, {"Main.WidthMax", 1, 900, "900"},
      {"Main.Wid", 0, -1, ""},        {"Main", 0, -1, ""},            {"Spaced", 1, 12, "12"},
      {"Eq", 1, 34, " 34"},           {"Empty", 1, 0, ""},            {"Bare", 1, 0, ""},
      {"#", 1, 0, "a comment"},       {"", 0, -1, ""},                {"Missing", 0, -1, ""},
  };
  for (const Case& c : cases) {
    // Starts at -1, so a missing key that wrote a value would show.
    int v = -1;
    char text[DcgBaseDataServer::kValueSize] = "";
    EXPECT_EQ(s.getInt(c.key, &v), c.found) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
    EXPECT_EQ(s.getString(c.key, text), c.found) << c.key;
    EXPECT_STREQ(text, c.text) << c.key;
  }
  int v = 0;
  double d = 0;
  EXPECT_EQ(s.getInt(nullptr, &v), 0);
  EXPECT_EQ(s.getInt("Main.Width", nullptr), 0);
  // One stored text serves both readers: "640" also reads as a double.
  EXPECT_EQ(s.getDouble("Main.Width", &d), 1);
  EXPECT_EQ(d, 640.0);
  EXPECT_EQ(s.getString("Main.Width", nullptr), 0);
}

TEST(PreferencesStore, RangedAndDefaultedReads) {
  // Without a path the store lives in memory only.
  DcgBaseDataServer s(nullptr);
  struct Case {
    const char* stored;  // null: no line
    int rc;
    int value;
  };
  const Case cases[] = {
      {"150", 1, 99}, {"0", 1, 1}, {"50", 1, 50}, {"99", 1, 99}, {"-7", 1, 1},
      {"99999999999", 1, 99}, {"junk", 1, 1}, {nullptr, 0, 50},
  };
  for (const Case& c : cases) {
    // Removes the value of the case before, which the last case, with no line at all, depends on.
    s.cgDeleteItem("W.Col");
    if (c.stored) {
      ASSERT_EQ(s.setString("W.Col", c.stored), 1);
    }
    int v = -1;
    // The default is 50 and the range 1 to 99. The default applies only when the key is missing:
    // "junk" reads as 0 and is raised to 1, and a number too large for an int ends at 99. The
    // return value tells whether the key was there, not whether the value was changed to fit.
    EXPECT_EQ(s.getInt("W.Col", &v, 50, 1, 99), c.rc) << (c.stored ? c.stored : "none");
    EXPECT_EQ(v, c.value) << (c.stored ? c.stored : "none");
  }
  int v = -1;
  EXPECT_EQ(s.getInt("Nope", &v, 7), 0);
  EXPECT_EQ(v, 7);
  v = -1;
  EXPECT_EQ(s.getInt("Nope", &v), 0);
  EXPECT_EQ(v, -1) << "a plain read of a missing key writes nothing";
}

TEST(PreferencesStore, RoundTripKeepsForeignLinesAndOrder) {
  TempDir dir;
  const std::string path = dir.file(".tavorc");
  // Has a comment, an empty line, a line ending in CR LF and a line that is no setting, none of
  // which may be lost or moved.
  writeFile(path, "# kept\n\nA=1\r\nforeign text\n");
  {
    DcgBaseDataServer s(path.c_str());
    EXPECT_EQ(s.setInt("B", 5), 1);
    EXPECT_EQ(s.setDouble("C", 2.5), 1);
    // Replaces the value where it stands, while the new keys B, C and D are added at the end.
    EXPECT_EQ(s.setInt("A", 2), 1);
    EXPECT_EQ(s.setString("D", "some text"), 1);
    EXPECT_TRUE(s.isChanged());
    s.saveAllData();
    EXPECT_FALSE(s.isChanged());
    EXPECT_EQ(s.setInt("B", 5), 1);
    EXPECT_FALSE(s.isChanged()) << "the same value again changes nothing";
    // Four lines from the file and three new ones; setting A and repeating B added none.
    EXPECT_EQ(s.getStore()->getNumberOfLines(), 7);
  }
  EXPECT_EQ(readFile(path), "# kept\n\nA=2\nforeign text\nB=5\nC=2.5\nD=some text\n");
  DcgBaseDataServer again(path.c_str());
  int v = 0;
  double d = 0;
  char text[DcgBaseDataServer::kValueSize];
  EXPECT_EQ(again.getInt("B", &v), 1);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(again.getDouble("C", &d), 1);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(again.getString("D", text), 1);
  EXPECT_STREQ(text, "some text");

  // Nothing changed: nothing is written, not even to another path.
  again.saveAllData(dir.file("other").c_str());
  // A nonzero result means the file does not exist, so the save did not even create it.
  EXPECT_NE(access(dir.file("other").c_str(), F_OK), 0);
  DcgBaseDataServer none(dir.file("absent").c_str());
  EXPECT_FALSE(none.isLoaded());
}

TEST(PreferencesStore, RefusesWhatWouldNotReadBack) {
  DcgBaseDataServer s(nullptr);
  const std::string key10(10, 'k');
  struct Case {
    std::string key;
    std::string value;
    int rc;
  };
  // A key of 10 and a value of 480 make a line of 491 characters, below the limit of 499, so it is
  // the value's own limit of 479 that refuses it. A line break is refused as well, since
  // "one\nExtra=1" would come back as a second setting.
  const Case cases[] = {
      {key10, std::string(480, 'v'), 0},
      {key10, std::string(479, 'v'), 1},
      {"Line", "one\nExtra=1", 0},
      {"Line", "one\rtwo", 0},
      {"Bad\nKey", "v", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(s.setString(c.key.c_str(), c.value.c_str()), c.rc) << c.key << c.value.size();
  EXPECT_EQ(s.setString(nullptr, "v"), 0);
  EXPECT_EQ(s.setString("K", nullptr), 0);
  EXPECT_EQ(s.setInt(nullptr, 1), 0);
  // 495 characters of key, the equals sign and five digits make 501.
  EXPECT_EQ(s.setInt(std::string(495, 'k').c_str(), 12345), 0) << "a line over 499 characters";
  EXPECT_EQ(s.setDouble("Bad\nKey", 1.0), 0);
  EXPECT_EQ(s.getStore()->getNumberOfLines(), 1) << "only the 479-character value was stored";
  int v = 0;
  // No part of a refused value may turn up as a key.
  EXPECT_EQ(s.getInt("Extra", &v), 0);
}

TEST(PreferencesStore, DeletesOnlyWhatIsThere) {
  DcgBaseDataServer s(nullptr);
  // Deleting what is not there succeeds without marking the store as changed, whereas a null key
  // is an error.
  EXPECT_EQ(s.cgDeleteItem("Missing"), 1);
  EXPECT_FALSE(s.isChanged());
  EXPECT_EQ(s.cgDeleteItem(nullptr), 0);
  s.setInt("W.Width", 1);
  s.setInt("W.WidthMax", 2);
  s.saveAllData();  // no path: clears nothing, writes nothing
  // The key must match whole here too, or W.WidthMax would go with it.
  EXPECT_EQ(s.cgDeleteItem("W.Width"), 1);
  EXPECT_TRUE(s.isChanged());
  ASSERT_EQ(s.getStore()->getNumberOfLines(), 1);
  EXPECT_STREQ(s.getStore()->getLine(0), "W.WidthMax=2");
}

TEST(PreferencesStore, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file(".tavorc");
  const std::string old = "W.Width=640\n";
  writeFile(path, old);
  DcgBaseDataServer s(path.c_str());
  // Each line takes 106 bytes with its line end, 1060 for the ten, well beyond the 256 allowed
  // below.
  for (int i = 0; i < 10; ++i) s.setString(("Key" + std::to_string(i)).c_str(), std::string(100, 'x').c_str());
  {
    // The limit holds only inside this block, so the checks that follow run without it.
    apptest::FileSizeLimit limit(256);
    EXPECT_EQ(s.getStore()->saveToFile(path.c_str()), -1);
    s.saveAllData();
  }
  // The old content must be intact, which rules out writing straight into the existing file.
  EXPECT_EQ(readFile(path), old);
  EXPECT_EQ(apptest::entriesIn(dir.path), 1u) << "no temporary file is left behind";
  EXPECT_FALSE(s.isChanged());
  EXPECT_EQ(s.getStore()->saveToFile(nullptr), -1);
}

// Pieces of 499 characters, the longest line a set writes: such a line
// reads back whole, and alone; a longer one is cut.
TEST(PreferencesStore, LongLinesAreReadInPieces) {
  TempDir dir;
  writeFile(dir.file("long"), std::string(600, 'a') + "\n\n" + std::string(499, 'b') + "\n" + std::string(498, 'c') +
                                  "\r\nlast");
  TextStoreClass s(dir.file("long").c_str());
  // 600 characters split into 499 and 101. The 499 b's fill a piece exactly and must not leave an
  // empty line behind them, the carriage return after the c's is dropped, and the last line counts
  // without a line end.
  const std::vector<std::string> want{std::string(499, 'a'), std::string(101, 'a'), "", std::string(499, 'b'),
                                      std::string(498, 'c'), "last"};
  EXPECT_EQ(linesOf(s), want);
  // The longest value setString takes, saved and read again.
  const std::string key(10, 'k'), value(479, 'v');
  {
    DcgBaseDataServer d(dir.file("prefs").c_str());
    ASSERT_EQ(d.setString(key.c_str(), value.c_str()), 1);
    // 480 characters of key, the equals sign and the 11 of the number make 492, still within one
    // piece.
    ASSERT_EQ(d.setInt(std::string(480, 'n').c_str(), -1234567890), 1);
    d.saveAllData();
  }
  DcgBaseDataServer back(dir.file("prefs").c_str());
  char got[DcgBaseDataServer::kValueSize];
  ASSERT_EQ(back.getString(key.c_str(), got), 1);
  EXPECT_EQ(value, got);
  int n = 0;
  EXPECT_EQ(back.getInt(std::string(480, 'n').c_str(), &n), 1);
  EXPECT_EQ(n, -1234567890);
  // Two settings give two lines, so neither was split on the way back.
  EXPECT_EQ(back.getStore()->getNumberOfLines(), 2);
}

TEST(PreferencesStore, ServesTheToolkit) {
  DcgBaseDataServer s(nullptr);
  // Registers the store's functions with the toolkit, whose calls below then take the store as
  // their first argument.
  MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
  EXPECT_EQ(MotifStoreSetInt(&s, "MotifShell.OffsetX", 4), 1);
  int v = 0;
  EXPECT_EQ(MotifStoreGetInt(&s, "MotifShell.OffsetX", &v), 1);
  EXPECT_EQ(v, 4);
  // The toolkit's reads match whole keys as well.
  EXPECT_EQ(MotifStoreGetInt(&s, "MotifShell", &v), 0);
  // The registration is global; clearing it keeps later tests from using these functions.
  MotifSetStoreOps(nullptr);
}

TEST(TextStore, EditsLinesInPlace) {
  TextStoreClass s;
  for (const char* t : {"a", "b", "c", "d"}) s.addLine(t);
  // A null text is stored as an empty line, at index 4.
  s.addLine(nullptr);
  // Forward, backward and forward again across the remembered position.
  EXPECT_STREQ(s.getLine(2), "c");
  EXPECT_STREQ(s.getLine(0), "a");
  EXPECT_STREQ(s.getLine(3), "d");
  EXPECT_STREQ(s.getLine(4), "");
  // Null marks an index outside the list, which sets it apart from an empty line.
  EXPECT_EQ(s.getLine(5), nullptr);
  EXPECT_EQ(s.getLine(-1), nullptr);

  s.changeLine(3, "D");
  s.changeLine(9, "ignored");
  s.insertLine(0, "first");
  s.insertLine(2, "mid");
  // An insert beyond the end appends, whereas a change beyond the end or a negative index does
  // nothing. The list is now first, a, mid, b, c, D, the empty line and last, so the empty one
  // stands at 6.
  s.insertLine(99, "last");
  s.insertLine(-1, "ignored");
  s.deleteLine(6);  // the empty line
  s.deleteLine(-1);
  s.deleteLine(99);
  EXPECT_EQ(linesOf(s), (std::vector<std::string>{"first", "a", "mid", "b", "c", "D", "last"}));
  // Removes the last line, so the store has to note its new end before the next line is added.
  s.deleteLine(6);
  s.addLine("after");  // appends behind the new last line
  EXPECT_STREQ(s.getLine(6), "after");
  EXPECT_EQ(s.getNumberOfLines(), 7);
  s.deleteAllLines();
  EXPECT_EQ(s.getNumberOfLines(), 0);
  EXPECT_EQ(s.getLine(0), nullptr);
  // An emptied store must accept lines again.
  s.addLine("again");
  EXPECT_EQ(linesOf(s), std::vector<std::string>{"again"});
}

TEST(ReplaceFile, KeepsLinksModeAndOwner) {
  TempDir dir;
  const std::string real = dir.file("real"), link = dir.file("link");
  writeFile(real, "old\n");
  chmod(real.c_str(), 0640);
  // Giving a file to another user normally takes root rights, so the test stops here without them.
  ASSERT_EQ(chown(real.c_str(), 1, 1), 0);
  // The target is relative and is resolved from the link's own directory.
  ASSERT_EQ(symlink("real", link.c_str()), 0);
  // The mode given is for new files: the existing one keeps its 0640, and its owner too.
  EXPECT_EQ(cgReplaceFile(link.c_str(), "new\n", 0600), 0);
  struct stat st;
  // lstat looks at the link itself, while the stat below follows it to the file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 1u);
  EXPECT_EQ(st.st_gid, 1u);
  EXPECT_EQ(readFile(real), "new\n");

  // Nothing is there yet, so the mode passed in applies.
  EXPECT_EQ(cgReplaceFile(dir.file("fresh").c_str(), "x", 0600), 0);
  ASSERT_EQ(stat(dir.file("fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(cgReplaceFile(dir.path.c_str(), "x", 0600), 0) << "a directory is not replaced";
  // Only real, link and fresh remain: no temporary file stays behind, not even from the refused
  // call.
  EXPECT_EQ(apptest::entriesIn(dir.path), 3u);
}
