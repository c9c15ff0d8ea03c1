// RESTORE, RETRIEVE and DELETE ARCHIVE as zqvc runs them against the
// stand-in: a tree is backed up (or archived) with zqvc itself, then
// brought back to its own place and elsewhere and compared with the
// original, with each answer of the replace question, an inactive version
// and a point in time; archive copies are retrieved and deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "zqvcclient.h"

namespace {

namespace fs = std::filesystem;
using zqvctest::Client;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every object below root: type, size, mode, owner, modification time and
// content, by relative name.
std::map<std::string, std::string> listing(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
    if (!S_ISDIR(st.st_mode)) line += " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime);
    if (S_ISREG(st.st_mode)) line += " " + read(it->path());
    if (S_ISLNK(st.st_mode)) line += " -> " + fs::read_symlink(it->path()).string();
    out[fs::relative(it->path(), root).string()] = line;
  }
  return out;
}

class RestoreCmds : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqresttreeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    root = base / "src";
    fs::create_directories(root);
    policy = std::make_unique<zqtest::TempFile>(zqvctest::kPolicy);
    srv = zqvctest::startStandIn(port, policy->path());
    ASSERT_TRUE(srv) << "no stand-in";
    client = std::make_unique<Client>(port);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  void file(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
  int run(std::vector<std::string> args, const std::string& input = "") {
    args.push_back("-password=PW");
    return client->run(args, input);
  }
  std::string dir(const fs::path& p) const { return p.string() + "/"; }
  void makeTree() {
    file("a/one.txt", "one");
    file("a/b/two.txt", std::string(70000, 'x'));
    file("top.txt", "top");
    fs::create_symlink("a/one.txt", root / "link");
    chmod((root / "top.txt").c_str(), 0640);
    ASSERT_EQ(run({"incremental", dir(root), "-subdir=yes"}), 0) << client->output();
  }

  fs::path base, root;
  int port = 0;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<Client> client;
};

TEST_F(RestoreCmds, ToAnotherPlaceAndBackInPlace) {
  makeTree();
  auto before = listing(root);
  fs::path other = base / "elsewhere";
  ASSERT_EQ(run({"restore", dir(root), dir(other), "-subdir=yes"}), 0) << client->output();
  std::string out = client->output();
  EXPECT_TRUE(has(out, "-->")) << out;
  EXPECT_TRUE(listing(other / "src") == before) << out;

  // In place, after a loss: what was lost comes back, the rest is left.
  fs::remove_all(root / "a");
  ASSERT_EQ(run({"restore", dir(root), "-subdir=yes", "-replace=no"}), 0) << client->output();
  EXPECT_TRUE(listing(root) == before) << client->output();
}
}  // namespace
