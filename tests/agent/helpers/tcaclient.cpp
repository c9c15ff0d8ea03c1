// A client without privileges, as the agent's tests run it: installed
// beside zqvtca (where a client looks for it) and run as an unprivileged
// user with ZQV_DIR naming its options. It reads the options as a program
// does, makes its session (which the agent must run), signs on through it
// and reports each step as "key value" lines on standard output. The login
// callback answers nothing: the agent must do without it.
//
//   zq_tcaclient [--pause] [--passworddir DIR] [--txns N] [--pings N]
//                [--backup FS REL] [--restore FS REL TO]
//
// --pause    after the sign-on, prints "shm <id> agent <pid> sem <id>" and
//            waits for a line on standard input before it goes on
// --passworddir DIR  puts DIR into its own PASSWORDDIR, as a user may
// --backup FS REL    backs up the file FS/REL (file space FS, fsID 1)
//                    through the transaction list, in the default class
// --restore FS REL TO  finds the active version of FS/REL by a backup
//                    query and retrieves its data into the file TO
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
#include "attrib.h"
#include "backupobj.h"
#include "backupverbs.h"
#include "objectname.h"
#include "policyobject.h"
#include "queryresp.h"
#include "restoreverbs.h"
#include "txnlist.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbio.h"
#include "verbstring.h"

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

int goOn(int, TxnBlock*, void*) { return RC_CONTINUE; }

// FS/REL as the engine names it: path "/dirs", name "/file".
fileSpec_t* specOf(const std::string& fs, const std::string& rel) {
  std::string full = "/" + rel;
  size_t cut = full.rfind('/');
  fileSpec_t* f = fmNewFileSpec(fs.c_str(), full.substr(0, cut).c_str(), full.substr(cut).c_str());
  if (f) fmSetfsID(f, 1);
  return f;
}

int backUp(Sess_o* s, const std::string& fs, const std::string& rel) {
  PolicyObject* po = s->sessGetPolicy(s);
  int rc = po->psqSendQuery(po, s, s->sessGetString(s, sfQueryNode));
  if (rc != 0) return rc;
  pmMgmtClass* mc = po->psqGetMC(po, nullptr, 0);
  fileSpec_t* f = specOf(fs, rel);
  if (!mc || !f) return RC_UNEXPECTED;
  Attrib a{};
  rc = fioGetAttrib(f, &a, 0);
  a.boundClass = mc;
  a.classNumber = mc->number;
  a.cgNumber = mc->backupCG ? mc->backupCG->number : 0;
  attrSetBindResult(&a, BIND_DEFAULT);
  TxnList* list = rc == 0 ? tlNewTransaction(s, goOn, 0, nullptr) : nullptr;
  if (rc == 0 && (!list || !tlInitialzeEx(list, 25u << 20, s->sessGetUint16(s, sfMaxObjPerTxn), 4)))
    rc = RC_NO_MEMORY;
  if (rc == 0) {
    tlSetTxnType(list, TL_TXN_SELECTIVE);
    rc = tlInit(list);
  }
  if (rc == 0) rc = tlBackObj(list, BA_OBJ_FILE, f, &a);
  if (rc == 0) rc = tlEnd(list);
  tlDeleteTransaction(list);
  fmDeleteFileSpec(f);
  return rc;
}

// The file's bytes in an object's data as sent uncompressed: the leading
// byte 0, the stream's version byte 4, then its data block (type 2 and a
// 64-bit length).
int streamData(const std::string& sent, std::string* data) {
  constexpr size_t kHead = 11;
  if (sent.size() < kHead || sent[0] != 0 || sent[1] != 4 || sent[2] != 2) return RC_PROTOCOL_ERROR;
  uint64_t n = 0;
  for (size_t i = 3; i < kHead; ++i) n = n << 8 | static_cast<unsigned char>(sent[i]);
  if (n != sent.size() - kHead) return RC_PROTOCOL_ERROR;
  *data = sent.substr(kHead);
  return 0;
}

int restore(Sess_o* s, const std::string& fs, const std::string& rel, const std::string& to) {
  fileSpec_t* f = specOf(fs, rel);
  if (!f) return RC_NO_MEMORY;
  const char* node = s->sessGetString(s, sfNodeName);
  int rc = cuBeginTxn(s);
  if (rc == 0) rc = cuBackQry(s, node, f, CU_OBJ_FILE, 0, 0, "", BACK_STATE_ACTIVE, 1, nullptr);
  ServerAttrib found{};
  int versions = 0;
  while (rc == 0) {
    char hl[1100], ll[300];
    Attrib a{};
    ServerAttrib sa{};
    rc = cuGetBackQryResp(s, nullptr, hl, sizeof hl, ll, sizeof ll, &a, &sa);
    if (rc == 0 && ++versions == 1) found = sa;
  }
  fmDeleteFileSpec(f);
  if (rc != RC_FINISHED) return rc;
  if (versions != 1) return RC_NOT_FOUND;
  rc = cuBeginTxn(s);
  if (rc == 0) rc = cuObjRtrv(s, &found.objId, 1, CU_COPY_BACKUP, MEDIA_WAIT_NO);
  std::string stream;
  for (bool ended = false; rc == 0 && !ended;) {
    uint32_t code = 0;
    rc = cuReceive(s, nullptr, 0, &code);
    if (rc != 0) break;
    const unsigned char* v = s->sessGetBufferP(s);
    verbHeader_t h{};
    rc = cuVerbInfo(v, &h);
    if (rc == 0 && (code == VB_Data || code == VB_ExtendedData))
      stream.append(reinterpret_cast<const char*>(v) + h.headerLen, h.length - h.headerLen);
    if (code == VB_EndTxn) {
      ended = true;
      if (v[4] != TXN_VOTE_COMMIT) rc = v[5] ? static_cast<int>(v[5]) : static_cast<int>(RC_TXN_ABORTED);
    }
  }
  std::string data;
  if (rc == 0) rc = streamData(stream, &data);
  if (rc != 0) return rc;
  FILE* out = std::fopen(to.c_str(), "wb");
  if (!out) return RC_ACCESS_DENIED;
  bool written = std::fwrite(data.data(), 1, data.size(), out) == data.size();
  return std::fclose(out) == 0 && written ? 0 : RC_UNEXPECTED;
}

}  // namespace

int main(int argc, char** argv) {
  bool pause = false;
  const char* passwordDir = nullptr;
  int txns = 1, pings = 1;
  std::string backupFs, backupRel, restoreFs, restoreRel, restoreTo;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pause") pause = true;
    else if (a == "--passworddir" && i + 1 < argc) passwordDir = argv[++i];
    else if (a == "--txns" && i + 1 < argc) txns = std::atoi(argv[++i]);
    else if (a == "--pings" && i + 1 < argc) pings = std::atoi(argv[++i]);
    else if (a == "--backup" && i + 2 < argc) {
      backupFs = argv[++i];
      backupRel = argv[++i];
    } else if (a == "--restore" && i + 3 < argc) {
      restoreFs = argv[++i];
      restoreRel = argv[++i];
      restoreTo = argv[++i];
    }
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
  say("passworddir", o->zq_pw);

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
  if (rc == 0 && !backupFs.empty()) say("backup", backUp(s, backupFs, backupRel));
  if (rc == 0 && !restoreFs.empty()) say("restore", restore(s, restoreFs, restoreRel, restoreTo));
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
