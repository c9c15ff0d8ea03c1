// The administrative client's login callback: the command-line client's
// dialogues where the two agree, its own where they differ. Prompts and
// notices go to standard error; passwords are read without echo.
#include <cstdio>
#include <cstring>
#include <string>

#include "clcprompt.h"
#include "clutlunx.h"
#include "identity.h"
#include "login.h"
#include "logincb.h"
#include "nls.h"
#include "nlsinfo.h"
#include "optobject.h"

namespace {

enum : unsigned {
  kIdPrompt = 18020,
  kPasswordPrompt = 18021,
  kExpired = 11344,
  kTerminalFailed = 1839,
};

// The administrator id from standard input: its first 64 characters, the
// rest of the line read and dropped, so it cannot become the next command.
int askId(loginLogin_t* r) {
  if (r->nodeName[0]) return 0;
  nlfprintf(stderr, kIdPrompt);
  std::fflush(stderr);
  size_t capacity = r->nodeNameCapacity ? r->nodeNameCapacity : LOGIN_TEXT_CAPACITY;
  std::string line;
  clcReadLine(line, capacity);
  std::memcpy(r->nodeName, line.c_str(), line.size() + 1);
  nlsInfoOrDefault()->strUpper(r->nodeName);
  std::fputc('\n', stderr);
  return 0;
}

int askPassword(char* buffer, unsigned short capacity) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (psCanPrompt() != 0) return LOGIN_RC_NO_ANSWER;
  std::memset(buffer, 0, static_cast<size_t>(capacity) + 1);
  nlfprintf(stderr, kPasswordPrompt);
  std::fflush(stderr);
  bool ok = clUtReadPassword(buffer, capacity + 1) == 0;
  std::fputs("\n\n", stderr);
  if (!ok) {
    std::fputc('\n', stdout);
    nlfprintf(stdout, kTerminalFailed);
    return LOGIN_RC_TERMINAL_READ;
  }
  return buffer[0] ? 0 : LOGIN_RC_NO_ANSWER;
}

// The current password, then the new one with its confirmation.
int expired(loginExpired_t* r) {
  nlfprintf(stderr, kExpired);
  if (!r->password || !r->newPassword) return LOGIN_RC_NO_ANSWER;
  int rc = DoPassword(r->nodeName, r->password, r->capacity);
  if (rc != 0) return rc;
  loginNewPassword_t entry{r->nodeName, r->password, r->newPassword, r->capacity};
  r->newPassword[0] = '\0';
  return DoNewPassword(&entry);
}

void reasonNotice(const loginReason_s& r) {
  switch (r.reason) {
    case LOGIN_REASON_NO_REGISTRATION:
      nlfprintf(stderr, 1801);
      nlfprintf(stderr, 1507);
      break;
    case LOGIN_REASON_REGISTRATION_FAILED: nlfprintf(stderr, 1801); break;
    case LOGIN_REASON_CHANGE_FAILED: nlfprintf(stderr, 11312); break;
    case LOGIN_REASON_CHANGED: nlfprintf(stderr, 11313); break;
    case LOGIN_REASON_CHANGED_NO_AUTH: nlfprintf(stderr, 1144); break;
    case LOGIN_REASON_REJECTED: nlfprintf(stderr, 1051); break;
    case 11: nlfprintf(stderr, 1502); break;
    case 12: {
      clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
      nlfprintf(stderr, 1503, o ? o->serverName : "");
      break;
    }
    default: break;
  }
}

int signedOn(const loginSuccess_t* r) {
  if (r->one != 1) return 0;
  nlfprintf(stdout, 11109);
  nlfprintf(stdout, 11110, r->serverName ? r->serverName : "", r->serverType ? r->serverType : "");
  nlfprintf(stdout, 11111, int{r->version}, int{r->release}, int{r->level}, int{r->sublevel});
  char dateText[DATE_TEXT_SIZE], timeText[DATE_TEXT_SIZE];
  dateFmt(&r->serverDate, dateText, timeText);
  nlfprintf(stdout, 11112, dateText, timeText);
  dateFmt(&r->authResultDate, dateText, timeText);
  nlfprintf(stdout, 11113, dateText, timeText);
  return 0;
}

}  // namespace

int gsLoginCallback(unsigned type, loginStruct_t* rec) {
  if (!rec) return 0;
  switch (type) {
    case LOGIN_TYPE_LOGIN: return askId(&rec->login);
    case LOGIN_TYPE_PASSWORD_EXPIRED: return expired(&rec->expired);
    case LOGIN_TYPE_PASSWORD_PROMPT: return askPassword(rec->prompt.password, rec->prompt.capacity);
    case LOGIN_TYPE_NEW_PASSWORD: return DoNewPassword(&rec->newPassword);
    case LOGIN_TYPE_REASON: reasonNotice(rec->reason); return 0;
    case LOGIN_TYPE_SUCCESS: return signedOn(&rec->success);
    // Registration asks nothing of an administrator; 8 is not answered.
    default: return 0;
  }
}
