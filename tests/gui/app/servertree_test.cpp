// The server backup tree against the storage-server stand-in: versions by
// query state, a directory reported twice, a point in time, an empty file
// space, lazy loading, and names the tree must refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "attrib.h"
#include "backupverbs.h"
#include "datetime.h"
#include "filespaceverbs.h"
#include "objectname.h"
#include "optobject.h"
#include "serverfilesystemtree.h"
#include "serversession.h"
#include "session.h"
#include "signon.h"
#include "standin.h"
#include "treelinks.h"
#include "treeseams.h"
#include "txnverbs.h"

namespace {

std::vector<int> shown;  // message boxes the tree asked for
void noteBox(int msgNo, int) { shown.push_back(msgNo); }

struct Obj {
  const char* hl;
  const char* ll;
  bool dir;
  uint64_t inode;
};

class ServerTree : public ::testing::Test {
 protected:
  void SetUp() override {
    opt = servertest::newTestOptions();
    ASSERT_NE(opt, nullptr);
    shown.clear();
    hooks.messageBox = noteBox;
    cgSetTreeHooks(&hooks);
  }
  void TearDown() override {
    cgSetTreeHooks(nullptr);
    tree.reset();
    servertest::endSession(s);
    delete_optionObject(opt);
    optionObjectP = nullptr;
    srv.reset();
  }
  // The stand-in, its clock a minute on after each commit, a session signed
  // on to it and the file space "/home" (number 1) on the server.
  void start(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--clock", "2024-03-14T09:00:00", "--clock-step", "60"};
    args.insert(args.end(), more.begin(), more.end());
    srv = std::make_unique<zqtest::StandIn>(args, zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    servertest::signOn(opt, srv->port(), &s);
    if (HasFatalFailure()) return;
    unsigned char info[8] = {};
    ASSERT_EQ(0, cuFSAdd(s, "/home", "EXT4", info, 8, '/', 0, 0, 2048000, 0, 1536000));
  }
  // Backup versions stored in one transaction (one insertion date).
  void store(const std::vector<Obj>& objs) {
    ASSERT_EQ(cuBeginTxn(s), 0);
    for (const Obj& o : objs) {
      std::vector<unsigned char> rec = servertest::wireRecord(o.dir, o.inode);
      fileSpec_t* f = fmNewFileSpec("/home", o.hl, o.ll);
      fmSetfsID(f, 1);
      int rc = cuBackIns(s, f, o.dir ? 2 : 1, 2, 3, "root", rec.data(), ATTR_WIRE_SIZE, 0, 0, MEDIA_WAIT_NO);
      fmDeleteFileSpec(f);
      ASSERT_EQ(rc, 0);
    }
    ASSERT_EQ(cuEndTxnCommit(s), 0);
  }
  // A fresh tree with the machine root loaded: its file-space node.
  void* openTree(uint8_t state, zqDate_t pit = {}) {
    tree = std::make_unique<DcgServerFileSystemTree>(s, cliRestore);
    tree->cgSetQueryAttributes({state, pit});
    void* machine = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
    EXPECT_EQ(tree->cgLoadNode(machine, bFalse, bFalse), 0);
    void* fs = tree->cgGetChild(machine);
    EXPECT_NE(fs, nullptr);
    if (fs) {
      EXPECT_STREQ(tree->cgGetNodeName(fs), "/home");
    }
    return fs;
  }
  // Names of the children of node, directories first.
  std::vector<std::string> children(void* node) {
    std::vector<std::string> out;
    for (void* c = tree->cgGetChild(node); c; c = tree->cgGetSibling(c)) out.push_back(tree->cgGetNodeName(c));
    for (void* c = tree->cgGetPet(node); c; c = tree->cgGetSibling(c)) out.push_back(tree->cgGetNodeName(c));
    return out;
  }
  void* child(void* node, const char* name) {
    for (void* c = tree->cgGetChild(node); c; c = tree->cgGetSibling(c))
      if (!std::strcmp(tree->cgGetNodeName(c), name)) return c;
    return nullptr;
  }

  optionObject* opt = nullptr;
  cgTreeHooks hooks{};
  std::unique_ptr<zqtest::StandIn> srv;
  Sess_o* s = nullptr;
  std::unique_ptr<DcgServerFileSystemTree> tree;
};

using Names = std::vector<std::string>;

TEST_F(ServerTree, VersionsByQueryStateAndPointInTime) {
  start();
  store({{"", "/", true, 1}, {"", "/u", true, 2}, {"/u", "/f", false, 3}});  // 09:00
  store({{"/u", "/f", false, 4}});                                          // 09:01
  store({{"/u", "/f", false, 5}, {"", "/u", true, 6}});                     // 09:02, u again
  struct Case {
    const char* what;
    uint8_t state;
    zqDate_t pit;
    size_t versions;
    uint64_t dirInode;
  } cases[] = {
      {"active only", BACK_STATE_ACTIVE, {}, 1, 6},
      {"active and inactive", 0xFF, {}, 3, 6},
      // The version that was active then, whatever else is asked for.
      {"as of 09:01:30", 0xFF, zqDate_t{2024, 3, 14, 9, 1, 30}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* fs = openTree(c.state, c.pit);
    ASSERT_NE(fs, nullptr);
    ASSERT_EQ(tree->cgLoadNode(fs, bFalse, bFalse), 0);
    // The file space's own directory object is no entry; u reported twice
    // is one node with the later version's attributes.
    EXPECT_EQ(children(fs), Names{"/u"});
    void* u = child(fs, "/u");
    ASSERT_NE(u, nullptr);
    DcgBaseNode* r = static_cast<S_TreeLink*>(u)->data;
    ASSERT_NE(r->attrib, nullptr);
    EXPECT_EQ(r->attrib->dep.inode, c.dirInode);
    ASSERT_EQ(tree->cgLoadNode(u, bFalse, bFalse), 0);
    EXPECT_EQ(children(u), Names(c.versions, "/f"));
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(ServerTree, EmptyFileSpaceLoadsAndLosesItsExpandSymbol) {
  start();
  void* fs = openTree(0xFF);
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(tree->cgLoadNode(fs, bFalse, bFalse), 0);
  EXPECT_TRUE(children(fs).empty());
  EXPECT_FALSE(tree->cgIsCollapsable(fs));
  EXPECT_TRUE(shown.empty());
}

TEST_F(ServerTree, DirectoriesLoadOnlyWhenOpened) {
  start();
  store({{"", "/a", true, 1}, {"/a", "/b", true, 2}, {"/a/b", "/deep", false, 3}, {"", "/top", false, 4}});
  void* fs = openTree(BACK_STATE_ACTIVE);
  ASSERT_NE(fs, nullptr);
  ASSERT_EQ(tree->cgLoadNode(fs, bFalse, bFalse), 0);
  EXPECT_EQ(children(fs), (Names{"/a", "/top"}));
  void* a = child(fs, "/a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(tree->cgGetChild(a), nullptr);  // nothing read below it yet
  size_t before = srv->log().size();
  ASSERT_EQ(tree->cgLoadNode(a, bFalse, bFalse), 0);
  EXPECT_EQ(children(a), Names{"/b"});
  auto log = srv->log();
  size_t queries = 0;
  for (size_t i = before; i < log.size(); i++)
    if (log[i].is("in", "BackQry")) {
      ++queries;
      EXPECT_EQ(log[i].get("hl"), "/a/");
    }
  EXPECT_EQ(queries, 2u);  // its directories, then its files
  void* b = child(a, "/b");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(tree->cgLoadNode(b, bFalse, bFalse), 0);
  EXPECT_EQ(children(b), Names{"/deep"});
}

TEST_F(ServerTree, BadNamesAreRefusedWhileTheRestLoads) {
  // Copies of the first answer under names that escape the directory or
  // hold a delimiter inside the name, and one holding a NUL.
  start({"--hostile", "names"});
  std::string longName = "/" + std::string(CG_LL_ROOM + 10, 'x');
  store({{"", "/d", true, 1}, {"/d", "/first", false, 2}, {"/d", "/second", false, 3},
         {"/d", longName.c_str(), false, 4}, {"/d", "/with space & more", false, 5}});
  void* fs = openTree(BACK_STATE_ACTIVE);
  ASSERT_NE(fs, nullptr);
  ASSERT_EQ(tree->cgLoadNode(fs, bFalse, bFalse), 0);
  void* d = child(fs, "/d");
  ASSERT_NE(d, nullptr);
  shown.clear();
  EXPECT_EQ(tree->cgLoadNode(d, bFalse, bFalse), 0);
  EXPECT_EQ(children(d), (Names{"/first", "/second", "/with space & more"}));
  EXPECT_EQ(shown, std::vector<int>{5176});
  EXPECT_GE(tree->cgGetRejectedCount(), 1);
}

}  // namespace
