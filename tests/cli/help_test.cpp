// HELP on a pseudo-terminal: the index with its pages, a topic kept in two
// chained records, paging through a topic, the silent fall-back to "en_US"
// when the language's directory has no help file, and a screen too small; and
// damaged help files, each refused with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ptyharness.h"
#include "zqvcclient.h"

namespace {

using zqvctest::Client;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string helpFile() { return zqvctest::slurp(ZQ_BINARY_DIR "/en_US/zqvc.hlp"); }

void install(const Client& client, const std::string& bytes) {
  std::filesystem::create_directories(client.dir / "en_US");
  zqvctest::spit(client.dir / "en_US" / "zqvc.hlp", bytes);
}

class HelpOnTerminal : public ::testing::Test {
 protected:
  std::unique_ptr<zqpty::PtyChild> start(unsigned short rows) {
    install(client, helpFile());
    zqpty::Options opt;
    opt.size(rows, 80);
    for (const auto& [k, v] : client.environment()) opt.set(k, v);
    opt.set("LANG", "de_DE.UTF-8");
    std::string prog = ZQVC;
    return std::make_unique<zqpty::PtyChild>(
        [prog](const zqpty::Worker&) {
          execl(prog.c_str(), prog.c_str(), "help", static_cast<char*>(nullptr));
          return 127;
        },
        opt);
  }
  Client client;
};

TEST_F(HelpOnTerminal, IndexPagesAndAChainedTopic) {
  // 25 rows leave 24 usable: 19 entries a page.
  auto c = start(25);
  ASSERT_TRUE(c->ok());
  ASSERT_TRUE(c->expect("Help topics", 20000)) << zqpty::visible(c->rest());
  std::string first = c->rest(300);
  // The language has no volume: the en_US one serves without a word.
  EXPECT_FALSE(has(c->shown(), "cannot be opened")) << zqpty::visible(c->shown());
  EXPECT_TRUE(has(first, " 0 - Using zqvc")) << zqpty::visible(first);
  EXPECT_TRUE(has(first, "18 - QUERY SESSION")) << zqpty::visible(first);
  EXPECT_FALSE(has(first, "19 - QUIT")) << zqpty::visible(first);
  // Back from the first page: the last page.
  c->type("b\r");
  ASSERT_TRUE(c->expect("26 - SET PASSWORD")) << zqpty::visible(c->rest());
  EXPECT_TRUE(has(c->shown(), " 8 - LOOP"));
  c->type("f\r");
  ASSERT_TRUE(c->expect(" 0 - Using zqvc")) << zqpty::visible(c->rest());
  // INCREMENTAL is kept in two records chained by "next".
  c->type("7\r");
  ASSERT_TRUE(c->expect("INCREMENTAL [file-name")) << zqpty::visible(c->rest());
  ASSERT_TRUE(c->expect("-INCRBYDATE sends only")) << zqpty::visible(c->rest());
  ASSERT_TRUE(c->expect("end of the topic")) << zqpty::visible(c->rest());
  c->type("\r");
  ASSERT_TRUE(c->expect("Help topics")) << zqpty::visible(c->rest());
  c->type("q\r");
  EXPECT_EQ(c->wait(10000), 0);
}

TEST_F(HelpOnTerminal, ATopicIsPagedAndASmallScreenRefused) {
  // 11 usable rows: pages of 9 lines, the next one from the last line shown;
  // the topic has 16.
  auto c = start(12);
  ASSERT_TRUE(c->ok());
  ASSERT_TRUE(c->expect("Help topics", 20000)) << zqpty::visible(c->rest());
  c->type("7\r");
  ASSERT_TRUE(c->expect("--- more ---")) << zqpty::visible(c->rest());
  EXPECT_FALSE(has(c->shown(), "-INCRBYDATE sends only"));
  c->type("c\r");
  ASSERT_TRUE(c->expect("end of the topic")) << zqpty::visible(c->rest());
  std::string second = c->shown().substr(c->shown().rfind("\x1b[2J"));
  EXPECT_TRUE(has(second, "says; QUERY BACKUP -INACTIVE")) << "the page before's last line comes again";
  EXPECT_TRUE(has(second, "often as the COPYSERIALIZATION"));
  c->type("\r");
  ASSERT_TRUE(c->expect("Help topics")) << zqpty::visible(c->rest());
  c->type("q\r");
  EXPECT_EQ(c->wait(10000), 0);

  auto small = start(6);
  ASSERT_TRUE(small->ok());
  ASSERT_TRUE(small->expect("too small", 20000)) << zqpty::visible(small->rest());
  EXPECT_EQ(small->wait(10000), 0);
}

// ---------------------------------------------------------------- damaged files

uint16_t get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]));
}
void put16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>((v >> 8) & 0xFF);
  b[at + 1] = static_cast<char>(v & 0xFF);
}
size_t contentsAt(const std::string& b, size_t i) { return 6 + 6 * (get16(b, 0) - 1u) + 60 * i; }

TEST(HelpFile, DamagedFilesAreRefused) {
  const std::string good = helpFile();
  ASSERT_GT(good.size(), 200u);
  const uint16_t links = get16(good, 0), contents = get16(good, 2);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated in the tables", good.substr(0, 40)});
  cases.push_back({"truncated in the text", good.substr(0, good.size() - 10)});
  {
    std::string b = good;
    put16(b, 6 + 4, contents);  // link 1's contents index one past the table
    cases.push_back({"a link past the contents", b});
  }
  {
    std::string b = good;
    put16(b, contentsAt(b, 0) + 2, contents + 5u);
    cases.push_back({"a next index past the end", b});
  }
  {
    std::string b = good;
    put16(b, contentsAt(b, 0) + 4, 0xFFFF);  // text offset far past the end
    cases.push_back({"a text offset past the end", b});
  }
  {
    // Records 1 and 2 point at each other.
    std::string b = good;
    put16(b, contentsAt(b, 1) + 2, 2);
    put16(b, contentsAt(b, 2) + 2, 1);
    cases.push_back({"a chain that loops", b});
  }
  {
    std::string b = good;
    put16(b, 0, 0xFFFF);
    cases.push_back({"a link count past the file", b});
  }
  ASSERT_GT(links, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Client client;
    install(client, c.bytes);
    EXPECT_EQ(client.run({"help"}, "q\n"), 255);
    EXPECT_TRUE(has(client.output(), "QRV1111E")) << client.output();
  }
  Client client;
  install(client, good);
  EXPECT_EQ(client.run({"help"}, "q\n"), 0) << client.output();
  EXPECT_TRUE(has(client.output(), "17 - QUERY SCHEDULE")) << client.output();
  std::filesystem::remove(client.dir / "en_US" / "zqvc.hlp");
  EXPECT_EQ(client.run({"help"}, "q\n"), 255);
  EXPECT_TRUE(has(client.output(), "en_US/zqvc.hlp cannot be opened")) << client.output();
}

}  // namespace
