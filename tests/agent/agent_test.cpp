// The agent as it runs: installed set-user-id to the super-user in a
// directory of the test's own, started by clients that run as an
// unprivileged user, against the storage-server stand-in. Each boundary
// of the agent is shown from the user's side, through the plain agent
// that is installed and, in a sanitizer build, a sanitized one.
#include <gtest/gtest.h>

#include <sys/sem.h>
#include <sys/shm.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cipher.h"
#include "relay.h"
#include "standin.h"
#include "tca.h"
#include "tcaloop.h"
#include "tcatest.h"
#include "verbframe.h"

using tcatest::Install;
using tcatest::Proc;
using tcatest::User;
using zqtest::StandIn;

namespace {

constexpr char kPassword[] = "SECRET99";

struct AgentKind {
  const char* name;
  const char* path;
};

std::vector<AgentKind> agentKinds() {
  std::vector<AgentKind> kinds = {{"plain", ZQ_TCA_PLAIN}};
  if (*ZQ_TCA_SANITIZED) kinds.push_back({"sanitized", ZQ_TCA_SANITIZED});
  return kinds;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// True once the process is gone from the process table (a zombie that
// nobody reaps counts as gone: it holds nothing).
bool processGone(pid_t pid) {
  std::string stat = tcatest::slurp("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

bool ipcsLists(const char* kind, int id) {
  std::string cmd = std::string("ipcs ") + kind + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    auto w = words(l);
    if (w.size() > 1 && w[1] == std::to_string(id)) return true;
  }
  return false;
}

class AgentTest : public ::testing::TestWithParam<AgentKind> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "installing a set-user-id program needs the super-user";
    ASSERT_TRUE(tcatest::ensureUser("zqtcauser", &user));
    ASSERT_TRUE(tcatest::ensureUser("zqtcaother", &other));
    install = std::make_unique<Install>(GetParam().path, user);
    if (!install->error.empty()) GTEST_SKIP() << install->error;
    ASSERT_TRUE(install->ok());
    srv = standIn({"--node", "NODE1=SECRET99"});
    ASSERT_TRUE(srv) << "no stand-in on a port TCPPORT can name";
    install->systemOptions("ALPHA", srv->port(), install->pw);
    ASSERT_TRUE(Install::storePassword(install->pw + "/ALPHA", kPassword));
  }

  static std::unique_ptr<StandIn> standIn(const std::vector<std::string>& args) {
    std::unique_ptr<StandIn> s;
    tcatest::onOptionPort([&](int port) {
      std::vector<std::string> a = args;
      a.insert(a.end(), {"--port", std::to_string(port)});
      s = std::make_unique<StandIn>(a, StandIn::Store::Memory);
      return s->ok();
    });
    return s && s->ok() ? std::move(s) : nullptr;
  }

  std::vector<std::string> clientEnv(const std::string& zqvDir = "") {
    return {"ZQV_DIR=" + (zqvDir.empty() ? install->inst : zqvDir), "ZQV_LOG=" + install->home};
  }
  std::unique_ptr<Proc> client(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    if (env.empty()) env = clientEnv();
    return std::make_unique<Proc>(install->client(), args, user, env, install->home, install->top + "/client.err");
  }
  // The hostile client, run as the user.
  std::unique_ptr<Proc> probe(std::vector<std::string> args, const User* as = nullptr) {
    args.insert(args.begin(), install->agent());
    return std::make_unique<Proc>(install->probe(), args, as ? *as : user, std::vector<std::string>{},
                                  install->home, install->top + "/probe.err");
  }
  std::string errorLog() const { return tcatest::slurp(install->home + "/zqverror.log"); }

  User user, other;
  std::unique_ptr<Install> install;
  std::unique_ptr<StandIn> srv;
};

INSTANTIATE_TEST_SUITE_P(Agents, AgentTest, ::testing::ValuesIn(agentKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// A user without privileges signs on with the installation's stored
// password, in the user's own name, and runs transactions.
TEST_P(AgentTest, AClientWithoutPrivilegeSignsOnThroughIt) {
  auto c = client({"--txns", "3", "--pings", "2"});
  auto r = c->report();
  int status = c->wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << c->err();
  EXPECT_EQ("1", r["usetca"]) << c->output() << c->err();
  EXPECT_EQ("0", r["logon"]) << c->output() << errorLog();
  EXPECT_EQ("3", r["state"]);
  EXPECT_EQ("zqtcauser", r["owner"]);
  EXPECT_EQ("1", r["authenticated"]);
  EXPECT_EQ("2", r["pings"]);
  EXPECT_EQ("3", r["txns"]);
  EXPECT_EQ("0", r["close"]);
  EXPECT_EQ("0", r["terminate"]);
  EXPECT_EQ("1", r["agentexited"]);
  EXPECT_EQ("0", r["agentexit"]);
  ASSERT_TRUE(srv->waitFor([](const auto& log) { return zqtest::count(log, "in", "SignOff") == 1; }));
  auto log = srv->log();
  auto signOn = zqtest::find(log, "in", "SignOn");
  ASSERT_TRUE(signOn);
  EXPECT_EQ("NODE1", signOn->get("node"));
  EXPECT_EQ("zqtcauser", signOn->get("owner"));
  auto verdict = zqtest::find(log, "out", "AuthResult");
  ASSERT_TRUE(verdict);
  EXPECT_EQ("ok", verdict->get("check"));
  EXPECT_EQ(3u, zqtest::count(log, "in", "BeginTxn"));
}

// The whole of a user's work through the agent: a sign-on whose stored
// password has expired (the agent generates the next one), a backup of a
// file of the user's through the transaction list, and its restore, byte
// for byte.
TEST_P(AgentTest, ABackupAndARestoreGoThroughIt) {
  std::string policy = install->top + "/policy";
  tcatest::writeFile(policy,
                     "set node=NODE1 default=STANDARD\n"
                     "  class name=STANDARD number=1\n"
                     "    backup number=11 destination=BACKUPPOOL\n",
                     0644);
  auto server = standIn({"--node", "NODE1=SECRET99", "--expired", "NODE1", "--policy", policy});
  ASSERT_TRUE(server);
  install->systemOptions("ALPHA", server->port(), install->pw);
  std::string fs = install->home + "/fs", restored = install->home + "/restored";
  ASSERT_EQ(0, mkdir(fs.c_str(), 0700));
  ASSERT_EQ(0, chown(fs.c_str(), user.uid, user.gid));
  // Several data verbs' worth, of every byte value.
  std::string data(300 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919u) >> 3);
  tcatest::writeFile(fs + "/data.bin", data, 0600, user.uid, user.gid);

  auto c = client({"--backup", fs, "data.bin", "--restore", fs, "data.bin", restored});
  auto r = c->report();
  EXPECT_EQ("0", r["logon"]) << c->output() << errorLog();
  EXPECT_EQ("0", r["backup"]) << c->output() << errorLog();
  EXPECT_EQ("0", r["restore"]) << c->output() << c->err() << errorLog();
  EXPECT_EQ("0", r["terminate"]);
  EXPECT_EQ("0", r["agentexit"]);
  auto log = server->log();
  ASSERT_TRUE(zqtest::find(log, "in", "VerUpd"));
  auto insert = zqtest::find(log, "in", "BackIns");
  ASSERT_TRUE(insert);
  EXPECT_EQ("zqtcauser", insert->get("owner"));
  EXPECT_EQ(1u, zqtest::count(log, "in", "ObjRtrv"));
  std::string back = tcatest::slurp(restored);
  EXPECT_EQ(data.size(), back.size());
  EXPECT_TRUE(back == data) << "the restored bytes differ";
}

// The enciphered data of every SignOnAuth in a stream of verbs.
std::vector<std::vector<unsigned char>> authData(const std::vector<unsigned char>& bytes) {
  std::vector<std::vector<unsigned char>> out;
  for (size_t pos = 0; pos + VERB_HDR_LEN <= bytes.size();) {
    verbHeader_t h{};
    uint32_t left = static_cast<uint32_t>(bytes.size() - pos);
    if (cuParseVerbHeader(bytes.data() + pos, left, left, &h) != 0) break;
    verbView_t v{};
    const unsigned char* data = nullptr;
    uint32_t n = 0;
    if (h.code == VB_SignOnAuth && cuOpenVerb(bytes.data() + pos, h.length, 8, &v) == 0 &&
        cuGetField(&v, 4, &data, &n) == 0 && n == 16)
      out.emplace_back(data, data + n);
    pos += h.length;
  }
  return out;
}

// After the sign-on, and after a password change that the agent made,
// neither password, the key made from it nor the session key is anywhere
// in the segment the user can read. The session key is read off the wire
// of the last sign-on: the relay keeps the enciphered data, and the
// server's copy of our challenge proves the key found.
TEST_P(AgentTest, TheSharedSegmentHoldsNoSecret) {
  for (bool expired : {false, true}) {
    SCOPED_TRACE(expired ? "after a password change" : "after a sign-on");
    std::vector<std::string> args = {"--node", "NODE1=SECRET99"};
    if (expired) args.insert(args.end(), {"--expired", "NODE1"});
    auto server = standIn(args);
    ASSERT_TRUE(server);
    std::unique_ptr<tcatest::Relay> relay;
    tcatest::onOptionPort([&](int port) {
      relay = std::make_unique<tcatest::Relay>(server->port(), static_cast<uint16_t>(port));
      return relay->port() != 0;
    });
    ASSERT_TRUE(relay && relay->port() != 0);
    install->systemOptions("ALPHA", relay->port(), install->pw);
    ASSERT_TRUE(Install::storePassword(install->pw + "/ALPHA", kPassword));
    auto c = client({"--pause"});
    auto ids = words(c->until("shm"));
    ASSERT_EQ(5u, ids.size()) << c->output() << errorLog();
    int shmId = std::stoi(ids[0]);
    struct shmid_ds ds;
    ASSERT_EQ(0, shmctl(shmId, IPC_STAT, &ds));
    auto* at = static_cast<unsigned char*>(shmat(shmId, nullptr, SHM_RDONLY));
    ASSERT_NE(reinterpret_cast<unsigned char*>(-1), at);
    std::string segment(reinterpret_cast<char*>(at), ds.shm_segsz);
    shmdt(at);

    char now[PS_PASSWORD_MAX + 1] = "";
    psPswdFileInfo_t fi{};
    std::string path = install->pw + "/ALPHA";
    fi.path = path.c_str();
    ASSERT_EQ(0, psSetUpDesKey(fi.key, nullptr));
    ASSERT_EQ(0, psReadPswdFileFI(&fi, now));
    EXPECT_EQ(expired, std::string(now) != kPassword) << now;

    auto ours = authData(relay->fromClient());
    auto theirs = authData(relay->fromServer());
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(theirs.empty());
    std::vector<unsigned char> mine = ours.back(), answer = theirs.back();
    CryptObj* crypt = new_CryptObj();
    ASSERT_NE(crypt, nullptr);
    unsigned char k[8];
    ASSERT_EQ(0, crypt->desUtEncKey(crypt, reinterpret_cast<const unsigned char*>(now),
                                    static_cast<int>(std::strlen(now)), k));
    crypt->desCipherData(crypt, 0, k, desInitVector, mine.data(), 16);
    crypt->desCipherData(crypt, 0, mine.data(), desInitVector, answer.data(), 16);
    delete_CryptObj(crypt);
    ASSERT_EQ(0, std::memcmp(answer.data(), mine.data() + 8, 8)) << "the session key was not found";

    struct Secret {
      const char* name;
      std::string bytes;
    } secrets[] = {{"the first password", kPassword},
                   {"the first password in lower case", "secret99"},
                   {"the password now", now},
                   {"the key of the password", std::string(reinterpret_cast<char*>(k), 8)},
                   {"the session key", std::string(reinterpret_cast<const char*>(mine.data()), 8)}};
    for (const Secret& sc : secrets) EXPECT_EQ(std::string::npos, segment.find(sc.bytes)) << sc.name;

    c->say("go");
    auto r = c->report();
    EXPECT_EQ("0", r["logon"]) << c->output();
    EXPECT_EQ("1", r["txns"]);
  }
}

// An expired stored password is replaced by a generated one: the agent
// writes it to the installation's file, the super-user's alone, signs on
// with it, and the installation's mail program learns of the change as
// the user, without the password.
TEST_P(AgentTest, AnExpiredPasswordIsReplacedInTheInstallationsFile) {
  auto server = standIn({"--node", "NODE1=SECRET99", "--expired", "NODE1"});
  ASSERT_TRUE(server);
  std::string mailer = install->inst + "/mailer.sh", mail = install->home + "/mail";
  tcatest::writeFile(mailer, "#!/bin/sh\nid -u > \"$1.tmp\"\ncat >> \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n", 0755);
  install->systemOptions("ALPHA", server->port(), install->pw, "  MAILPROG " + mailer + " " + mail + "\n");
  auto c = client({});
  auto r = c->report();
  EXPECT_EQ("0", r["logon"]) << c->output() << errorLog();
  EXPECT_EQ("1", r["authenticated"]);
  EXPECT_EQ("1", r["txns"]);
  std::string path = install->pw + "/ALPHA";
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_NE(0, access((path + ".prev").c_str(), F_OK));  // settled by the sign-on
  char now[PS_PASSWORD_MAX + 1] = "";
  psPswdFileInfo_t fi{};
  fi.path = path.c_str();
  ASSERT_EQ(0, psSetUpDesKey(fi.key, nullptr));
  ASSERT_EQ(0, psReadPswdFileFI(&fi, now));
  EXPECT_EQ(8u, std::strlen(now));
  EXPECT_STRNE(kPassword, now);
  auto log = server->log();
  auto change = zqtest::find(log, "in", "VerUpd");
  ASSERT_TRUE(change);
  EXPECT_EQ("ok", change->get("check"));
  auto last = zqtest::lastWith(log, "out", "check");
  ASSERT_TRUE(last);
  EXPECT_EQ("ok", last->get("check"));
  std::string note;
  for (int i = 0; i < 500 && note.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    note = tcatest::slurp(mail);
  }
  EXPECT_EQ(std::to_string(user.uid) + "\n", note.substr(0, note.find('\n') + 1)) << note;
  EXPECT_EQ(std::string::npos, note.find(now));
}

// The users of a process ("Uid:" of its status: real, effective, saved,
// file system).
std::vector<std::string> uids(pid_t pid) {
  std::istringstream lines(tcatest::slurp("/proc/" + std::to_string(pid) + "/status"));
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("Uid:", 0) == 0) return words(l.substr(4));
  return {};
}

// The child of the client, which is its agent.
pid_t childOf(pid_t parent) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream lines(tcatest::slurp(e.path().string() + "/status"));
    for (std::string l; std::getline(lines, l);)
      if (l.rfind("PPid:", 0) == 0 && words(l.substr(5)) == std::vector<std::string>{std::to_string(parent)})
        return static_cast<pid_t>(std::stoi(name));
  }
  return -1;
}

// The password change after expiry holds the privilege for its file steps
// only: while it waits for the server, on the sign-on's connection and on
// the change's, the agent is its real user. The server holds its answer
// to the second verb of each connection while the test looks.
TEST_P(AgentTest, ThePasswordChangeTalksToTheServerAsTheUser) {
  auto server = standIn({"--node", "NODE1=SECRET99", "--expired", "NODE1", "--stall-ms", "1500", "--stall-at", "2"});
  ASSERT_TRUE(server);
  install->systemOptions("ALPHA", server->port(), install->pw);
  auto c = client({});
  const std::string me = std::to_string(user.uid);
  for (size_t stall = 1; stall <= 2; ++stall) {
    SCOPED_TRACE(stall == 1 ? "the sign-on" : "the password change");
    ASSERT_TRUE(server->waitFor([&](const auto& log) { return zqtest::count(log, "ev", "stall") >= stall; }, 20000));
    pid_t agent = childOf(c->pid());
    ASSERT_GT(agent, 0);
    auto ids = uids(agent);
    ASSERT_EQ(4u, ids.size());
    EXPECT_EQ(me, ids[1]) << "effective";
    EXPECT_EQ(me, ids[3]) << "file system";
  }
  auto r = c->report();
  EXPECT_EQ("0", r["logon"]) << c->output() << errorLog();
  EXPECT_EQ("1", r["authenticated"]);
  EXPECT_TRUE(zqtest::find(server->log(), "in", "VerUpd"));
}

// A password directory of the user's making, through ZQV_DIR (a system
// options file of the user's), a user options file or the client's own
// options, is not the agent's: it signs on with the installation's
// password, at the installation's server, and never meets the decoy the
// user set up.
TEST_P(AgentTest, APasswordDirectoryOfTheUsersIsIgnored) {
  auto decoyed = standIn({"--node", "NODE1=WRONGPW1"});
  ASSERT_TRUE(decoyed);
  StandIn& decoy = *decoyed;
  std::string mine = install->home + "/mine";
  ASSERT_EQ(0, mkdir(mine.c_str(), 0700));
  ASSERT_EQ(0, chown(mine.c_str(), user.uid, user.gid));
  tcatest::writeFile(mine + "/zqv.sys",
                     "SERVERNAME ALPHA\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(decoy.port()) +
                         "\n  PASSWORDDIR " + mine + "\n  NODENAME NODE1\n  PASSWORDACCESS GENERATE\n",
                     0644, user.uid, user.gid);
  std::filesystem::copy_file(install->inst + "/zqcameng.txt", mine + "/zqcameng.txt");
  ASSERT_TRUE(Install::storePassword(mine + "/ALPHA", "WRONGPW1", user.uid));

  std::string userOptions = mine + "/zqv.opt";
  tcatest::writeFile(userOptions, "PASSWORDDIR " + mine + "\n", 0644, user.uid, user.gid);
  std::vector<std::string> withUserOptions = clientEnv();
  withUserOptions.push_back("ZQV_CONFIG=" + userOptions);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool clientTakesIt;
  } cases[] = {
      {"ZQV_DIR", {}, clientEnv(mine), true},
      {"a user options file", {}, withUserOptions, false},
      {"the client's own options", {"--passworddir", mine}, clientEnv(), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = client(k.args, k.env);
    auto r = c->report();
    // The client itself took the user's directory where its option
    // layer lets it (a user options file may not name one).
    if (k.clientTakesIt) {
      EXPECT_EQ(mine, r["passworddir"]);
    }
    EXPECT_EQ("0", r["logon"]) << c->output() << errorLog();
    EXPECT_EQ("1", r["authenticated"]);
    EXPECT_EQ("1", r["txns"]);
  }
  EXPECT_EQ(3u, zqtest::count(srv->log(), "out", "AuthResult"));
  EXPECT_EQ(0u, zqtest::count(decoy.log(), "ev", "accept"));
}

// The start checks, each from a client run as the user.
TEST_P(AgentTest, TheStartArgumentsAreChecked) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* outcome;
    const char* said;  // on standard error
  } cases[] = {
      {"another marker", {"--arg", "2=not the marker"}, "exit 255", "This program is not for general use."},
      {"five arguments", {"--argc", "5"}, "exit 138", "Error : calling program and zqvtca are not compatible"},
      {"seven arguments", {"--argc", "7"}, "exit 138", "Error : calling program and zqvtca are not compatible"},
      {"another build", {"--arg", "4=Jan 01 1999"}, "exit 138", "calling program build date : Jan 01 1999"},
#ifdef ZQ_TCA_TEST_MARKERS
      {"the test markers", {"--arg", "4=*NODATE*", "--arg", "5=*NOTIME*"}, "ready", ""},
#endif
      {"this build", {}, "ready", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto p = probe(k.args);
    std::string first = p->until("exit", 20000);
    std::string out = p->output();
    if (std::string(k.outcome) == "ready") {
      EXPECT_NE(std::string::npos, out.find("ready")) << out << p->err();
      EXPECT_EQ("0", first);
    } else {
      EXPECT_EQ(std::string(k.outcome), "exit " + first) << out;
    }
    p->wait();
    EXPECT_NE(std::string::npos, p->err().find(k.said)) << p->err();
  }
}

// The agent takes only a segment and semaphores that its real user made
// from its parent, and only pieces that lie inside the segment.
TEST_P(AgentTest, OnlyItsParentsSegmentIsTaken) {
  // A segment another user made, and one the super-user made and handed
  // to the user; a semaphore set the super-user made for the user.
  int made[2];
  ASSERT_EQ(0, pipe(made));
  pid_t maker = fork();
  if (maker == 0) {
    if (setresgid(other.gid, other.gid, other.gid) != 0 || setresuid(other.uid, other.uid, other.uid) != 0) _exit(1);
    int id = shmget(IPC_PRIVATE, 128 * 1024, IPC_CREAT | IPC_EXCL | 0600);
    (void)!write(made[1], &id, sizeof id);
    _exit(id >= 0 ? 0 : 1);
  }
  close(made[1]);
  int othersShm = -1;
  ASSERT_EQ(static_cast<ssize_t>(sizeof othersShm), read(made[0], &othersShm, sizeof othersShm));
  close(made[0]);
  ASSERT_EQ(maker, waitpid(maker, nullptr, 0));
  ASSERT_GE(othersShm, 0);
  int handedShm = shmget(IPC_PRIVATE, 128 * 1024, IPC_CREAT | IPC_EXCL | 0600);
  struct shmid_ds ds;
  ASSERT_EQ(0, shmctl(handedShm, IPC_STAT, &ds));
  ds.shm_perm.uid = user.uid;
  ds.shm_perm.gid = user.gid;
  ASSERT_EQ(0, shmctl(handedShm, IPC_SET, &ds));
  int handedSem = semget(IPC_PRIVATE, 2, IPC_CREAT | IPC_EXCL | 0600);
  struct semid_ds sds;
  tcaSemArg arg;
  arg.buf = &sds;
  ASSERT_EQ(0, semctl(handedSem, 0, IPC_STAT, arg));
  sds.sem_perm.uid = user.uid;
  sds.sem_perm.gid = user.gid;
  ASSERT_EQ(0, semctl(handedSem, 0, IPC_SET, arg));

  const std::string end = std::to_string(128 * 1024);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* outcome;
  } cases[] = {
      {"the user's own", {}, "ready"},
      {"another user's segment", {"--shm", std::to_string(othersShm)}, "exit 200"},
      {"a segment the super-user handed over", {"--shm", std::to_string(handedShm)}, "exit 200"},
      {"a segment others may use", {"--shm-mode", "0660"}, "exit 200"},
      {"a segment of another process", {"--via-child"}, "exit 200"},
      {"a block naming another client", {"--set", "tca.clientPid=1"}, "exit 200"},
      {"control block at the end", {"--set", "scb.offset=" + end}, "exit 200"},
      {"control block at 0", {"--set", "scb.offset=0"}, "exit 200"},
      {"control block offset not a number", {"--arg", "3=16x"}, "exit 200"},
      {"agent block past the end", {"--set", "scb.tcaObj=" + std::to_string(128 * 1024 - 100)}, "exit 200"},
      {"agent block over the control block", {"--set", "scb.tcaObj=16"}, "exit 200"},
      {"agent block at a negative offset", {"--set", "scb.tcaObj=-64"}, "exit 200"},
      {"verb buffer past the end", {"--set", "scb.verbBuffer=" + std::to_string(128 * 1024 - 1000)}, "exit 200"},
      {"verb buffer of another size", {"--set", "scb.verbBufferSize=65536"}, "exit 200"},
      {"a server name that is a path", {"--set", "tca.serverName=../../etc/shadow"}, "exit 200"},
      {"a client type nobody has", {"--set", "tca.clitype=77"}, "exit 200"},
      // 298 leaves only its low byte in an exit status.
      {"semaphores the super-user made", {"--sem", std::to_string(handedSem)}, "exit 42"},
      {"semaphores set by another process", {"--touch-sems"}, "exit 42"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto p = probe(k.args);
    p->until("exit", 20000);
    std::string out = p->output();
    std::string outcome = out.find("ready") != std::string::npos ? "ready" : out.substr(0, out.find('\n'));
    EXPECT_EQ(k.outcome, outcome) << out << p->err();
    p->wait();
  }
  shmctl(othersShm, IPC_RMID, nullptr);
  shmctl(handedShm, IPC_RMID, nullptr);
  semctl(handedSem, 0, IPC_RMID);
}

// Trace flags, a trace descriptor and the debug stop in the block are a
// user's wishes: the agent neither stops nor writes a trace for them.
TEST_P(AgentTest, TheUsersTraceAndDebugWishesAreNotHonoured) {
  auto p = probe({"--set", "tca.debug=1", "--set", "tca.trace=1", "--set", "tca.traceFd=1", "req:1", "req:2", "req:9"});
  EXPECT_EQ("0", p->until("exit", 20000)) << p->output() << p->err();
  EXPECT_EQ("ready\nresult 0\nresult 0\nresult 0\nexit 0\n", p->output()) << p->err();
  EXPECT_EQ(std::string::npos, p->err().find("TCA:")) << p->err();
  EXPECT_EQ(std::string::npos, p->err().find("Debug Delay"));
}

// Requests that do not fit are refused, and the agent goes on serving; a
// reference rewritten after the start is never followed.
TEST_P(AgentTest, HostileRequestsAreRefusedAndServingGoesOn) {
  auto p = probe({"req:8", "recvbuf:100", "req:1", "req:2", "req:9", "sendpriv:300", "sendbuf:40000", "sendbuf:4",
                  "recvbuf:32776", "mangle", "sendpriv:4", "recvpriv:256", "req:8", "req:3"});
  p->until("exit", 30000);
  std::vector<std::string> results;
  std::istringstream lines(p->output());
  for (std::string l; std::getline(lines, l);) results.push_back(l);
  std::vector<std::string> want = {"ready",
                                   "result 295",  // no such request
                                   "result 136",  // nothing to receive from before the initialisation
                                   "result 0",    "result 0", "result 0",
                                   "result 131",  // longer than the small area
                                   "result 136",  // longer than the session buffer
                                   "result 0",    "result 0",
                                   "result 0",    "result 0",
                                   "result 295",  "result 0",
                                   "exit 0"};
  EXPECT_EQ(want, results) << p->err() << errorLog();
  auto log = srv->log();
  EXPECT_EQ(2u, zqtest::count(log, "in", "Ping"));
  EXPECT_EQ("ok", zqtest::find(log, "out", "AuthResult").value_or(zqtest::VerbLine{}).get("check"));
}

// A client killed outright: its agent ends within the parent-check period
// and takes the client's segment and semaphores away with it.
TEST_P(AgentTest, AKilledClientsAgentCleansUpAndEnds) {
  auto c = client({"--pause"});
  auto ids = words(c->until("shm"));
  ASSERT_EQ(5u, ids.size()) << c->output() << errorLog();
  int shmId = std::stoi(ids[0]);
  pid_t agent = std::stoi(ids[2]);
  int semId = std::stoi(ids[4]);
  ASSERT_FALSE(processGone(agent));
  ASSERT_TRUE(ipcsLists("-m", shmId));
  ASSERT_TRUE(ipcsLists("-s", semId));
  auto t0 = std::chrono::steady_clock::now();
  c->killHard();
  c->wait();
  bool gone = false;
  while (!gone && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(TCA_PARENT_CHECK_SECONDS + 5)) {
    gone = processGone(agent) && !ipcsLists("-m", shmId) && !ipcsLists("-s", semId);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "agent " << agent << " shm " << shmId << " sem " << semId;
  EXPECT_TRUE(processGone(agent));
  EXPECT_FALSE(ipcsLists("-m", shmId));
  EXPECT_FALSE(ipcsLists("-s", semId));
}

}  // namespace
