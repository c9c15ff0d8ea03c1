// What zqvc tells its user, as a process against the stand-in: the
// messages of a refused sign-on and of a server that cannot be reached,
// the names a restore elsewhere shows, a clean error log after runs that
// succeed, environment variables and options files that are refused, help
// requests, and the HELP command's fall-back to the en_US volume.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "zqvcclient.h"

namespace {

namespace fs = std::filesystem;
using zqvctest::Client;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

size_t occurrences(const std::string& s, const std::string& text) {
  size_t n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) n++;
  return n;
}

class UserMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqmsgtreeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    policy = std::make_unique<zqtest::TempFile>(zqvctest::kPolicy);
    srv = zqvctest::startStandIn(port, policy->path());
    ASSERT_TRUE(srv) << "no stand-in";
    client = std::make_unique<Client>(port);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  std::string errorLog() const { return zqvctest::slurp(client->file("zqverror.log")); }

  fs::path base;
  int port = 0;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<Client> client;
};

TEST_F(UserMessages, RefusedSignOnsNameTheNodeAndTheReason) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* shown;
  } cases[] = {
      {{"query", "filespace", "-nodename=NOSUCH", "-password=PW"},
       53,
       "\nQRV1353E The server does not know NOSUCH: the node is not registered with it.\n"},
      {{"query", "filespace", "-password=WRONG"}, 137, "\nQRV1025E The password was not accepted: authentication failed.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client->run(c.args), c.status) << client->output();
    EXPECT_EQ(occurrences(client->output(), c.shown), 1u) << client->output();
  }
}

// Nothing listens at the port: which server, address and port, and why,
// once and on a line of its own.
TEST(UserMessagesAlone, AServerThatCannotBeReachedIsNamedWithTheReason) {
  int port = zqtest::unusedPort();
  ASSERT_GT(port, 0);
  Client client(port);
  EXPECT_EQ(client.run({"query", "filespace", "-password=PW"}), -50 & 0xFF);
  std::string line = "\nQRV1017E The connection to the server STANDIN at 127.0.0.1 port " + std::to_string(port) +
                     " failed: Connection refused.\n";
  EXPECT_EQ(occurrences(client.output(), line), 1u) << client.output();
  EXPECT_EQ(occurrences(client.output(), "QRV1017E"), 1u) << client.output();
}

// Backed up, then restored twice elsewhere: the second time every file
// exists there, and the question names the file it would replace. The
// object lines show each object once, and the error log stays empty.
TEST_F(UserMessages, ARestoreElsewhereNamesTheDestinationAndLogsNothing) {
  fs::path src = base / "src", dest = base / "dest";
  fs::create_directories(src / "sub");
  std::ofstream(src / "sub" / "file.txt") << "content";
  fs::create_symlink("sub/file.txt", src / "link");
  ASSERT_EQ(client->run({"incremental", src.string() + "/", "-subdir=yes", "-password=PW"}), 0) << client->output();
  ASSERT_EQ(client->run({"restore", src.string() + "/", dest.string() + "/", "-subdir=yes", "-password=PW"}), 0)
      << client->output();
  std::string first = client->output();
  EXPECT_EQ(occurrences(first, "/dest/src/link"), 1u) << "one line for the link\n" << first;
  std::regex linkLine("QRV1172I Restoring +[0-9,]+ " + src.string() + "/link --> " + dest.string() +
                      "/src/link \\[Done\\]\n");
  EXPECT_TRUE(std::regex_search(first, linkLine)) << first;

  // Answer 3 skips the file.
  ASSERT_EQ(client->run({"restore", (src / "sub" / "file.txt").string(), (dest / "src" / "sub").string() + "/",
                         "-password=PW"},
                        "3\n"),
            0)
      << client->output();
  std::string second = client->output();
  EXPECT_TRUE(has(second, "QRV1502I The file " + (dest / "src" / "sub" / "file.txt").string() + " exists.\n"))
      << second;
  EXPECT_FALSE(has(second, "//")) << second;
  EXPECT_EQ(errorLog(), "") << "a run that succeeds logs no error";
}

TEST_F(UserMessages, RefusedVariablesAndOptionsFilesNameTheirCause) {
  fs::create_directories(base / "options.d");
  client->env = {{"ZQV_CONFIG", (base / "options.d").string()}};
  EXPECT_EQ(client->run({"query", "session", "-password=PW"}), 255);
  EXPECT_TRUE(has(client->output(),
                  "QRV1161E The options file " + (base / "options.d").string() +
                      " named by ZQV_CONFIG is a directory or another kind of file, not a file of options."))
      << client->output();

  // A directory too long for the option's field is refused, not replaced
  // by the built-in one; the built-in repository says so.
  client->env = {{"ZQV_DIR", "/" + std::string(1100, 'd')}, {"ZQV_LOG", client->dir.string()}};
  EXPECT_EQ(client->run({"query", "session", "-password=PW"}), 255);
  EXPECT_TRUE(has(client->output(), "QRV1160E The environment variable ZQV_DIR is longer than 1022 characters"))
      << client->output();
  EXPECT_EQ(zqtest::count(srv->log(), "ev", "accept"), 0u) << "neither run went on to the server";
}

TEST_F(UserMessages, HelpRequestsPointToTheHelpCommand) {
  for (const char* ask : {"--help", "-help", "-?"}) {
    SCOPED_TRACE(ask);
    int status = client->run({ask});
    std::string out = client->output();
    EXPECT_TRUE(has(out, std::string("QRV1107E The option ") + ask + " is not valid here.\nQRV1162I Type zqvc HELP"))
        << out;
    EXPECT_EQ(status, client->run({"-nosuch"})) << "the status of any refused option";
  }
  EXPECT_FALSE(has(client->output(), "QRV1162I")) << "only a help request points to HELP";
}

// A LANG with no help volume of its own (C.UTF-8, the default here) reads
// the en_US one without a word; only when that is missing too is each
// file tried named.
TEST_F(UserMessages, HelpFallsBackToEnglishSilently) {
  fs::create_directories(client->dir / "en_US");
  fs::copy_file(ZQ_BINARY_DIR "/en_US/zqvc.hlp", client->dir / "en_US" / "zqvc.hlp");
  client->env = {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}};
  EXPECT_EQ(client->run({"help"}, "q\n"), 0) << client->output();
  EXPECT_TRUE(has(client->output(), " 0 - Using zqvc")) << client->output();
  EXPECT_FALSE(has(client->output(), "QRV1110E")) << client->output();

  fs::remove(client->dir / "en_US" / "zqvc.hlp");
  EXPECT_EQ(client->run({"help"}, "q\n"), 255);
  EXPECT_TRUE(has(client->output(), "QRV1110E The help file " + (client->dir / "C" / "zqvc.hlp").string()))
      << client->output();
  EXPECT_TRUE(has(client->output(), "QRV1110E The help file " + (client->dir / "en_US" / "zqvc.hlp").string()))
      << client->output();
}

}  // namespace
