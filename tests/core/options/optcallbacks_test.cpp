// The special option callbacks: lists, node names, retentions, paths and
// environment references.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fsinfo.h"
#include "optfilefixture.h"
#include "optspecial.h"

namespace {

// Each name is followed by one space, the last one too, so expected strings end in a space and an
// empty list gives an empty string.
std::string domains(DomainEntry* e) {
  std::string s;
  for (; e; e = e->next) s += std::string(e->name) + " ";
  return s;
}

class Callbacks : public OptFileTest {
 protected:
  // The given lines follow SERVERNAME and TCPSERVERADDRESS, so they are read as part of server s.
  int sysWith(const std::string& lines) {
    return sysText("SERVERNAME s\nTCPSERVERADDRESS h\n" + lines);
  }
  // A mount table of two local file systems and /tmp.
  void fakeMounts() {
    mkdir((dir + "/fs1").c_str(), 0755);
    mkdir((dir + "/fs2").c_str(), 0755);
    table = write("mounts", "/dev/a / ext4 rw 0 0\n"
                            "/dev/b " + dir + "/fs1 ext4 rw 0 0\n"
                            "/dev/c " + dir + "/fs2 ext4 rw 0 0\n"
                            "/dev/d /tmp ext4 rw 0 0\n");
    // The path is held as a bare pointer into the member table, so that string must stay unchanged
    // while the pointer is in use. Call this once per test: a second call would save the test's
    // own path as the one to restore.
    saved = fsMountTablePath;
    fsMountTablePath = table.c_str();
  }
  void TearDown() override {
    // A null saved means fakeMounts did not run and there is nothing to put back. Otherwise the
    // global must be restored here, before table is destroyed with the fixture.
    if (saved) fsMountTablePath = saved;
    OptFileTest::TearDown();
  }
  std::string table;
  const char* saved = nullptr;
};

TEST_F(Callbacks, DomainNamesBeforeAllLocalAreKeptAndAllLocalIsExpanded) {
  fakeMounts();
  // Commas and blanks both separate names. /c is dropped because it follows ALL-LOCAL, /d from the
  // second line is still added, and the repeated /a is listed once. The local file systems are not
  // filled in until the system options are read.
  ASSERT_EQ(user(write("zqv.opt", "DOMAIN /a, /b ALL-LOCAL /c\nDOMAIN /a /d\n")), 0);
  EXPECT_EQ(domains(b->domainList), "/a /b /d ");
  ASSERT_EQ(sysWith(""), 0);
  // The expansion is appended behind the named domains in mount table order, without /tmp.
  EXPECT_EQ(domains(b->domainList), "/a /b /d / " + dir + "/fs1 " + dir + "/fs2 ");
  // True marks a domain that was named in the options, false one that came from the expansion.
  EXPECT_TRUE(obj->fsNotAllLocal(obj, "/b"));
  EXPECT_FALSE(obj->fsNotAllLocal(obj, (dir + "/fs1").c_str()));
  // Refreshing replaces only the local part.
  write("mounts", "/dev/a / ext4 rw 0 0\n");
  // The table was rewritten under the same file name, so fsMountTablePath still leads to it. With
  // only / left in it, fs1 and fs2 disappear while /a, /b and /d stay.
  ASSERT_EQ(obj->getLocalFS(obj), 0);
  EXPECT_EQ(domains(b->domainList), "/a /b /d / ");
}

TEST_F(Callbacks, EmptyDomainMeansAllLocal) {
  fakeMounts();
  ASSERT_EQ(sysWith(""), 0);
  EXPECT_EQ(domains(b->domainList), "/ " + dir + "/fs1 " + dir + "/fs2 ");
}

TEST_F(Callbacks, EnvironmentReferences) {
  setenv("ZQT_A", "/alpha", 1);
  setenv("ZQT_LONG", std::string(1000, 'L').c_str(), 1);
  // In the cases below $$ yields one dollar sign and a lone $ vanishes. An undefined variable has
  // its own return code, distinct from a missing brace or an overlong result. Two references to
  // ZQT_LONG would make 2000 characters.
  char out[optEnvStringSize];
  struct Case { const char* text; int rc; const char* result; } cases[] = {
      {"${ZQT_A}/x", 0, "/alpha/x"},
      {"a$$b$c", 0, "a$bc"},
      {"${ZQT_UNDEFINED}", OPT_RC_ENV_UNDEFINED, ""},
      {"${ZQT_A", OPT_RC_INVALID, ""},
      {"${ZQT_LONG}${ZQT_LONG}", OPT_RC_INVALID, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(optGetEnvString(obj, c.text, out), c.rc);
    // The buffer is shared by all cases, so a failing call has to empty it or the previous result
    // would show here.
    EXPECT_STREQ(out, c.result);
  }
  // The limit applies to the expanded text: $$ shrinks to one character, giving 1024, one too
  // many, while 1023 fits.
  std::string tooLong = std::string(1023, 'x') + "$$";
  EXPECT_EQ(optGetEnvString(obj, tooLong.c_str(), out), OPT_RC_INVALID);
  EXPECT_EQ(optGetEnvString(obj, std::string(1023, 'x').c_str(), out), 0);

  obj->setValidMode(obj, VALID_USER);
  EXPECT_EQ(obj->validateOptionStr(obj, "DOMAIN ${ZQT_A} /b", 1, SRC_FILE), 0);
  // An undefined variable makes the whole line count for nothing, yet it is accepted with 0: /c is
  // not added either. A missing brace is an error instead.
  EXPECT_EQ(obj->validateOptionStr(obj, "DOMAIN /c ${ZQT_UNDEFINED}", 1, SRC_FILE), 0);
  EXPECT_EQ(domains(b->domainList), "/alpha /b ");
  EXPECT_EQ(obj->validateOptionStr(obj, "DOMAIN /c ${ZQT_A", 1, SRC_FILE),
            OPT_RC_INVALID);
  // The environment belongs to the process and would carry over into later tests.
  unsetenv("ZQT_A");
  unsetenv("ZQT_LONG");
}

TEST_F(Callbacks, NodeNames) {
  obj->setValidMode(obj, VALID_SYSTEM);
  struct Case { const char* text; int rc; } cases[] = {
      {"NODENAME a*b", OPT_RC_BAD_NODENAME},
      {"NODENAME a#b", OPT_RC_BAD_NODENAME},
      {"NODENAME", OPT_RC_INVALID},
      {"NODENAME node1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(obj->validateOptionStr(obj, c.text, 1, SRC_FILE), c.rc);
  }
  // This comes after node1 was accepted, so the final check also shows that a refused name leaves
  // the stored one alone. That name was stored in upper case.
  std::string long65 = "NODENAME " + std::string(65, 'n');
  EXPECT_EQ(obj->validateOptionStr(obj, long65.c_str(), 1, SRC_FILE), OPT_RC_INVALID);
  EXPECT_STREQ(b->machineName, "NODE1");
}

TEST_F(Callbacks, RetentionsAndSchedRuns) {
  obj->setValidMode(obj, VALID_SYSTEM);
  // The last two columns are the values expected afterwards. 10000 is the value that goes with N
  // and no, so it cannot be given as a number of days.
  struct Case { const char* text; int rc; int days; int disposition; } cases[] = {
      {"ERRORLOGRETENTION 30 S", 0, 30, 'S'},
      {"ERRORLOGRETENTION 31,s", 0, 31, 'S'},
      {"ERRORLOGRETENTION N", 0, 10000, 'D'},
      {"ERRORLOGRETENTION no", 0, 10000, 'D'},
      {"ERRORLOGRETENTION 10000", OPT_RC_INVALID, 10000, 'D'},
      {"ERRORLOGRETENTION keep", OPT_RC_INVALID, 10000, 'D'},
      {"ERRORLOGRETENTION 5 X", OPT_RC_INVALID, 10000, 'D'},
      {"ERRORLOGRETENTION 12abc", OPT_RC_INVALID, 10000, 'D'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Reset before each case, so a refused line must leave exactly these values and cannot inherit
    // 31 and S from an earlier row.
    b->errorLogRetDays = 10000;
    b->errorLogDisposition = 'D';
    EXPECT_EQ(obj->validateOptionStr(obj, c.text, 1, SRC_FILE), c.rc);
    EXPECT_EQ(b->errorLogRetDays, c.days);
    EXPECT_EQ(b->errorLogDisposition, c.disposition);
  }
  EXPECT_EQ(obj->validateOptionStr(obj, "SCHEDLOGRETENTION 7 s", 1, SRC_FILE), 0);
  EXPECT_EQ(b->schedLogRetDays, 7);
  EXPECT_EQ(b->schedLogDisposition, 'S');
  // Setting 12 first proves that never really stores 10000.
  EXPECT_EQ(obj->validateOptionStr(obj, "SCHEDRUNS 12", 1, SRC_FILE), 0);
  EXPECT_EQ(b->scheduledRuns, 12);
  EXPECT_EQ(obj->validateOptionStr(obj, "SCHEDRUNS never", 1, SRC_FILE), 0);
  EXPECT_EQ(b->scheduledRuns, 10000);
  EXPECT_EQ(obj->validateOptionStr(obj, "SCHEDRUNS 10000", 1, SRC_FILE), OPT_RC_INVALID);
}

TEST_F(Callbacks, FsTypesRevokeAccessAndAcp) {
  obj->setValidMode(obj, VALID_USER);
  ASSERT_EQ(obj->validateOptionStr(obj, "FSTYPES ext4,xfs nfs jfs", 1, SRC_FILE), 0);
  EXPECT_STREQ(b->FSTypes[0], "EXT4");
  EXPECT_STREQ(b->FSTypes[2], "NFS");
  // A second line overwrites from the first slot and does not clear the rest: EXT4 becomes BTRFS,
  // while XFS stays in slot 1.
  ASSERT_EQ(obj->validateOptionStr(obj, "FSTYPES btrfs", 1, SRC_FILE), 0);
  EXPECT_STREQ(b->FSTypes[0], "BTRFS");
  EXPECT_STREQ(b->FSTypes[1], "XFS");
  std::string tooLong = "FSTYPES " + std::string(31, 't');
  EXPECT_EQ(obj->validateOptionStr(obj, tooLong.c_str(), 1, SRC_FILE), OPT_RC_INVALID);

  EXPECT_EQ(obj->validateAnyOptionStr(obj, "REVOKEREMOTEACCESS access", 1, SRC_FILE), 0);
  // Naming access clears the lowest bit of the mask, and none sets all sixteen bits again.
  EXPECT_EQ(b->remoteAccessClasses, 0xFFFE);
  EXPECT_EQ(obj->validateAnyOptionStr(obj, "REVOKEREMOTEACCESS none", 1, SRC_FILE), 0);
  EXPECT_EQ(b->remoteAccessClasses, 0xFFFF);
  EXPECT_EQ(obj->validateAnyOptionStr(obj, "REVOKEREMOTEACCESS", 1, SRC_FILE), OPT_RC_INVALID);

  EXPECT_EQ(obj->validateOptionStr(obj, "ZR4DARMOLTACPSUPPORT all_local", 1, SRC_FILE), 0);
  EXPECT_EQ(b->acpSupport, 2);
  EXPECT_EQ(obj->validateOptionStr(obj, "ZR4DARMOLTACPSUPPORT some", 1, SRC_FILE), OPT_RC_INVALID);
}

TEST_F(Callbacks, VirtualMountPointsTakePlainDirectoriesOnly) {
  mkdir((dir + "/vmp").c_str(), 0755);
  write("file", "x");
  symlink((dir + "/vmp").c_str(), (dir + "/link").c_str());
  // The file, the absent path and the link are dropped without failing the whole read, and the
  // repeated directory is listed once. The link adds nothing although it leads to a directory that
  // is itself taken.
  ASSERT_EQ(sysWith("VIRTUALMOUNTPOINT " + dir + "/vmp\n"
                    "VIRTUALMOUNTPOINT " + dir + "/file," + dir + "/absent\n"
                    "VIRTUALMOUNTPOINT " + dir + "/link\n"
                    "VIRTUALMOUNTPOINT " + dir + "/vmp\n"),
            0);
  EXPECT_EQ(domains(b->fileSpaceList), dir + "/vmp ");
}

// The root of a mounted file system is a file space already: as a virtual
// mount point it is passed over without a word, while a plain directory
// inside it is taken.
TEST_F(Callbacks, VirtualMountPointsPassOverMountPointRoots) {
  mkdir((dir + "/vmp").c_str(), 0755);
  std::string lines = "VIRTUALMOUNTPOINT /\nVIRTUALMOUNTPOINT " + dir + "/vmp\n";
  std::string want = dir + "/vmp ";
  // A file system of the test's own, mounted where no other process sees it.
  std::string mnt = dir + "/mnt";
  bool mounted = false;
  // The order matters: making the mounts private before unshare succeeded would change them for
  // the whole system. Without MS_PRIVATE the new mount could spread back to the original
  // namespace. The process stays in the new namespace after this test.
  if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
    mkdir(mnt.c_str(), 0755);
    mounted = mount("zqtest", mnt.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  if (mounted) {
    mkdir((mnt + "/sub").c_str(), 0755);
    // Both names share one line, so passing over the mount root must not lose the directory that
    // follows it.
    lines += "VIRTUALMOUNTPOINT " + mnt + "," + mnt + "/sub\n";
    want += mnt + "/sub ";
  }
  testing::internal::CaptureStdout();
  int rc = sysWith(lines);
  // Capture ends and the file system is detached before the first ASSERT, which would return early
  // and skip both.
  std::string out = testing::internal::GetCapturedStdout();
  if (mounted) umount2(mnt.c_str(), MNT_DETACH);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(domains(b->fileSpaceList), want);
  EXPECT_EQ(out.find("1837"), std::string::npos) << out;
  // The checks above have already run for /; the skip only reports that the mounted case was not
  // covered.
  if (!mounted) GTEST_SKIP() << "no file system of the test's own: only / was tried";
}

// TRACEFILE begins the trace in its file, unless the command line named one.
TEST_F(Callbacks, TraceFileFromTheCommandLineWins) {
  // An empty commandLine stands for no trace file named there.
  const struct {
    const char* commandLine;
    bool begins;
  } cases[] = {{"/from/command/line", false}, {"", true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // A new object for each pass keeps the file name of one case from showing up in the next.
    ASSERT_EQ(new_TraceObject(), 0);
    strcpy(b->traceFileName, c.commandLine);
    // The counter gives each case its own file, so the existence check cannot be met by another
    // pass.
    std::string file = dir + "/t" + std::to_string(n++) + ".out";
    obj->setValidMode(obj, VALID_USER);
    // The option is accepted with 0 in both cases; when the command line wins, it simply creates
    // no file and leaves the trace object's name empty.
    EXPECT_EQ(obj->validateOptionStr(obj, ("TRACEFILE " + file).c_str(), 1, SRC_FILE), 0);
    EXPECT_EQ(access(file.c_str(), F_OK) == 0, c.begins);
    EXPECT_EQ(getGlobalTraceObject()->fileName, c.begins ? file : std::string());
  }
}

}  // namespace
