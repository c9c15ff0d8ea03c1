// The session layer's side of the login callback: the connection report
// and the check of what a callback wrote.
#include "login.h"

#include <cstring>

#include "date.h"
#include "nls.h"
#include "session.h"

namespace {

// Gathers the session's state as display texts for the login callback and checks the length of
// texts a callback wrote. The record points into ConnectionInfo's own buffers, so the callback
// must copy whatever it wants to keep.
constexpr char kNotConnected[] = "NOT CONNECTED";
constexpr int kTextSize = 256;

// Only the value 1 selects message 11373; anything else gets 11374. out must hold kTextSize bytes.
void yesNo(char* out, uint8_t value) {
  if (nlsnprintf(out, kTextSize, value == 1 ? 11373 : 11374) < 0) out[0] = '\0';
}

}  // namespace

extern "C" {

int ConnectionInfo(Sess_o* s) {
  loginStruct_t rec{};
  loginConnectionInfo_t& info = rec.info;
  char level[kTextSize] = "", date[kTextSize] = "", back[kTextSize] = "", arch[kTextSize] = "";
  info.serverName = kNotConnected;
  info.serverType = "";
  // Signed off, the server's fields are not read and the texts keep their empty initial values.
  if (s->sessIsSignedOn(s)) {
    uint16_t v = 0, r = 0, l = 0, sub = 0;
    s->sessGetServerLevel(s, &v, &r, &l, &sub);
    if (nlsnprintf(level, sizeof level, 11371, v, r, l, sub) < 0) level[0] = '\0';
    nfDate when = s->sessGetDate(s, sfAuthResultDate);
    char day[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
    dateFmt(&when, day, time);
    if (nlsnprintf(date, sizeof date, 11372, day, time) < 0) date[0] = '\0';
    yesNo(back, s->sessGetUint8(s, sfBackDelete));
    yesNo(arch, s->sessGetUint8(s, sfArchDelete));
    info.serverName = s->sessGetString(s, sfServerName);
    info.serverType = s->sessGetString(s, sfServerType);
  }
  info.levelText = level;
  info.dateText = date;
  info.backDeleteText = back;
  info.archDeleteText = arch;
  info.nodeName = s->sessGetString(s, sfNodeName);
  info.owner = s->sessGetString(s, sfOwner);
  info.queryNode = s->sessGetString(s, sfQueryNode);
  info.queryOwner = s->sessGetString(s, sfQueryOwner);
  return gsLoginCallback(LOGIN_TYPE_CONNECTION_INFO, &rec);
}

int loginCheckText(const char* text, uint16_t capacity) {
  if (!text) return 0;
  // With capacity 64 this searches 65 bytes, so a full 64-character text with its terminator at
  // index 64 still passes.
  return std::memchr(text, 0, static_cast<size_t>(capacity) + 1) ? 0 : 113;
}

}
