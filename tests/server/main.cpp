// zqstandin: the storage-server stand-in that the tests talk to. See
// runconfig.cpp for its switches, verblog.h for its log and store.h for its
// store. On standard output it says, once it is listening:
//
//   zqstandin ready port=<port> pid=<pid>
//
// It ends on SIGTERM or SIGINT (exit 0), or when its lifetime runs out.
// SIGUSR1 ends every stall at once, for a test that has seen what it
// waited for while the stand-in stood still.
// Exit codes: 1 it could not start, 2 bad command line, 3 the DES self-check
// failed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "des.h"
#include "policy.h"
#include "runconfig.h"
#include "schedverbs.h"
#include "server.h"
#include "store.h"
#include "verblog.h"

namespace {

int wakePipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
  char b = zqs::kWakeStop;
  [[maybe_unused]] ssize_t n = write(wakePipe[1], &b, 1);
}

extern "C" void onStallEndSignal(int) {
  char b = zqs::kWakeEndStalls;
  [[maybe_unused]] ssize_t n = write(wakePipe[1], &b, 1);
}

bool installSignals() {
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  struct sigaction unstall = sa;
  unstall.sa_handler = onStallEndSignal;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  return sigaction(SIGTERM, &sa, nullptr) == 0 && sigaction(SIGINT, &sa, nullptr) == 0 &&
         sigaction(SIGUSR1, &unstall, nullptr) == 0 && sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

int fail(int code, const std::string& what) {
  std::fprintf(stderr, "zqstandin: %s\n", what.c_str());
  return code;
}

int serve(const zqs::RunConfig& cfg) {
  zqs::VerbLog log;
  if (!log.open(cfg.verbLog)) return fail(1, cfg.verbLog + ": cannot open the verb log");
  std::string err;
  auto store = zqs::Store::open(cfg.storeDir, err);
  if (!store) return fail(1, err);
  store->setObjectRules(cfg.objectIdBase, cfg.restoreOrder);
  for (const auto& n : cfg.nodes)
    if (store->putNode(n.name, n.password) != 0) return fail(1, store->lastError());
  for (const auto& a : cfg.admins)
    if (store->putAdmin(a.name, a.password) != 0) return fail(1, store->lastError());
  for (const auto& n : cfg.expiredNodes)
    if (store->expire(zqs::Role::Node, n) != 0) return fail(1, "--expired " + store->lastError());
  for (const auto& n : cfg.expiredAdmins)
    if (store->expire(zqs::Role::Admin, n) != 0) return fail(1, "--expired-admin " + store->lastError());
  for (const auto& p : cfg.policies) {
    if (zqs::policyRecord(p, cfg.server.codeSet).size() > zqs::kMaxPolicyRecord)
      return fail(1, "--policy: the set of " + p.node + " is too large for one answer");
    if (store->putPolicy(p) != 0) return fail(1, store->lastError());
  }
  // The items given for a node replace its set as a whole.
  std::map<std::string, std::vector<zqs::OptionItemSetup>> optionSets;
  for (const auto& o : cfg.options) optionSets[o.node].push_back(o);
  for (const auto& [node, items] : optionSets)
    if (store->putOptionSet(node, items) != 0) return fail(1, store->lastError());
  if (zqs::storeSchedules(*store, cfg) != 0) return fail(1, store->lastError());
  zqs::ServerClock clock(cfg.clockStart, cfg.clockStep);
  zqs::Services svc{cfg, *store, log, clock};
  zqs::Server server(svc);
  std::uint16_t port = server.listen(err);
  if (!port) return fail(1, err);

  auto names = store->nodeNames();
  auto admins = store->adminNames();
  auto policies = store->policyNodes();
  log.event(0, "start", zqs::Fields()
                            .add("port", port)
                            .add("run", static_cast<std::uint64_t>(store->run()))
                            .add("store", cfg.storeDir.empty() ? "memory" : cfg.storeDir)
                            .add("nodes", names.size())
                            .add("admins", admins.size())
                            .add("policies", policies.size())
                            .add("sessions", static_cast<std::uint64_t>(store->sessionCount())));
  for (const auto& name : names) log.event(0, "node", zqs::Fields().add("name", name));
  for (const auto& name : admins) log.event(0, "admin", zqs::Fields().add("name", name));
  for (const auto& name : policies) log.event(0, "policy", zqs::Fields().add("node", name));
  log.flush();
  std::printf("zqstandin ready port=%u pid=%ld\n", port, static_cast<long>(getpid()));
  std::fflush(stdout);

  std::string why = server.run(wakePipe[0]);
  log.event(0, "stop", zqs::Fields().add("reason", why));
  return why == "error" ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  zqs::RunConfig cfg;
  std::string err = zqs::parseRunConfig(argc, argv, cfg);
  if (!err.empty()) {
    bool help = argc == 2 && std::string_view(argv[1]) == "--help";
    std::fputs(err.c_str(), help ? stdout : stderr);
    if (!help) std::fputc('\n', stderr);
    return help ? 0 : 2;
  }
  if (!zqs::desSelfCheck()) return fail(3, "libcrypto's DES fails its self-check");
  if (!installSignals()) return fail(1, "cannot install the signal handlers");
  int rc = serve(cfg);
  close(wakePipe[0]);
  close(wakePipe[1]);
  return rc;
}
