// The query, set, delete and cancel commands of zqvc against the stand-in,
// on a store the test builds behind the stand-in's back: the listings
// compared with golden text, and the rules, file spaces and password the
// commands change checked in the store. Also the scaled size column, the
// pager's cutting and escaping, and the access-rule menu's answers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "attrib.h"
#include "int64.h"
#include "zqcquery.h"
#include "ptyharness.h"
#include "zqvcclient.h"

namespace {

using zqvctest::Client;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(ScaledSize, UnitsAtTheirBoundaries) {
  // The limits between units are powers of two, yet the number shown is divided by powers of ten
  // and cut: 99,614,720 is still in bytes, and one byte more gives 99,614 K. The two sizes with
  // all 32 or all 64 bits set stand for an unknown size.
  struct Case {
    uint64_t size;
    const char* shown;
  } cases[] = {
      {0, "API           0 B"},
      {99614720, "API  99,614,720 B"},
      {99614721, "API      99,614 K"},
      {1ULL << 40, "API 1,099,511,627 K"},  // wider than the field: shown whole
      {(1ULL << 40) + 1, "API   1,099,511 M"},
      {(1ULL << 46) + 1, "API      70,368 G"},
      {(1ULL << 56) + 1, "API      72,057 T"},
      {4294967295ULL, "API     UNKNOWN  "},
      {UINT64_MAX, "API     UNKNOWN  "},
  };
  for (const auto& c : cases) {
    // The size is split into its high and low 32 bits: 1 << 40 becomes 256 and 0.
    zqUint64_t z{static_cast<uint32_t>(c.size >> 32), static_cast<uint32_t>(c.size)};
    EXPECT_EQ(zqcScaledSize(z), c.shown) << c.size;
  }
}

TEST(Pager, PiecesAndEscapes) {
  // An empty line still counts as one piece, so it takes up a line of the listing.
  EXPECT_EQ(zqcPieceCount(0, 10), 1);
  EXPECT_EQ(zqcPieceCount(10, 10), 1);
  EXPECT_EQ(zqcPieceCount(11, 10), 2);
  EXPECT_EQ(zqcPieceCount(20, 10), 2) << "no empty third piece";
  // The second argument is the text's length in bytes. Tab and newline pass through, while escape,
  // delete and carriage return come out as \x and two hex digits, so listed names cannot steer the
  // terminal.
  EXPECT_EQ(zqcVisibleText("a\tb\x1b[2Jc\x7f", 9), "a\tb\\x1B[2Jc\\x7F");
  EXPECT_EQ(zqcVisibleText("x\ny\r", 4), "x\ny\\x0D");
}

// ---------------------------------------------------------------- the store

class Store {
 public:
  explicit Store(const std::string& dir) {
    EXPECT_EQ(sqlite3_open((dir + "/standin.db").c_str(), &db_), SQLITE_OK);
  }
  ~Store() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* err = nullptr;
    // sqlite3_exec runs all statements of the text in turn. A message it leaves in err belongs to
    // the caller and goes back through sqlite3_free, which accepts null.
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
    sqlite3_free(err);
  }
  // The first column of the first row, as text ("" for none).
  std::string value(const std::string& sql) {
    std::string out;
    sqlite3_stmt* st = nullptr;
    // A statement that fails, a result without rows and a NULL column all end in the same empty
    // text.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
  }
  // A backup version or archive copy with an attribute record of size.
  void object(int id, const std::string& kind, int fsid, int type, const std::string& hl, const std::string& ll,
              uint64_t size, int state, const std::string& inserted, const std::string& second,
              const std::string& description = "") {
    Attrib a{};
    a.platform = 12;
    a.layout = 1;
    a.size = zqUint64_t{static_cast<uint32_t>(size >> 32), static_cast<uint32_t>(size)};
    a.typeFlags = type == 2 ? ATTR_KIND_DIR : ATTR_KIND_FILE;
    a.dep.version = 2;
    // Octal mode bits: 040755 is a directory and 0100644 a regular file, in agreement with the
    // type flag above.
    a.dep.mode = type == 2 ? 040755 : 0100644;
    unsigned char rec[256];
    int n = AttribToNet(rec, &a);
    // The second part is appended right after the first, and n grows to the length of both; that
    // sum is the length of the blob bound below.
    n += AttribDepToNetDep(rec + n, &a.dep);
    sqlite3_stmt* st = nullptr;
    // Parameter 1 is used twice, for id and for ro5, so one bind fills both columns. The node is
    // fixed, and all objects belong to ALPHA.
    ASSERT_EQ(sqlite3_prepare_v2(db_,
                                 "INSERT INTO objects(id, node, kind, fsid, type, hl, ll, owner, class, copy_group, "
                                 "attrs, estimate, media_wait, description, state, inserted, second, ro1, ro2, ro3, "
                                 "ro4, ro5) VALUES(?1, 'ALPHA', ?2, ?3, ?4, ?5, ?6, '', 1, 11, ?7, 0, 1, ?8, ?9, ?10, "
                                 "?11, 0, 0, 0, 0, ?1)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_int(st, 1, id);
    sqlite3_bind_text(st, 2, kind.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, fsid);
    sqlite3_bind_int(st, 4, type);
    // The two name parts are stored as blobs, as the hand-written rows do with CAST, because
    // SQLite does not treat a text and a blob of the same bytes as equal.
    sqlite3_bind_blob(st, 5, hl.data(), static_cast<int>(hl.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 6, ll.data(), static_cast<int>(ll.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 7, rec, n, SQLITE_TRANSIENT);
    // A backup version gets NULL and not an empty description.
    if (kind == "archive") sqlite3_bind_blob(st, 8, description.data(), static_cast<int>(description.size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, 8);
    sqlite3_bind_int(st, 9, state);
    sqlite3_bind_text(st, 10, inserted.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 11, second.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(st);
  }

 private:
  sqlite3* db_ = nullptr;
};

class Queries : public ::testing::Test {
 protected:
  // The stand-in with a store of two file spaces, their objects and two
  // access rules.
  void SetUp() override {
    policy = std::make_unique<zqtest::TempFile>(zqvctest::kPolicy);
    srv = zqvctest::startStandIn(port, policy->path(), {"--clock", "2026-03-01T10:00:00"});
    ASSERT_TRUE(srv) << "no stand-in";
    ASSERT_EQ(srv->stop(), 0);
    {
      Store st(srv->storeDir());
      st.exec(
          "INSERT INTO filespaces(node, number, name, type, info, delimiter, fsinfo, occupancy, capacity, "
          "backup_start, backup_complete) VALUES"
          "('ALPHA', 1, '/data', 'EXT4', x'', 47, 0, 0, 0, '2026-02-01T01:00:00', '2026-02-01T02:30:00'),"
          "('ALPHA', 2, '/home', 'XFS', x'', 47, 0, 0, 0, 'minus-infinity', 'minus-infinity');"
          "INSERT INTO rules(node, number, type, node_pattern, user_pattern, fsid, hl, ll) VALUES"
          "('ALPHA', 1, 11, 'BETA', 'ann', 1, CAST('/docs/' AS BLOB), CAST('*' AS BLOB)),"
          "('ALPHA', 2, 10, 'GAMMA', '', 2, CAST('/' AS BLOB), CAST('*' AS BLOB));");
      // Two versions of one file: this one is active, and the next is inactive, with a second date
      // equal to the time this one was inserted.
      st.object(1, "backup", 1, 1, "/docs/", "a.txt", 1234567, 1, "2026-02-01T01:10:00", "minus-infinity");
      st.object(2, "backup", 1, 1, "/docs/", "a.txt", 99, 2, "2026-01-15T08:00:00", "2026-02-01T01:10:00");
      // One byte past the limit for plain bytes, so the listing has to scale the directory's size
      // to 99,614 K.
      st.object(3, "backup", 1, 2, "/", "docs", 99614721, 1, "2026-02-01T01:05:00", "minus-infinity");
      st.object(4, "archive", 1, 1, "/docs/", "b.txt", 5000, 1, "2026-02-10T12:00:00", "plus-infinity", "year end");
    }
    ASSERT_TRUE(srv->restart(true));
    client = std::make_unique<Client>(port);
  }
  int run(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all = args;
    // The password is added last to every command, so the tests write the command's own words
    // alone.
    all.push_back("-password=" + password);
    return client->run(all, input);
  }
  // The lines of the output from the first that holds from, without the
  // banner and session lines before it.
  std::string from(const std::string& first) const {
    std::string out = client->output();
    size_t p = out.find(first);
    // When the text is missing, the whole output comes back, and the failed comparison shows it.
    // On the first line rfind finds no newline, and its npos plus 1 wraps to 0, the start of the
    // output.
    return p == std::string::npos ? out : out.substr(out.rfind('\n', p) + 1);
  }
  // zqvc in loop mode on a terminal of 24 rows.
  std::unique_ptr<zqpty::PtyChild> onTerminal(unsigned short columns) {
    zqpty::Options opt;
    opt.size(24, columns);
    for (const auto& [k, v] : client->environment()) opt.set(k, v);
    std::string prog = ZQVC;
    return std::make_unique<zqpty::PtyChild>(
        [prog](const zqpty::Worker&) {
          // The password on the command line must match the one the policy gives the node, as the
          // tests using this wait straight for the command prompt.
          execl(prog.c_str(), prog.c_str(), "-password=pw", static_cast<char*>(nullptr));
          // Reached only when execl fails, since a successful call does not return.
          return 127;
        },
        opt);
  }
  int port = 0;
  std::string password = "pw";
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<Client> client;
};

TEST_F(Queries, BackupListingInTwoDateAndNumberFormats) {
  EXPECT_EQ(run({"query", "backup", "/data/*", "-inactive", "-subdir=yes", "-dateformat=1", "-numberformat=1"}), 0)
      << client->output();
  // The comparison runs to the end of the output, so a line too many fails it just as a wrong one
  // does.
  EXPECT_EQ(from("  Size  Backup Date"),
            "             Size  Backup Date - Time     Mgmt Class  A/I  File\n"
            "             ----  -------------------    ----------  ---  ----\n"
            "        1,234,567  02/01/2026 01:10:00    DEFAULT     A  /data/docs/a.txt\n"
            "               99  01/15/2026 08:00:00    DEFAULT     I  /data/docs/a.txt\n")
      << client->output();
  // A directory's size is scaled.
  EXPECT_EQ(run({"query", "backup", "/data/*", "-dateformat=1"}), 0);
  EXPECT_TRUE(has(client->output(), "API      99,614 K  02/01/2026 01:05:00    DEFAULT     A  /data/docs\n"))
      << client->output();
  // The same size and date in other formats: 1,234,567 becomes 1.234.567, and 02/01/2026 becomes
  // 2026-02-01.
  EXPECT_EQ(run({"query", "backup", "/data/docs/*", "-inactive", "-dateformat=3", "-numberformat=5"}), 0);
  EXPECT_TRUE(has(client->output(), "        1.234.567  2026-02-01 01:10:00    DEFAULT     A  /data/docs/a.txt\n"))
      << client->output();
  // The date filter is the client's: the server is asked for every version.
  EXPECT_EQ(run({"query", "backup", "/data/docs/*", "-inactive", "-fromdate=01/20/2026", "-dateformat=1"}), 0);
  EXPECT_TRUE(has(client->output(), "/data/docs/a.txt")) << client->output();
  EXPECT_FALSE(has(client->output(), "01/15/2026")) << client->output();
}

// The paging prompt: the headings again after each prompt; Q stops the
// listing and drains the server's answers, so that the session serves the
// next command.
TEST_F(Queries, ListingsArePagedAndStopped) {
  const std::string query = "query backup /data/* -inactive -subdir=yes -scrollprompt=yes -scrolllines=1\n";
  // The empty line answers the first query's prompt and lets it go on; the q answers the second's
  // and stops it. The two commands after that show that the input is read as commands again.
  EXPECT_EQ(run({"loop"}, query + "\n" + query + "q\nquery filespace\nquit\n"), 0) << client->output();
  std::string out = client->output();
  size_t headings = 0;
  for (size_t p = 0; (p = out.find("Backup Date - Time", p)) != std::string::npos; ++p) ++headings;
  // Two headings from the first query, before and after its prompt, and one from the second, which
  // is stopped at its prompt.
  EXPECT_EQ(headings, 3u) << out;
  EXPECT_TRUE(has(out, "The listing was stopped")) << out;
  EXPECT_TRUE(has(out, "The rest of the server's answer was read")) << out;
  EXPECT_TRUE(has(out, "EXT4     /data")) << "the session goes on\n" << out;
  // A single sign-on proves that the file space query used the same session and not a new one made
  // after the stop.
  EXPECT_EQ(zqtest::count(srv->log(), "in", "SignOn"), 1u);
}

// The sub-commands that show what the client itself holds.
TEST_F(Queries, OtherSubCommands) {
  struct Case {
    std::vector<std::string> words;
    const char* shown;
  } cases[] = {
      {{"query", "session"}, "Server: ZQSTANDIN"},
      {{"query", "options"}, "tcpserveraddress 127.0.0.1"},
      {{"query", "tracestatus"}, ""},
      {{"query", "inclexcl"}, ""},
      {{"query", "tsa"}, "No target service agents"},
      // Without a terminal the ticker runs through once and ends.
      {{"query", "developers"}, "Thank you."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.words), 0) << c.words[1] << "\n" << client->output();
    EXPECT_TRUE(has(client->output(), c.shown)) << c.words[1] << "\n" << client->output();
  }
}

TEST_F(Queries, ArchiveFileSpaceAndClassListings) {
  EXPECT_EQ(run({"query", "archive", "/data/docs/*", "-dateformat=1"}), 0) << client->output();
  // Object 4 was stored with plus-infinity as its second date, and its expiry is listed as Never.
  EXPECT_EQ(from("  Size  Archive Date"),
            "             Size  Archive Date - Time    File - Expires on - Description\n"
            "             ----  -------------------    -------------------------------\n"
            "            5,000  02/10/2026 12:00:00    /data/docs/b.txt Never year end\n")
      << client->output();
  EXPECT_EQ(run({"query", "filespace", "-dateformat=1"}), 0);
  // The date shown is the backup's completion at 02:30, not its start at 01:00.
  EXPECT_TRUE(has(client->output(), "  1   02/01/2026 02:30:00  EXT4     /data       \n")) << client->output();
  EXPECT_TRUE(has(client->output(), "  2   ")) << client->output();
  EXPECT_EQ(run({"query", "mgmtclass", "-detail"}), 0);
  EXPECT_TRUE(has(client->output(), "Management Class Name: STANDARD")) << client->output();
  EXPECT_TRUE(has(client->output(), "Copy Type: Backup")) << client->output();
  // Nothing matched: the message, and no failure.
  EXPECT_EQ(run({"query", "backup", "/home/*"}), 0);
  EXPECT_TRUE(has(client->output(), "QRV1092E")) << client->output();
  // A process passes on the low eight bits of its exit status, so a result of -1 is seen as 255.
  EXPECT_EQ(run({"query", "backup"}), 255 & -1);
  EXPECT_TRUE(has(client->output(), "QRV1079E")) << client->output();
}

TEST_F(Queries, AccessRulesListedGrantedAndDeleted) {
  EXPECT_EQ(run({"query", "access"}), 0) << client->output();
  // The path is put together from the file space's name and the rule's two parts: /data, /docs/
  // and *. The second rule's empty user is listed as root.
  EXPECT_EQ(from("Type     Node"),
            "Type     Node        User        Path\n"
            "----     ----        ----        ----\n"
            "Backup   BETA        ann         /data/docs/*\n"
            "Archive  GAMMA       root        /home/*\n"
            "\n"
            "QRV1148I The Query Access command completed.\n")
      << client->output();
  EXPECT_EQ(run({"set", "access", "backup", "/data/docs/*", "DELTA", "root"}), 0) << client->output();
  EXPECT_TRUE(has(client->output(), "The Set Access command completed")) << client->output();
  srv->stop();
  {
    Store st(srv->storeDir());
    // The new rule takes number 3, after the two from the set-up.
    EXPECT_EQ(st.value("SELECT node_pattern || ':' || user_pattern FROM rules WHERE number = 3"), "DELTA:")
        << "root is granted with an empty user";
  }
  ASSERT_TRUE(srv->restart(true));
  EXPECT_EQ(run({"set", "access", "backup", "/data/docs/*"}), 1);
  EXPECT_TRUE(has(client->output(), "QRV1140E")) << client->output();
  // Rule 2, a word that is no number and one past the list.
  EXPECT_EQ(run({"delete", "access"}, "2,x 9\n"), 0) << client->output();
  std::string out = client->output();
  EXPECT_TRUE(has(out, "  2   Archive  GAMMA")) << out;
  EXPECT_TRUE(has(out, "QRV1137E x is not")) << out;
  EXPECT_TRUE(has(out, "QRV1137E 9 is not")) << out;
  EXPECT_TRUE(has(out, "The Delete Access command completed")) << out;
  // With no valid number at all nothing is deleted, and the command ends with 121.
  EXPECT_EQ(run({"delete", "access"}, "9\n"), 121 & 255);
  EXPECT_FALSE(has(client->output(), "command completed")) << client->output();
  srv->stop();
  Store st(srv->storeDir());
  // The rules left keep their numbers: 3 does not move up into the place of 2.
  EXPECT_EQ(st.value("SELECT group_concat(number) FROM rules WHERE node = 'ALPHA'"), "1,3");
}

TEST_F(Queries, FileSpaceDeletedAfterAChoiceAndConfirmation) {
  // 0 and 3 are no file space: the table again; then 2, confirmed.
  EXPECT_EQ(run({"delete", "filespace"}, "0\n3\n2\ny\n"), 0) << client->output();
  std::string out = client->output();
  // The refused choices 0 and 3 must not reach the server, so there is one delete request for the
  // three answers.
  EXPECT_EQ(zqtest::count(srv->log(), "in", "FSDel"), 1u);
  size_t tables = 0;
  for (size_t p = 0; (p = out.find("Last Incr Date", p)) != std::string::npos; ++p) ++tables;
  // One table for each choice read: after the command, after 0 and after 3.
  EXPECT_EQ(tables, 3u) << out;
  EXPECT_TRUE(has(out, "QRV1118E")) << out;
  EXPECT_TRUE(has(out, "The file space /home was deleted")) << out;
  // Answering n leaves /data in place, which the store confirms at the end.
  EXPECT_EQ(run({"delete", "filespace"}, "1\nn\n"), 0);
  EXPECT_TRUE(has(client->output(), "QRV1074I")) << client->output();
  srv->stop();
  Store st(srv->storeDir());
  EXPECT_EQ(st.value("SELECT group_concat(name) FROM filespaces WHERE node = 'ALPHA'"), "/data");
}

TEST_F(Queries, PasswordChangedAndRestartableRestores) {
  EXPECT_EQ(run({"set", "password", "pw", "newpw"}), 0) << client->output();
  EXPECT_EQ(run({"set", "password", "a", "b", "c"}), 1);
  EXPECT_TRUE(has(client->output(), "QRV1102E")) << client->output();
  srv->stop();
  {
    Store st(srv->storeDir());
    EXPECT_EQ(st.value("SELECT upper(password) FROM nodes WHERE name = 'ALPHA'"), "NEWPW");
  }
  ASSERT_TRUE(srv->restart(true));
  // The stand-in's start sets the node's password again.
  EXPECT_EQ(run({"query", "restore"}), 121);
  EXPECT_TRUE(has(client->output(), "holds no restartable restore")) << client->output();
  EXPECT_EQ(run({"cancel", "restore"}), 121);
}

// A restore the server remembers: listed, then cancelled, and gone from
// the store.
TEST_F(Queries, RestartableRestoreListedAndCancelled) {
  ASSERT_EQ(srv->stop(), 0);
  {
    Store st(srv->storeDir());
    // Options block: preserve path, replace, subdirs, the source, an empty
    // destination, the if-newer byte.
    st.exec(
        "INSERT INTO restores(number, node, owner, fsid, type, hl, ll, pit, started, request, options) VALUES"
        "(7, 'ALPHA', '', 1, 1, CAST('/docs/' AS BLOB), CAST('*' AS BLOB), 'minus-infinity', "
        "'2026-02-20T09:30:00', zeroblob(58), x'000101000C2F646174612F646F63732F2A000000');");
  }
  ASSERT_TRUE(srv->restart(true));
  EXPECT_EQ(run({"query", "restore", "-dateformat=1"}), 0) << client->output();
  // The store has this restore under number 7, but the list counts from 1, and that is the number
  // the cancel command below takes.
  EXPECT_EQ(from("Restartable restores:"),
            "Restartable restores:\n"
            "Restore 1\n"
            "  Started: 02/20/2026 09:30:00\n"
            "  Node: ALPHA\n"
            "  Source: /data/docs/*\n"
            "  Destination: the original location\n"
            "\n")
      << client->output();
  // 2 is no entry of the list: asked again; then 1.
  EXPECT_EQ(run({"cancel", "restore"}, "2\n1\n"), 0) << client->output();
  EXPECT_TRUE(has(client->output(), "QRV1511E")) << client->output();
  // The wrong choice 2 is turned down by the client, so the server sees one request.
  EXPECT_EQ(zqtest::count(srv->log(), "in", "CancelRestore"), 1u);
  EXPECT_EQ(run({"cancel", "restore"}), 121) << "none is left";
  srv->stop();
  Store st(srv->storeDir());
  EXPECT_EQ(st.value("SELECT count(*) FROM restores"), "0");
}

// On a terminal a listing line is cut to the window's width, and cut
// again to the new width once the window changed size.
TEST_F(Queries, ListingLinesFollowTheWindowSize) {
  auto terminal = onTerminal(31);  // 30 usable columns
  zqpty::PtyChild& c = *terminal;
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.expect("zqvc> ", 20000)) << zqpty::visible(c.rest());
  const std::string line = "Backup   BETA        ann         /data/docs/*";
  c.type("query access\r");
  // The line has 45 characters, so it comes as pieces of 30 and 15. The terminal turns each
  // newline into carriage return and newline.
  ASSERT_TRUE(c.expect(line.substr(0, 30) + "\r\n" + line.substr(30) + "\r\n")) << zqpty::visible(c.rest());
  // Waiting for the prompt makes sure the first listing is complete before the window changes.
  ASSERT_TRUE(c.expect("zqvc> ")) << zqpty::visible(c.rest());
  c.resize(24, 100);
  c.type("query access\r");
  ASSERT_TRUE(c.expect(line + "\r\n")) << zqpty::visible(c.rest());
  ASSERT_TRUE(c.expect("zqvc> ")) << zqpty::visible(c.rest());
  c.type("quit\r");
  EXPECT_EQ(c.wait(10000), 0);
}

// SET PASSWORD without operands asks for the current password and the new
// one twice, without echo, and the server then holds the new one.
TEST_F(Queries, PasswordAskedWithoutEcho) {
  auto terminal = onTerminal(80);
  zqpty::PtyChild& c = *terminal;
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.expect("zqvc> ", 20000)) << zqpty::visible(c.rest());
  c.type("set password\r");
  const std::pair<const char*, const char*> dialogue[] = {
      {"password for node ALPHA: ", "pw"}, {"enter the new password: ", "secret9"}, {"new password again: ", "secret9"}};
  for (const auto& [prompt, answer] : dialogue) {
    ASSERT_TRUE(c.expect(prompt)) << zqpty::visible(c.rest());
    // Echo has to be off before the answer is typed, or the terminal would print it and the check
    // for secret9 below would fail.
    ASSERT_TRUE(c.waitEcho(false));
    c.type(std::string(answer) + "\r");
  }
  // The next prompt shows that the command is finished, so what has been shown by then covers the
  // whole dialogue.
  ASSERT_TRUE(c.expect("zqvc> ")) << zqpty::visible(c.rest());
  EXPECT_FALSE(has(c.shown(), "secret9")) << zqpty::visible(c.shown());
  c.type("quit\r");
  EXPECT_EQ(c.wait(10000), 0);
  srv->stop();
  Store st(srv->storeDir());
  EXPECT_EQ(st.value("SELECT upper(password) FROM nodes WHERE name = 'ALPHA'"), "SECRET9");
}

}  // namespace
