/*
 * A program of C alone that links libApiZQ and nothing of the client
 * core: set-up, sign-on, session information, a return-code message,
 * termination and clean-up, against the server that the system options
 * file in the given directory names.
 *
 *   apiclient DIRECTORY NODE PASSWORD
 *
 * Prints one "name value" line per fact; exits with the first failing
 * code's low byte, or 0.
 */
#include <stdio.h>
#include <string.h>

#include "zqvapi.h"

static int failed(const char* call, int16_t rc) {
  printf("%s failed %d\n", call, rc);
  return rc & 0xFF ? rc & 0xFF : 1;
}

int main(int argc, char** argv) {
  ApiSetUpBlock setup;
  ApiVersion version;
  ApiInfoBlock info;
  char msg[ZQV_RC_MSG_SIZE];
  uint32_t handle = 0;
  int16_t rc;

  if (argc != 4) {
    fprintf(stderr, "usage: apiclient DIRECTORY NODE PASSWORD\n");
    return 2;
  }
  memset(&setup, 0, sizeof setup);
  setup.version = 2;
  snprintf(setup.zqviDir, sizeof setup.zqviDir, "%s", argv[1]);
  snprintf(setup.zqviLog, sizeof setup.zqviLog, "%s", argv[1]);
  snprintf(setup.logName, sizeof setup.logName, "capi.log");
  setup.argv = argv;
  if ((rc = zqvSetUp(0, &setup)) != ZQV_RC_OK) return failed("zqvSetUp", rc);

  zqvQueryApiVersion(&version);
  printf("version %u.%u.%u\n", version.version, version.release, version.level);
  if ((rc = zqvInit(&handle, &version, argv[2], NULL, argv[3], "CPROGRAM", NULL, NULL)) != ZQV_RC_OK)
    return failed("zqvInit", rc);
  printf("handle %u\n", (unsigned)handle);

  memset(&info, 0, sizeof info);
  info.version = 2;
  if ((rc = zqvQuerySessInfo(handle, &info)) != ZQV_RC_OK) return failed("zqvQuerySessInfo", rc);
  printf("node %s\n", info.id);
  printf("server %s %s %u\n", info.serverName, info.serverHost, (unsigned)info.serverPort);
  printf("platform %s\n", info.nodeType);
  printf("delimiters %c%c\n", info.fsdelim, info.hldelim);
  printf("policy %s %s %s\n", info.domainName, info.policySetName, info.dfltMCName);

  if ((rc = zqvRCMsg(handle, ZQV_RC_BAD_CALL_SEQUENCE, msg)) != ZQV_RC_OK) return failed("zqvRCMsg", rc);
  printf("message %s\n", msg);

  if ((rc = zqvTerminate(handle)) != ZQV_RC_OK) return failed("zqvTerminate", rc);
  if ((rc = zqvCleanUp(0)) != ZQV_RC_OK) return failed("zqvCleanUp", rc);
  printf("done\n");
  return 0;
}
