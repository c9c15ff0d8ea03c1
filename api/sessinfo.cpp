// What the application is talking to: the library's interface version and
// the facts of the handle's session.
#include <cstring>
#include <string_view>

#include "anchor.h"
#include "apitext.h"
#include "apitrace.h"
#include "policyobject.h"
#include "session.h"
#include "trace.h"

// Reports the interface version from compile-time constants, without a handle, and the session's
// facts by going from the handle to its anchor, then to the session and its policy set. Every
// check comes before the first write, so a refused query leaves the caller's record as it was.
// After that the session part, the policy part and, for newer records, the server name are filled
// in.
static const char trSrcFile[] = "sessinfo.cpp";

namespace {

void fillSession(ApiInfoBlock* b, Sess_o* s) {
  apiCopyText(b->serverHost, sizeof b->serverHost, s->sessGetString(s, sfServerAddr));
  b->serverPort = static_cast<uint16_t>(s->sessGetServerPort(s));
  nfDate serverDate = s->sessGetDate(s, sfServerDate);
  Date2ZqvDate(&b->serverDate, &serverDate);
  apiCopyText(b->serverType, sizeof b->serverType, s->sessGetString(s, sfServerType));
  s->sessGetServerLevel(s, &b->serverVer, &b->serverRel, &b->serverLev, &b->serverSubLev);
  apiCopyText(b->nodeType, sizeof b->nodeType, s->sessGetString(s, sfPlatformName));
  b->fsdelim = '/';
  b->hldelim = '/';
  b->compression = s->sessGetUint8(s, sfCompression);
  b->archDel = s->sessGetUint8(s, sfArchDelete);
  b->backDel = s->sessGetUint8(s, sfBackDelete);
  b->maxObjPerTxn = s->sessGetUint16(s, sfMaxObjPerTxn);
  apiCopyText(b->id, sizeof b->id, s->sessGetString(s, sfNodeName));
  apiCopyText(b->owner, sizeof b->owner, s->sessGetString(s, sfOwner));
  // Ends the text at its first byte; the other 1280 bytes keep what the caller had there.
  b->reserved2[0] = '\0';
}

void fillPolicy(ApiInfoBlock* b, const PolicySet* p) {
  apiCopyText(b->domainName, sizeof b->domainName, p->domainName);
  apiCopyText(b->policySetName, sizeof b->policySetName, p->policySetName);
  Date2ZqvDate(&b->polActDate, &p->activationDate);
  apiCopyText(b->dfltMCName, sizeof b->dfltMCName, p->defaultMCName);
  b->gpBackRetn = p->value2070;
  b->gpArchRetn = p->value2080;
}

}  // namespace

extern "C" {

void zqvQueryApiVersion(ApiVersion* v) {
  if (!v) return;
  v->version = ZQV_API_VERSION;
  v->release = ZQV_API_RELEASE;
  v->level = ZQV_API_LEVEL;
}

int16_t zqvQuerySessInfo(uint32_t handle, ApiInfoBlock* info) {
  static const char kName[] = "zqvQuerySessInfo";
  if (API_ENTRY("zqvQuerySessInfo ENTRY: zqvHandle=%u, apiInfoP:>%p<\n", handle, static_cast<void*>(info)) != 0)
    return apiExit(kName, RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return apiExit(kName, rc);
  // Tested after the handle, so a call with both a bad handle and a null record reports the
  // handle's error.
  if (!info) return apiExit(kName, ZQV_RC_INVALID_PARM);
  Sess_o* s = a->info->session;
  if (!s) return apiExit(kName, ZQV_RC_NO_SESS_BLK);
  PolicyObject* policy = s->sessGetPolicy(s);
  const PolicySet* set = policy ? policy->psqGetPolHdr(policy, 1) : nullptr;
  // A session with no policy object and a policy object that yields no header end in this same
  // code.
  if (!set) return apiExit(kName, ZQV_RC_NO_POLICY_BLK);
  fillSession(info, s);
  fillPolicy(info, set);
  // The version is the caller's own, as neither fill function writes it: 1 leaves serverName
  // untouched, 2 gets it.
  if (info->version > 1) apiCopyText(info->serverName, sizeof info->serverName, s->sessGetString(s, sfServerName));
  TRACE(TR_API, "zqvQuerySessInfo: completed\n");
  return apiExit(kName, 0);
}

}
