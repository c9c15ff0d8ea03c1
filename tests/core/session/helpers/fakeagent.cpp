// A stand-in for zqvtca in the client's tests: it takes the same start
// arguments and speaks the same handshake over the control block, and
// behaves as ZQ_FAKEAGENT says:
//   exit:N      ends with N before it is ready
//   ready-exit  says it is ready and ends at once
//   serve       answers each request with 0 (request 5 leaves the verb of
//               ZQ_FAKEAGENT_VERB in the private area: its header's length
//               field, then that many bytes in all, or 300 with the length
//               field saying 300); request 4 ends it
// With ZQ_FAKEAGENT_SLOW=MS:RC it answers requests 2 and up only after MS
// milliseconds, with RC; MS:RC,MS:RC,... gives each of those requests in
// turn its own (the last for the rest).
// Every request it takes is appended to ZQ_FAKEAGENT_LOG, one per line.
#include <sys/sem.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "login.h"
#include "scb.h"
#include "tca.h"
#include "verbframe.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 137; }

namespace {

void logRequest(int request) {
  const char* path = std::getenv("ZQ_FAKEAGENT_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%d\n", request);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != TCA_ARG_COUNT) return 2;
  std::string mode = std::getenv("ZQ_FAKEAGENT") ? std::getenv("ZQ_FAKEAGENT") : "serve";
  if (mode.rfind("exit:", 0) == 0) return std::atoi(mode.c_str() + 5);
  auto* base = static_cast<unsigned char*>(shmat(std::atoi(argv[1]), nullptr, 0));
  if (base == reinterpret_cast<unsigned char*>(-1)) return 3;
  auto* scb = reinterpret_cast<SCB_t*>(base + std::atoll(argv[3]));
  auto* block = reinterpret_cast<TcaObj*>(base + scb->tcaObj);
  int sem = block->sem.semId;
  tcaSetSem(sem, 1, 1);
  block->result = 0;
  tcaSetSem(sem, 0, 0);
  if (mode == "ready-exit") return 0;
  struct sembuf wait1 = {1, 0, 0};
  int slowTurn = 0;
  for (;;) {
    if (semop(sem, &wait1, 1) != 0) return 4;
    int request = block->request;
    logRequest(request);
    block->result = 0;
    if (const char* slow = std::getenv("ZQ_FAKEAGENT_SLOW"); slow && request != TCA_REQ_INIT) {
      // The turn-th entry of the list, or its last.
      for (int k = 0; k < slowTurn; ++k) {
        const char* comma = std::strchr(slow, ',');
        if (!comma) break;
        slow = comma + 1;
      }
      ++slowTurn;
      long ms = std::atol(slow);
      struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
      while (nanosleep(&ts, &ts) != 0) {
      }
      const char* colon = std::strchr(slow, ':');
      block->result = colon ? std::atoi(colon + 1) : 0;
    }
    if (request == TCA_REQ_RECV) {
      int len = std::getenv("ZQ_FAKEAGENT_VERB") ? std::atoi(std::getenv("ZQ_FAKEAGENT_VERB")) : 4;
      std::memset(block->privateVerb, 0x5A, sizeof block->privateVerb);
      SetTwo(block->privateVerb, static_cast<unsigned>(len));
      block->privateVerb[2] = VB_Ping;
      block->privateVerb[3] = VERB_MAGIC;
    }
    tcaSetSem(sem, 1, 1);
    tcaSetSem(sem, 0, 0);
    if (request == TCA_REQ_TERMINATE) return 0;
  }
}
