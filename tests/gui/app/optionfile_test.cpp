// Option file editing on real files: kept lines, comments and stanzas, what
// is refused, and a failed rewrite leaving the old file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "heap.h"
#include "optionfile.h"
#include "optobject.h"
#include "tempfiles.h"
#include "trace.h"

using apptest::readFile;
using apptest::writeFile;

// Each test writes a small option file into a temporary directory, reads it into a list of lines
// with getFile, edits that list, and compares the whole file after setFile. Edits stay in memory
// until setFile, which needs an earlier successful getFile and lets go of the list, so a further
// round starts with getFile again. The fixture leads the client file class to its file through
// ZQV_CONFIG and the system file class through the option object's directory. Both are process or
// object state, so SetUp puts them in place before any file class is used.
class OptionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    obj = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(obj, nullptr);
    // The value is copied because the later setenv may invalidate the string getenv returned;
    // hadConfig tells an unset variable from an empty one.
    if (const char* v = std::getenv("ZQV_CONFIG")) savedConfig = v, hadConfig = true;
    userPath = dir.file("zqv.opt");
    sysPath = dir.file("zqv.sys");
    setenv("ZQV_CONFIG", userPath.c_str(), 1);
    std::snprintf(obj->optP->zq_dir, sizeof obj->optP->zq_dir, "%s", dir.path.c_str());
  }
  void TearDown() override {
    // The environment outlives the test, so a path into this test's directory must not stay in it.
    if (hadConfig)
      setenv("ZQV_CONFIG", savedConfig.c_str(), 1);
    else
      unsetenv("ZQV_CONFIG");
    // The file classes are locals of the test bodies, so they are gone before the option object
    // they were built on.
    delete_optionObject(obj);
  }
  apptest::TempDir dir;
  optionObject* obj = nullptr;
  std::string userPath, sysPath, savedConfig;
  bool hadConfig = false;
};

TEST_F(OptionFiles, ClientFileKeepsEveryOtherLine) {
  const std::string longComment = "* " + std::string(300, 'c');
  // Nine lines, the last without a line end; the starred TCPPORT is a comment, and tcpp is a short
  // form of the same option.
  writeFile(userPath,
            "* client options\n"
            "TCPPORT 1400\n"
            "   tcpp 1500     * the port\n"
            "*TCPPORT 1300\n"
            "\n" +
                longComment +
                "\n"
                "ERRORLOGNAME \"/tmp/a *b\"   * quoted\n"
                "NODENAME alpha\n"
                "compression yes");
  optionUserFileClass f(obj);
  ASSERT_EQ(f.getFile("r"), 1);
  EXPECT_EQ(f.getStringCount(), 9);
  char path[optionFileClass::kPathSize];
  ASSERT_EQ(f.getPathFileName(path), 1);
  EXPECT_EQ(path, userPath);

  EXPECT_STREQ(f.getOptionString("TCPPORT"), "   tcpp 1500     * the port") << "the later of two lines";
  // The edit goes to the line found above and keeps its indentation and comment; the five blanks
  // before the comment become six. TCPPORT 1400 stays as it was.
  EXPECT_EQ(f.setOptionString("TCPPORT 1600"), 1);
  // The star inside the quotes belongs to the value, so only "* quoted" is kept as the comment.
  EXPECT_EQ(f.setOptionString("ERRORLOGNAME /tmp/err.log"), 1);
  // No line sets this option, so it is appended, which also ends the unterminated last line.
  EXPECT_EQ(f.setOptionString("DATEFORMAT 3"), 1);
  // A name followed by no value removes the option's line.
  EXPECT_EQ(f.setOptionString("NODENAME "), 1);
  int shown = 0;
  for (char* s = f.getFirstString(); s; s = f.getNextString()) ++shown;
  EXPECT_EQ(shown, 9) << "the removed line is passed over, the new one counted";

  ASSERT_EQ(f.setFile(), 1);
  EXPECT_EQ(f.getFileP(), nullptr);
  EXPECT_EQ(readFile(userPath),
            "* client options\n"
            "TCPPORT 1400\n"
            "   TCPPORT 1600      * the port\n"
            "*TCPPORT 1300\n"
            "\n" +
                longComment +
                "\n"
                "ERRORLOGNAME /tmp/err.log    * quoted\n"
                "compression yes\n"
                "DATEFORMAT 3\n");

  // Without a NODENAME line, removing it adds nothing.
  ASSERT_EQ(f.getFile("r"), 1);
  EXPECT_EQ(f.setOptionString("NODENAME "), 1);
  EXPECT_EQ(f.getStringCount(), 9);
}

TEST_F(OptionFiles, RefusedLinesLeaveTheListAlone) {
  const std::string original = "TCPPORT 1500\n";
  writeFile(userPath, original);
  optionUserFileClass f(obj);
  ASSERT_EQ(f.getFile("r"), 1);
  // Text with a line end is refused even when its first part is valid, since it would put a second
  // option into the file.
  for (const char* line : {"", "   ", "* TCPPORT 1600", "NOSUCHOPTION 1", "TCPPORT many", "TCPPORT 1600\nNODENAME evil",
                           "TCPPORT 1600\r", "ERRORLOGNAME /tmp/x\nTCPPORT 1"})
    EXPECT_EQ(f.setOptionString(line), 0) << line;
  EXPECT_EQ(f.setOptionString(nullptr), 0);
  ASSERT_EQ(f.setFile(), 1);
  EXPECT_EQ(readFile(userPath), original);

  // Starts at 1 so that the 0 checked below must come from the call.
  zqBool_t known = 1;
  EXPECT_EQ(f.locateOption("NOSUCHOPTION", &known), nullptr);
  EXPECT_EQ(known, 0);
  optionUserFileClass unopened(obj);
  EXPECT_EQ(unopened.setFile(), 0) << "nothing read: nothing written";
  EXPECT_EQ(readFile(userPath), original);
  unsetenv("ZQV_CONFIG");
  // The object was built while the variable named an existing file, so the failure shows that the
  // path is looked up in getFile.
  setenv("ZQV_CONFIG", dir.file("absent").c_str(), 1);
  EXPECT_EQ(unopened.getFile("r"), 0);
  EXPECT_EQ(unopened.getStringCount(), 0);
  char path[optionFileClass::kPathSize];
  EXPECT_EQ(unopened.getPathFileName(path), 0);
}

TEST_F(OptionFiles, SystemFileEditsOneStanza) {
  writeFile(sysPath,
            "* servers\n"
            "SErvername Alpha\n"
            "   TCPPORT 1500\n"
            "   TCPPORT 1501\n"
            "se beta\n"
            "   tcpserveraddress host2\n"
            "   tcpport 1700\n");
  optionSystemFileClass f(obj);
  ASSERT_EQ(f.getFile("r"), 1);
  // Server names match in any case but only whole, while the keyword before them may be shortened
  // to "se".
  ASSERT_NE(f.locateServer("ALPHA"), nullptr);
  EXPECT_STREQ(f.locateServer("ALPHA")->text, "SErvername Alpha");
  ASSERT_NE(f.locateServer("Beta"), nullptr);
  EXPECT_STREQ(f.locateServer("Beta")->text, "se beta");
  EXPECT_EQ(f.locateServer("alph"), nullptr);
  EXPECT_STREQ(f.getOptionString("beta", "TCPPORT"), "   tcpport 1700");
  zqBool_t known = 0;
  EXPECT_EQ(f.locateOption("delta", "TCPPORT", &known), nullptr);
  EXPECT_EQ(known, 1) << "a known option of a server without a stanza";
  EXPECT_EQ(f.locateOption("alpha", "TCPSERVERADDRESS", &known), nullptr) << "set only in the next stanza";

  // As in the client file, the later duplicate is changed: 1501 becomes 1600 and 1500 stays.
  EXPECT_EQ(f.setOptionString("ALPHA", "TCPPORT 1600"), 1);
  // A new option goes directly under the servername line, so COMPRESSION, added next, ends up
  // above this one.
  EXPECT_EQ(f.setOptionString("alpha", "TCPSERVERADDRESS host1"), 1);
  EXPECT_EQ(f.setOptionString("alpha", "COMPRESSION YES"), 1);
  EXPECT_EQ(f.setOptionString("alpha", "NODENAME "), 1);
  // A server without a stanza gets one at the end of the file.
  EXPECT_EQ(f.setOptionString("gamma", "TCPPORT 1900"), 1);
  EXPECT_EQ(f.setOptionString("a b", "TCPPORT 1"), 0) << "a server name must stay one word";
  EXPECT_EQ(f.setOptionString("alpha\nse x", "TCPPORT 1"), 0);
  EXPECT_EQ(f.setOptionString("", "TCPPORT 1"), 0);
  EXPECT_EQ(f.setOptionString("alpha", "TCPPORT 1\nNODENAME x"), 0);
  ASSERT_EQ(f.setFile(), 1);
  EXPECT_EQ(readFile(sysPath),
            "* servers\n"
            "SErvername Alpha\n"
            "COMPRESSION YES\n"
            "TCPSERVERADDRESS host1\n"
            "   TCPPORT 1500\n"
            "   TCPPORT 1600\n"
            "se beta\n"
            "   tcpserveraddress host2\n"
            "   tcpport 1700\n"
            "servername gamma\n"
            "\n"
            "TCPPORT 1900\n");

  // The new stanza reads back as one.
  ASSERT_EQ(f.getFile("r"), 1);
  EXPECT_STREQ(f.getOptionString("GAMMA", "TCPPORT"), "TCPPORT 1900");
}

TEST_F(OptionFiles, FailedRewriteKeepsTheOldFile) {
  const std::string original = "* options\nTCPPORT 1500\n";
  writeFile(userPath, original);
  optionUserFileClass f(obj);
  ASSERT_EQ(f.getFile("r"), 1);
  // The line has 414 characters, far over the limit of 64 bytes, while the original file of 23
  // bytes fits within it.
  const std::string longer = "ERRORLOGNAME /" + std::string(400, 'x');
  ASSERT_EQ(f.setOptionString(longer.c_str()), 1);
  {
    apptest::FileSizeLimit limit(64);
    EXPECT_EQ(f.setFile(), 0);
  }
  EXPECT_EQ(readFile(userPath), original);
  EXPECT_EQ(apptest::entriesIn(dir.path), 1u) << "no temporary file is left behind";
}
