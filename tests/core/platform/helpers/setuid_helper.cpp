// Run installed set-user-id by the privilege tests: reports the process's
// ids around each privilege step, one "key value" line each.
#include "cipher.h"
#include "identity.h"
#include "platsvc.h"
#include "psinit.h"
#include "pswdfile.h"
#include "heap.h"
#include "psseams.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef ZQ_ASAN
// The leak checker cannot stop the threads of a set-user-id process.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
#endif

// Prints the real, effective and saved user ids in that order. All three are needed because a
// dropped privilege shows in the effective id alone, while the saved id tells whether it can be
// taken back.
static void ids(const char* step) {
  uid_t r, e, s;
  getresuid(&r, &e, &s);
  std::printf("%s %u %u %u\n", step, r, e, s);
}

int main(int argc, char** argv) {
  // argv: mail program command (may be empty)
  ids("start");
  // Start-up as every program makes it.
  int rc = psInitialization(argv);
  gosSystemInfo* info = zqGetSystemInfo();
  std::printf("whoami %d %s\n", rc, info->programPath ? info->programPath : "");
  // The record reached through the system info must be the one psGetExtP returns, since the steps
  // below read it through that call.
  if (rc != 0 || info->extPriv != psGetExtP()) return 2;
  ids("constructed");
  psExtP_t* x = psGetExtP();
  std::printf("record %u %u %u %u %u\n", x->savedFileuid, x->setFileUID, x->needSwitchUID, x->pswdAuthorized,
              x->nesting);
  std::printf("progdir %s\n", psGetProgramDir());
  // Two enables and then two disables, with the ids printed after each, show which call of a
  // nested pair really switches.
  rc = psExtPEnable();
  std::printf("enable1 %d\n", rc);
  ids("enabled1");
  rc = psExtPEnable();
  std::printf("enable2 %d\n", rc);
  ids("enabled2");
  rc = psExtPDisable();
  std::printf("disable2 %d\n", rc);
  ids("disabled2");
  rc = psExtPDisable();
  std::printf("disable1 %d\n", rc);
  ids("disabled1");

  psOptionHooks_t hooks{};
  hooks.serverName = [] { return "SRVX"; };
  psSetOptionHooks(&hooks);
  psSessionHooks_t cipher{};
  desFillPlatformHooks(&cipher);
  psSetSessionHooks(&cipher);
  char pf[4096];
  int useTA = -1;
  rc = psPswdFilePath(pf, sizeof pf, &useTA);
  std::printf("pswdpath %d %d %s\n", rc, useTA, pf);

  psPswdFileInfo_t fi{};
  fi.path = pf;
  fi.setFileUID = x->setFileUID;
  fi.savedFileuid = x->savedFileuid;
  fi.savedFilegid = x->savedFilegid;
  // One key serves both the write and the reads below, so it has to be in place before them.
  if (psSetUpDesKey(fi.key, nullptr) != 0) return 3;
  // Without an id to switch to, the write and read lines are left out of the report.
  if (x->needSwitchUID) {
    psExtPEnable();
    std::printf("write %d\n", psWritePswdFileFI(&fi, "HELPERPW"));
    psExtPDisable();
    char pw[PS_PASSWORD_MAX + 1];
    // The read without privilege comes first and prints its return code alone; the password is
    // printed after the privileged read.
    std::printf("readplain %d\n", psReadPswdFileFI(&fi, pw));
    psExtPEnable();
    rc = psReadPswdFileFI(&fi, pw);
    psExtPDisable();
    std::printf("readenabled %d %s\n", rc, pw);
  }
  ids("end");
  if (argc > 1 && *argv[1]) {
    fi.mailProg = argv[1];
    std::printf("mail %d\n", psMailPswdFI(&fi));
  }
  psUnInitialization();
  return 0;
}
