// The server archive tree: against the storage-server stand-in by
// description and by file space, with and without the description query,
// names the tree must refuse, loads that fail or are stopped; and against
// a scripted server whose crafted answers come in every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archiveverbs.h"
#include "attrib.h"
#include "backupverbs.h"
#include "filespaceverbs.h"
#include "objectname.h"
#include "optobject.h"
#include "serverrtrvfilesystemtree.h"
#include "serversession.h"
#include "session.h"
#include "sesspeer.h"
#include "signon.h"
#include "standin.h"
#include "treelinks.h"
#include "treeseams.h"
#include "txnverbs.h"

namespace {

using Names = std::vector<std::string>;
using sesstest::Bytes;
using sesstest::PeerVerb;

std::vector<int> shown;  // message boxes the tree asked for
void noteBox(int msgNo, int) { shown.push_back(msgNo); }

using servertest::wireRecord;

uint64_t inodeOf(void* n) {
  DcgBaseNode* r = static_cast<S_TreeLink*>(n)->data;
  return r && r->attrib ? r->attrib->dep.inode : 0;
}

// The tree below node in one line, siblings in name order: a container as
// name{...}, a file as name#inode; a directory that is complete as built
// carries a "+".
std::string dump(DcgBaseTree& t, void* node) {
  std::vector<std::string> parts;
  for (void* c = t.cgGetChild(node); c; c = t.cgGetSibling(c)) {
    DcgBaseNode* r = static_cast<S_TreeLink*>(c)->data;
    std::string mark = r->type == NODE_DIRECTORY && (r->flags & NODE_LOADED) ? "+" : "";
    parts.push_back(std::string(t.cgGetNodeName(c)) + mark + "{" + dump(t, c) + "}");
  }
  for (void* p = t.cgGetPet(node); p; p = t.cgGetSibling(p))
    parts.push_back(std::string(t.cgGetNodeName(p)) + "#" + std::to_string(inodeOf(p)));
  std::sort(parts.begin(), parts.end());
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

Names children(DcgBaseTree& t, void* node) {
  Names out;
  for (void* c = t.cgGetChild(node); c; c = t.cgGetSibling(c)) out.push_back(t.cgGetNodeName(c));
  for (void* c = t.cgGetPet(node); c; c = t.cgGetSibling(c)) out.push_back(t.cgGetNodeName(c));
  return out;
}

void* child(DcgBaseTree& t, void* node, const std::string& name) {
  for (void* c = t.cgGetChild(node); c; c = t.cgGetSibling(c))
    if (name == t.cgGetNodeName(c)) return c;
  return nullptr;
}

// The load callback of a test: counts its calls and answers stop from the
// given count on.
struct Loads {
  int calls = 0;
  int stopAt = 0;  // 0: never
  static int cb(char*, int count, void* data) {
    auto* l = static_cast<Loads*>(data);
    ++l->calls;
    return l->stopAt && count >= l->stopAt ? RC_ABORT_BY_USER : 0;
  }
};

// A session over the test's option object, and the tree over it.
class ArchiveTreeBase : public ::testing::Test {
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
    s = nullptr;
    delete_optionObject(opt);
    opt = nullptr;
    optionObjectP = nullptr;
  }
  void signOn(int port) { servertest::signOn(opt, port, &s); }
  // A new tree with its machine root loaded: the root.
  void* openMachine() {
    tree = std::make_unique<DcgServerRtrvFileSystemTree>(s);
    void* machine = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
    EXPECT_EQ(tree->cgLoadNode(machine, bFalse, bFalse), 0);
    return machine;
  }
  void* load(void* node, int rc = 0) {
    EXPECT_NE(node, nullptr);
    if (node) {
      EXPECT_EQ(tree->cgLoadNode(node, bFalse, bFalse), rc);
    }
    return node;
  }

  optionObject* opt = nullptr;
  cgTreeHooks hooks{};
  Sess_o* s = nullptr;
  std::unique_ptr<DcgServerRtrvFileSystemTree> tree;
};

// ---- against the stand-in

struct Copy {
  uint32_t fs;  // 1 /home, 2 /data
  const char* hl;
  const char* ll;
  bool dir;
  uint64_t inode;
  const char* description;
};

class ArchiveTree : public ArchiveTreeBase {
 protected:
  void TearDown() override {
    ArchiveTreeBase::TearDown();
    srv.reset();
  }
  // The stand-in, a session signed on to it, and the file spaces /home (1)
  // and /data (2).
  void start(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--clock", "2024-03-14T09:00:00", "--clock-step", "60"};
    args.insert(args.end(), more.begin(), more.end());
    srv = std::make_unique<zqtest::StandIn>(args, zqtest::StandIn::Store::Memory);
    ASSERT_TRUE(srv->ok()) << srv->error();
    signOn(srv->port());
    unsigned char info[8] = {};
    ASSERT_EQ(0, cuFSAdd(s, "/home", "EXT4", info, 8, '/', 0, 0, 2048000, 0, 1536000));
    ASSERT_EQ(0, cuFSAdd(s, "/data", "EXT4", info, 8, '/', 0, 0, 2048000, 0, 1536000));
  }
  // Archive copies stored in one transaction.
  void store(const std::vector<Copy>& copies) {
    ASSERT_EQ(cuBeginTxn(s), 0);
    for (const Copy& c : copies) {
      Bytes rec = wireRecord(c.dir, c.inode);
      fileSpec_t* f = fmNewFileSpec(c.fs == 1 ? "/home" : "/data", c.hl, c.ll);
      fmSetfsID(f, c.fs);
      int rc = cuArchIns(s, f, c.dir ? 2 : 1, 2, 3, "root", c.description, rec.data(), ATTR_WIRE_SIZE, 0, 0,
                         MEDIA_WAIT_NO);
      fmDeleteFileSpec(f);
      ASSERT_EQ(rc, 0);
    }
    ASSERT_EQ(cuEndTxnCommit(s), 0);
  }
  size_t queries(const char* verb) {
    size_t n = 0;
    for (const auto& l : srv->log())
      if (l.is("in", verb)) ++n;
    return n;
  }
  // /home/u/f archived under both descriptions, /data/g under one.
  const std::vector<Copy> kCopies = {
      {1, "", "/u", true, 1, "monthly"},      {1, "/u", "/f", false, 2, "monthly"},
      {1, "", "/u", true, 7, "year end"},     {1, "/u", "/f", false, 3, "year end"},
      {1, "/u", "/v", true, 8, "year end"},   {1, "/u/v", "/deep", false, 5, "year end"},
      {2, "", "/g", false, 4, "monthly"},
  };

  std::unique_ptr<zqtest::StandIn> srv;
};

TEST_F(ArchiveTree, ByDescriptionThenFileSpaceThenDirectory) {
  start({"--desc-number", "filespace"});
  store(kCopies);
  void* machine = openMachine();
  ASSERT_TRUE(tree->cgDescriptionsSupported());
  EXPECT_EQ(children(*tree, machine), (Names{"year end", "monthly"}));
  // Only the file spaces holding copies with the description.
  void* yearEnd = load(child(*tree, machine, "year end"));
  void* monthly = load(child(*tree, machine, "monthly"));
  EXPECT_EQ(children(*tree, yearEnd), Names{"/home"});
  EXPECT_EQ(children(*tree, monthly), (Names{"/data", "/home"}));
  unsigned char flag = 0;
  char text[256];
  tree->cgGetDescription(child(*tree, yearEnd, "/home"), text, &flag);
  EXPECT_STREQ(text, "year end");
  EXPECT_EQ(flag, 1);

  // Each directory read when it is opened; the file archived under both
  // descriptions is found under each with its own attributes.
  void* home = load(child(*tree, yearEnd, "/home"));
  EXPECT_EQ(children(*tree, home), Names{"/u"});
  void* u = load(child(*tree, home, "/u"));
  EXPECT_EQ(dump(*tree, u), "/f#3 /v{}");
  void* mHome = load(child(*tree, monthly, "/home"));
  EXPECT_EQ(dump(*tree, load(child(*tree, mHome, "/u"))), "/f#2");
  EXPECT_EQ(dump(*tree, load(child(*tree, monthly, "/data"))), "/g#4");
  auto log = srv->log();
  auto q = std::find_if(log.rbegin(), log.rend(), [](const auto& l) { return l.is("in", "ArchQry"); });
  ASSERT_NE(q, log.rend());
  EXPECT_EQ(q->get("description"), "monthly");
  EXPECT_TRUE(shown.empty());
}

TEST_F(ArchiveTree, WithoutTheDescriptionQueryOneQueryBuildsTheFileSpace) {
  start({"--func-bits", "5"});
  store(kCopies);
  store({{1, "", "/empty", true, 6, "monthly"}});  // an empty directory: not shown
  void* machine = openMachine();
  ASSERT_FALSE(tree->cgDescriptionsSupported());
  EXPECT_EQ(children(*tree, machine), (Names{"/data", "/home"}));
  size_t before = queries("ArchQry");
  void* home = load(child(*tree, machine, "/home"));
  EXPECT_EQ(queries("ArchQry"), before + 1);
  EXPECT_EQ(dump(*tree, home), "monthly{/u+{/f#2}} year end{/u+{/f#3 /v+{/deep#5}}}");
  // Opening what the build made asks nothing more.
  void* u = child(*tree, child(*tree, home, "year end"), "/u");
  load(child(*tree, home, "year end"));
  load(u);
  load(child(*tree, u, "/v"));
  EXPECT_EQ(queries("ArchQry"), before + 1);
  EXPECT_EQ(dump(*tree, home), "monthly{/u+{/f#2}} year end{/u+{/f#3 /v+{/deep#5}}}");
  EXPECT_TRUE(shown.empty());
}

TEST_F(ArchiveTree, BadNamesAreRefusedOnBothRoads) {
  // Copies of the first answer of the connection under names that escape
  // the directory or hold a delimiter inside the name, and one holding a
  // NUL; and a name too long for the client.
  struct Case {
    const char* bits;
    const char* want;
  } cases[] = {
      {"5,6", "/d+{/first#2 /second#3 /with space & more#5}"},
      // The whole file space is asked for: the copy's path /etc/ names a
      // directory of it like any other.
      {"5", "monthly{/d+{/first#2 /second#3 /with space & more#5} /etc+{}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    start({"--hostile", "names", "--func-bits", c.bits, "--desc-number", "filespace"});
    std::string longName = "/" + std::string(CG_LL_ROOM + 10, 'x');
    store({{1, "", "/d", true, 1, "monthly"},
           {1, "/d", "/first", false, 2, "monthly"},
           {1, "/d", "/second", false, 3, "monthly"},
           {1, "/d", longName.c_str(), false, 4, "monthly"},
           {1, "/d", "/with space & more", false, 5, "monthly"}});
    void* machine = openMachine();
    void* home = nullptr;
    if (tree->cgDescriptionsSupported()) {
      home = load(child(*tree, load(child(*tree, machine, "monthly")), "/home"));
      load(child(*tree, home, "/d"));
    } else {
      home = load(child(*tree, machine, "/home"));
    }
    EXPECT_EQ(dump(*tree, home), c.want);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 5176), static_cast<long>(shown.size()));
    tree.reset();
    TearDown();
    SetUp();
  }
}

TEST_F(ArchiveTree, AStoppedOrFailedLoadTakesBackWhatItInsertedAndStaysInStep) {
  start({"--desc-number", "filespace"});
  store({{1, "", "/d", true, 1, "m"}, {1, "/d", "/a", true, 2, "m"}, {1, "/d", "/b", true, 3, "m"},
         {1, "/d", "/c", true, 4, "m"}, {1, "/d", "/f", false, 5, "m"}});
  void* machine = openMachine();
  void* home = load(child(*tree, load(child(*tree, machine, "m")), "/home"));
  void* d = child(*tree, home, "/d");
  ASSERT_NE(d, nullptr);

  // Stopped after the first directory: nothing of the read stays, and the
  // rest of the server's answers were read, so the next read works.
  Loads stop{0, 1};
  tree->cgRegisterCallback(Loads::cb, &stop);
  load(d, RC_ABORT_BY_USER);
  EXPECT_EQ(children(*tree, d), Names{});
  EXPECT_FALSE(tree->cgIsNodeLoaded(d));
  tree->cgRegisterCallback(nullptr, nullptr);
  load(d);
  EXPECT_EQ(dump(*tree, d), "/a{} /b{} /c{} /f#5");

}

// ---- against a scripted server

Bytes endTxn(unsigned vote, unsigned reason) { return PeerVerb(VB_EndTxn, 6).u8(4, vote).u8(5, reason).done(); }

Bytes date(int day, int hour) {
  return {0x07, 0xE8, 3, static_cast<unsigned char>(day), static_cast<unsigned char>(hour), 0, 0};
}

// One archive copy as the server answers it.
struct Answer {
  uint32_t fs;
  std::string hl, ll;
  bool dir;
  uint64_t inode;
  std::string description;
  int day = 14;  // its insertion date
};

// On the wire the delimiter ends the high-level name.
Bytes archQryResp(const Answer& a) {
  PeerVerb v(VB_ArchQryResp, 69);
  std::string hl = a.hl + a.ll.substr(0, 1), ll = a.ll.empty() ? "" : a.ll.substr(1);
  v.u32(4, a.fs).u8(8, a.dir ? 2 : 1).text(9, hl).text(13, ll).u32(17, 3).u32(21, 2);
  v.u32(29, 0).u32(33, static_cast<uint32_t>(a.inode)).u8(45, 16).raw(46, date(a.day, 9)).raw(53, date(a.day, 9));
  v.text(60, a.description).u8(64, 1);
  return v.field(65, wireRecord(a.dir, a.inode)).done();
}

Bytes descResp(const std::string& description, uint32_t fs, unsigned flag) {
  PeerVerb v(VB_ArchDescQryResp, 44);
  v.text(4, description).text(8, "root").u32(12, fs).text(16, "NODE1").raw(20, date(14, 9)).u8(27, flag);
  return v.done();
}

Bytes fsResp(const std::string& name, uint32_t number) {
  return PeerVerb(VB_FSQryResp, 53)
      .text(4, name)
      .u32(8, number)
      .text(12, "EXT4")
      .field(16, Bytes(8, 0))
      .u8(20, '/')
      .u16(21, 0x0102)
      .raw(23, date(1, 9))
      .raw(30, date(1, 10))
      .done();
}

class CraftedArchiveTree : public ArchiveTreeBase {
 protected:
  void TearDown() override {
    ArchiveTreeBase::TearDown();
    peer.reset();
  }
  // A scripted server with the given function bits: the file space /home
  // (1), and the answers the test sets for each query.
  void start(std::vector<int> funcBits) {
    cfg.funcBits = std::move(funcBits);
    peer = std::make_unique<sesstest::ScriptPeer>([this](sesstest::PeerConn& c) {
      if (!serveSignOn(c, cfg)) return;
      while (auto g = c.read()) {
        std::vector<Bytes> out;
        {
          std::lock_guard<std::mutex> lock(mu);
          switch (g->code) {
            case VB_SignOff: return;
            case VB_Ping: out = {PeerVerb(VB_Ping, 4).done()}; break;
            case VB_FSQry: out = {fsResp("/home", 1), endTxn(1, 0)}; break;
            case VB_ArchDescQry: out = descAnswers; break;
            case VB_ArchQry:
              archQueries.push_back(*g);
              if (!archQueue.empty()) {
                out = archQueue.front();
                archQueue.erase(archQueue.begin());
              } else {
                out = archAnswers;
              }
              break;
            case VB_EndTxn: out = {endTxn(1, 0)}; break;
            default: break;
          }
        }
        // One write, so that no answer waits for the client's acknowledgement.
        Bytes all;
        for (const Bytes& v : out) all.insert(all.end(), v.begin(), v.end());
        if (!all.empty()) c.send(all);
      }
    });
    signOn(peer->port());
  }
  void answerArch(const std::vector<Answer>& answers, Bytes end = endTxn(1, 0)) {
    std::lock_guard<std::mutex> lock(mu);
    archAnswers.clear();
    for (const Answer& a : answers) archAnswers.push_back(archQryResp(a));
    archAnswers.push_back(end);
  }
  // The answers of one coming query, before those of answerArch.
  void queueArch(std::pair<std::vector<Answer>, Bytes> answers) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<Bytes> v;
    for (const Answer& a : answers.first) v.push_back(archQryResp(a));
    v.push_back(answers.second);
    archQueue.push_back(std::move(v));
  }
  void answerDesc(std::vector<Bytes> answers) {
    std::lock_guard<std::mutex> lock(mu);
    descAnswers = std::move(answers);
    descAnswers.push_back(endTxn(1, 0));
  }
  // The object type and the description pattern of the last ArchQry.
  std::pair<unsigned, std::string> lastArchQry() {
    std::lock_guard<std::mutex> lock(mu);
    if (archQueries.empty()) return {0, ""};
    const sesstest::Got& g = archQueries.back();
    Bytes d = g.field(67, 62);
    for (auto& b : d)
      if (b == 0x18) b = '*';
    return {g.bytes[12], std::string(d.begin(), d.end())};
  }

  sesstest::ServerCfg cfg;
  std::unique_ptr<sesstest::ScriptPeer> peer;
  std::mutex mu;
  std::vector<Bytes> archAnswers, descAnswers;
  std::vector<std::vector<Bytes>> archQueue;
  std::vector<sesstest::Got> archQueries;
};

TEST_F(CraftedArchiveTree, TheWholeFileSpaceBuildIsTheSameInEveryOrder) {
  start({5});
  std::vector<Answer> answers = {
      {1, "/a/b", "/f1", false, 1, "B"},
      {1, "/a", "/f2", false, 2, "A"},
      {1, "/a", "/b", true, 3, "B"},        // makes sure /a exists under B
      {1, "", "/e", true, 4, "A"},          // an empty directory: not shown
      {1, "/a/c/d", "/f3", false, 5, "A"},
      {1, "", "/", true, 6, "A"},           // the file space's own directory
  };
  const std::string want = "A{/a+{/c+{/d+{/f3#5}} /f2#2}} B{/a+{/b+{/f1#1}}}";
  std::vector<size_t> order(answers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  int permutations = 0;
  do {
    std::vector<Answer> now;
    for (size_t i : order) now.push_back(answers[i]);
    answerArch(now);
    void* machine = openMachine();
    void* home = load(child(*tree, machine, "/home"));
    ASSERT_EQ(dump(*tree, home), want) << "order " << permutations;
    ++permutations;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(permutations, 720);
  EXPECT_EQ(lastArchQry(), (std::pair<unsigned, std::string>{255, "*"}));
  EXPECT_TRUE(shown.empty());
}

TEST_F(CraftedArchiveTree, ADirectoryAnsweredTwiceKeepsTheLaterCopyInEitherOrder) {
  start({5, 6});
  answerDesc({descResp("D", 1, 1)});
  for (bool laterFirst : {false, true}) {
    SCOPED_TRACE(laterFirst);
    void* machine = openMachine();
    void* home = child(*tree, load(child(*tree, machine, "D")), "/home");
    Answer early{1, "", "/u", true, 10, "D", 14}, later{1, "", "/u", true, 11, "D", 20}, other{1, "", "/v", true, 12, "D"};
    queueArch({laterFirst ? std::vector<Answer>{later, other, early} : std::vector<Answer>{early, other, later},
               endTxn(1, 0)});
    queueArch({{}, endTxn(2, 2)});  // no files
    load(home);
    EXPECT_EQ(children(*tree, home), (Names{"/u", "/v"}));
    EXPECT_EQ(inodeOf(child(*tree, home, "/u")), 11u);
    EXPECT_EQ(lastArchQry(), (std::pair<unsigned, std::string>{1, "D"}));
  }
}

TEST_F(CraftedArchiveTree, ADescriptionWithoutItsFlagBuildsItsFileSpacesWhole) {
  start({5, 6});
  // The same description for one file space twice, one too long for the
  // client, and one whose flag asks for the whole-file-space build.
  answerDesc({descResp("plain", 1, 1), descResp("whole", 1, 0), descResp("whole", 1, 0),
              descResp(std::string(300, 'x'), 1, 1)});
  void* machine = openMachine();
  EXPECT_EQ(children(*tree, machine), (Names{"whole", "plain"}));
  EXPECT_EQ(shown, std::vector<int>{5176});
  void* whole = load(child(*tree, machine, "whole"));
  EXPECT_EQ(children(*tree, whole), Names{"/home"});
  answerArch({{1, "/a", "/f", false, 1, "whole"}, {1, "/a/b", "/g", false, 2, "whole"}});
  void* home = load(child(*tree, whole, "/home"));
  EXPECT_EQ(lastArchQry(), (std::pair<unsigned, std::string>{255, "whole"}));
  EXPECT_EQ(dump(*tree, home), "/a+{/b+{/g#2} /f#1}");
}

TEST_F(CraftedArchiveTree, NamesOutsideTheirPlaceAreRefusedInTheBuild) {
  start({5});
  answerArch({
      {1, "/a", "/ok", false, 1, "A"},
      {1, "/a/../b", "/f", false, 2, "A"},   // a step up
      {1, "a", "/f", false, 3, "A"},         // no leading delimiter
      {1, "/a//b", "/f", false, 4, "A"},     // an empty component
      {1, "/a/", "/f", false, 5, "A"},
      {1, "/a", "\\f", false, 6, "A"},    // another delimiter
      {1, "/a", "/x/y", false, 7, "A"},
      {1, "/a", "/..", false, 8, "A"},
      {1, "/" + std::string(1100, 'p'), "/f", false, 9, "A"},
      {1, "/a", "/long", false, 10, std::string(256, 'd')},
  });
  void* machine = openMachine();
  void* home = load(child(*tree, machine, "/home"));
  EXPECT_EQ(dump(*tree, home), "A{/a+{/ok#1}}");
  EXPECT_EQ(tree->cgGetRejectedCount(), 9);
  EXPECT_EQ(shown, std::vector<int>{5176});
}

TEST_F(CraftedArchiveTree, AStoppedBuildReadsTheRestAndInsertsNothing) {
  start({5});
  answerArch({{1, "/a", "/f", false, 1, "A"}, {1, "/a", "/g", false, 2, "A"}, {1, "/b", "/h", false, 3, "A"}});
  void* machine = openMachine();
  void* home = child(*tree, machine, "/home");
  Loads stop{0, 2};
  tree->cgRegisterCallback(Loads::cb, &stop);
  load(home, RC_ABORT_BY_USER);
  EXPECT_EQ(children(*tree, home), Names{});
  tree->cgRegisterCallback(nullptr, nullptr);
  load(home);
  EXPECT_EQ(dump(*tree, home), "A{/a+{/f#1 /g#2} /b+{/h#3}}");
  // The server's end of a failed query: the code, and nothing built.
  answerArch({{1, "/a", "/f", false, 1, "A"}}, endTxn(2, 9));
  machine = openMachine();
  home = child(*tree, machine, "/home");
  EXPECT_EQ(tree->cgLoadNode(home, bFalse, bFalse), 9);
  EXPECT_EQ(children(*tree, home), Names{});
}

TEST_F(CraftedArchiveTree, AFailedDirectoryReadTakesBackItsDirectoriesAndFiles) {
  start({5, 6});
  answerDesc({descResp("D", 1, 1)});
  void* machine = openMachine();
  void* home = child(*tree, load(child(*tree, machine, "D")), "/home");
  // The directories come, then the files' query fails.
  queueArch({{{1, "", "/u", true, 1, "D"}, {1, "", "/v", true, 2, "D"}}, endTxn(1, 0)});
  queueArch({{{1, "", "/f", false, 3, "D"}}, endTxn(2, 9)});
  EXPECT_EQ(tree->cgLoadNode(home, bFalse, bFalse), 9);
  EXPECT_EQ(children(*tree, home), Names{});
  EXPECT_FALSE(tree->cgIsNodeLoaded(home));
  queueArch({{{1, "", "/u", true, 1, "D"}, {1, "", "/v", true, 2, "D"}}, endTxn(1, 0)});
  queueArch({{{1, "", "/f", false, 3, "D"}}, endTxn(1, 0)});
  load(home);
  EXPECT_EQ(dump(*tree, home), "/f#3 /u{} /v{}");
}

}  // namespace

namespace {

TEST_F(CraftedArchiveTree, ASelectedMachineAndDescriptionGiveWayToWhatTheyHold) {
  start({5, 6});
  answerDesc({descResp("D", 1, 1)});
  tree = std::make_unique<DcgServerRtrvFileSystemTree>(s);
  void* machine = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
  tree->cgSetSelectionState(machine, zqSelSelected, bTrue);
  ASSERT_EQ(tree->cgPrepareNodesForOperation(), 0);
  void* d = child(*tree, machine, "D");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(tree->cgGetSelectionState(machine), zqSelContents);
  EXPECT_EQ(tree->cgGetSelectionState(d), zqSelContents);
  void* home = child(*tree, d, "/home");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(tree->cgGetSelectionState(home), zqSelSelected);
}

}  // namespace
