// A client without privileges, as the agent's tests run it: installed
// beside zqvtca (where a client looks for it) and run as an unprivileged
// user with ZQV_DIR naming its options. It reads the options as a program
// does, makes its session (which the agent must run), signs on through it
// and reports each step as "key value" lines on standard output. The login
// callback answers nothing: the agent must do without it.
//
//   zq_tcaclient [--pause] [--passworddir DIR] [--txns N] [--pings N]
//
// --pause    after the sign-on, prints "shm <id> agent <pid> sem <id>" and
//            waits for a line on standard input before it goes on
// --passworddir DIR  puts DIR into its own PASSWORDDIR, as a user may
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "clientoptions.h"
#include "heap.h"
#include "login.h"
#include "logon.h"
#include "msgrepo.h"
#include "optfiles.h"
#include "optobject.h"
#include "psinit.h"
#include "session.h"
#include "signon.h"
#include "tca.h"
#include "txnverbs.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 137; }

namespace {

void say(const char* key, long long value) {
  std::printf("%s %lld\n", key, value);
  std::fflush(stdout);
}
void say(const char* key, const char* value) {
  std::printf("%s %s\n", key, value ? value : "");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool pause = false;
  const char* passwordDir = nullptr;
  int txns = 1, pings = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pause") pause = true;
    else if (a == "--passworddir" && i + 1 < argc) passwordDir = argv[++i];
    else if (a == "--txns" && i + 1 < argc) txns = std::atoi(argv[++i]);
    else if (a == "--pings" && i + 1 < argc) pings = std::atoi(argv[++i]);
  }
  // A sanitized agent cannot look for leaks in a set-user-id process.
  setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);

  if (zqCoreInit() != 0 || psInitialization(argv) != 0) return 2;
  optionObject* opt = new_optionObject(ctCLBackup, nullptr);
  if (!opt) return 2;
  optionObjectP = opt;
  opt->envVarInit(opt);
  clientOptions* o = opt->optP;
  nlinit(o->language, 50, o->error_log);
  optError* err = new_optError();
  int rc = opt->processOptions(opt, OPT_FILE_USER, nullptr, SRC_FILE, err);
  say("useroptions", rc);
  rc = opt->processOptions(opt, OPT_FILE_SYSTEM, nullptr, SRC_FILE, err);
  say("sysoptions", rc);
  delete_optError(err);
  if (passwordDir) std::snprintf(o->zq_pw, sizeof o->zq_pw, "%s", passwordDir);

  Sess_o* s = new_SessionObject(o);
  if (!s) return 3;
  // The option object may work on a copy in the pool from here on.
  o = opt->optP;
  say("usetca", s->sessGetBool(s, sfUseTca));
  rc = Logon(s);
  say("logon", rc);
  say("state", s->sessGetUint8(s, sfState));
  say("owner", s->sessGetString(s, sfOwner));
  say("server", s->sessGetString(s, sfServerName));
  say("authenticated", s->sessGetUint8(s, sfAuthenticated));
  TcaObj* b = tcaGetObj(s);
  if (pause && b) {
    std::printf("shm %d agent %d sem %d\n", s->scb->shmId, b->agentPid, b->sem.semId);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
  }
  int connected = 0;
  for (int i = 0; i < pings; ++i) connected += IsConnected(s);
  say("pings", connected);
  int committed = 0;
  for (int i = 0; i < txns && rc == 0; ++i) {
    uint8_t vote = TXN_VOTE_COMMIT, reason = 0;
    int t = cuBeginTxn(s);
    if (t == 0) t = cuEndTxn(s, &vote, &reason);
    if (t == 0 && vote == TXN_VOTE_COMMIT) ++committed;
  }
  say("txns", committed);
  say("close", s->sessClose(s));
  say("terminate", s->sessTerminate(s));
  if (b) {
    say("agentexited", b->exited);
    say("agentexit", b->result);
  }
  delete_SessionObject(s);
  delete_optionObject(opt);
  optionObjectP = nullptr;
  nlterm();
  psUnInitialization();
  zqCoreCleanUp();
  say("end", 0LL);
  return 0;
}
