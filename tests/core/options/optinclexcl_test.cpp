// Include/exclude statements from the system options file and the
// include/exclude file.
#include <set>
#include <string>
#include <vector>

#include "optfilefixture.h"
#include "match.h"

namespace {

// The first entry of the list that matches decides, as the binding does.
std::string decide(clientOptions* b, const char* name) {
  mxSpecialChars sc;
  mxSetSpecialChars(MX_NAMESPACE_UNIX, &sc);
  for (OptInclExcl* e = b->fileInExList; e; e = e->nextP)
    if (mxMatch(e->pattern, name, sc)) return e->mode == 1 ? "incl" : "excl";
  return "none";
}

TEST_F(OptFileTest, LaterStatementsAreTriedFirst) {
  write("ie.list",
        "* include/exclude file\n"
        "EXCLUDE /a/*\n"
        "INCLUDE /a/b mgmt\n"
        "INCLUDE /a/b other\n"
        "EXCLUDE.DIR /tmp\n");
  ASSERT_EQ(sysText("SERVERNAME s\nTCPSERVERADDRESS h\nINCLEXCL " + dir +
                    "/ie.list\nEXCLUDE /a/c\n"),
            0)
      << error->line << " " << error->fileName;
  EXPECT_EQ(fileList(), "-/a/c +/a/b -/a/* ");
  EXPECT_EQ(decide(b, "/a/b"), "incl");
  EXPECT_EQ(decide(b, "/a/x"), "excl");
  EXPECT_EQ(decide(b, "/a/c"), "excl");
  EXPECT_EQ(decide(b, "/q"), "none");
  OptInclExcl* inc = b->fileInExList->nextP;
  EXPECT_STREQ(inc->mcInfo.mcName, "MGMT");   // the duplicate adds nothing
  EXPECT_EQ(inc->lineNumber, 3);
  EXPECT_STREQ(b->fileInExList->nextP->nextP->mcInfo.mcName, "");
  ASSERT_NE(b->dirExList, nullptr);
  EXPECT_EQ(b->dirExList->source, SRC_FILE);
}

TEST_F(OptFileTest, IncludeExcludeFileErrorsNameThatFile) {
  write("ie.list", "EXCLUDE /x\nTCPPORT 1500\n");
  EXPECT_EQ(sysText("SERVERNAME s\nTCPSERVERADDRESS h\nINCLEXCL " + dir +
                    "/ie.list\n"),
            OPT_RC_INVALID);
  EXPECT_EQ(std::string(error->fileName), dir + "/ie.list");
  EXPECT_EQ(error->lineNumber, 2);
  EXPECT_STREQ(error->token, "TCPPORT");
  EXPECT_EQ(fileList(), "-/x ");   // the statement before the failure stays

  EXPECT_EQ(sysText("SERVERNAME s\nTCPSERVERADDRESS h\nINCLEXCL " + dir +
                    "/missing\n"),
            OPT_RC_INCLEXCL_FILE);
  EXPECT_EQ(std::string(error->fileName), dir + "/missing");
}

TEST_F(OptFileTest, StatementErrors) {
  obj->setValidMode(obj, VALID_SYSTEM);
  struct Case { const char* text; int rc; } cases[] = {
      {"EXCLUDE \"/a b", OPT_RC_BAD_QUOTES},
      {"EXCLUDE /a/[b", OPT_RC_INCLEXCL_412},
      {"EXCLUDE /a/...x", MX_RC_NO_SEP_AFTER},
      {"EXCLUDE.DIR \"/unclosed", OPT_RC_BAD_QUOTES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(obj->validateOptionStr(obj, c.text, 1, SRC_FILE), c.rc);
  }
  EXPECT_EQ(b->fileInExList, nullptr);
  std::string longPattern = "EXCLUDE /" + std::string(1100, 'p');
  EXPECT_EQ(obj->validateOptionStr(obj, longPattern.c_str(), 1, SRC_FILE),
            OPT_RC_INVALID);
  // Quoted patterns keep their blanks and their case; the class is upper-cased.
  ASSERT_EQ(obj->validateOptionStr(obj, "INCLUDE '/My Dir/*' 'cls x'", 1, SRC_FILE), 0);
  EXPECT_STREQ(b->fileInExList->rawForm, "/My Dir/*");
  EXPECT_STREQ(b->fileInExList->mcInfo.mcName, "CLS X");
  // A badly quoted class: the entry is already there, without its class.
  EXPECT_EQ(obj->validateOptionStr(obj, "INCLUDE /z 'cls", 1, SRC_FILE),
            OPT_RC_BAD_QUOTES);
  EXPECT_STREQ(b->fileInExList->rawForm, "/z");
  EXPECT_STREQ(b->fileInExList->mcInfo.mcName, "");
}

// A statement is a duplicate only when mode, function and text all agree.
TEST_F(OptFileTest, DuplicateStatementsAddNothing) {
  struct Case { const char* lines; const char* list; } cases[] = {
      {"INCLUDE /x\nINCLUDE /x\n", "+/x "},
      {"EXCLUDE /x\nINCLUDE /x\n", "+/x -/x "},
      {"INCLUDE /x\nEXCLUDE /x\nINCLUDE /x\n", "-/x +/x "},
      {"EXCLUDE /x\nEXCLUDE.BACKUP /x\nEXCLUDE.SPACEMGMT /x\n", "-/x -/x -/x "},
      {"EXCLUDE /x\nEXCLUDE.FILE /x\nEXCLUDE.FILE.BACKUP /x\nEXCLUDE.BACKUP /x\n",
       "-/x -/x "},
      {"INCLUDE /x\nINCLUDE /X\nINCLUDE '/x '\nINCLUDE \"/x\"\n", "+/x  +/X +/x "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    obj->typeFreeOptions(obj, 0xFF);
    obj->setValidMode(obj, VALID_INCLEXCL);
    std::string lines = c.lines;
    for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
      ASSERT_EQ(obj->validateOptionStr(obj, lines.substr(at, end - at).c_str(), 1, SRC_FILE), 0);
    EXPECT_EQ(fileList(), c.list);
  }
  // Directory and file-space excludes are never merged.
  ASSERT_EQ(obj->validateOptionStr(obj, "EXCLUDE.DIR /d", 1, SRC_FILE), 0);
  ASSERT_EQ(obj->validateOptionStr(obj, "EXCLUDE.DIR /d", 1, SRC_FILE), 0);
  ASSERT_NE(b->dirExList, nullptr);
  EXPECT_NE(b->dirExList->nextP, nullptr);
}

// The server's statements come back at every session check: once removed,
// the same statement must be taken again, and a local one stays merged.
// The newest statement is local, so the removal leaves the head in place.
TEST_F(OptFileTest, RemovedStatementsAreNoLongerDuplicates) {
  obj->setValidMode(obj, VALID_SYSTEM);
  ASSERT_EQ(obj->validateOptionStr(obj, "EXCLUDE /l", 1, SRC_FILE), 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(obj->validateAnyOptionStr(obj, "EXCLUDE /s", 1, SRC_SERVER), 0);
    ASSERT_EQ(obj->validateAnyOptionStr(obj, "EXCLUDE /l", 1, SRC_SERVER), 0);
    ASSERT_EQ(obj->validateOptionStr(obj, "INCLUDE /m", 1, SRC_APPL), 0);
    EXPECT_EQ(fileList(), round == 0 ? "+/m -/s -/l " : "-/s +/m -/l ");
    ASSERT_EQ(obj->typeFreeOptions(obj, 6), 0);
    EXPECT_EQ(fileList(), "+/m -/l ");
  }
  // Reading the options again frees the list; nothing of it is remembered.
  ASSERT_EQ(obj->setOptionDefaults(obj, 0), 0);
  EXPECT_EQ(b->fileInExList, nullptr);
  obj->setValidMode(obj, VALID_SYSTEM);
  ASSERT_EQ(obj->validateOptionStr(obj, "EXCLUDE /l", 1, SRC_FILE), 0);
  EXPECT_EQ(fileList(), "-/l ");
}

// Many statements, a tenth of them repeats: the same list a plain walk of
// the list for every statement would keep.
TEST_F(OptFileTest, LongIncludeFileKeepsEveryDistinctStatementInOrder) {
  const char* kinds[] = {"EXCLUDE", "INCLUDE", "EXCLUDE.BACKUP", "EXCLUDE.FILE"};
  std::string text, expected;
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (int i = 0; i < 5000; ++i) {
    int n = i % 10 == 9 ? i / 3 : i;
    std::string kind = kinds[n % 4];
    std::string pattern = "/d" + std::to_string(n % 50) + "/f" + std::to_string(n);
    text += kind + " " + pattern + "\n";
    // EXCLUDE.FILE is EXCLUDE under another name.
    std::string key = (kind == "EXCLUDE.FILE" ? "EXCLUDE" : kind) + " " + pattern;
    if (seen.insert(key).second)
      kept.push_back(std::string(kind == "INCLUDE" ? "+" : "-") + pattern + " ");
  }
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) expected += *it;
  ASSERT_EQ(sysText("SERVERNAME s\nTCPSERVERADDRESS h\nINCLEXCL " +
                    write("ie.list", text) + "\n"),
            0)
      << error->line;
  EXPECT_EQ(fileList(), expected);
}

TEST_F(OptFileTest, TypeFreeRemovesTheServersStatementsOnly) {
  obj->setValidMode(obj, VALID_SYSTEM);
  ASSERT_EQ(obj->validateOptionStr(obj, "EXCLUDE /l1", 1, SRC_FILE), 0);
  ASSERT_EQ(obj->validateOptionStr(obj, "EXCLUDE.FS /fs1", 1, SRC_FILE), 0);
  ASSERT_EQ(obj->validateAnyOptionStr(obj, "EXCLUDE /s1", 1, SRC_SERVER), 0);
  ASSERT_EQ(obj->validateOptionStr(obj, "INCLUDE /l2", 1, SRC_APPL), 0);
  ASSERT_EQ(obj->validateAnyOptionStr(obj, "EXCLUDE.FS /sfs", 1, SRC_SERVER_FORCED), 0);
  ASSERT_EQ(obj->validateAnyOptionStr(obj, "EXCLUDE /s2", 1, SRC_SERVER_FORCED), 0);
  EXPECT_EQ(fileList(), "-/s2 +/l2 -/s1 -/l1 ");
  EXPECT_EQ(obj->checkFsExclude(obj, "/sfs"), 0);
  ASSERT_EQ(obj->typeFreeOptions(obj, 6), 0);
  EXPECT_EQ(fileList(), "+/l2 -/l1 ");
  EXPECT_EQ(obj->checkFsExclude(obj, "/sfs"), 3);
  EXPECT_EQ(obj->checkFsExclude(obj, "/fs1"), 0);
}

TEST_F(OptFileTest, CombinedFileReadsTheIncludeFileAtItsLine) {
  write("ie.list", "EXCLUDE /from-file\n");
  copy(write("all.opt", "EXCLUDE /before\nINCLEXCL " + dir + "/ie.list\nEXCLUDE /after\n"));
  ASSERT_EQ(obj->processOptions(obj, OPT_FILE_COMBINED, buf, SRC_FILE, error), 0);
  EXPECT_EQ(fileList(), "-/after -/from-file -/before ");
}

}  // namespace
