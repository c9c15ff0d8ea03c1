// The client and system options files read from real files.
#include <string>

#include "instdir.h"
#include "optfilefixture.h"

namespace {

// Runs small option files through processOptions and checks the return code, the stored values and
// the error record. The usual order is the client file first, because its server name selects the
// stanza, and zqv.sys second. One option object lives through a whole test, so values from one
// read are still there at the next unless the test clears them. The two stanzas here differ in
// their host, which lets the stored address reveal which one was chosen.
const char kStanzasAB[] =
    "SERVERNAME a\n TCPSERVERADDRESS host-a\n"
    "SERVERNAME B\n TCPSERVERADDRESS host-b\n";

TEST_F(OptFileTest, MissingClientFileIsAnErrorOnlyWhenZqvConfigNamesIt) {
  std::string absent = dir + "/none.opt";
  // With ZQV_CONFIG unset by the fixture, a missing file is accepted even though the caller named
  // it.
  EXPECT_EQ(user(absent), 0);
  setenv("ZQV_CONFIG", absent.c_str(), 1);
  EXPECT_EQ(user(), OPT_RC_FILE_NOT_FOUND);
  // user() passed an empty name, so this path was written back into the buffer by processOptions.
  EXPECT_STREQ(buf, absent.c_str());
  EXPECT_STREQ(error->fileName, absent.c_str());
  EXPECT_EQ(error->rc, OPT_RC_FILE_NOT_FOUND);
  // An explicit name is no exception while ZQV_CONFIG is set.
  EXPECT_EQ(user(dir + "/other.opt"), OPT_RC_FILE_NOT_FOUND);
}

// SERVERNAME in the client file wins over the names in the global options, and with no name at all
// the first stanza is used. ARCHIVESERVER b beats DEFAULTSERVER a in the last case. Names match
// without regard to case and are stored in upper case.
TEST_F(OptFileTest, StanzaIsChosenByServerNameThenDefaultServerThenFirst) {
  struct Case {
    const char* userFile;
    const char* globals;
    const char* host;
    const char* server;
  } cases[] = {
      {"", "", "HOST-A", "A"},
      {"", "DEFAULTSERVER b\n", "HOST-B", "B"},
      {"SERVERNAME b\n", "", "HOST-B", "B"},
      {"servername  A \n", "DEFAULTSERVER b\n", "HOST-A", "A"},
      {"", "BACKUPSERVER b\n", "HOST-B", "B"},
      {"", "ARCHIVESERVER b\nDEFAULTSERVER a\n", "HOST-B", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.userFile) + "|" + c.globals);
    ASSERT_EQ(user(write("zqv.opt", c.userFile)), 0);
    // The global options go in front because nothing global may follow the first SERVERNAME line.
    ASSERT_EQ(sysText(std::string(c.globals) + kStanzasAB), 0) << error->line;
    EXPECT_STREQ(b->tcpServerAddr, c.host);
    EXPECT_STREQ(b->serverName, c.server);
    // A name left by one case could decide the next: the A stored by the fourth would compete with
    // BACKUPSERVER b in the fifth.
    b->tcpServerAddr[0] = b->serverName[0] = b->defaultServerName[0] = '\0';
    b->backupServerName[0] = b->archiveServerName[0] = '\0';
  }
}

TEST_F(OptFileTest, StanzaErrorsName409And405And410) {
  EXPECT_EQ(sysText("DEFAULTSERVER zz\nSERVERNAME a\nTCPSERVERADDRESS x\n"),
            OPT_RC_NO_STANZA);
  EXPECT_STREQ(error->token, "ZZ");
  // Forget ZZ, or the following reads could fail for that name and not for the reason under test.
  b->defaultServerName[0] = b->serverName[0] = '\0';

  EXPECT_EQ(sysText("* only a comment\n\n"), OPT_RC_NO_STANZA);

  // The whole stanza is read before the missing address is noticed.
  EXPECT_EQ(sysText("SERVERNAME a\nTCPPORT 1600\n"), OPT_RC_NO_TCPSERVERADDR);
  EXPECT_EQ(b->tcpPortNum, 1600);
  EXPECT_NE(std::string(error->fileName).find("zqv.sys"), std::string::npos);

  // A system option, a line starting with '#' and an unknown keyword all give the same code when
  // they precede the first stanza.
  for (const char* before : {"TCPPORT 1500\n", "#TCPPORT 1500\n", "NOSUCH 1\n"}) {
    SCOPED_TRACE(before);
    EXPECT_EQ(sysText(std::string("* c\n\n") + before + kStanzasAB),
              OPT_RC_BEFORE_STANZA);
    EXPECT_EQ(error->lineNumber, 3);
  }
  // A bad value among the global options is 400 whatever its own code.
  EXPECT_EQ(sysText(std::string("MAXRECALLDAEMONS x\n") + kStanzasAB),
            OPT_RC_INVALID);
}

// TCPSERVERADDRESS is accepted only from the system file and DATEFORMAT only from the client file,
// although both keywords are known. The refused option must store nothing.
TEST_F(OptFileTest, OptionsBelongToOneOfTheTwoFiles) {
  EXPECT_EQ(user(write("zqv.opt", "TCPSERVERADDRESS h\n")), OPT_RC_INVALID);
  EXPECT_EQ(b->tcpServerAddr[0], '\0');
  EXPECT_EQ(sysText("SERVERNAME a\nTCPSERVERADDRESS h\nDATEFORMAT 2\n"),
            OPT_RC_INVALID);
  EXPECT_EQ(error->lineNumber, 3);
  EXPECT_STREQ(error->token, "DATEFORMAT");
  EXPECT_STREQ(error->line, "DATEFORMAT 2");
  // A combined file takes both kinds.
  copy(write("all.opt", "TCPSERVERADDRESS h\nDATEFORMAT 2\n"));
  EXPECT_EQ(obj->processOptions(obj, OPT_FILE_COMBINED, buf, SRC_FILE, error), 0);
  EXPECT_STREQ(b->tcpServerAddr, "H");
}

TEST_F(OptFileTest, CommentsAbbreviationsAndUnknownKeywords) {
  std::string path = write("zqv.opt",
                           "* TCPPORT comment\n"
                           "*TCPPORT 9\n"
                           "   \n"
                           "SERVERNAME x  trailing words are ignored\n");
  ASSERT_EQ(user(path), 0);
  EXPECT_STREQ(b->serverName, "X");
  // TCPS and TCPP are long enough to tell the two options apart; the bare TC in the table below is
  // refused.
  EXPECT_EQ(sysText("SERVERNAME x\nTCPS host\nTCPP 1700\n"), 0);
  EXPECT_EQ(b->tcpPortNum, 1700);

  struct Case { const char* text; int rc; int line; } cases[] = {
      {"SERVERNAME a\n#SERVERNAME b\n", RC_BAD_ARG, 2},
      {"\n\nTC a\n", RC_BAD_ARG, 3},
      {"OPTFILE /x\n", OPT_RC_OPTFILE, 1},
      // No continuation lines: the backslash belongs to the value.
      {"SERVERNAME a\\\nb\n", RC_BAD_ARG, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(user(write("bad.opt", c.text)), c.rc);
    EXPECT_EQ(error->lineNumber, c.line);
    EXPECT_EQ(std::string(error->fileName), dir + "/bad.opt");
  }
}

TEST_F(OptFileTest, OverLongLinesAndValuesAreErrorsNotOverruns) {
  std::string longName(70, 'N');
  EXPECT_EQ(user(write("a.opt", "SERVERNAME " + longName + "\n")), OPT_RC_INVALID);
  // A line of more than 1023 characters comes in pieces; the second piece is
  // a line of its own.
  std::string huge = "SERVERNAME x" + std::string(1100, ' ') + "Q\n";
  EXPECT_EQ(user(write("b.opt", huge)), RC_BAD_ARG);
  EXPECT_EQ(error->lineNumber, 2);
  EXPECT_EQ(sysText("SERVERNAME " + longName + "\nTCPSERVERADDRESS h\n"),
            OPT_RC_INVALID);
}

// Options are stored line by line with no rollback, so a read that fails halfway keeps what the
// lines before the bad one set.
TEST_F(OptFileTest, MalformedFileKeepsWhatEarlierSourcesSet) {
  ASSERT_EQ(user(write("zqv.opt", "SERVERNAME a\nTCPPORT 1500\n")),
            OPT_RC_INVALID);   // TCPPORT is for the system options file
  ASSERT_EQ(obj->validateOption(obj, "1600", "TCPPORT", 0, 1, SRC_APPL),
            OPT_RC_INVALID);   // and not for the command line either
  ASSERT_EQ(sysText("SERVERNAME a\nTCPSERVERADDRESS h\nTCPPORT 1777\n"), 0);
  EXPECT_EQ(sysText("SERVERNAME a\nTCPPORT 1888\nTCPPORT bad\n"), OPT_RC_INVALID);
  EXPECT_EQ(b->tcpPortNum, 1888);   // earlier lines of the file stay
  // The number does not fit in 32 bits and must be refused, not cut down to some other port.
  EXPECT_EQ(sysText("SERVERNAME a\nTCPPORT 99999999999\n"), OPT_RC_INVALID);
  EXPECT_EQ(b->tcpPortNum, 1888);   // the failing line changes nothing
}

// Follows the order of a program start: pre-scan of the command line, client file, rest of the
// command line, system file. Later sources normally win, as DATEFORMAT going from 3 to 2 shows,
// but the pre-scanned node name is kept against both files.
TEST_F(OptFileTest, CommandLineOverridesTheClientFileAndNodeNameFromPreScanHolds) {
  // The pre-scan takes NODENAME from the command line first.
  obj->setValidMode(obj, VALID_USER);
  ASSERT_EQ(obj->validateOption(obj, "cmdnode", "NODENAME", 0, 1, SRC_APPL),
            OPT_RC_INVALID);   // NODENAME is a file option here: use VIRTUALNODENAME
  ASSERT_EQ(obj->validateAnyOptionStr(obj, "NODENAME cmdnode", 1, SRC_APPL), 0);
  // Marks the name as fixed. From here NODENAME lines in either file are still accepted but no
  // longer change machineName.
  obj->setPreparsedNodename(obj);
  ASSERT_EQ(user(write("zqv.opt", "DATEFORMAT 3\nNODENAME filenode\n")), 0);
  EXPECT_STREQ(b->machineName, "CMDNODE");
  EXPECT_EQ(b->date_format, 3);
  // The rest of the command line follows the file.
  obj->setValidMode(obj, VALID_USER);
  ASSERT_EQ(obj->validateOption(obj, "2", "DATEFORMAT", 0, 1, SRC_APPL), 0);
  EXPECT_EQ(b->date_format, 2);
  ASSERT_EQ(sysText("SERVERNAME a\nTCPSERVERADDRESS h\nNODENAME stanza\n"), 0);
  EXPECT_STREQ(b->machineName, "CMDNODE");
  // Source bits add up: the entry shows both the file and the command line, not just the last one
  // to set the option.
  EXPECT_EQ(sourceOf(161), SRC_FILE | SRC_APPL);
}

TEST_F(OptFileTest, ClientFileNodeNamesAndTheHostName) {
  // The buffer is zeroed and larger than the 65 bytes offered, so the name stays terminated even
  // if gethostname cuts it.
  char host[70] = {0};
  gethostname(host, 65);
  std::string upper(host);
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // With no node name in the file, the host name is used, in upper case and at most 64 characters
  // long.
  ASSERT_EQ(user(write("zqv.opt", "")), 0);
  EXPECT_EQ(std::string(b->machineName), upper.substr(0, 64));
  // A virtual node name equal to the host's own name is an error.
  EXPECT_EQ(user(write("zqv.opt", "VIRTUALNODENAME " + upper + "\n")),
            OPT_RC_VIRTUAL_IS_HOST);
  ASSERT_EQ(user(write("zqv.opt", "VIRTUALNODENAME virt\n")), 0);
  EXPECT_STREQ(b->machineName, "VIRT");
  // A virtual node name outranks the stanza's.
  ASSERT_EQ(sysText("SERVERNAME a\nTCPSERVERADDRESS h\nNODENAME stanza\n"), 0);
  EXPECT_STREQ(b->machineName, "VIRT");
}

// A slash is added only when the directory lacks one, so "/opt/x" and "/opt/x/" give the same
// paths. ZQV_LOG moves the log alone, and an empty ZQV_DIR counts as unset.
TEST_F(OptFileTest, EnvironmentDerivedPaths) {
  struct Case {
    const char* zqvDir;
    const char* zqvLog;
    const char* repo;
    const char* errLog;
  } cases[] = {
      // No repository named: the installation directory's.
      {nullptr, nullptr, nullptr, "zqverror.log"},
      {"/opt/x/", nullptr, "/opt/x/zqcameng.txt", "/opt/x/zqverror.log"},
      {"/opt/x", "/var/log/", "/opt/x/zqcameng.txt", "/var/log/zqverror.log"},
      {"", nullptr, nullptr, "zqverror.log"},
  };
  const std::string installed = std::string(psGetInstallDir()) + "/zqcameng.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zqvDir ? c.zqvDir : "(unset)");
    // Clear both first: the fixture has set ZQV_DIR, and an earlier row may have left ZQV_LOG
    // behind.
    unsetenv("ZQV_DIR");
    unsetenv("ZQV_LOG");
    if (c.zqvDir) setenv("ZQV_DIR", c.zqvDir, 1);
    if (c.zqvLog) setenv("ZQV_LOG", c.zqvLog, 1);
    optionObject* o = new_optionObject(ctCLBackup, nullptr);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->envVarInit(o), 0);
    const char* repo = c.repo ? c.repo : installed.c_str();
    EXPECT_STREQ(o->optP->language, repo);
    EXPECT_STREQ(o->optP->error_log, c.errLog);
    // The second defaulting keeps the paths.
    ASSERT_EQ(o->setOptionDefaults(o, 0), 0);
    EXPECT_STREQ(o->optP->language, repo);
    EXPECT_STREQ(o->optP->error_log, c.errLog);
    delete_optionObject(o);
  }
  // The loop's objects are deleted, so the program-wide pointer must name the fixture's object
  // before teardown.
  optionObjectP = obj;
}

TEST_F(OptFileTest, SystemFileLiesInZqvDir) {
  FILE* f = obj->openSystemOptionFile(obj, buf, "r");
  // The file does not exist, yet the buffer still receives the full path that was tried.
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(std::string(buf), dir + "/zqv.sys");
  char out[16];
  // An empty directory adds no separator, so the result is not "/n".
  EXPECT_EQ(optBuildFullName(obj, "", "n", '/', out, sizeof(out)), 0);
  EXPECT_STREQ(out, "n");
  // The directory alone has 16 characters; with "/n" and the terminator it needs 19 bytes, and the
  // buffer has 16.
  EXPECT_EQ(optBuildFullName(obj, "/a/very/long/dir", "n", '/', out, sizeof(out)),
            OPT_RC_INVALID);
  // An unknown file kind and a null error record are both refused as bad arguments.
  EXPECT_EQ(obj->processOptions(obj, 7, buf, SRC_FILE, error), RC_BAD_ARG);
  EXPECT_EQ(obj->processOptions(obj, 1, buf, SRC_FILE, nullptr), RC_BAD_ARG);
}

}  // namespace
