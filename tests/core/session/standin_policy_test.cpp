// The node's policy set and option set fetched from the storage-server
// stand-in beside real option files, held by the session's policy object
// and used to list and bind a real tree; a set replaced mid-run; and the
// stand-in's hostile answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "boundtree.h"
#include "dirlist.h"
#include "objectname.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optserver.h"
#include "policybind.h"
#include "policyobject.h"
#include "pool.h"
#include "sessfixture.h"
#include "signon.h"
#include "standin.h"

using zqtest::StandIn;
using zqtest::TempFile;

namespace {

// Signs a client on to a server that holds a policy set and an option set, then checks the merged
// options and the classes a real directory tree is bound to. The option files are read first, then
// refresh drops the server's earlier options, fetches them anew and fetches the policy set last,
// so that class names from both sources can be resolved against it. The resolved options point
// into the set held by the session's policy object, so replacing the set has to rebind them.
const char* kPolicy =
    "set node=NODE1 domain=STANDARD name=ACTIVE default=STANDARD grace=9\n"
    "  class name=STANDARD number=1\n"
    "    backup number=11 retain-only=30\n"
    "    archive number=12 retain=365\n"
    "  class name=MCA number=2 description=\"Mail and calendars\"\n"
    "    backup number=21 retain-only=45\n"
    "    archive number=22 retain=730\n"
    "  class name=LONGDIR number=3\n"
    "    backup number=31 retain-only=90\n"
    "  class name=ARCHONLY number=4\n"
    "    archive number=42 retain=30\n";

// The same names under new numbers, as after an administrator's change.
const char* kPolicyChanged =
    "set node=NODE1 default=STANDARD grace=9\n"
    "  class name=STANDARD number=101\n"
    "    backup number=111 retain-only=30\n"
    "  class name=MCA number=102\n"
    "    backup number=121 retain-only=45\n"
    "  class name=LONGDIR number=103\n"
    "    backup number=131 retain-only=90\n"
    "  class name=ARCHONLY number=104\n"
    "    archive number=142\n";

class StandInPolicyTest : public SessTest {
 protected:
  void SetUp() override {
    SessTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // tested here before going on.
    if (HasFatalFailure()) return;
    error = new_optError();
  }
  void TearDown() override {
    delete_optError(error);
    srv.reset();
    SessTest::TearDown();
  }
  // Returns the outcome instead of failing, so that the caller's ASSERT can print the server's
  // error. On a second call the new server is built before the assignment destroys the old one.
  bool start(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--node", "NODE1=SECRET99"};
    args.insert(args.end(), more.begin(), more.end());
    srv = std::make_unique<StandIn>(args, StandIn::Store::Memory);
    return srv->ok();
  }
  Sess_o* signedOn() {
    Sess_o* s = makeInit(srv->port());
    if (!s) return nullptr;
    // The password is given in lower case here and in upper case to the server, and sign-on is
    // still expected to succeed.
    s->sessSetPassword(s, "secret99");
    EXPECT_EQ(OpenSess(s), 0);
    return s;
  }
  // What the session check does when it is asked to bring options and
  // policy up to date.
  int refresh(Sess_o* s, int* optionsRc = nullptr) {
    // Options that came from the server go first, so one it no longer sends does not linger. Those
    // read from files carry another source and stay.
    opt->typeFreeOptions(opt, SRC_SERVER | SRC_SERVER_FORCED);
    int rc = optSendQuery(s);
    // The options code is only reported, never acted on: the policy query is sent even when the
    // options query failed. The hostile cases depend on this to see the two outcomes apart.
    if (optionsRc) *optionsRc = rc;
    PolicyObject* po = s->sessGetPolicy(s);
    return po->psqSendQuery(po, s, s->sessGetString(s, sfQueryNode));
  }
  // The client options file, then the system options file, as the programs read them.
  void readFiles(const std::string& user, const std::string& system) {
    std::string u = dir + "/zqv.opt", y = dir + "/zqv.sys";
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before they are processed.
    std::ofstream(u) << user;
    // The caller's system text follows the NODENAME line, so its statements belong to this
    // server's stanza.
    std::ofstream(y) << "SERVERNAME standin\nTCPSERVERADDRESS 127.0.0.1\nNODENAME node1\n" << system;
    char path[optPathSize];
    std::snprintf(path, sizeof path, "%s", u.c_str());
    // ASSERT leaves only this helper. The calling test goes on after a failure here.
    ASSERT_EQ(opt->processOptions(opt, OPT_FILE_USER, path, SRC_FILE, error), 0) << error->line;
    std::snprintf(path, sizeof path, "%s", y.c_str());
    ASSERT_EQ(opt->processOptions(opt, OPT_FILE_SYSTEM, path, SRC_FILE, error), 0) << error->line;
  }
  std::map<std::string, std::string> listing(Sess_o* s, const std::string& sub, int operation) {
    return tree.list(s->sessGetPolicy(s), sub, operation);
  }

  std::unique_ptr<StandIn> srv;
  BoundTree tree;
  // Initialised from tree, so it must stay declared after it: members are constructed in
  // declaration order.
  std::string root = tree.root();
  optError* error = nullptr;
};

TEST_F(StandInPolicyTest, ThePolicySetBindsAListingOfARealTree) {
  TempFile policy(kPolicy);
  ASSERT_TRUE(start({"--policy", policy.path()})) << srv->error();
  tree.make({"home/ann/docs/", "home/ann/cache/", "home/ann/cache/blob", "home/ann/report.txt", "home/ann/old.arc",
        "home/ann/core", "home/bob.txt"});
  // The last matching statement wins. old.arc matches the mca and the archonly includes and gets
  // ARCHONLY; core matches the mca include but the later exclude takes it out; bob.txt matches
  // only the first exclude. The class names are written in lower case and must still find MCA,
  // ARCHONLY and LONGDIR.
  readFiles("", "DIRMC longdir\n"
                "EXCLUDE " + root + "/home/.../*\n"
                "INCLUDE " + root + "/home/ann/* mca\n"
                "INCLUDE " + root + "/home/ann/*.arc archonly\n"
                "EXCLUDE " + root + "/.../core\n"
                "EXCLUDE.DIR " + root + "/home/ann/cache\n");
  Sess_o* s = signedOn();
  ASSERT_NE(s, nullptr);
  int optionsRc = -1;
  ASSERT_EQ(refresh(s, &optionsRc), 0);
  EXPECT_EQ(optionsRc, 2);   // the node has no option set
  auto psq = zqtest::find(srv->log(), "in", "PSQry");
  ASSERT_TRUE(psq);
  EXPECT_EQ(psq->get("node"), "NODE1");
  auto resp = zqtest::find(srv->log(), "out", "PSQryResp");
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->num("classes"), 4u);

  PolicyObject* po = s->sessGetPolicy(s);
  const PolicySet* set = po->psqGetPolHdr(po, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->mcCount, 4);
  EXPECT_STREQ(po->psqGetMC(po, "MCA", 0)->description, "Mail and calendars");
  ASSERT_NE(options()->dirMC.mcP, nullptr);
  EXPECT_STREQ(options()->dirMC.mcP->name, "LONGDIR");
  std::vector<std::string> bound;
  // The list runs from the last statement to the first, which is why core's exclude leads and the
  // /home exclude closes it. Excludes have no class and show as "-". EXCLUDE.DIR is not on this
  // list, so five statements give four entries.
  for (OptInclExcl* e = options()->fileInExList; e; e = e->nextP)
    bound.push_back(e->mcInfo.mcP ? e->mcInfo.mcP->name : "-");
  EXPECT_EQ(bound, (std::vector<std::string>{"-", "ARCHONLY", "MCA", "-"}));

  // The two numbers are the class and its copy group: report.txt gets class 2 and backup group 21.
  // ARCHONLY has no backup group, so old.arc shows 4/0 and is left out, though an include matched
  // it. cache is missing altogether because of EXCLUDE.DIR.
  EXPECT_EQ(listing(s, "home/ann", FIO_OP_INCREMENTAL),
            (std::map<std::string, std::string>{{"docs", "2 LONGDIR 3/31"},
                                                {"report.txt", "1 MCA 2/21"},
                                                {"old.arc", "1 ARCHONLY 4/0 out"},
                                                {"core", "0 DEFAULT 0/0 out"}}));
  // The exclude of everything under /home takes out the file bob.txt but not the directory ann,
  // which is bound through DIRMC.
  EXPECT_EQ(listing(s, "home", FIO_OP_INCREMENTAL),
            (std::map<std::string, std::string>{{"ann", "2 LONGDIR 3/31"}, {"bob.txt", "0 DEFAULT 0/0 out"}}));
  // An archive lists every directory, binds it to the archive directory
  // class and passes over the excludes.
  EXPECT_EQ(listing(s, "home/ann", FIO_OP_ARCHIVE),
            (std::map<std::string, std::string>{{"docs", "2 MCA 2/22"},
                                                {"cache", "2 MCA 2/22"},
                                                {"report.txt", "1 MCA 2/22"},
                                                {"old.arc", "1 ARCHONLY 4/42"},
                                                {"core", "1 MCA 2/22"}}));

  // The administrator changes the set; the next session's check fetches it.
  // Nothing may still point into the set it replaces.
  TempFile changed(kPolicyChanged);
  ASSERT_TRUE(srv->restart({"--node", "NODE1=SECRET99", "--policy", changed.path()}, true)) << srv->error();
  // The same session object is closed and opened again, so it meets the new set while still
  // holding what the first refresh gave it.
  s->sessClose(s);
  ASSERT_EQ(OpenSess(s), 0);
  ASSERT_EQ(refresh(s), 0);
  // DIRMC was read from the file once and is not read again. The number 103 shows that the refresh
  // resolved its name again in the new set, where the old class was number 3.
  EXPECT_EQ(options()->dirMC.mcP->number, 103u);
  EXPECT_EQ(listing(s, "home/ann", FIO_OP_INCREMENTAL),
            (std::map<std::string, std::string>{{"docs", "2 LONGDIR 103/131"},
                                                {"report.txt", "1 MCA 102/121"},
                                                {"old.arc", "1 ARCHONLY 104/0 out"},
                                                {"core", "0 DEFAULT 0/0 out"}}));
}

TEST_F(StandInPolicyTest, ServerOptionsBesideTheLocalFiles) {
  ASSERT_TRUE(start({"--option", "NODE1:377=500",             // set in the system file: stays
                     "--forced-option", "NODE1:256=7",        // set there too, but forced
                     "--option", "NODE1:148=no",              // not set here
                     "--forced-option", "NODE1:367=1600",     // not settable by the server
                     "--option", "NODE1:322=quiet",           // always taken
                     "--option", "NODE1:222=EXCLUDE.DIR /tmp",
                     "--option", "NODE1:222=BOGUS /x"}))
      << srv->error();
  readFiles("VERBOSE\n", "TXNBYTELIMIT 1000\nMAXCMDRETRIES 5\n");
  Sess_o* s = signedOn();
  ASSERT_NE(s, nullptr);
  // The first half of refresh, without the policy query, since this server was given no policy.
  opt->typeFreeOptions(opt, SRC_SERVER | SRC_SERVER_FORCED);
  ASSERT_EQ(optSendQuery(s), 0);
  auto resp = zqtest::find(srv->log(), "out", "OptQryResp");
  ASSERT_TRUE(resp);
  // The server sends all seven items, including the ones that must not take effect. The choice
  // between them is made on the client.
  EXPECT_EQ(resp->num("items"), 7u);
  auto source = [&](int id) {
    // Preset to an odd value, so that a lookup which writes nothing stands out as a wrong source.
    uint8_t byte = 0xEE;
    opt->getSourceEntry(opt, id, &byte);
    return byte;
  };
  // holds tests the value in force, and source against want tests where it came from. A plain
  // server option yields to one set in the system file, while a forced one wins and adds its flag
  // to the file's. TXNBYTELIMIT counts in units of 1024 bytes, so 1000 in the file becomes 1000 *
  // 1024.
  struct Case {
    const char* what;
    bool holds;
    uint8_t source, want;
  } cases[] = {
      {"TXNBYTELIMIT: the file's", options()->maxTxnByteLimit == 1000u * 1024, source(377), SRC_FILE},
      {"MAXCMDRETRIES: the server's", options()->maxCmdRetries == 7, source(256), SRC_FILE | SRC_SERVER_FORCED},
      {"COMPRESSALWAYS: the server's", options()->compressal == 0, source(148), SRC_SERVER},
      {"TCPPORT: the file's", options()->tcpPortNum == srv->port(), source(367), SRC_DEFAULT},
      {"QUIET over VERBOSE", options()->msgMode == 0, source(322), SRC_SERVER},
      {"EXCLUDE.DIR from the server", options()->dirExList && options()->dirExList->source == SRC_SERVER,
       options()->dirExList ? options()->dirExList->source : uint8_t{0}, SRC_SERVER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.holds);
    EXPECT_EQ(c.source, c.want);
  }
  EXPECT_EQ(options()->dirExList->nextP, nullptr);   // the bogus statement added nothing
}

// An EBCDIC server sends every text in its code set; the client reads
// them in its own.
TEST_F(StandInPolicyTest, AnEbcdicServersTextsAreConverted) {
  TempFile policy(kPolicy);
  ASSERT_TRUE(start({"--codeset", "ebcdic", "--policy", policy.path(), "--option", "NODE1:222=EXCLUDE.DIR /tmp",
                     "--option", "NODE1:148=no"}))
      << srv->error();
  readFiles("", "DIRMC mca\n");
  Sess_o* s = signedOn();
  ASSERT_NE(s, nullptr);
  int optionsRc = -1;
  ASSERT_EQ(refresh(s, &optionsRc), 0);
  // Zero here, where the first test got 2: this node does have an option set.
  EXPECT_EQ(optionsRc, 0);
  EXPECT_EQ(zqtest::find(srv->log(), "in", "PSQry")->get("node"), "NODE1");
  PolicyObject* po = s->sessGetPolicy(s);
  ASSERT_NE(po->psqGetMC(po, "MCA", 0), nullptr);
  EXPECT_STREQ(po->psqGetMC(po, "MCA", 0)->description, "Mail and calendars");
  // Compares addresses, not names: the option must point at the very class in the set the policy
  // object holds.
  EXPECT_EQ(options()->dirMC.mcP, po->psqGetMC(po, "MCA", 0));
  EXPECT_EQ(options()->compressal, 0);
  ASSERT_NE(options()->dirExList, nullptr);
  EXPECT_EQ(options()->dirExList->source, SRC_SERVER);
}

// The stand-in's answers that no well-behaved server sends: each is
// refused, and nothing of it is applied.
TEST_F(StandInPolicyTest, HostileAnswersAreRefusedWhole) {
  TempFile policy(kPolicy);
  // Each row spoils one answer and expects the other to be taken. With option-short the options
  // fail with 136 and the policy still arrives; policy-short is the reverse.
  struct Case {
    const char* kind;
    int optionsRc;
    int policyRc;
    bool optionsApplied;
  } cases[] = {
      {"option-short", 136, 0, false},
      {"policy-short", 0, 136, true},
      {"option-long", 0, 0, true},   // the first item's value made long: skipped, the rest taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(start({"--policy", policy.path(), "--option", "NODE1:377=500", "--option", "NODE1:148=no",
                       "--hostile", c.kind}))
        << srv->error();
    // Preset to 1 in each round, so that a 0 afterwards can only come from the server's second
    // option, 148=no. That makes it the probe for whether the items after the first were applied.
    options()->compressal = 1;
    Sess_o* s = signedOn();
    ASSERT_NE(s, nullptr);
    int optionsRc = -1;
    EXPECT_EQ(refresh(s, &optionsRc), c.policyRc);
    EXPECT_EQ(optionsRc, c.optionsRc);
    EXPECT_EQ(options()->compressal == 0, c.optionsApplied);
    PolicyObject* po = s->sessGetPolicy(s);
    EXPECT_EQ(po->psqGetPolHdr(po, 0) != nullptr, c.policyRc == 0);
    // No option file is read in this test, so a directory class can come only from the fetched
    // set. The policy-short round follows one that did bind a class, so it also checks that none
    // is left over.
    EXPECT_EQ(options()->dirMC.mcP != nullptr, c.policyRc == 0);
  }
}

}  // namespace
