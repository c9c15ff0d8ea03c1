/*
 * A program of C alone that manages its node's server records through
 * libApiZQ: a file space registered, registered again (2062), updated and
 * deleted; an access rule set, listed and deleted; an event logged; the
 * password changed, and a new handle signed on with the new one.
 *
 *   apispaces DIRECTORY NODE PASSWORD NEWPASSWORD
 *
 * Exits with the first failing code's low byte (or 1), or 0 after "done".
 */
#include <stdio.h>
#include <string.h>

#include "zqvapi.h"

/* Runs the calls that manage the node's records on the server, compares each result with the
   expected one and stops at the first that differs. The order matters: spaces leaves /capi
   registered for main to delete, while rules removes the access rule it has set. The password
   change is the last call before the first session ends, and the second sign-on, into the same
   handle variable, puts it to the test. */
static uint32_t handle;

static int failed(const char* call, int rc) {
  printf("%s failed %d\n", call, rc);
  return rc & 0xFF ? rc & 0xFF : 1;
}

/* Of the four calls the second and the last must be refused. Should one of them succeed instead,
   rc is 0 and failed still turns it into exit code 1. */
static int spaces(void) {
  ApiRegisterFSBlock reg;
  ApiUpdateFSBlock upd;
  char name[] = "/capi", type[] = "CTYPE";
  int16_t rc;
  memset(&reg, 0, sizeof reg);
  reg.version = 1;
  reg.fsName = name;
  reg.fsType = type;
  reg.capacity.lo = 1000;
  /* Counts the 4 bytes alone, as the memcpy below brings no closing null. */
  reg.fsInfoLen = 4;
  memcpy(reg.fsInfo, "info", 4);
  if ((rc = zqvRegisterFS(handle, &reg)) != 0) return failed("zqvRegisterFS", rc);
  if ((rc = zqvRegisterFS(handle, &reg)) != 2062) return failed("zqvRegisterFS again", rc);
  memset(&upd, 0, sizeof upd);
  upd.version = 1;
  upd.occupancy.lo = 500;
  if ((rc = zqvUpdateFS(handle, name, &upd, ZQV_FSUPD_OCCUPANCY)) != 0) return failed("zqvUpdateFS", rc);
  if ((rc = zqvUpdateFS(handle, name, &upd, ZQV_FSUPD_NAME)) != ZQV_RC_INVALID_ACTION)
    return failed("zqvUpdateFS rename", rc);
  printf("registered %s\n", name);
  return 0;
}

static int rules(void) {
  ApiObjectName any;
  ApiAccessRule* list = NULL;
  uint16_t count = 0;
  char node[] = "OTHERNODE", owner[] = "";
  int16_t rc;
  memset(&any, 0, sizeof any);
  strcpy(any.fs, "*");
  if ((rc = zqvSetAccess(handle, ZQV_ACCESS_ARCHIVE, &any, node, owner)) != 0) return failed("zqvSetAccess", rc);
  if ((rc = zqvQueryAccess(handle, &list, &count)) != 0) return failed("zqvQueryAccess", rc);
  /* Exactly the rule set above must be listed, so the node may have none beforehand. A count of 0
     also ends as exit code 1. */
  if (count != 1) return failed("rule count", count);
  printf("rule %u %s %s %s %u\n", (unsigned)list[0].ruleNumber, list[0].node, list[0].owner, list[0].objName.hl,
         (unsigned)list[0].accessType);
  if ((rc = zqvDeleteAccess(handle, (int)list[0].ruleNumber)) != 0) return failed("zqvDeleteAccess", rc);
  /* The query itself can succeed with the rule still listed; rc is then 0 and the result 1. */
  if ((rc = zqvQueryAccess(handle, &list, &count)) != 0 || count != 0) return failed("zqvQueryAccess after", rc);
  return 0;
}

int main(int argc, char** argv) {
  ApiSetUpBlock setup;
  ApiVersion version;
  ApiLogBlock log;
  char message[] = "a message of the C program";
  char fs[] = "/capi";
  int rc;

  if (argc != 5) {
    fprintf(stderr, "usage: apispaces DIRECTORY NODE PASSWORD NEWPASSWORD\n");
    return 2;
  }
  memset(&setup, 0, sizeof setup);
  setup.version = 2;
  snprintf(setup.zqviDir, sizeof setup.zqviDir, "%s", argv[1]);
  snprintf(setup.zqviLog, sizeof setup.zqviLog, "%s", argv[1]);
  snprintf(setup.logName, sizeof setup.logName, "capi.log");
  if ((rc = zqvSetUp(0, &setup)) != ZQV_RC_OK) return failed("zqvSetUp", rc);
  zqvQueryApiVersion(&version);
  if ((rc = zqvInit(&handle, &version, argv[2], NULL, argv[3], "CPROGRAM", NULL, NULL)) != 0)
    return failed("zqvInit", rc);
  if ((rc = spaces()) != 0 || (rc = rules()) != 0) return rc;
  log.message = message;
  log.logFlags = ZQV_LOG_SERVER;
  if ((rc = zqvLogEvent(handle, &log)) != 0) return failed("zqvLogEvent", rc);
  if ((rc = zqvTrace(handle, message)) != 0) return failed("zqvTrace", rc);
  /* Has to be the name spaces registered. With it gone, a later run can register it afresh without
     meeting 2062. */
  if ((rc = zqvDeleteFS(handle, fs, ZQV_REPOS_ALL)) != 0) return failed("zqvDeleteFS", rc);
  if ((rc = zqvChangePW(handle, argv[3], argv[4])) != 0) return failed("zqvChangePW", rc);
  if ((rc = zqvTerminate(handle)) != ZQV_RC_OK) return failed("zqvTerminate", rc);
  /* The old session was signed on with the old password, so only a fresh sign-on shows that the
     new one is accepted. */
  if ((rc = zqvInit(&handle, &version, argv[2], NULL, argv[4], "CPROGRAM", NULL, NULL)) != 0)
    return failed("zqvInit with the new password", rc);
  if ((rc = zqvTerminate(handle)) != ZQV_RC_OK) return failed("zqvTerminate", rc);
  if ((rc = zqvCleanUp(0)) != ZQV_RC_OK) return failed("zqvCleanUp", rc);
  printf("done\n");
  return 0;
}
