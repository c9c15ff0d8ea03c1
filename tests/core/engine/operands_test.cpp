// The operand parsers: local and destination operands in real directories
// with nested mounts in a private mount namespace; server operands against
// the stand-in's file spaces.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corrstable.h"
#include "fsinfo.h"
#include "mountns.h"
#include "objectname.h"
#include "operands.h"
#include "standinfixture.h"

namespace {

struct Want {
  std::string operand;
  bool parses;
  std::string fs, hl, ll;
};

// "T" at the start of a text stands for the test's directory.
std::string expand(const std::string& s, const std::string& t) { return s.rfind("T", 0) == 0 ? t + s.substr(1) : s; }

// What differs between the parsed names and the row, or "".
std::string differs(const fileSpec_t* spec, const Want& w, const std::string& t) {
  std::string op = expand(w.operand, t);
  if (!spec) return w.parses ? "not parsed: " + op + "\n" : "";
  if (!w.parses) return "parsed: " + op + "\n";
  std::string got = std::string(spec->fs) + " | " + spec->hl + " | " + spec->ll;
  std::string want = expand(w.fs, t) + " | " + expand(w.hl, t) + " | " + w.ll;
  return got == want ? "" : op + ": " + got + " instead of " + want + "\n";
}

bool sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

class LocalOperands : public SessTest {
 protected:
  void SetUp() override {
    SessTest::SetUp();
    if (HasFatalFailure()) return;
    if (geteuid() != 0) GTEST_SKIP() << "needs root for mounts";
    t = dir + "/t";
    for (const char* d : {"", "/m", "/mx"}) mkdir((t + d).c_str(), 0755);
    for (const char* img : {"/a.img", "/b.img"})
      if (!sh("truncate -s 2M " + dir + img + " && mkfs.ext2 -q " + dir + img)) GTEST_SKIP() << "mkfs.ext2 not available";
  }
  // Mounts the images at T/m and T/m/inner, then checks every row.
  void expectRows(const std::vector<Want>& rows, fileSpec_t* (*parse)(const std::string&)) {
    std::string said;
    int rc = zqtest::inMountNamespace(said, [&](std::string& out) {
      if (!sh("mount -o loop " + dir + "/a.img " + t + "/m")) return zqtest::kNoMount;
      for (const char* d : {"/m/inner", "/m/ann"}) mkdir((t + d).c_str(), 0755);
      if (!sh("mount -o loop " + dir + "/b.img " + t + "/m/inner")) return zqtest::kNoMount;
      for (const Want& w : rows) {
        fileSpec_t* spec = parse(expand(w.operand, t));
        out += differs(spec, w, t);
        fmDeleteFileSpec(spec);
      }
      return 0;
    }, t);
    if (rc == zqtest::kNoNamespace || rc == zqtest::kNoMount) GTEST_SKIP() << "mounts are not available here";
    EXPECT_EQ(0, rc);
    EXPECT_EQ("", said);
  }
  std::string t;
};

TEST_F(LocalOperands, BackupOperands) {
  const std::string longName(255, 'n');
  std::string deep;
  while (deep.size() < 1100) deep += "/" + std::string(50, 'd');
  expectRows(
      {
          {"docs/../notes/./x", true, "/", "T/notes", "/x"},  // relative, against the current directory
          {"m/inner/d/f", true, "T/m/inner", "/d", "/f"},
          {"T/m/", true, "T/m", "", "/*"},  // a file-space root: all in it
          {"T/m", true, "T/m", "", ""},
          {"T/m/ann/", true, "T/m", "/ann", "/*"},
          {"T/m/ann/..", true, "T/m", "", ""},
          {"T/m/ann/*.txt", true, "T/m", "/ann", "/*.txt"},
          {"T/m/*", true, "T/m", "", "/*"},
          {"T/m/a*/x", false, "", "", ""},  // wildcards in the last part only
          {"T/m/inner/f", true, "T/m/inner", "", "/f"},  // a nested mount point
          {"T/m/inner/../ann/f", true, "T/m", "/ann", "/f"},
          {"T/mx/y", true, "/", "T/mx", "/y"},  // not split at T/m
          {"T/m/ann/" + longName, true, "T/m", "/ann", "/" + longName},
          {"T/m/ann/" + longName + "n", false, "", "", ""},  // a last part of 256
          {"T/m" + deep + "/f", false, "", "", ""},         // longer than the work area
          {"/", true, "/", "", "/*"},
      },
      [](const std::string& op) { return parseBackOperand(op.c_str()); });
}

TEST_F(LocalOperands, DestinationOperands) {
  std::string component(256, 'c'), deep;
  while (deep.size() < 1100) deep += "/" + std::string(50, 'd');
  expectRows(
      {
          {"T/m/restore/", true, "T/m", "/restore", "/"},  // no '*' for a destination
          {"T/m/restore", true, "T/m", "", "/restore"},
          {"out/x", true, "/", "T/out", "/x"},
          {"T/m/inner/./a/../x", true, "T/m/inner", "", "/x"},
          {"T/m/re*", false, "", "", ""},
          {"T/m/?/x", false, "", "", ""},  // no wildcard anywhere
          {"T/m/" + component + "/f", false, "", "", ""},
          {"T/m" + deep + "/f", false, "", "", ""},
      },
      [](const std::string& op) {
        fileSpec_t* source = fmNewFileSpec("/", "/etc", "/hosts");
        source->nameSpace = 3;
        source->serverNameSpace = 4;
        fileSpec_t* d = parseDestOperand(source, op.c_str());
        // The name spaces come from the source.
        if (d && (d->nameSpace != 3 || d->serverNameSpace != 4)) {
          fmDeleteFileSpec(d);
          d = nullptr;
        }
        fmDeleteFileSpec(source);
        return d;
      });
}

class ServerOperands : public StandInTest {
 protected:
  void TearDown() override {
    delete_CorrSTable(t);
    StandInTest::TearDown();
  }
  fileSpec_t* parse(const std::string& op, const char* node = "NODE1") {
    fileSpec_t* spec = parseRestOperand(op.c_str(), node, fsName, t, s);
    if (spec) specs.push_back(spec);
    return spec;
  }
  void releaseSpecs() {
    for (fileSpec_t* p : specs) fmDeleteFileSpec(p);
    specs.clear();
  }
  Sess_o* s = nullptr;
  corrSTable_t* t = nullptr;
  char fsName[FS_NAME_SIZE];
  std::vector<fileSpec_t*> specs;
};

TEST_F(ServerOperands, SplitAgainstTheNodesFileSpaces) {
  ASSERT_TRUE(start()) << srv->error();
  s = signedOn();
  ASSERT_NE(s, nullptr);
  uint32_t root = addOnServer(s, "/");
  uint32_t home = addOnServer(s, "/home");
  uint32_t ann = addOnServer(s, "/home/ann");
  t = new_CorrSTable(s, "NODE1");
  ASSERT_NE(t, nullptr);
  char cwd[PATH_MAX];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  struct Case {
    std::string operand;
    bool parses;
    std::string fs, hl, ll;
    uint32_t id;
  };
  for (const Case& c : {
           Case{"/home/ann/docs/x", true, "/home/ann", "/docs", "/x", ann},  // the longest file space
           Case{"/home/bob/*/x", true, "/home", "/bob/*", "/x", home},      // wildcards past the file space
           Case{"/home/annex/y", true, "/home", "/annex", "/y", home},
           Case{"/home*", true, "/home", "", "/*", home},                    // a file space followed by '*'
           Case{"/etc/./a/../hosts", true, "/", "/etc", "/hosts", root},
           Case{"{/home}/ann/x", true, "/home", "/ann", "/x", home},        // named in braces
           Case{"{/home}", true, "/home", "", "", 0},
           Case{"{/home", false, "", "", "", 0},
           Case{"{/ho*}/x", false, "", "", "", 0},  // no wildcard in the file space
           Case{"rel/x", true, "/", std::string(cwd) + "/rel", "/x", root},
       }) {
    size_t m = mark();
    fileSpec_t* spec = parse(c.operand);
    ASSERT_EQ(c.parses, spec != nullptr) << c.operand;
    if (!spec) continue;
    EXPECT_EQ(c.fs, spec->fs) << c.operand;
    EXPECT_EQ(c.fs, fsName) << c.operand;
    EXPECT_EQ(c.hl, spec->hl) << c.operand;
    EXPECT_EQ(c.ll, spec->ll) << c.operand;
    EXPECT_EQ(c.id, spec->fsID) << c.operand;
    // The node's file spaces are asked for once an operand at most.
    EXPECT_LE(fsVerbNames(m).size(), 1u) << c.operand;
  }
  releaseSpecs();
}

TEST_F(ServerOperands, ANodeWithoutTheFileSpace) {
  ASSERT_TRUE(start({"--node", "NODE2=PW2"})) << srv->error();
  s = signedOn();
  ASSERT_NE(s, nullptr);
  addOnServer(s, "/data");
  t = new_CorrSTable(s, "NODE1");
  fileSpec_t* spec = parse("/etc/hosts");
  ASSERT_NE(spec, nullptr);
  EXPECT_STREQ("", spec->fs);  // no file space of the node holds it
  EXPECT_STREQ("", fsName);
  EXPECT_EQ(0u, spec->fsID);
  spec = parse("/data/x", "NODE2");  // another node's table
  ASSERT_NE(spec, nullptr);
  EXPECT_STREQ("", spec->fs);
  EXPECT_EQ(0u, spec->fsID);
  spec = parse("{/data}/x", "NODE2");
  ASSERT_NE(spec, nullptr);
  EXPECT_STREQ("/data", spec->fs);
  EXPECT_EQ(0u, spec->fsID);  // NODE2 has no /data
  releaseSpecs();
}

}  // namespace
