#include "admincmd.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codeset.h"
#include "conn.h"
#include "netdate.h"
#include "session.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {

// An administrator's unit of work: the changes its commands left for COMMIT.
struct AdminState {
  // Kept in the order given; each entry owns copies of its names and passwords, since it runs
  // after its command has ended.
  std::vector<std::function<void(Store&)>> work;
};

namespace {

constexpr std::uint32_t kAdmCmdResp = 0xF1;
// Byte offsets in the verb: the descriptor of the variable text starts at 4, the two flag bytes
// are at 8 and 9, and the fixed part ends at 10.
enum AdmCmdField : std::size_t { kCmdText = 4, kCmdCommit = 8, kCmdConfirm = 9, kCmdFixedLen = 10 };
constexpr std::uint8_t kAdminConsole = 6, kAdminMount = 10;
// Codes that close a stream: 1 when a removal still needs a confirmation, 3 for a command not
// known, 11 when the name matches nothing.
constexpr unsigned kRcConfirm = 1, kRcUnknown = 3, kRcNoMatch = 11;
const std::string kMask = "********";

// The response stream being built.
class Answer {
 public:
  Answer& u8(unsigned v) { b_.push_back(static_cast<std::uint8_t>(v)); return *this; }
  // High byte first, whatever the host's order: 0x1234 goes out as 12 34. Bits above the sixteenth
  // are dropped.
  Answer& u16(unsigned v) { return u8(v >> 8).u8(v); }
  Answer& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  // Callers write the length from the unconverted string, so the conversion must keep the number
  // of bytes.
  Answer& raw(const std::string& s) {
    Bytes t = toServerCodeSet(cs_, s);
    b_.insert(b_.end(), t.begin(), t.end());
    return *this;
  }
  explicit Answer(std::uint8_t codeSet) : cs_(codeSet) {}

  Answer& text(const std::string& s, unsigned type = 1) { return u8(type).u16(static_cast<unsigned>(s.size())).raw(s); }
  Answer& headed(const std::string& s) {
    u8(3);
    for (int i = 0; i < 10; i++) u8(0);
    return u16(static_cast<unsigned>(s.size())).raw(s);
  }
  // A server message: the insert in the first pair, the text in the eighth.
  Answer& message(std::uint32_t number, const std::string& insert, const std::string& text) {
    u8(5);
    for (int i = 0; i < 4; i++) u8(0);
    u32(number);
    // The index counts from the byte after the type: the number took 4 to 7, zeros fill 8 to 16.
    for (int i = 8; i < 17; i++) u8(0);
    u16(0);  // no bytes beside the strings
    // Eight pairs of offset and length follow, the offsets counted from the start of the strings.
    u16(0).u16(static_cast<unsigned>(insert.size()));
    for (int i = 1; i < 7; i++) u16(0).u16(0);
    // The text lies right behind the insert, so its offset is the insert's length: with "QUERY" it
    // starts at 5.
    u16(static_cast<unsigned>(insert.size())).u16(static_cast<unsigned>(text.size()));
    return raw(insert).raw(text);
  }
  struct Col {
    unsigned width;
    // 2 in the columns filled by num and flt, 1 in the others.
    std::uint8_t align;
    std::string heading;
  };
  // Writes only the title and the column heads. The cells follow row by row with no mark between
  // rows, so a caller must add exactly one cell per column and then call endTable.
  Answer& table(const std::string& title, const std::vector<Col>& cols) {
    u8(2).u16(static_cast<unsigned>(cols.size())).u16(static_cast<unsigned>(title.size())).raw(title);
    for (const Col& c : cols) u16(c.width).u8(c.align).u16(static_cast<unsigned>(c.heading.size())).raw(c.heading);
    return *this;
  }
  Answer& str(const std::string& s) { return u8(1).u8(0).u8(0).u8(0).u16(static_cast<unsigned>(s.size())).raw(s); }
  Answer& num(std::uint32_t v) { return u8(2).u8(0).u8(0).u8(0).u16(4).u32(v); }
  // The digits are sent as given, not rounded; decimals only travels beside them. 1536 bytes shown
  // as KB go out as "1.500000" with decimals 1.
  Answer& flt(const std::string& s, unsigned decimals) {
    return u8(4).u8(0).u8(0).u8(decimals).u16(static_cast<unsigned>(s.size())).raw(s);
  }
  Answer& when(const std::string& sqlDate) {
    NetworkDate d{};
    std::string t = sqlDate;
    // The store's date has a space between day and time where the parser is given a 'T'.
    std::replace(t.begin(), t.end(), ' ', 'T');
    parseNetworkDate(t, d);
    u8(12).u8(0).u8(0).u8(0).u16(static_cast<unsigned>(d.size()));
    // The date is binary, so it bypasses raw and its code set conversion.
    b_.insert(b_.end(), d.begin(), d.end());
    return *this;
  }
  // Has the shape of a cell head, with type 0xFF and length 0, so it can stand where the next
  // row's first cell would.
  Answer& endTable() { return u8(0xFF).u8(0).u8(0).u8(0).u16(0); }
  Answer& end(unsigned rc, std::uint32_t count = 0) { return u8(0xFF).u16(rc).u32(count); }
  const Bytes& bytes() const { return b_; }

 private:
  std::uint8_t cs_;
  Bytes b_;
};

std::vector<std::string> tokens(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) i++;
    if (i >= s.size()) break;
    std::size_t b = i;
    char quote = 0;
    while (i < s.size() && (quote || !std::isspace(static_cast<unsigned char>(s[i])))) {
      // Only the kind of quote that opened a stretch closes it, so "it's here" in double quotes
      // stays one word. An unclosed quote runs to the end of the command.
      if (quote && s[i] == quote) quote = 0;
      else if (!quote && (s[i] == '\'' || s[i] == '"')) quote = s[i];
      i++;
    }
    std::string t = s.substr(b, i - b);
    // Quotes come off only when they enclose the whole word: 'my pw' becomes my pw, but a='b c'
    // keeps its quotes.
    if (t.size() >= 2 && (t[0] == '\'' || t[0] == '"') && t.back() == t[0]) t = t.substr(1, t.size() - 2);
    out.push_back(t);
  }
  return out;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// word abbreviates keyword to at least three letters.
bool is(const std::string& word, std::string_view keyword) {
  std::string w = upper(word);
  // For QUERY, "que" and "Query" match, while "qu" is too short and "queryx" too long. The keyword
  // must be in upper case; an empty word matches none.
  return w.size() >= std::min<std::size_t>(3, keyword.size()) && w.size() <= keyword.size() &&
         keyword.compare(0, w.size(), w) == 0;
}

// Decides both what the log masks and what reaches passwordChange, so the two cannot differ. With
// fewer than four words the command ends up as unknown.
bool changesPassword(const std::vector<std::string>& t) {
  return t.size() >= 4 && (is(t[0], "REGISTER") || is(t[0], "UPDATE")) && (is(t[1], "NODE") || is(t[1], "ADMIN"));
}

// The command as the log shows it: no password in the clear.
std::string masked(std::vector<std::string> t) {
  // t is a copy, so the caller's words still hold the real password for the handler.
  if (changesPassword(t)) t[3] = kMask;
  std::string s;
  for (const auto& w : t) s += (s.empty() ? "" : " ") + w;
  return s;
}

AdminState& adminState(Conn& conn) {
  auto& s = conn.session();
  if (!s.admin) s.admin = std::make_shared<AdminState>();
  return *s.admin;
}

// Runs a change now, or keeps it for COMMIT.
void change(Conn& conn, bool commit, std::function<void(Store&)> f) {
  // A change with the commit flag runs ahead of any work still waiting.
  if (commit)
    f(conn.store());
  else
    adminState(conn).work.push_back(std::move(f));
}

void queryNode(Conn& conn, const std::vector<std::string>& t, Answer& a) {
  auto rows = conn.store().nodeRows();
  std::string want = t.size() > 2 ? upper(t[2]) : "";
  // The name must match in full; without one, all nodes stay.
  std::erase_if(rows, [&](const Store::NodeRow& r) { return !want.empty() && r.name != want; });
  if (rows.empty()) {
    a.message(2034, "QUERY", "QRE2034E QUERY NODE: no match was found.~").end(kRcNoMatch);
    return;
  }
  a.table("", {{12, 1, "Node Name"}, {10, 1, "Origin"}, {19, 1, "Registered"}, {3, 1, "Password Expired"},
               {20, 1, "Contact"}});
  for (const auto& r : rows) a.str(r.name).str(r.origin).when(r.registered).str(r.expired ? "Yes" : "No").str(r.contact);
  a.endTable().end(0);
}

void queryAdmin(Conn& conn, Answer& a) {
  a.table("Administrators", {{20, 1, "Administrator Name"}, {8, 1, "Password Expired"}});
  for (const auto& r : conn.store().adminRows()) a.str(r.name).str(r.expired ? "Yes" : "No");
  a.endTable().end(0);
}

void querySession(Conn& conn, Answer& a) {
  a.table("", {{6, 2, "Sess Number"}, {12, 1, "Name"}, {5, 1, "Kind"}, {4, 2, "Type"}, {8, 2, "Verbs In"},
               {10, 2, "KB In"}, {19, 1, "Started"}});
  for (const auto& r : conn.store().sessionRows())
    a.num(static_cast<std::uint32_t>(r.id)).str(r.name).str(r.kind).num(static_cast<std::uint32_t>(r.type))
        .num(static_cast<std::uint32_t>(r.verbsIn)).flt(std::to_string(r.bytesIn / 1024.0), 1).when(r.started);
  a.endTable().end(0);
}

void queryStatus(Conn& conn, Answer& a) {
  const RunConfig& cfg = conn.config();
  a.headed("Status of the server~");
  a.text("(shown on the screen only)~", 4);
  a.table("", {{20, 1, "Server Name"}, {20, 1, "Server Type"}, {12, 1, "Level"}, {10, 2, "Nodes"},
               {10, 2, "Administrators"}, {10, 1, "Authentication"}, {10, 1, "Registration"}});
  const auto& l = cfg.server.level;
  a.str(cfg.server.name).str(cfg.server.type)
      .str(std::to_string(l[0]) + "." + std::to_string(l[1]) + "." + std::to_string(l[2]) + "." + std::to_string(l[3]))
      .num(static_cast<std::uint32_t>(conn.store().nodeNames().size()))
      .num(static_cast<std::uint32_t>(conn.store().adminNames().size()))
      .str(cfg.signOn.auth == 1 ? "On" : "Off").str(cfg.signOn.registration == 1 ? "Open" : "Closed");
  a.endTable().end(0);
}

void queryActlog(Conn& conn, Answer& a) {
  // The title has number 0 and the events count from 1; with no events the title stands alone.
  a.message(0, "ACTLOG", "Activity log of the stand-in~");
  std::uint32_t n = 0;
  for (const auto& text : conn.store().eventTexts()) a.message(++n, "EVENT", "QRE0400I " + text + "~");
  a.end(0);
}

void passwordChange(Conn& conn, const std::vector<std::string>& t, bool commit, Answer& a) {
  bool node = is(t[1], "NODE");
  std::string name = upper(t[2]), password = t[3];
  bool registering = is(t[0], "REGISTER");
  auto known = conn.store().principal(node ? Role::Node : Role::Admin, name);
  // Looks at the store as it is now: a node whose REGISTER still waits for COMMIT is not known to
  // UPDATE.
  if (!registering && !known) {
    a.message(2061, "UPDATE", "QRE2061E " + name + " is not known.~").end(kRcNoMatch);
    return;
  }
  // Captures by value, because the change may run long after this command's words were wiped.
  change(conn, commit, [node, name, password, registering](Store& s) {
    if (registering)
      node ? s.putNode(name, password) : s.putAdmin(name, password);
    else
      s.setPassword(node ? Role::Node : Role::Admin, name, password);
  });
  OPENSSL_cleanse(password.data(), password.size());
  a.message(2060, upper(t[0]), "QRE2060I " + name + " " + (registering ? "registered" : "updated") + ".~").end(0, 1);
}

void removeNode(Conn& conn, const std::vector<std::string>& t, bool commit, bool confirm, Answer& a, Fields& log) {
  std::string name = t.size() > 2 ? upper(t[2]) : "";
  if (name.empty() || !conn.store().principal(Role::Node, name)) {
    a.message(2062, "REMOVE", "QRE2062E The node " + name + " is not known.~").end(kRcNoMatch);
    return;
  }
  // With the flag on, nothing is changed or queued; the answer is only the code that asks for
  // confirmation. An unknown node was already turned down above.
  if (confirm) {
    log.add("asked", 1);
    a.end(kRcConfirm);
    return;
  }
  change(conn, commit, [name](Store& s) { s.removeNode(name); });
  a.message(2063, "REMOVE", "QRE2063I The node " + name + " was removed.~").end(0, 1);
}

void endWork(Conn& conn, bool keep, Answer& a, Fields& log) {
  auto& work = adminState(conn).work;
  // Counted before the list is cleared, for ROLLBACK as well.
  log.add("changes", work.size());
  if (keep) {
    Store& s = conn.store();
    // The waiting changes run in their order as one batch.
    s.beginBatch();
    for (auto& f : work) f(s);
    s.commitBatch();
  }
  work.clear();
  a.end(0);
}

void answer(Conn& conn, const std::vector<std::string>& t, bool commit, bool confirm, Answer& a, Fields& log) {
  // A missing word reads as empty, which no keyword matches, so "query" alone falls through to the
  // unknown command.
  auto word = [&](std::size_t i) { return i < t.size() ? t[i] : std::string(); };
  if (t.empty()) {
    a.end(0);
  } else if (is(t[0], "QUERY") && is(word(1), "NODE")) {
    queryNode(conn, t, a);
  } else if (is(t[0], "QUERY") && is(word(1), "ADMIN")) {
    queryAdmin(conn, a);
  } else if (is(t[0], "QUERY") && is(word(1), "SESSION")) {
    querySession(conn, a);
  } else if (is(t[0], "QUERY") && is(word(1), "STATUS")) {
    queryStatus(conn, a);
  } else if (is(t[0], "QUERY") && is(word(1), "ACTLOG")) {
    queryActlog(conn, a);
  } else if (is(t[0], "ECHO")) {
    std::string rest;
    for (std::size_t i = 1; i < t.size(); i++) rest += (i > 1 ? " " : "") + t[i];
    // Sends the words as two text records, with the "~" only on the second: "abcde" becomes "ab"
    // and "cde~".
    std::size_t half = rest.size() / 2;
    a.text(rest.substr(0, half)).text(rest.substr(half) + "~").end(0);
  } else if (changesPassword(t)) {
    passwordChange(conn, t, commit, a);
  } else if (is(t[0], "REMOVE") && is(word(1), "NODE")) {
    removeNode(conn, t, commit, confirm, a, log);
  } else if (is(t[0], "COMMIT") || is(t[0], "ROLLBACK")) {
    endWork(conn, is(t[0], "COMMIT"), a, log);
  } else {
    a.message(2017, upper(t[0]), "QRE2017E " + upper(t[0]) + ": unknown command.~").end(kRcUnknown);
  }
}

// Sends the stream in AdmCmdResp verbs of the run's piece size.
void sendAnswer(Conn& conn, const Answer& a) {
  const Bytes& b = a.bytes();
  std::size_t piece = conn.config().admChunk;
  std::size_t verbs = 0;
  // Cuts by size alone, so a record may span verbs: 250 bytes with a piece of 100 give 100, 100
  // and 50. The piece size must be above zero or the loop would not advance.
  for (std::size_t at = 0; at < b.size(); at += piece) {
    std::size_t n = std::min(piece, b.size() - at);
    VerbBuilder v(kAdmCmdResp, kPlainHeaderLen);
    Bytes verb = v.finish();
    verb.insert(verb.end(), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    // finish saw only the header, so the length is set again once the piece is appended.
    SetTwo(verb.data(), static_cast<unsigned>(verb.size()));
    Fields out;
    out.add("stream", n).add("piece", ++verbs);
    conn.send(std::move(verb), std::move(out));
  }
}

}  // namespace

void onAdmCmd(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return;
  auto& s = conn.session();
  if (s.role != Role::Admin) return refuseVerb(conn, log, "sequence", "not-admin");
  VerbReader r(verb, kCmdFixedLen);
  auto text = r.var(kCmdText);
  r.requireLayout({kCmdText});
  if (!wellFormed(conn, log, r)) return;
  bool commit = r.u8(kCmdCommit) == 1, confirm = r.u8(kCmdConfirm) == 1;
  Bytes bytes(text.begin(), text.end());
  // Decrypts before the code set conversion, as the cipher covers the bytes in the server's code
  // set.
  if (s.authenticated) desCbc(false, s.sessionKey, bytes);
  std::string command = fromServerCodeSet(conn.config().server.codeSet, bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  auto t = tokens(command);
  OPENSSL_cleanse(command.data(), command.size());
  log.add("commit", commit ? 1 : 0).add("confirm", confirm ? 1 : 0).add("command", masked(t));
  Answer a(conn.config().server.codeSet);
  answer(conn, t, commit, confirm, a, log);
  // Must wait until answer has returned, since the handlers read these words by reference.
  for (auto& w : t) OPENSSL_cleanse(w.data(), w.size());
  sendAnswer(conn, a);
}

void adminSignedOn(Conn& conn) {
  auto& s = conn.session();
  if (s.role != Role::Admin || (s.sessionType != kAdminConsole && s.sessionType != kAdminMount)) return;
  Answer a(conn.config().server.codeSet);
  bool mount = s.sessionType == kAdminMount;
  a.message(1, mount ? "MOUNT" : "CONSOLE", mount ? "QRE8300I Mount VOL001 on DRIVE1.~" : "QRE0405I Console started.~");
  a.message(2, "CONSOLE", "The stand-in has no more to say.~");
  a.end(0);
  sendAnswer(conn, a);
  // Comes last, so that both messages and the end record are handed to the connection first.
  conn.refuse("console");
}

}  // namespace zqs
