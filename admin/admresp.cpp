// One administrator command and its answer.
#include "admresp.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "admformat.h"
#include "admmask.h"
#include "admparse.h"
#include "admsession.h"
#include "admstate.h"
#include "admverbs.h"
#include "clientoptions.h"
#include "clutlunx.h"
#include "commfailure.h"
#include "nls.h"
#include "optobject.h"
#include "session.h"
#include "signonverbs.h"
#include "verbframe.h"
#include "verbstring.h"
#include "zqtypes.h"

// Sends one administrator command and shows its answer. SendCommandToServer makes sure of a
// session, sends the command and passes on to ProcessCommandResponse, which reads typed records
// until the end record gives the result code. Each record's reader must take exactly its own
// bytes, because the next byte read is the next record's type. Texts and tables share the
// formatter in Screen, which also carries the line count, the column and the stop flag from record
// to record. When the stream is lost, admStreamLost reports it, replaces the session and sets
// streamLostHandled, so that the session is not closed a second time.
admStream_t admResponseStream = {admNextVerb, admStreamLost, nullptr, 0, nullptr, 0, nullptr};

namespace {

struct ErrorRow {
  int code;
  unsigned msg;  // 0: nothing is shown
};

// Searched from the front by code; a code without a row, such as 27, gets kOtherError.
constexpr ErrorRow kErrors[] = {
    {16, 1316}, {65, 1316}, {51, 8055}, {53, 8034}, {54, 1354}, {55, 1355}, {56, 1356}, {57, 1357}, {58, 1358},
    {59, 1359}, {60, 8057}, {61, 8056}, {62, 1362}, {63, 1363}, {64, 1317}, {66, 1366}, {67, 1368}, {70, 8061},
    {102, 8054}, {113, 1026}, {136, 1026}, {114, 1235}, {115, 1236}, {125, 1221}, {131, 8046}, {132, 8055},
    {137, 1025}, {151, 8047}, {156, 1000}, {500, 8045}, {-452, 1475}, {-451, 1474}, {-422, 1466}, {-421, 1471},
    {-420, 1470}, {-419, 1468}, {-418, 8063}, {-417, 1465}, {-416, 1457}, {-415, 1458}, {-414, 1451},
    {-413, 1459}, {-412, 1456}, {-411, 1463}, {-410, 1462}, {-409, 1461}, {-408, 1460}, {-407, 1464},
    {-406, 1450}, {-405, 1295}, {-404, 1294}, {-403, 1293}, {-402, 1453}, {-401, 1452}, {-352, 1292},
    {-351, 1291}, {-350, 1290}, {-307, 1049}, {-306, 1047}, {-305, 1048}, {-304, 1404}, {-303, 1403},
    {-302, 1402}, {-301, 1401}, {-300, 1400}, {-226, 8062}, {-225, 8060}, {-224, 8059}, {-223, 8058},
    {-222, 1277}, {-221, 1276}, {-220, 1270}, {-219, 1860}, {-218, 1859}, {-217, 8050}, {-216, 1858},
    {-215, 1856}, {-214, 1857}, {-213, 1854}, {-212, 1853}, {-211, 1852}, {-210, 1851}, {-209, 1850},
    {-208, 1849}, {-207, 1848}, {-206, 1847}, {-205, 1846}, {-204, 1845}, {-203, 1844}, {-202, 1843},
    {-201, 1842}, {-190, 1865}, {-181, 8051}, {-180, 8052}, {-161, 1021}, {-160, 1020}, {-159, 1019},
    {-158, 1018}, {-155, 1014}, {-153, 1012}, {-152, 1011}, {-151, 1010}, {-150, 1009}, {-57, 1275},
    {-56, 1274}, {-55, 1271}, {-54, 8053}, {-53, 1033}, {-52, 1032}, {-51, 8049}, {-50, 1017},
};
// With "any other" below, 110 rows; two of them (16 and 65, 113 and 136)
// name two codes.
static_assert(std::size(kErrors) == 111);
constexpr unsigned kOtherError = 1235;

enum : unsigned {
  kNewLine = 11281,
  kEcho = 8000,
  kCount = 8003,
  kCommandRc = 8001,
  kSessionLost = 8064,
  kReconnectFailed = 8041,
  kHaltCommand = 18006,
  kMsgNumberLabel = 14985,
  kMsgInsertLabel = 14986,
};

enum RecordType : unsigned char {
  kText = 1, kTable = 2, kHeadedText = 3, kScreenText = 4, kServerMessage = 5, kEndRecord = 0xFF,
};
constexpr int kHeadedTextLen = 12;
constexpr int kMessageHeaderLen = 51;
constexpr int kMessagePairs = 8;
constexpr size_t kMaxHaltToken = 30;

// Set when the stream's failure was dealt with (the session closed and,
// in interactive mode, established again).
bool streamLostHandled = false;

// Where one answer stands on the screen.
struct Screen {
  Screen(Sess_o* session, uint8_t cs) : s(session), codeSet(cs) {}
  Sess_o* s;
  admFormatter_t f;
  uint8_t codeSet;
  // rows of 0 turns paging off. width is the layout width, which is ADM_DELIMITED_WIDTH under
  // redirection, while realWidth stays that of the terminal for screen texts.
  int rows = 0, width = 0, realWidth = 0;
  int lines = 0;
  int column = 0;  // characters already on the current screen line
  bool stop = false;

  // Once the user has stopped the listing, text is dropped here but the records are still read, so
  // the stream stays in step.
  void emit(const std::string& line, bool redirect) {
    if (!stop) OutText(line, redirect);
  }
  void lineDone() {
    if (!stop) CheckPageScroll(lines, rows, stop);
    column = 0;
  }
};

// True when the text stops in the middle of a screen line: "abc" does, "abc\n" and an empty text
// do not.
bool endsCut(const std::string& line) {
  return !line.empty() && line.back() != '\n' && std::isprint(static_cast<unsigned char>(line.back()));
}

// Lays out the text the formatter holds (read already, or read now for
// types 1 and 4), every line routed and counted. Types 1 and 4 leave a
// last line without a line break to the next text, in the width left.
int showText(Screen& sc, int width, bool redirect, bool runOn) {
  std::string line;
  do {
    // At width 80 with 30 characters already on the line, the next text gets 50. At column 80
    // nothing is left, so the line is ended first and the text gets the full 80.
    int room = width - (runOn ? sc.column : 0);
    if (room <= 0) {
      sc.emit("\n", redirect);
      sc.lineDone();
      room = width;
    }
    int rc = FormatText(&sc.f, line, room, sc.codeSet, sc.s);
    if (rc != 0) return rc;
    // FormatText forgets a text once it is used up, so started tells whether more lines of it
    // follow.
    bool more = sc.f.text.started;
    sc.emit(line, redirect);
    if (more) {
      if (line.empty() || line.back() != '\n') sc.emit("\n", redirect);
      sc.lineDone();
    } else if (endsCut(line)) {
      // The line stays open: its length is added to the column, and the next text goes on behind
      // it.
      sc.column += static_cast<int>(line.size());
    } else if (!line.empty()) {
      sc.lineDone();
    }
  } while (sc.f.text.started);
  return 0;
}

int readBytes(Screen& sc, void* out, uint32_t n) { return GetResponseBytes(&sc.f, out, n, sc.s); }

// A text behind a 12-byte header.
int headedText(Screen& sc) {
  unsigned char h[kHeadedTextLen];
  int rc = readBytes(sc, h, sizeof h);
  if (rc != 0) return rc;
  // The text length is in the last two bytes of the header.
  uint32_t n = GetTwo(h + 10);
  admText_t& t = sc.f.text;
  t = admText_t{};
  t.text.assign(n, '\0');
  if ((rc = readBytes(sc, t.text.data(), n)) != 0) return rc;
  Cvt2ClientCS(sc.codeSet, reinterpret_cast<unsigned char*>(t.text.data()), static_cast<int>(n));
  // Marks the text as read, so that FormatText lays it out instead of taking a new length and text
  // from the stream.
  t.started = true;
  return showText(sc, sc.width, true, true);
}

// A server message: its identifier (the first 8 characters of a text that
// begins "QRE", else blanks), number, insert and text on one line.
int serverMessage(Screen& sc) {
  unsigned char h[kMessageHeaderLen];
  int rc = readBytes(sc, h, sizeof h);
  if (rc != 0) return rc;
  uint32_t number = GetFour(h + 4);
  // The data area is as long as the length at 17 and the lengths of the eight pairs together: 10
  // at 17 with pair lengths 5 and 20 makes 35 bytes. The pairs, each an offset and a length, fill
  // the header from 19 to its end at 51.
  uint32_t area = GetTwo(h + 17);
  for (int i = 0; i < kMessagePairs; i++) area += GetTwo(h + 19 + 4 * i + 2);
  std::string data(area, '\0');
  if ((rc = readBytes(sc, data.data(), area)) != 0) return rc;
  Cvt2ClientCS(sc.codeSet, reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(area));
  auto field = [&](int i, std::string& out) {
    uint32_t off = GetTwo(h + 19 + 4 * i), len = GetTwo(h + 19 + 4 * i + 2);
    // The offset is tested first, so the subtraction cannot wrap. In an area of 35 bytes, offset
    // 30 with length 10 is refused, as only 5 bytes are left.
    if (off > area || len > area - off) return false;
    out.assign(data, off, len);
    return true;
  };
  std::string insert, text;
  // The area was read whole, so the stream stays in step even so.
  if (!field(0, insert) || !field(kMessagePairs - 1, text)) return RC_PROTOCOL_ERROR;
  std::string id(8, ' ');
  if (text.compare(0, 3, "QRE") == 0) {
    id = text.substr(0, 8);
    // "QRE1234E Text" is split into the identifier "QRE1234E" and "Text", the blank between them
    // dropped as well.
    text.erase(0, std::min<size_t>(8, text.size()));
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  }
  char line[4096];
  // snprintf cuts a longer message to 4095 characters and still ends it with a zero byte.
  std::snprintf(line, sizeof line, "%.8s (%s: %d, %s: %s) %.*s", id.c_str(), admMsgText(kMsgNumberLabel).c_str(),
                static_cast<int>(number), admMsgText(kMsgInsertLabel).c_str(), insert.c_str(),
                static_cast<int>(text.size()), text.c_str());
  admText_t& t = sc.f.text;
  t = admText_t{};
  t.text = line;
  t.started = true;
  return showText(sc, sc.width, true, true);
}

int table(Screen& sc) {
  // The comma wins when both delimiters are set.
  char delimiter = admState.commadelim ? ',' : admState.tabdelim ? '\t' : ' ';
  int width = delimiter == ' ' ? sc.width : ADM_DELIMITED_WIDTH;
  return admFormatTable(&sc.f, sc.s, width, sc.codeSet, delimiter, [&](const std::string& line) {
    OutText(line, true);
    CheckPageScroll(sc.lines, sc.rows, sc.stop);
    // false makes admFormatTable read the remaining rows without handing them on.
    return !sc.stop;
  });
}

int endRecord(Screen& sc) {
  unsigned char b[6];
  int rc = readBytes(sc, b, sizeof b);
  if (rc != 0) return rc;
  int code = GetTwo(b);
  uint32_t count = GetFour(b + 2);
  // The count is shown only for a command that succeeded, and not after the user stopped the
  // listing.
  if (code == 0 && count > 0 && !sc.stop) OutMsg(kCount, true, static_cast<int>(count));
  return code;
}

int records(Screen& sc) {
  // The loop is left only by the end record, whose code becomes the result, or by the first error.
  for (;;) {
    unsigned char type = 0;
    int rc = readBytes(sc, &type, 1);
    if (rc != 0) return rc;
    switch (type) {
      case kText: rc = showText(sc, sc.width, true, true); break;
      case kScreenText: rc = showText(sc, sc.realWidth, false, true); break;
      case kHeadedText: rc = headedText(sc); break;
      case kServerMessage: rc = serverMessage(sc); break;
      case kTable:
        sc.column = 0;
        rc = table(sc);
        break;
      case kEndRecord: return endRecord(sc);
      default: break;
    }
    if (rc != 0) return rc;
  }
}

}  // namespace

unsigned admErrorMessageFor(int code) {
  for (const ErrorRow& r : kErrors)
    if (r.code == code) return r.msg;
  return kOtherError;
}

void DisplayErrorMessage(int code, Sess_o* session) {
  char text[kNlsMsgBufSize] = "";
  if (sessCommFailureText(session, code, text, sizeof text) != 0) {
    OutText(text, false);
    return;
  }
  unsigned msg = admErrorMessageFor(code);
  if (msg == 0) return;
  // The shared texts may name an object in up to three inserts: a refused
  // sign-on names the administrator.
  const clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  // The administrator's name fills the first insert only for 27 and 51 to 59: code 53 shows
  // message 8034 with it, code 65 shows 1316 with an empty insert.
  const char* id = (code == 27 || (code >= 51 && code <= 59)) && o ? o->machineName : "";
  nlsnprintf(text, sizeof text, msg, id, "", "");
  std::string line = text;
  // Some of the texts serve callers that end the line themselves.
  if (line.empty() || line.back() != '\n') line += '\n';
  OutText(line, false);
}

int ProcessCommandResponse(Sess_o* s) {
  Screen sc(s, static_cast<uint8_t>(s ? s->sessGetUint8(s, sfServerCodeSet) : 21));
  sc.f.stream = &admResponseStream;
  sc.f.displayMode = admState.displayMode;
  clUtGetScreenSize(&sc.rows, &sc.realWidth);
  if (admState.mode == ADM_MODE_CONSOLE || admState.mode == ADM_MODE_MOUNT) sc.rows = 0;
  sc.width = admRedirected() ? ADM_DELIMITED_WIDTH : sc.realWidth;
  // Cleared for each answer, as admStreamLost may set it while the records are read.
  streamLostHandled = false;
  int rc;
  try {
    rc = records(sc);
  } catch (const std::bad_alloc&) {
    rc = RC_NO_MEMORY;
  }
  // Frees a table that is still there when an exception has left admFormatTable before its own
  // call.
  EndTabularOutput(&sc.f);
  // Ends a text line left open, so that the next output starts on a line of its own.
  if (sc.column > 0) OutText("\n", true);
  // A stream that cannot be read on is out of step with the server: the
  // session goes, and the next command opens a new one.
  if (rc == RC_PROTOCOL_ERROR && !streamLostHandled && s) CloseServerSession(s);
  return rc;
}

int admStreamLost(admStream_t*, Sess_o* s, int rc) {
  streamLostHandled = true;
  // Raised before the exit below, so that the maxrc given to ExitClient already counts this
  // failure.
  admRaiseRc(rc);
  DisplayErrorMessage(rc, s);
  OutMsg(kCommandRc, false, rc);
  OutMsg(kSessionLost, false);
  CloseServerSession(s);
  if (admState.mode != ADM_MODE_INTERACTIVE) ExitClient(s, admState.maxrc);
  // rc is returned even when a new session stands, because the rest of the answer went with the
  // old one.
  return EstablishServerSession(s) == 0 ? rc : ADM_RC_END;
}

int SendCommandToServer(Sess_o* s, const char* command, bool showErrors, bool confirmation) {
  admState_t& a = admState;
  // A dead session is noticed before the command is sent, so the command goes to the new one.
  int rc = cuPing(s);
  if (rc != 0) {
    CloseServerSession(s);
    if (EstablishServerSession(s) != 0) {
      admRaiseRc(rc);
      OutMsg(kReconnectFailed, false);
      return ADM_RC_END;
    }
  }
  std::string cmd = command;
  while (!cmd.empty() && std::isspace(static_cast<unsigned char>(cmd.back()))) cmd.pop_back();
  if (cmd.empty()) return 0;
  // After the trimming cmd ends in a character that is not white space, so first is a valid
  // position.
  size_t first = cmd.find_first_not_of(" \t");
  if (cmd.compare(first, std::string::npos, "=") == 0) {
    if (a.lastCommand.empty()) return 0;
    cmd = a.lastCommand;
  } else {
    // Remembered before it is sent, so "=" can repeat a command that failed too.
    a.lastCommand = cmd;
  }
  if (a.echoall || (showErrors && (a.mode == ADM_MODE_BATCH || a.macrolevel > 0)))
    OutMsg(kEcho, false, admMaskCommand(cmd).c_str());
  // Outside a macro each command asks for its own commit; inside one it does so only with
  // itemcommit.
  uint8_t commit = a.macrolevel == 0 || a.itemcommit ? 1 : 0;
  rc = cuAdmCmd(s, cmd.c_str(), commit, confirmation ? 1 : 0);
  if (rc == 0) {
    // The halt command, given with at least 4 characters of its keyword, ends the client without
    // an answer being read. With confirmation set it is treated like other commands.
    if (!confirmation && admMatchesMsg(GetAToken(cmd, 1, kMaxHaltToken), kHaltCommand, 4)) return ADM_RC_END;
    return ProcessCommandResponse(s);
  }
  // Without showErrors the caller gets the bare code, and neither maxrc nor the session is
  // touched.
  if (!showErrors) return rc;
  admRaiseRc(rc);
  DisplayErrorMessage(rc, s);
  CloseServerSession(s);
  return EstablishServerSession(s) == 0 ? rc : ADM_RC_END;
}
