// The preferences record over real option files: what it reads, where each
// option goes, and that a save changes both files or neither.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "nls.h"
#include "nlsinfo.h"
#include "optfiles.h"
#include "optioncommon.h"
#include "optobject.h"
#include "optserver.h"
#include "tempfiles.h"

using apptest::AsNobody;
using apptest::nobodyUid;
using apptest::readFile;
using apptest::writeFile;

namespace {

const char kClient[] =
    "* client options\n"
    "   compressa yes     * when it grows\n"
    "DATEFORMAT 3\n"
    "REPLACE prompt";
const char kSystem[] =
    "* system options\n"
    "defaultserver beta\n"
    "SERVERNAME alpha\n"
    "   COMMMETHOD tcpip\n"
    "   TCPPORT 1500\n"
    "\n"
    "servername beta\n"
    "  commmethod tcpip\n"
    "  tcpserveraddress 127.0.0.1\n"
    "  tcpport 1600   * the stand-in\n"
    "  compression no\n"
    "  errorlogname \"/tmp/e.log\"\n";

class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    userDir = dir.file("user");
    sysDir = dir.file("sys");
    ASSERT_EQ(mkdir(userDir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(sysDir.c_str(), 0755), 0);
    // nobody must reach the files for the tests that act as nobody.
    chmod(dir.path.c_str(), 0755);
    userPath = userDir + "/zqv.opt";
    sysPath = sysDir + "/zqv.sys";
    writeFile(userPath, kClient);
    writeFile(sysPath, kSystem);
    config = std::make_unique<apptest::EnvVar>("ZQV_CONFIG", userPath);
    zqdir = std::make_unique<apptest::EnvVar>("ZQV_DIR", sysDir);
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    error = new_optError();
  }
  void TearDown() override {
    record.reset();
    common.reset();
    delete_optError(error);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    chmod(sysDir.c_str(), 0755);
  }
  // A fresh class and its record, as each opening of the dialog makes them.
  optCommonGuiData& read() {
    record.reset();
    common = std::make_unique<optionCommonClass>(1, optionObjectP);
    record.reset(common->getCommonGuiData(error));
    EXPECT_NE(record, nullptr) << error->fileName << ":" << error->lineNumber << " " << error->line;
    static optCommonGuiData none{};
    return record ? *record : none;
  }
  apptest::TempDir dir;
  std::string userDir, sysDir, userPath, sysPath;
  std::unique_ptr<apptest::EnvVar> config, zqdir;
  optError* error = nullptr;
  std::unique_ptr<optionCommonClass> common;
  std::unique_ptr<optCommonGuiData> record;
};

TEST_F(Preferences, RecordHoldsTheFilesValuesAndWhereEachGoes) {
  optCommonGuiData& r = read();
  EXPECT_STREQ(r.serverName, "BETA");
  EXPECT_EQ(r.tcpPort.value, 1600);
  EXPECT_STREQ(r.tcpServerAddress.text, "127.0.0.1");
  EXPECT_EQ(r.compress.value, 0);
  EXPECT_EQ(r.compressAlways.value, 1);
  EXPECT_EQ(r.dateFormat.value, 2);
  EXPECT_EQ(r.replace.choice, 0);
  EXPECT_STREQ(r.errorLog.pathFileName.text, "/tmp/e.log");
  EXPECT_EQ(r.errorLog.pruned, 0);
  EXPECT_EQ(r.protocol.value, OPT_PROTO_TCPIP);
  EXPECT_EQ(r.kbPerTxn.minimum, 300);
  // Only TCP/IP and TREMS are offered on this platform.
  for (int i = 0; i < OPT_PROTOCOLS; ++i)
    EXPECT_EQ(r.protocolAvailable[i], i == OPT_PROTO_TCPIP || i == OPT_PROTO_TREMS) << i;

  struct Case {
    const char* what;
    unsigned char mask;
    unsigned char files;
  } cases[] = {
      {"COMPRESSALWAYS", r.compressAlways.mask, OPT_MASK_USER_FILE},
      {"DATEFORMAT", r.dateFormat.mask, OPT_MASK_USER_FILE},
      {"BOOKS", r.bookReader.mask, OPT_MASK_USER_FILE},
      {"TCPPORT", r.tcpPort.mask, OPT_MASK_SYSTEM_FILE},
      {"NODENAME", r.nodeName.mask, OPT_MASK_SYSTEM_FILE},
      {"ERRORLOGRETENTION", r.errorLog.mask, OPT_MASK_SYSTEM_FILE},
      {"TCPNODELAY (other platforms)", r.tcpNoDelay.mask, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.mask & OPT_MASK_FILES, c.files) << c.what;
  EXPECT_TRUE(r.tcpPort.mask & SRC_EDITOR) << "the source bits stay below the file bits";
}

// Reading the files for the dialog leaves what the running client shows:
// its date format, and that no option has set one yet.
TEST_F(Preferences, ReadingLeavesTheRunningClientsFormats) {
  NlsGlobalObject* g = getNlsGlobalObjectHandle();
  ASSERT_NE(g, nullptr);
  const int wasSet = g->dateFormatSet;
  g->dateFormatSet = 0;
  std::string before;
  if (nls) {
    setDateFmt(nls, 1);
    before = nls->dateFmtStr;
  }
  read();
  EXPECT_EQ(g->dateFormatSet, 0);
  if (nls) {
    EXPECT_EQ(std::string(nls->dateFmtStr), before);
  }
  g->dateFormatSet = wasSet;
}

TEST_F(Preferences, OnlyChangedOptionsAreWrittenEachToItsFile) {
  optCommonGuiData r = read();
  r.tcpPort.value = 1700;                        // system file, stanza beta
  r.compress.value = 1;                          // system file, added to the stanza
  r.compressAlways.value = 0;                    // client file: compression is now on
  r.replace.choice = 2, r.replace.readOnly = 1;  // client file
  r.errorLog.pruned = 1, r.errorLog.days = 30, r.errorLog.save = 1;
  r.errorLog.pathFileName.text[0] = '\0';  // emptying the name writes nothing
  std::snprintf(r.nodeName.text, sizeof r.nodeName.text, "gamma");
  ASSERT_EQ(common->setCommonGuiData(&r), 1);
  EXPECT_EQ(readFile(userPath),
            "* client options\n"
            "   COMPRESSALWAYS NO      * when it grows\n"
            "DATEFORMAT 3\n"
            "REPLACE ALL\n");
  EXPECT_EQ(readFile(sysPath),
            "* system options\n"
            "defaultserver beta\n"
            "SERVERNAME alpha\n"
            "   COMMMETHOD tcpip\n"
            "   TCPPORT 1500\n"
            "\n"
            "servername beta\n"
            "ERRORLOGRETENTION 30 S\n"
            "NODENAME gamma\n"
            "  commmethod tcpip\n"
            "  tcpserveraddress 127.0.0.1\n"
            "  TCPPORT 1700    * the stand-in\n"
            "  COMPRESSION YES\n"
            "  errorlogname \"/tmp/e.log\"\n");

  // A second save of the same record writes nothing new; the stored record
  // followed the first one.
  std::string user = readFile(userPath), sys = readFile(sysPath);
  ASSERT_EQ(common->setCommonGuiData(&r), 1);
  EXPECT_EQ(readFile(userPath), user);
  EXPECT_EQ(readFile(sysPath), sys);
}

TEST_F(Preferences, CompressAlwaysFollowsCompressionAndUntouchedProtocolStays) {
  optCommonGuiData r = read();
  r.compressAlways.value = 0;  // compression is off: not written
  ASSERT_EQ(common->setCommonGuiData(&r), 1);
  EXPECT_EQ(readFile(userPath), std::string(kClient) + "\n") << "rewritten, last line ended";
  EXPECT_EQ(readFile(sysPath), kSystem);
}

// An emptied node name takes its line out of the stanza; emptying one that
// no line sets adds none.
TEST_F(Preferences, EmptyingTheNodeNameRemovesItsLine) {
  writeFile(sysPath, std::string(kSystem) + "  nodename gamma   * this machine\n");
  optCommonGuiData r = read();
  EXPECT_STREQ(r.nodeName.text, "GAMMA");
  r.nodeName.text[0] = '\0';
  ASSERT_EQ(common->setCommonGuiData(&r), 1);
  EXPECT_EQ(readFile(sysPath), kSystem);
  r = read();  // the name is now the machine's own
  r.nodeName.text[0] = '\0';
  ASSERT_EQ(common->setCommonGuiData(&r), 1);
  EXPECT_EQ(readFile(sysPath), kSystem);
}

// A refused value ends the save with neither file changed, and the stored
// record keeps the values it had, so the next save writes them.
TEST_F(Preferences, ARefusedValueChangesNeitherFileNorTheStoredRecord) {
  struct Case {
    const char* what;
    void (*edit)(optCommonGuiData&);
  } cases[] = {
      {"a line end in a bare value",
       [](optCommonGuiData& r) { std::snprintf(r.nodeName.text, sizeof r.nodeName.text, "gamma\nPASSWORD x"); }},
      {"a blank in a bare value",
       [](optCommonGuiData& r) { std::snprintf(r.tcpServerAddress.text, sizeof r.tcpServerAddress.text, "a *b"); }},
      {"a quote in a quoted value",
       [](optCommonGuiData& r) { std::snprintf(r.bookReader.text, sizeof r.bookReader.text, "xv\" x"); }},
      {"a line end in a quoted value",
       [](optCommonGuiData& r) { std::snprintf(r.preSchedCmd.text, sizeof r.preSchedCmd.text, "a\nb"); }},
      {"a value the option layer refuses", [](optCommonGuiData& r) { r.tcpPort.value = 80; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    optCommonGuiData r = read();
    r.compressAlways.value = 0;
    r.compress.value = 1;  // written before the refused option comes
    c.edit(r);
    EXPECT_EQ(common->setCommonGuiData(&r), 0);
    EXPECT_EQ(common->getLastFailure().kind, optSaveFailure::kLineRefused);
    EXPECT_EQ(readFile(userPath), kClient);
    EXPECT_EQ(readFile(sysPath), kSystem);
    EXPECT_EQ(common->getStoredData().compress.value, 0);
  }
  // With the refused value put right, the earlier changes reach the files.
  optCommonGuiData r = read();
  r.compress.value = 1;
  r.compressAlways.value = 0;
  std::snprintf(r.nodeName.text, sizeof r.nodeName.text, "gamma\nPASSWORD x");
  ASSERT_EQ(common->setCommonGuiData(&r), 0);
  std::snprintf(r.nodeName.text, sizeof r.nodeName.text, "gamma");
  ASSERT_EQ(common->setCommonGuiData(&r), 1);
  EXPECT_NE(readFile(sysPath).find("COMPRESSION YES\n"), std::string::npos);
  EXPECT_NE(readFile(userPath).find("COMPRESSALWAYS NO"), std::string::npos);
}

// A file that cannot be written changes neither file: the client file's
// new text, written first, never replaces the old one.
TEST_F(Preferences, AFailedWriteChangesNeitherFile) {
  optCommonGuiData r = read();
  r.compressAlways.value = 0;
  r.compress.value = 1;
  r.tcpPort.value = 1700;
  struct stat userBefore {}, sysBefore {};
  ASSERT_EQ(stat(userPath.c_str(), &userBefore), 0);
  ASSERT_EQ(stat(sysPath.c_str(), &sysBefore), 0);
  ASSERT_EQ(chown(userPath.c_str(), nobodyUid(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chown(sysPath.c_str(), nobodyUid(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chown(userDir.c_str(), nobodyUid(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(sysDir.c_str(), 0555), 0);
  int rc = -1;
  {
    AsNobody nobody;
    ASSERT_TRUE(nobody.ok);
    rc = common->setCommonGuiData(&r);
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(common->getLastFailure().kind, optSaveFailure::kWriteFailed);
  EXPECT_EQ(common->getLastFailure().error, EACCES);
  EXPECT_EQ(std::string(common->getLastFailure().path), sysPath);
  EXPECT_EQ(readFile(userPath), kClient);
  EXPECT_EQ(readFile(sysPath), kSystem);
  EXPECT_EQ(apptest::entriesIn(userDir), 1u) << "no new file is left beside the old one";
  struct stat userAfter {};
  ASSERT_EQ(stat(userPath.c_str(), &userAfter), 0);
  EXPECT_EQ(userAfter.st_ino, userBefore.st_ino);

  // With the directory writable again the same record is saved whole.
  ASSERT_EQ(chmod(sysDir.c_str(), 0755), 0);
  ASSERT_EQ(common->setCommonGuiData(&r), 1);
  EXPECT_NE(readFile(sysPath).find("TCPPORT 1700"), std::string::npos);
}

// A new file takes the old one's mode and owner, and a link stays a link
// to a file that now holds the new text.
TEST_F(Preferences, LinksModeAndOwnerAreKept) {
  std::string real = dir.file("real.opt");
  writeFile(real, kClient);
  ASSERT_EQ(unlink(userPath.c_str()), 0);
  ASSERT_EQ(symlink(real.c_str(), userPath.c_str()), 0);
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(chown(real.c_str(), nobodyUid(), static_cast<gid_t>(-1)), 0);
  optCommonGuiData r = read();
  r.replace.choice = 1;
  ASSERT_EQ(common->setCommonGuiData(&r), 1);
  struct stat link {}, target {};
  ASSERT_EQ(lstat(userPath.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat(real.c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 07777, 0640u);
  EXPECT_EQ(target.st_uid, nobodyUid());
  EXPECT_NE(readFile(real).find("REPLACE NO"), std::string::npos);
}

// A file that nobody can write is offered read-only, and a forced option
// is never written whatever the record holds.
TEST_F(Preferences, ForcedAndUnwritableOptionsAreLockedAndNotWritten) {
  ASSERT_EQ(optApplyServerOption(optionObjectP, OID_COMPRESSION, "yes", 1), 0);
  ASSERT_EQ(chmod(sysPath.c_str(), 0444), 0);
  ASSERT_EQ(chown(userPath.c_str(), nobodyUid(), static_cast<gid_t>(-1)), 0);
  optCommonGuiData r{};
  {
    AsNobody nobody;
    ASSERT_TRUE(nobody.ok);
    r = read();
  }
  EXPECT_EQ(r.compress.mask & OPT_MASK_FILES, 0);
  EXPECT_EQ(r.tcpPort.mask & OPT_MASK_FILES, 0) << "the system file cannot be written";
  EXPECT_EQ(r.compressAlways.mask & OPT_MASK_FILES, OPT_MASK_USER_FILE);
  ASSERT_EQ(chmod(sysPath.c_str(), 0644), 0);
  r.compress.value = 1;
  r.tcpPort.value = 1700;
  ASSERT_EQ(common->setCommonGuiData(&r), 1);
  EXPECT_EQ(readFile(sysPath), kSystem);
}

}  // namespace
