// A hostile client for the agent's boundary tests, run as an unprivileged
// user: it lays out a session pool of its own by hand (the layout of
// core/session/tca.h, none of the client's code), changes what a case
// asks, starts the agent as a client would and plays requests at it with
// a handshake of its own. It reports on standard output:
//   ready | exit N        how the start ended (N the agent's exit status)
//   result N              for each request, or exit N when the agent ended
//   exit N                the agent's end, after the requests
//
//   zq_tcaprobe AGENT [option...] [request...]
// Options, applied before the start:
//   --arg N=TEXT          start argument N (1 to 5); --argc N drops or adds
//   --set FIELD=VALUE     scb.offset (argument 3), scb.tcaObj, scb.verbBuffer,
//                         scb.verbBufferSize, scb.nodeName, tca.clientPid,
//                         tca.clitype, tca.serverName, tca.errorLog,
//                         tca.debug, tca.trace (every flag), tca.traceFd
//   --shm ID              lay the pool out in this segment, made elsewhere
//   --sem ID              use this semaphore set
//   --shm-mode MODE       the segment's permission bits (octal)
//   --via-child           a child of the probe starts the agent (and the
//                         block names that child)
//   --touch-sems          another process sets the semaphores once more
// Requests, after a start that got ready:
//   req:N                 request N as it stands
//   sendpriv:LEN          a Ping of header length LEN in the private area
//   sendbuf:LEN           the same in the session verb buffer
//   recvpriv:CAP, recvbuf:CAP   request 5 with that capacity
//   mangle                points every reference of the blocks outside
//                         the segment (the agent must not look again)
//   pause                 prints "paused" and waits for a line
#include <fcntl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "login.h"
#include "scb.h"
#include "tca.h"
#include "verbframe.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 137; }

namespace {

constexpr size_t kSegment = 128 * 1024;
constexpr size_t kScbAt = 16;  // behind the pool's block header, as the client has it
constexpr size_t kTcaAt = (kScbAt + sizeof(SCB_t) + 15) / 16 * 16;
constexpr size_t kVerbAt = (kTcaAt + sizeof(TcaObj) + 15) / 16 * 16;
constexpr size_t kTextsAt = kVerbAt + VERB_BUFFER_SIZE;
static_assert(kTextsAt + 256 < kSegment);

unsigned char* base = nullptr;
int semId = -1;
pid_t agent = -1;

SCB_t* scb() { return reinterpret_cast<SCB_t*>(base + kScbAt); }
TcaObj* block() { return reinterpret_cast<TcaObj*>(base + kTcaAt); }

sessRef_t putText(size_t at, const char* text) {
  std::strcpy(reinterpret_cast<char*>(base + at), text);
  return static_cast<sessRef_t>(at);
}

void layOut() {
  std::memset(base, 0, kSegment);
  SCB_t& c = *scb();
  c.tcaObj = kTcaAt;
  c.verbBuffer = kVerbAt;
  c.verbBufferSize = VERB_BUFFER_SIZE;
  c.nodeName = putText(kTextsAt, "NODE1");
  c.language = putText(kTextsAt + 80, "zqcameng.txt");
  c.platformName = putText(kTextsAt + 160, "TORVALE");
  c.sessType = 4;
  c.clientKind = 2;
  for (int bit : {0, 1, 3, 4, 8, 5, 9, 11}) c.clientFuncMap[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
  TcaObj& b = *block();
  b.clientPid = getpid();
  b.sem.semId = semId;
  b.traceFd = -1;
  b.optPrivate.clitype = 0;
  std::snprintf(b.errorLogName, sizeof b.errorLogName, "probe-error.log");
  std::snprintf(b.language, sizeof b.language, "zqcameng.txt");
}

void setField(const std::string& name, const std::string& value, std::vector<std::string>& args) {
  long long v = std::atoll(value.c_str());
  SCB_t& c = *scb();
  TcaObj& b = *block();
  if (name == "scb.offset") args[3] = value;
  else if (name == "scb.tcaObj") c.tcaObj = v;
  else if (name == "scb.verbBuffer") c.verbBuffer = v;
  else if (name == "scb.verbBufferSize") c.verbBufferSize = static_cast<uint32_t>(v);
  else if (name == "scb.nodeName") putText(kTextsAt, value.c_str());
  else if (name == "tca.clientPid") b.clientPid = static_cast<int32_t>(v);
  else if (name == "tca.clitype") b.optPrivate.clitype = static_cast<int32_t>(v);
  else if (name == "tca.serverName") std::snprintf(b.options.serverName, sizeof b.options.serverName, "%s", value.c_str());
  else if (name == "tca.errorLog") std::snprintf(b.errorLogName, sizeof b.errorLogName, "%s", value.c_str());
  else if (name == "tca.debug") b.debug = static_cast<int32_t>(v);
  else if (name == "tca.trace") std::memset(b.traceFlags, static_cast<int>(v), sizeof b.traceFlags);
  else if (name == "tca.traceFd") b.traceFd = static_cast<int32_t>(v);
  else std::fprintf(stderr, "unknown field %s\n", name.c_str());
}

// The agent's end, when it has ended: its exit status (128 + signal).
bool ended(int* code) {
  int st = 0;
  pid_t r = waitpid(agent, &st, WNOHANG);
  if (r != agent) return false;
  *code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  agent = -1;
  return true;
}

// Waits until semaphore 0 is 0: 0, or the agent's exit status.
int waitAnswer(bool* gone) {
  *gone = false;
  struct sembuf op = {0, 0, 0};
  for (int slice = 0; slice < 300; ++slice) {
    struct timespec ts = {0, 100 * 1000000L};
    if (semtimedop(semId, &op, 1, &ts) == 0) return 0;
    int code = 0;
    if (ended(&code)) {
      *gone = true;
      return code;
    }
  }
  *gone = true;
  return -1;
}

int post(int request, bool* gone) {
  block()->request = request;
  tcaSetSem(semId, 0, 1);
  tcaSetSem(semId, 1, 0);
  int code = waitAnswer(gone);
  return *gone ? code : block()->result;
}

void ping(unsigned char* at, unsigned length) {
  std::memset(at, 0, 4);
  SetTwo(at, length);
  at[2] = VB_Ping;
  at[3] = VERB_MAGIC;
}

int play(const std::string& r, bool* gone) {
  size_t colon = r.find(':');
  std::string verb = r.substr(0, colon);
  unsigned n = colon == std::string::npos ? 0 : static_cast<unsigned>(std::atoi(r.c_str() + colon + 1));
  TcaObj& b = *block();
  if (verb == "req") return post(static_cast<int>(n), gone);
  if (verb == "sendpriv" || verb == "sendbuf") {
    bool priv = verb == "sendpriv";
    b.privateBuffer = priv ? 1 : 0;
    ping(priv ? b.privateVerb : base + kVerbAt, n);
    return post(TCA_REQ_SEND, gone);
  }
  if (verb == "recvpriv" || verb == "recvbuf") {
    b.privateBuffer = verb == "recvpriv" ? 1 : 0;
    b.recvCapacity = n;
    return post(TCA_REQ_RECV, gone);
  }
  if (verb == "mangle") {
    scb()->tcaObj = scb()->verbBuffer = static_cast<sessRef_t>(1) << 40;
    scb()->verbBufferSize = 0xFFFFFFFFu;
    scb()->nodeName = -5;
    return 0;
  }
  if (verb == "pause") {
    std::printf("paused\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
  }
  std::fprintf(stderr, "unknown request %s\n", r.c_str());
  return -1;
}

[[noreturn]] void startAgent(const std::string& path, std::vector<std::string>& args, int argc) {
  std::vector<char*> argv;
  for (int i = 0; i < argc; ++i) argv.push_back(i < static_cast<int>(args.size()) ? args[i].data() : args.back().data());
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string path = argv[1];
  int shmId = -1, shmMode = 0600, args6 = TCA_ARG_COUNT;
  bool viaChild = false, touch = false;
  std::vector<std::pair<std::string, std::string>> sets, argSets;
  std::vector<std::string> requests;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--arg" || a == "--set") {
      std::string kv = next();
      size_t eq = kv.find('=');
      (a == "--arg" ? argSets : sets).push_back({kv.substr(0, eq), kv.substr(eq + 1)});
    } else if (a == "--argc") args6 = std::atoi(next().c_str());
    else if (a == "--shm") shmId = std::atoi(next().c_str());
    else if (a == "--sem") semId = std::atoi(next().c_str());
    else if (a == "--shm-mode") shmMode = static_cast<int>(std::strtol(next().c_str(), nullptr, 8));
    else if (a == "--via-child") viaChild = true;
    else if (a == "--touch-sems") touch = true;
    else requests.push_back(a);
  }
  // A sanitized agent cannot look for leaks in a set-user-id process.
  setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);

  bool ownShm = shmId == -1;
  if (ownShm) shmId = shmget(IPC_PRIVATE, kSegment, IPC_CREAT | IPC_EXCL | (shmMode & 0777));
  base = static_cast<unsigned char*>(shmat(shmId, nullptr, 0));
  // Another user's segment: the probe cannot lay it out, but the agent is
  // asked to take it all the same.
  bool attached = base != reinterpret_cast<unsigned char*>(-1);
  static std::vector<unsigned char> stand(kSegment);
  if (!attached) {
    if (ownShm) return 3;
    base = stand.data();
  }
  bool ownSem = semId == -1;
  if (ownSem) semId = semget(IPC_PRIVATE, 2, IPC_CREAT | IPC_EXCL | 0600);
  if (semId == -1) return 4;
  layOut();
  tcaSetSem(semId, 0, 1);
  tcaSetSem(semId, 1, 0);
  if (touch && fork() == 0) {
    tcaSetSem(semId, 0, 1);
    tcaSetSem(semId, 1, 0);
    _exit(0);
  }
  if (touch) wait(nullptr);

  std::vector<std::string> args = {path, std::to_string(shmId), tcaMarker(), std::to_string(kScbAt), tcaBuildDate(),
                                   tcaBuildTime()};
  for (auto& [field, value] : sets) setField(field, value, args);
  for (auto& [n, text] : argSets) args[std::atoi(n.c_str())] = text;
  if (args6 > TCA_ARG_COUNT) args.push_back("extra");

  std::fflush(nullptr);
  agent = fork();
  if (agent == 0) {
    if (!viaChild) startAgent(path, args, args6);
    // The agent's parent is this child, which the block names; the
    // segment and the semaphores are the probe's.
    block()->clientPid = getpid();
    pid_t a = fork();
    if (a == 0) startAgent(path, args, args6);
    int st = 0;
    while (waitpid(a, &st, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
  }
  bool gone = false;
  int code = waitAnswer(&gone);
  if (gone) {
    std::printf("exit %d\n", code);
  } else {
    std::printf("ready\n");
    for (const auto& r : requests) {
      int rc = play(r, &gone);
      if (gone) {
        std::printf("exit %d\n", rc);
        break;
      }
      if (r.rfind("req:", 0) == 0 || r.rfind("send", 0) == 0 || r.rfind("recv", 0) == 0)
        std::printf("result %d\n", rc);
      std::fflush(stdout);
    }
    if (!gone) {
      int rc = post(TCA_REQ_TERMINATE, &gone);
      if (!gone) {
        for (int i = 0; i < 300 && !ended(&rc); ++i) usleep(10000);
      }
      std::printf("exit %d\n", rc);
    }
  }
  std::fflush(stdout);
  if (agent > 0) {
    kill(agent, SIGKILL);
    waitpid(agent, nullptr, 0);
  }
  if (attached) shmdt(base);
  if (ownShm) shmctl(shmId, IPC_RMID, nullptr);
  if (ownSem) semctl(semId, 0, IPC_RMID);
  return 0;
}
