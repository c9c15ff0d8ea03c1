// What the tests of the retrieve and archive delete controllers and windows
// share: the stand-in with the node ALPHA, which names the file space of
// each description it lists, zqvc to archive a tree to it (the test's
// directory a file space of its own) under two descriptions, a signed-on
// session, the nodes of a server archive tree by description and path, and
// every copy the server holds now, read into a tree of its own.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basecontroller.h"
#include "basedataserver.h"
#include "clientoptions.h"
#include "cursor.h"
#include "informcodes.h"
#include "motifstore.h"
#include "optobject.h"
#include "progclient.h"
#include "serverrtrvfilesystemtree.h"
#include "session.h"
#include "signon.h"
#include "soup.h"
#include "standin.h"
#include "windowfixture.h"
#include "windowmakers.h"

namespace archivetest {

namespace fs = std::filesystem;

// Every object below root with its type and mode, owner, size, modification
// time and content, by relative name.
inline std::map<std::string, std::string> listing(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
    if (!S_ISDIR(st.st_mode)) line += " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime);
    if (S_ISREG(st.st_mode)) line += " " + zqtest::slurp(it->path());
    out[fs::relative(it->path(), root).string()] = line;
  }
  return out;
}

// The application controller's part: it hears the closing inform.
class Parent : public DcgBaseController {
 public:
  int cgListenToInforms(unsigned short code, void*) override {
    codes.push_back(code);
    return 0;
  }
  std::vector<unsigned short> codes;
};

constexpr const char* kPolicy =
    "set node=ALPHA default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n"
    "archive number=12\n";

class ArchiveCopiesFixture : public wintest::WindowTest {
 protected:
  // What the stand-in's description answers name: each description's file
  // space (which the tree lists under it), or only its count of copies.
  const char* descNumber = "filespace";
  void SetUp() override {
    WindowTest::SetUp();
    MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
    app.setBaseDataServer(&prefs);
    gSoup[SOUP_CURSOR] = &cursor;
    char tmpl[] = "/tmp/zqguiarchXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    root = base / "src";
    fs::create_directories(root);
    policy = std::make_unique<zqtest::TempFile>(kPolicy);
    srv = zqtest::startOnOptionsPort(
        port, {"--node", "ALPHA=PW", "--policy", policy->path(), "--desc-number", descNumber});
    ASSERT_TRUE(srv) << "no stand-in";
    const std::string space = "VIRTUALMOUNTPOINT " + base.string();
    zqvc = std::make_unique<zqtest::ProgramClient>(
        ZQVC,
        "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) + "\n  NODENAME ALPHA\n",
        "SERVERNAME standin\n" + space + "\n");
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    o = optGetOptionP(optionObjectP);
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "ALPHA");
    o->tcpPortNum = port;
    o->commMethod = 1;
    o->passwordAccess = 0;
    o->guiTreeViewAfterBackup = 1;
    ASSERT_EQ(optValidateAnyOptionStr(optionObjectP, space.c_str(), 1, 1), 0);
    cgGetWindowMakers(&saved);
  }
  void TearDown() override {
    zqgui::pumpFor(50);
    cgSetWindowMakers(&saved);
    wintest::endSession(session);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    srv.reset();
    std::error_code ec;
    fs::remove_all(base, ec);
    gSoup[SOUP_CURSOR] = nullptr;
    app.setBaseDataServer(&store);
    MotifSetStoreOps(&zqgui::kMapOps);
    WindowTest::TearDown();
  }

  void file(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
  // The tree archived whole as "first"; then top.txt changed and archived
  // alone as "second".
  void makeArchives() {
    file("a/one.txt", "one");
    file("a/b/two.txt", std::string(3000, 'x'));
    file("top.txt", "first top");
    chmod((root / "a/one.txt").c_str(), 0640);
    ASSERT_EQ(zqvc->run({"archive", root.string() + "/", "-subdir=yes", "-description=first", "-password=PW"}), 0)
        << zqvc->output();
    archived = listing(root);
    file("top.txt", "second top");
    ASSERT_EQ(zqvc->run({"archive", (root / "top.txt").string(), "-description=second", "-password=PW"}), 0)
        << zqvc->output();
  }
  void signOn() {
    session = new_SessionObject(o);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(scFillStartUpFromOptions(session), 0);
    ASSERT_EQ(session->sessInit(session), 0);
    session->sessSetPassword(session, "PW");
    ASSERT_EQ(OpenSess(session), 0);
    session->sessSetString(session, sfQueryNode, "ALPHA");
    session->sessSetString(session, sfQueryOwner, "");
  }
  // The node of path (below src; empty: the file space) under description
  // in tree, loading the way.
  static void* node(DcgServerRtrvFileSystemTree* t, const std::string& description, const std::string& path) {
    auto named = [t](void* parent, const std::string& name) -> void* {
      if (t->cgLoadNode(parent, bFalse, bFalse) != 0) return nullptr;
      for (void* c = t->cgGetChild(parent); c; c = t->cgGetSibling(c))
        if (name == t->cgGetNodeName(c)) return c;
      for (void* c = t->cgGetPet(parent); c; c = t->cgGetSibling(c))
        if (name == t->cgGetNodeName(c)) return c;
      return nullptr;
    };
    void* at = named(t->cgGetRoot(), description);
    if (at && t->cgLoadNode(at, bFalse, bFalse) == 0) at = t->cgGetChild(at);  // the one file space
    if (at) t->cgLoadNode(at, bFalse, bFalse);
    if (!path.empty())
      for (const auto& part : fs::path("src") / path)
        if (at) at = named(at, "/" + part.string());
    return at;
  }
  // Every archive copy of the node as the server lists it now:
  // "description path" for each file.
  std::set<std::string> onServer() {
    std::set<std::string> out;
    DcgServerRtrvFileSystemTree t(session, cliRetrieve);
    void* machine = t.cgInsSibling(nullptr, t.cgCreateMachineNode(const_cast<char*>("ALPHA"), zqSelNone));
    std::function<void(void*, const std::string&)> walk = [&](void* n, const std::string& path) {
      EXPECT_EQ(t.cgLoadNode(n, bFalse, bFalse), 0);
      char description[256] = "";
      for (void* f = t.cgGetPet(n); f; f = t.cgGetSibling(f)) {
        t.cgGetDescription(f, description, nullptr);
        out.insert(std::string(description) + " " + path + t.cgGetNodeName(f));
      }
      for (void* c = t.cgGetChild(n); c; c = t.cgGetSibling(c))
        walk(c, t.cgGetNodeType(c) == NODE_DIRECTORY ? path + t.cgGetNodeName(c) : path);
    };
    walk(machine, "");
    return out;
  }
  size_t countIn(const std::string& verb, size_t from = 0) const {
    auto log = srv->log();
    size_t n = 0;
    for (size_t i = from; i < log.size(); i++) n += log[i].is("in", verb);
    return n;
  }

  fs::path base, root;
  int port = 0;
  std::unique_ptr<zqtest::TempFile> policy;
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<zqtest::ProgramClient> zqvc;
  clientOptions* o = nullptr;
  cgWindowMakers_t saved{};
  DcgBaseDataServer prefs{nullptr};
  DCursor cursor;
  Sess_o* session = nullptr;
  Parent parent;
  std::map<std::string, std::string> archived;
};

}  // namespace archivetest
