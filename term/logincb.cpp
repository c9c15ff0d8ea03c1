// The dialogues of the command-line client's terminal login callback.
#include "logincb.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "clcprompt.h"
#include "clutlunx.h"
#include "identity.h"
#include "nls.h"
#include "nlsinfo.h"
#include "optobject.h"

namespace {

// The passwordAccess value for which DoPasswordExpDialog adds message 1835.
constexpr int kPasswordAccessGenerate = 1;

// Null while there is no option object, so callers test the result before using it.
clientOptions* options() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }

const char* serverName() {
  clientOptions* o = options();
  return o ? o->serverName : "";
}

// Turns a null string into an empty one, so that no message argument passed through it is a null
// pointer.
const char* text(const char* s) { return s ? s : ""; }

// A line of at most capacity characters from standard input into buffer.
bool readInto(char* buffer, size_t capacity) {
  std::string line;
  bool got = clcReadLine(line, capacity);
  // The copy includes the terminator, so buffer must hold capacity + 1 bytes.
  std::memcpy(buffer, line.c_str(), line.size() + 1);
  return got;
}

// One password without echo: false when the terminal could not be read.
bool readHidden(char* buffer, unsigned short capacity) {
  // clUtReadPassword counts the terminator in its length, hence the + 1: up to capacity characters
  // are kept.
  return clUtReadPassword(buffer, capacity + 1) == 0;
}

// Asks for a new password (prompt first) and its confirmation until both
// agree and are not empty. An input that ends cannot agree: it ends the
// dialogue, where asking again would ask for ever.
int newPasswordEntry(unsigned prompt, char* buffer, unsigned short capacity) {
  if (psCanPrompt() != 0) return LOGIN_RC_NO_ANSWER;
  for (;;) {
    nlfprintf(stderr, prompt);
    std::fflush(stderr);
    if (!readHidden(buffer, capacity)) return LOGIN_RC_TERMINAL_READ;
    std::fputc('\n', stderr);
    nlfprintf(stderr, 11346);
    std::fflush(stderr);
    // The confirmation has its own limit. Where capacity is smaller, a password longer than
    // capacity is cut in buffer but not to the same length here, so the two differ and the
    // question is asked again.
    char again[LOGIN_TEXT_CAPACITY + 1] = "";
    bool ok = readHidden(again, LOGIN_TEXT_CAPACITY);
    std::fputc('\n', stderr);
    if (!ok) {
      // The first entry is unconfirmed, so it is not left with the caller.
      std::memset(buffer, 0, capacity);
      return LOGIN_RC_TERMINAL_READ;
    }
    bool same = std::strcmp(buffer, again) == 0;
    // Wiped only after the comparison, whose result is kept in same.
    std::memset(again, 0, sizeof again);
    if (same && buffer[0]) return 0;
    // Two empty entries agree but are still refused, with message 1051; differing ones get 11311.
    // The next round overwrites buffer.
    nlfprintf(stderr, same ? 1051 : 11311);
  }
}

}  // namespace

// A name already in the record is only shown; a missing one is read and upper-cased in place. The
// answer is 0 even when the name stays empty, so a caller that needs one looks at nodeName.
int DoLoginDialog(loginLogin_t* r) {
  if (r->nodeName[0]) {
    nlfprintf(stdout, 11084, r->nodeName);
    return 0;
  }
  nlfprintf(stderr, 11083);
  std::fflush(stderr);
  // A capacity of 0 stands for LOGIN_TEXT_CAPACITY; nodeName needs one more byte for the
  // terminator.
  readInto(r->nodeName, r->nodeNameCapacity ? r->nodeNameCapacity : LOGIN_TEXT_CAPACITY);
  nlsInfoOrDefault()->strUpper(r->nodeName);
  std::fputc('\n', stderr);
  return 0;
}

int DoPassword(const char* node, char* buffer, unsigned short capacity) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (psCanPrompt() != 0) return LOGIN_RC_NO_ANSWER;
  // The read can fail before it stores anything; clearing all capacity + 1 bytes first leaves an
  // empty string then.
  std::memset(buffer, 0, static_cast<size_t>(capacity) + 1);
  nlfprintf(stderr, 11085, text(node));
  std::fflush(stderr);
  bool ok = readHidden(buffer, capacity);
  // With echo off the typed Enter does not move the cursor, so the line is ended here.
  std::fputs("\n\n", stderr);
  if (!ok) {
    std::fputc('\n', stdout);
    nlfprintf(stdout, 1839);
    return LOGIN_RC_TERMINAL_READ;
  }
  return buffer[0] ? 0 : LOGIN_RC_NO_ANSWER;
}

// A failure at the current password ends the dialogue before the new one is asked for. The notices
// appear even when the record lacks a password buffer.
int DoPasswordExpDialog(loginExpired_t* r) {
  nlfprintf(stderr, 11344);
  clientOptions* o = options();
  if (o && o->passwordAccess == kPasswordAccessGenerate && o->virtualMachine != 1) nlfprintf(stderr, 1835, serverName());
  if (!r->password || !r->newPassword) return LOGIN_RC_NO_ANSWER;
  int rc = DoPassword(r->nodeName, r->password, r->capacity);
  if (rc != 0) return rc;
  return newPasswordEntry(11345, r->newPassword, r->capacity);
}

// Asks only for what the record lacks: with both passwords filled in it returns 0 without a
// prompt, with just the current one it goes straight to the new one.
int DoNewPassword(loginNewPassword_t* r) {
  if (!r->password || !r->newPassword) return LOGIN_RC_NO_ANSWER;
  if (!r->password[0]) {
    int rc = DoPassword(r->nodeName, r->password, r->capacity);
    if (rc != 0) return rc;
  }
  if (r->newPassword[0]) return 0;
  return newPasswordEntry(11345, r->newPassword, r->capacity);
}

int DoOpenRegDialog(loginRegistration_t* r) {
  nlfprintf(stderr, 11329, text(r->nodeName));
  int rc = newPasswordEntry(11086, r->password, r->passwordCapacity);
  if (rc != 0) return rc;
  // The contact is asked for only when the record has room for it. It is read from standard input,
  // and an empty line is accepted.
  if (r->contact && r->contactCapacity) {
    nlfprintf(stderr, 11087);
    std::fflush(stderr);
    readInto(r->contact, r->contactCapacity);
    std::fputc('\n', stderr);
  }
  return 0;
}

int DoLoginSuccessful(const loginSuccess_t* r) {
  if (r->one != 1) return 0;
  nlfprintf(stdout, 11109);
  nlfprintf(stdout, 11110, text(r->serverName), text(r->serverType));
  // The braces widen each part to int and would not compile for a type whose values might not fit.
  nlfprintf(stdout, 11111, int{r->version}, int{r->release}, int{r->level}, int{r->sublevel});
  if (r->compression == 1) nlfprintf(stdout, 11114);
  if (r->compression == 2) nlfprintf(stdout, 11115);
  char dateText[DATE_TEXT_SIZE], timeText[DATE_TEXT_SIZE];
  // Both dates use the same two text buffers, so the first pair is printed before the second call
  // refills them.
  dateFmt(&r->serverDate, dateText, timeText);
  nlfprintf(stdout, 11112, dateText, timeText);
  dateFmt(&r->authResultDate, dateText, timeText);
  nlfprintf(stdout, 11113, dateText, timeText);
  return 0;
}

int DoConnectionInfo(const loginConnectionInfo_t* r) {
  nlfprintf(stdout, 11370);
  nlfprintf(stdout, 11360, text(r->serverName));
  nlfprintf(stdout, 11361, text(r->serverType));
  nlfprintf(stdout, 11362, text(r->levelText));
  nlfprintf(stdout, 11365, text(r->dateText));
  nlfprintf(stdout, 11363, text(r->backDeleteText));
  nlfprintf(stdout, 11364, text(r->archDeleteText));
  nlfprintf(stdout, 11281);
  nlfprintf(stdout, 11366, text(r->nodeName));
  nlfprintf(stdout, 11368, r->owner && r->owner[0] ? r->owner : "root");
  nlfprintf(stdout, 11281);
  return 0;
}
