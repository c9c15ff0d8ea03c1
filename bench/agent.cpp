// What the trusted agent costs: the same session work through zqvtca and
// through a direct session in one process, against the storage-server
// stand-in, in alternating rounds.
//
// 1. Verbs per second: a Ping and its answer.
// 2. MB/s: 256 MiB of Data verbs of 32,776 bytes built in the session
//    buffer and sent, a Ping behind them to know the server has them.
// 3. Start-up: the agent's start and first request (sessInit), and the
//    whole sign-on (initialise, open, identify, sign on, authenticate)
//    through the agent beside a direct one.
// Medians are printed; a ratio is direct speed over the agent's.
//
// The outside reference for 1 and 2 is a relay of netcat's: a direct
// session whose bytes pass through two nc(1) processes and a pair of pipes
// on their way to the stand-in and back, as the agent's pass through it.
//
// The agent must run set-user-id to the super-user, so the benchmark
// installs it in a directory of its own and needs the super-user.
//
//   bench_agent [rounds]     (default 5)
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "clientoptions.h"
#include "heap.h"
#include "identity.h"
#include "login.h"
#include "msgrepo.h"
#include "optobject.h"
#include "password.h"
#include "pswdfile.h"
#include "session.h"
#include "sidebyside.h"
#include "signon.h"
#include "signonverbs.h"
#include "standin.h"
#include "tca.h"
#include "verbframe.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 137; }

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPings = 20000;
constexpr uint64_t kVolume = 256ull << 20;
constexpr int kStarts = 20;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_agent: %s\n", what.c_str());
  std::exit(1);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The agent set-user-id in a directory of its own, with the options, the
// messages and the stored password of the stand-in's node.
struct Installation {
  std::string top, inst;
  Installation(int port) {
    char tmpl[] = "/tmp/zqbenchtcaXXXXXX";
    if (!mkdtemp(tmpl)) fail("no directory");
    top = tmpl;
    chmod(top.c_str(), 0755);
    inst = top + "/inst";
    std::string pw = top + "/pw";
    mkdir(inst.c_str(), 0755);
    mkdir(pw.c_str(), 0700);
    for (auto [from, name, mode] : {std::tuple<const char*, const char*, mode_t>{ZQ_TCA_PATH, "zqvtca", 04755},
                                    {ZQ_REPOSITORY, "zqcameng.txt", 0644}}) {
      std::string to = inst + "/" + name;
      std::filesystem::copy_file(from, to);
      chown(to.c_str(), 0, 0);
      chmod(to.c_str(), mode);
    }
    std::ofstream(inst + "/zqv.sys") << "SERVERNAME ALPHA\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " << port
                                     << "\n  PASSWORDDIR " << pw << "\n  NODENAME NODE1\n";
    chmod((inst + "/zqv.sys").c_str(), 0644);
    sessInstallPlatformHooks();
    psPswdFileInfo_t fi{};
    std::string file = pw + "/ALPHA";
    fi.path = file.c_str();
    if (psSetUpDesKey(fi.key, nullptr) != 0 || psWritePswdFileFI(&fi, "SECRET99") != 0) fail("password file");
  }
  ~Installation() { std::filesystem::remove_all(top); }
};

Sess_o* directSession(clientOptions* o) {
  o->passwordAccess = 0;
  Sess_o* s = new_SessionObject(o);
  if (!s || scFillStartUpFromOptions(s) != 0 || s->sessInit(s) != 0) fail("direct session");
  s->sessSetPassword(s, "SECRET99");
  return s;
}

Sess_o* agentSession(clientOptions* o) {
  o->passwordAccess = 1;
  Sess_o* s = new_SessionObject(o);
  // The super-user may read the file: the agent's slots are set by hand.
  if (!s || psPtrsInitTCA(s) != 0 || s->newTcaObj(s) != 0) fail("agent session");
  if (scFillStartUpFromOptions(s) != 0 || s->sessInit(s) != 0) fail("agent start");
  return s;
}

// nc listening on 127.0.0.1:port for one connection, its bytes relayed to
// the stand-in's port and the answers back through a named pipe.
struct NetcatRelay {
  pid_t pid = 0;
  std::string fifo;
  NetcatRelay(int port, int to, const std::string& dir) {
    fifo = dir + "/relay";
    if (mkfifo(fifo.c_str(), 0600) != 0) return;
    std::string cmd = "exec 3<>'" + fifo + "'; nc -l 127.0.0.1 " + std::to_string(port) + " <&3 | nc 127.0.0.1 " +
                      std::to_string(to) + " >&3";
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    posix_spawnattr_t a;
    posix_spawnattr_init(&a);
    posix_spawnattr_setflags(&a, POSIX_SPAWN_SETPGROUP);  // the shell and both nc in a group of their own
    posix_spawnattr_setpgroup(&a, 0);
    if (posix_spawn(&pid, "/bin/sh", nullptr, &a, const_cast<char**>(argv), environ) != 0) pid = 0;
    posix_spawnattr_destroy(&a);
  }
  ~NetcatRelay() {
    if (pid > 0) {
      kill(-pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!fifo.empty()) unlink(fifo.c_str());
  }
};

void signOn(Sess_o* s) {
  int rc = OpenSess(s);
  if (rc != 0) fail("sign-on, rc " + std::to_string(rc));
}

double pingsPerNs(Sess_o* s) {
  auto t0 = Clock::now();
  for (int i = 0; i < kPings; ++i)
    if (cuPing(s) != 0) fail("ping");
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kPings;
}

double dataNsPerMiB(Sess_o* s) {
  unsigned char* buf = s->sessGetBufferP(s);
  auto t0 = Clock::now();
  for (uint64_t sent = 0; sent < kVolume; sent += VERB_BUFFER_SIZE) {
    verbBuilder_t b;
    uint32_t len = 0;
    cuBeginVerb(&b, buf, VERB_BUFFER_SIZE, VB_Data, VERB_HDR_LEN);
    cuReserveData(&b, VERB_BUFFER_SIZE - VERB_HDR_LEN);
    if (cuEndVerb(&b, &len) != 0 || s->sessSendVerb(s, buf) != 0) fail("data");
  }
  if (cuPing(s) != 0) fail("ping after the data");
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / (kVolume >> 20);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (geteuid() != 0) {
    std::printf("bench_agent: needs the super-user to install zqvtca set-user-id; skipped\n");
    return 0;
  }
  std::unique_ptr<zqtest::StandIn> srv;
  for (int port = 21000; port < 32000 && !(srv && srv->ok()); port += 97)
    srv = std::make_unique<zqtest::StandIn>(
        std::vector<std::string>{"--node", "NODE1=SECRET99", "--port", std::to_string(port)},
        zqtest::StandIn::Store::Memory);
  if (!srv || !srv->ok()) fail("no stand-in");
  Installation where(srv->port());

  if (zqCoreInit() != 0) fail("core");
  nlinit(ZQ_REPOSITORY, 50, nullptr);
  optionObject* opt = new_optionObject(ctCLAPI, nullptr);
  if (!opt) fail("options");
  optionObjectP = opt;
  clientOptions* o = opt->optP;
  std::snprintf(o->zq_dir, sizeof o->zq_dir, "%s", where.inst.c_str());
  std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
  std::snprintf(o->machineName, sizeof o->machineName, "NODE1");
  std::snprintf(o->serverName, sizeof o->serverName, "ALPHA");
  o->tcpPortNum = srv->port();
  o->commMethod = 1;

  Sess_o* direct = directSession(o);
  Sess_o* agent = agentSession(optionObjectP->optP);
  signOn(direct);
  signOn(agent);

  // A direct session through netcat, on the next port that nc can listen on.
  std::unique_ptr<NetcatRelay> relay;
  Sess_o* relayed = nullptr;
  for (int port = srv->port() + 1; port < srv->port() + 40 && relayed == nullptr; port++) {
    relay = std::make_unique<NetcatRelay>(port, srv->port(), where.top);
    if (relay->pid <= 0) break;
    o->tcpPortNum = port;
    o->passwordAccess = 0;
    Sess_o* s = new_SessionObject(o);
    for (int tries = 0; s && tries < 50; tries++) {
      usleep(20000);
      if (scFillStartUpFromOptions(s) == 0 && s->sessInit(s) == 0) {
        s->sessSetPassword(s, "SECRET99");
        if (OpenSess(s) == 0) relayed = s;
        break;
      }
    }
    if (relayed == nullptr && s) delete_SessionObject(s);
  }
  o->tcpPortNum = srv->port();

  std::printf("The trusted agent beside a direct session, median of %d alternating rounds\n", rounds);
  bench::Pair p = bench::sideBySide(rounds, [&] { return pingsPerNs(agent); }, [&] { return pingsPerNs(direct); });
  std::printf("  Ping/Ping           agent %8.0f verbs/s   direct %8.0f verbs/s   direct/agent %.2f\n", 1e9 / p.ours,
              1e9 / p.ref, p.ratio);
  p = bench::sideBySide(rounds, [&] { return dataNsPerMiB(agent); }, [&] { return dataNsPerMiB(direct); });
  std::printf("  Data 32776 bytes    agent %8.0f MB/s      direct %8.0f MB/s      direct/agent %.2f\n", 1e9 / p.ours,
              1e9 / p.ref, p.ratio);
  if (relayed) {
    p = bench::sideBySide(rounds, [&] { return pingsPerNs(agent); }, [&] { return pingsPerNs(relayed); });
    std::printf("  Ping/Ping           agent %8.0f verbs/s   via nc %8.0f verbs/s   nc/agent %.2f\n", 1e9 / p.ours,
                1e9 / p.ref, p.ratio);
    p = bench::sideBySide(rounds, [&] { return dataNsPerMiB(agent); }, [&] { return dataNsPerMiB(relayed); });
    std::printf("  Data 32776 bytes    agent %8.0f MB/s      via nc %8.0f MB/s      nc/agent %.2f\n", 1e9 / p.ours,
                1e9 / p.ref, p.ratio);
    relayed->sessClose(relayed);
    relayed->sessTerminate(relayed);
    delete_SessionObject(relayed);
  } else {
    std::printf("  (no relay of nc: no comparison with it)\n");
  }
  relay.reset();
  agent->sessClose(agent);
  agent->sessTerminate(agent);
  direct->sessClose(direct);
  direct->sessTerminate(direct);

  // Start-up: the agent's start and request 1, then the whole sign-on.
  std::vector<double> starts, agentSignOn, directSignOn;
  for (int i = 0; i < kStarts; ++i) {
    auto t0 = Clock::now();
    if (agent->sessInit(agent) != 0) fail("agent start");
    starts.push_back(ms(Clock::now() - t0));
    signOn(agent);
    agentSignOn.push_back(ms(Clock::now() - t0));
    agent->sessClose(agent);
    agent->sessTerminate(agent);
    t0 = Clock::now();
    if (direct->sessInit(direct) != 0) fail("direct start");
    direct->sessSetPassword(direct, "SECRET99");  // a terminated session forgets it
    signOn(direct);
    directSignOn.push_back(ms(Clock::now() - t0));
    direct->sessClose(direct);
    direct->sessTerminate(direct);
  }
  std::printf("  start of the agent (fork, exec, checks, options, first request): %.2f ms\n", bench::median(starts));
  std::printf("  sign-on from state 0: through the agent %.2f ms, direct %.2f ms\n", bench::median(agentSignOn),
              bench::median(directSignOn));

  delete_SessionObject(agent);
  delete_SessionObject(direct);
  delete_optionObject(opt);
  optionObjectP = nullptr;
  nlterm();
  zqCoreCleanUp();
  return 0;
}
