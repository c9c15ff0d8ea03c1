#include "pswdfile.h"

#include "cipher.h"
#include "psseams.h"

#include <gtest/gtest.h>

#include <crypt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class PswdFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqpwXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    path = dir + "/SRV1";
    ASSERT_EQ(0, psSetUpDesKey(fi.key, "host-one.example"));
    fi.path = path.c_str();
    // The records are enciphered by the session layer's DES, as in every
    // program that links it.
    psGetSessionHooks(&savedSession);
    psSessionHooks_t hooks = savedSession;
    desFillPlatformHooks(&hooks);
    psSetSessionHooks(&hooks);
  }
  // Hooks a test installs go back here, where a failed assertion cannot skip it.
  void TearDown() override {
    psSetSessionHooks(&savedSession);
    std::system(("rm -rf " + dir).c_str());
  }
  // Adds the test's own slots to the installed table.
  template <typename Fill>
  void addHooks(Fill fill) {
    psSessionHooks_t hooks{};
    psGetSessionHooks(&hooks);
    fill(hooks);
    psSetSessionHooks(&hooks);
  }

  std::string readBack(int expectRc = 0) {
    char pw[PS_PASSWORD_MAX + 1] = "junk";
    EXPECT_EQ(expectRc, psReadPswdFileFI(&fi, pw));
    return pw;
  }

  std::string dir, path;
  psPswdFileInfo_t fi{};
  psSessionHooks_t savedSession{};
};

TEST(PswdKey, DerivedFromTheHostNameThroughCrypt) {
  unsigned char a[8], b[8], c[8];
  ASSERT_EQ(0, psSetUpDesKey(a, "alpha.example"));
  ASSERT_EQ(0, psSetUpDesKey(b, "alpha.example"));
  ASSERT_EQ(0, psSetUpDesKey(c, "beta.example"));
  EXPECT_EQ(0, std::memcmp(a, b, 8));
  EXPECT_NE(0, std::memcmp(a, c, 8));
  // The key is the eight characters after the salt of crypt(digits, digits),
  // the digits being the product of the name's bytes modulo 99999989, zero-
  // padded to eight (a blank-padded number would be refused as a salt).
  struct Case {
    const char* host;
    const char* digits;  // worked out by hand
  };
  for (const Case& c : {Case{"A", "00000065"}, Case{"", "00000001"}, Case{"ab", "00009506"},
                        Case{"localhost", "10369230"}}) {
    unsigned char k[8];
    ASSERT_EQ(0, psSetUpDesKey(k, c.host)) << c.host;
    for (unsigned char ch : k) EXPECT_TRUE(std::isalnum(ch) || ch == '.' || ch == '/') << c.host;
    const char* r = crypt(c.digits, c.digits);
    ASSERT_TRUE(r && std::strlen(r) == 13) << c.host;
    EXPECT_EQ(std::string(r + 2, 8), std::string(reinterpret_cast<char*>(k), 8)) << c.host;
  }
  unsigned char own[8];
  EXPECT_EQ(0, psSetUpDesKey(own, nullptr));
}

TEST_F(PswdFile, RoundTripsAndLaysOutRecords) {
  struct Case {
    std::string pw;
    size_t records;
  };
  for (const Case& c : {Case{"A", 1}, Case{"SEVEN77", 1}, Case{"EIGHT888", 1}, Case{"ELEVENCHARS", 2},
                        Case{"SIXTEEN_CHARS_16", 2}, Case{std::string(64, 'Q'), 8}}) {
    ASSERT_EQ(0, psWritePswdFileFI(&fi, c.pw.c_str())) << c.pw;
    EXPECT_EQ(c.pw, readBack()) << c.pw;
    std::string body = slurp(path);
    size_t nl = body.find('\n');
    ASSERT_NE(std::string::npos, nl);
    ASSERT_EQ(c.records * 9, body.size() - nl - 1) << c.pw;
    // Each record: its count digit, then the zero-padded piece enciphered alone.
    CryptObj* obj = new_CryptObj();
    for (size_t r = 0; r < c.records; r++) {
      size_t n = std::min<size_t>(8, c.pw.size() - 8 * r);
      const char* rec = body.data() + nl + 1 + 9 * r;
      EXPECT_EQ(static_cast<char>('0' + n), rec[0]);
      unsigned char blk[8];
      std::memcpy(blk, rec + 1, 8);
      obj->desCipherData(obj, 0, fi.key, desInitVector, blk, 8);
      std::string expect = c.pw.substr(8 * r, n) + std::string(8 - n, '\0');
      EXPECT_EQ(expect, std::string(reinterpret_cast<char*>(blk), 8));
    }
    delete_CryptObj(obj);
  }
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(geteuid(), st.st_uid);
}

TEST_F(PswdFile, BadRecordDigitsGiveAnEmptyPassword) {
  // An empty file, a header alone, and records whose digit is no count.
  for (std::string body : {"", "header line\n", "header line\n012345678", "header line\n912345678",
                           "header line\nx12345678"}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
    chmod(path.c_str(), 0600);
    EXPECT_EQ("", readBack()) << body;
  }
  // A header with no newline in reach is skipped by its first 255 bytes.
  ASSERT_EQ(0, psWritePswdFileFI(&fi, "PASSWORD"));
  std::string body = slurp(path);
  std::string rec = body.substr(body.find('\n') + 1);
  std::ofstream(path, std::ios::binary) << std::string(255, 'h') << rec;
  EXPECT_EQ("PASSWORD", readBack());
}

TEST_F(PswdFile, AnotherHostReadsAWrongPasswordNotAnError) {
  ASSERT_EQ(0, psWritePswdFileFI(&fi, "SECRET12"));
  ASSERT_EQ(0, psSetUpDesKey(fi.key, "host-two.example"));
  EXPECT_NE("SECRET12", readBack(0));
}

TEST_F(PswdFile, CreatesMissingDirectories) {
  std::string deep = dir + "/a/b/c/SRV";
  fi.path = deep.c_str();
  ASSERT_EQ(0, psWritePswdFileFI(&fi, "NESTED"));
  EXPECT_EQ("NESTED", readBack());
  // A path component that is a file cannot become a directory.
  std::ofstream(dir + "/plain") << "x";
  std::string bad = dir + "/plain/SRV";
  fi.path = bad.c_str();
  EXPECT_EQ(-1, psWritePswdFileFI(&fi, "X"));
}

TEST_F(PswdFile, RefusesLinksAndForeignFiles) {
  EXPECT_EQ("", readBack(RC_PSWD_FILE_MISSING));  // missing
  // A symbolic link is never read, and writing replaces it instead of
  // following it.
  std::string target = dir + "/target";
  std::ofstream(target) << "untouched";
  ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
  readBack(RC_ACCESS_DENIED);
  ASSERT_EQ(0, psWritePswdFileFI(&fi, "NEWPASS"));
  EXPECT_EQ("untouched", slurp(target));
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ("NEWPASS", readBack());
  // Our own file is refused where the program's owner is expected.
  fi.setFileUID = 1;
  fi.savedFileuid = geteuid() + 1;
  readBack(RC_ACCESS_DENIED);
  fi.setFileUID = 0;
  // A file of another owner is refused. Giving the file away needs root,
  // which CI has: there this part always runs.
  if (geteuid() != 0) GTEST_SKIP() << "not root: the file of another owner is not tried (CI runs it as root)";
  ASSERT_EQ(0, chown(path.c_str(), 54321, 54321));
  readBack(RC_ACCESS_DENIED);
  // ...unless it is the program owner's, which is how it was written.
  fi.setFileUID = 1;
  fi.savedFileuid = 54321;
  fi.savedFilegid = 54321;
  EXPECT_EQ("NEWPASS", readBack());
}

// Giving the file away needs root, which CI has: there this test always runs.
TEST_F(PswdFile, GivesTheFileToTheProgramOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the file cannot be given away (CI runs it as root)";
  fi.setFileUID = 1;
  fi.savedFileuid = 54322;
  fi.savedFilegid = 54323;
  ASSERT_EQ(0, psWritePswdFileFI(&fi, "OWNED"));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(54322u, st.st_uid);
  EXPECT_EQ(54323u, st.st_gid);
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ("OWNED", readBack());
}

TEST_F(PswdFile, MailSendsANoticeWithoutThePassword) {
  std::string script = dir + "/mailer.sh", out = dir + "/mail.out";
  std::ofstream(script) << "#!/bin/sh\ncat > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n";
  chmod(script.c_str(), 0755);
  std::string cmd = script + " " + out;
  fi.mailProg = cmd.c_str();
  ASSERT_EQ(0, psWritePswdFileFI(&fi, "GENPW123"));
  ASSERT_EQ(0, psMailPswdFI(&fi));
  std::string mail;
  for (int i = 0; i < 500 && mail.empty(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mail = slurp(out);
  }
  EXPECT_FALSE(mail.empty());
  EXPECT_EQ(std::string::npos, mail.find("GENPW123"));
  // No MAILPROG: nothing is started.
  fi.mailProg = "";
  EXPECT_EQ(0, psMailPswdFI(&fi));
}

// The session forms reach the file through the session's hooks.
struct FakeSess {
  psPswdFileInfo_t fi;
  char password[PS_PASSWORD_MAX + 1];
};

// A session handle whose hooks answer from s.
class PswdFileSession : public PswdFile {
 protected:
  Sess_o* fake(FakeSess& s) {
    addHooks([](psSessionHooks_t& h) {
      h.getPswdFileInfo = [](Sess_o* sess, psPswdFileInfo_t* out) {
        *out = reinterpret_cast<FakeSess*>(sess)->fi;
        return 0;
      };
      h.getPasswordAddr = [](Sess_o* sess) { return reinterpret_cast<FakeSess*>(sess)->password; };
    });
    return reinterpret_cast<Sess_o*>(&s);
  }
};

TEST_F(PswdFileSession, SessionFormsUseTheSessionsInformation) {
  FakeSess s{fi, "FROMSESSION"};
  Sess_o* sess = fake(s);
  ASSERT_EQ(0, psWritePswdFile(sess));
  std::memset(s.password, 0, sizeof s.password);
  ASSERT_EQ(0, psReadPswdFile(sess));
  EXPECT_STREQ("FROMSESSION", s.password);
  psDeletePasswordFile(sess);
  EXPECT_NE(0, access(path.c_str(), F_OK));
  EXPECT_EQ(RC_PSWD_FILE_MISSING, psReadPswdFile(sess));
}

TEST_F(PswdFile, WithoutTheSessionsCipherNothingIsReadOrWritten) {
  ASSERT_EQ(0, psWritePswdFileFI(&fi, "BEFORE1"));
  psSessionHooks_t with{};
  psGetSessionHooks(&with);
  psSessionHooks_t without = with;
  without.newCipher = nullptr;
  psSetSessionHooks(&without);
  EXPECT_EQ(-1, psWritePswdFileFI(&fi, "AFTER22"));
  EXPECT_EQ("", readBack(RC_NO_MEMORY));
  psSetSessionHooks(&with);
  EXPECT_EQ("BEFORE1", readBack());  // the failed write left the file alone
}

// The previous password kept beside the file while a generated one is not
// known to the server: written, read back, restored over the file, removed.
TEST_F(PswdFileSession, ThePreviousPasswordBesideTheFile) {
  FakeSess s{fi, "CURRENT1"};
  Sess_o* sess = fake(s);
  const std::string prev = path + ".prev";
  EXPECT_EQ(RC_PSWD_FILE_MISSING, psReadPrevPswdFile(sess));
  ASSERT_EQ(0, psWritePrevPswdFile(sess, "CURRENT1"));
  std::strcpy(s.password, "GENERATD");
  ASSERT_EQ(0, psWritePswdFile(sess));
  struct stat st;
  ASSERT_EQ(0, lstat(prev.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);

  std::memset(s.password, 0, sizeof s.password);
  ASSERT_EQ(0, psReadPrevPswdFile(sess));
  EXPECT_STREQ("CURRENT1", s.password);
  ASSERT_EQ(0, psReadPswdFile(sess));
  EXPECT_STREQ("GENERATD", s.password);

  ASSERT_EQ(0, psRestorePrevPswdFile(sess));
  EXPECT_EQ("CURRENT1", readBack());
  EXPECT_NE(0, access(prev.c_str(), F_OK));
  EXPECT_EQ(-1, psRestorePrevPswdFile(sess));  // nothing kept any more
  EXPECT_EQ("CURRENT1", readBack());

  ASSERT_EQ(0, psWritePrevPswdFile(sess, "OLDER111"));
  psDeletePrevPswdFile(sess);
  EXPECT_NE(0, access(prev.c_str(), F_OK));
  EXPECT_EQ("CURRENT1", readBack());
}

}  // namespace
