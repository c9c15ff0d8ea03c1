/*
 * Answers a client's scheduler verbs and, for a prompted query, plays the server's contacts
 * towards the client's acceptor. Each handler reads its verb through a VerbReader, which gathers
 * refusals, and acts on the fields only after wellFormed has passed them. The start and result
 * reports share one body that puts them in the store, and a pending query asks that store whether
 * its event is already reported. A prompted query is answered first; then one process is forked
 * per configured contact, so that delays and waits there never hold up the server. The contacts
 * share nothing with the server afterwards but the verb log, which both write.
 */
#include "schedverbs.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "codeset.h"
#include "conn.h"
#include "session.h"
#include "stream.h"
#include "txn.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

// CSQryPending: 20 bytes, then node, address and port.
enum QryField : std::size_t { kQNode = 4, kQMode = 8, kQAddress = 12, kQPort = 16, kQFixedLen = 20 };
// The mode as the query carries it. SchedChoices::modes counts differently (1 polling, 2
// prompted), so the two must not be compared.
constexpr std::uint32_t kPolling = 0, kPrompted = 1;
// CSQryPendResp: 49 bytes, then event name, options and objects.
enum RespField : std::size_t {
  // A variable field takes a four-byte (offset, length) pair and the date seven bytes, so the
  // numbers after the date sit at odd offsets: 12 + 7 = 19 for the wait.
  kRName = 8,
  kRStart = 12,
  kRWait = 19,
  kRValue = 23,
  kRAction = 27,
  kROptions = 31,
  kRObjects = 35,
  kRRetries = 39,
  kRRetryPeriod = 41,
  kRQueryPeriod = 43,
  kRModes = 45,
  kRFixedLen = 49,
};
// CSStartOp: 19 bytes; CSResults: 25. Then event name and node.
enum ReportField : std::size_t {
  // Both reports share the layout up to 19. The flag starts exactly where CSStartOp's fixed part
  // ends, so it and the result may be read from CSResults alone.
  kONode = 4,
  kOEvent = 8,
  kOStart = 12,
  kOStartFixedLen = 19,
  kOFlag = 19,
  kOResult = 21,
  kOResultsFixedLen = 25,
};
// CSQrySchedules: 8 bytes, then node. CSQrySchedResp: 61, then name,
// description, options and objects.
enum ListField : std::size_t { kLNode = 4, kLFixedLen = 8 };
enum DescField : std::size_t {
  kDName = 8,
  kDText = 12,
  kDMinutes = 16,
  kDAction = 20,
  kDOptions = 24,
  kDObjects = 28,
  kDNumber = 32,
  kDFirstCount = 34,
  kDFirstUnit = 38,
  kDSecondCount = 42,
  kDSecondUnit = 46,
  kDDay = 50,
  kDDate = 54,
  kDFixedLen = 61,
};
// The prompt: 8 bytes, then node.
enum PromptField : std::size_t { kPNode = 4, kPFixedLen = 8 };
constexpr std::size_t kReplyAt = 4, kConfirmRespLen = 5;

// A contact waits this long for its connection, and then for the client
// to close it.
constexpr int kConnectMs = 5000;
// One budget for the whole hold, however often data arrives. kConnectMs, by contrast, also bounds
// each single wait for room in sendAll.
constexpr int kHoldMs = 10000;

// Keeps the sign in the log: an unset value reads -1 there, while the verb carries the same bits
// as 65535.
std::string signedNumber(std::int64_t v) { return std::to_string(v); }

NetworkDate dateAt(const VerbReader& r, std::size_t off) {
  NetworkDate d{};
  auto f = r.fixed(off, d.size());
  std::copy(f.begin(), f.end(), d.begin());
  return d;
}

// Builds the answer and fills out with the log fields that go with it. With an empty event the
// name, start, wait, value, action, options and objects are not set, but the retry settings and
// modes are still sent.
Bytes pendingAnswer(const SchedChoices& c, std::uint8_t cs, const NetworkDate& now, Fields& out) {
  VerbBuilder b(kCSQryPendResp, kRFixedLen);
  out.add("event", c.event);
  if (!c.event.empty()) {
    // A configured start is sent as given, even if it disagrees with the wait. Without one, a
    // clock at 10:00 and a wait of 15 give 10:15.
    NetworkDate start = c.start.value_or(addMinutes(now, c.wait));
    b.var(kRName, toServerCodeSet(cs, c.event));
    b.put(kRStart, start);
    b.u32(kRWait, c.wait);
    b.u32(kRValue, c.value);
    b.u32(kRAction, c.action);
    b.var(kROptions, toServerCodeSet(cs, c.options));
    b.var(kRObjects, toServerCodeSet(cs, c.objects));
    out.add("start", dateText(start)).add("wait", c.wait).add("action", c.action);
    out.add("options", c.options).add("objects", c.objects);
  }
  // The casts keep the bit pattern, so -1 (not set) travels as 0xFFFF and 3 stays 3.
  b.u16(kRRetries, static_cast<std::uint16_t>(c.retries));
  b.u16(kRRetryPeriod, static_cast<std::uint16_t>(c.retryPeriod));
  b.u16(kRQueryPeriod, static_cast<std::uint16_t>(c.queryPeriod));
  b.u32(kRModes, c.modes);
  out.add("retries", signedNumber(c.retries)).add("retry-period", signedNumber(c.retryPeriod));
  out.add("query-period", signedNumber(c.queryPeriod)).add("modes", c.modes);
  return b.finish();
}

// Contacts towards a client's acceptor.

struct Contact {
  std::uint64_t number;  // in the run, from 1
  PromptSetup setup;
  // Already settled between the setup's node and the one that asked. setup.node may be empty, so
  // the prompt must take its name from here.
  std::string node;
  std::uint16_t port;
};
// Counts over all connections. It is raised in the server before each fork; a child's copy would
// be lost and numbers would repeat.
std::uint64_t contactsMade = 0;

const char* formName(PromptSetup::Form f) {
  switch (f) {
    case PromptSetup::Form::Prompt: return "prompt";
    case PromptSetup::Form::Silent: return "silent";
    case PromptSetup::Form::Partial: return "partial";
  }
  return "?";
}

// A port text as a prompted query announces it: decimal, 1 to 65535.
std::optional<std::uint16_t> announcedPort(std::string_view text) {
  std::uint16_t port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars reports empty text and values above 65535, such as "70000", as errors. It stops
  // quietly at the first other character, so the end is compared to refuse "1500x"; 0 parses and
  // needs its own test.
  if (ec != std::errc() || end != text.data() + text.size() || port == 0) return std::nullopt;
  return port;
}

long long msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// Connects within the bound: "" or what went wrong.
std::string connectWithin(int fd, const sockaddr_in& to) {
  // The socket must be non-blocking, or connect itself would wait and the bound would not hold.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return "";
  if (errno != EINPROGRESS) return errno == ECONNREFUSED ? "refused" : "error";
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, kConnectMs) != 1) return "timeout";
  int err = 0;
  socklen_t len = sizeof err;
  // A socket also turns writable when its connection fails, so only SO_ERROR tells success from
  // refusal.
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  return err == 0 ? "" : err == ECONNREFUSED ? "refused" : "error";
}

// send may take only part of the bytes, so p and n move on by what it took. MSG_NOSIGNAL turns a
// closed peer into a plain failure; a SIGPIPE would end the process before it could log the
// outcome.
bool sendAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n) {
    pollfd w{fd, POLLOUT, 0};
    if (poll(&w, 1, kConnectMs) != 1) return false;
    ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Takes in what the client sends until it closes, or the hold ends.
std::string holdUntilClosed(int fd, std::uint64_t& bytesIn) {
  auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    long long left = kHoldMs - msSince(t0);
    if (left <= 0) return "held";
    pollfd p{fd, POLLIN, 0};
    // A time-out or an interrupted wait goes back to the top, where the remaining time decides
    // whether the hold is over.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    std::uint8_t buf[512];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n == 0) return "peer-closed";
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return errno == ECONNRESET ? "reset" : "error";
    bytesIn += static_cast<std::uint64_t>(n);
  }
}

// The contact itself, in a process of its own, so that the server's poll
// loop goes on meanwhile. It holds none of the server's descriptors (a
// connection the server closes must look closed to its client) and writes
// the verb log through one of its own; it ends with the server at the
// latest.
[[noreturn]] void contact(const std::string& logPath, std::uint8_t cs, const Contact& c, pid_t server) {
  // The death signal must be asked for before the parent is checked. Had the server died earlier,
  // no signal would come, but getppid would then no longer match.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != server) _exit(0);
  // This has to come before the log is opened, or it would close the log's new descriptor too.
  // Descriptors 0 to 2 stay, as an empty log path means standard output.
  close_range(3, ~0U, 0);
  VerbLog log;
  if (!log.open(logPath)) _exit(0);
  timespec delay{static_cast<time_t>(c.setup.afterMs / 1000), static_cast<long>(c.setup.afterMs % 1000) * 1000000L};
  // nanosleep writes the time left back into delay, so an interrupted sleep goes on instead of
  // starting over. 1500 ms begin as 1 s and 500000000 ns.
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
  Fields head;
  head.add("n", c.number).add("to", "127.0.0.1:" + std::to_string(c.port)).add("from", c.setup.from);
  head.add("form", formName(c.setup.form)).add("node", c.node);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in me{}, to{};
  me.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, c.setup.from.c_str(), &me.sin_addr);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(c.port);
  // Binding before connecting makes the client see setup.from as the peer address; the port left
  // at 0 lets the system choose one. A failed socket or bind is logged as "error" and nothing is
  // connected.
  std::string failure = fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0 ? "error" : connectWithin(fd, to);
  // The contact's lines go out one by one, each before what it tells of
  // (the process ends by _exit, which writes no buffer).
  log.event(0, "contact", head.add("result", failure.empty() ? "connected" : failure));
  log.flush();
  if (!failure.empty()) _exit(0);
  auto t0 = std::chrono::steady_clock::now();
  if (c.setup.form != PromptSetup::Form::Silent) {
    VerbBuilder b(kCSPrompt, kPFixedLen);
    b.var(kPNode, toServerCodeSet(cs, c.node));
    Bytes verb = b.finish();
    Fields f;
    f.add("contact", c.number).add("node", c.node);
    std::size_t n = verb.size();
    if (c.setup.form == PromptSetup::Form::Partial) {
      // Only the header goes out, while the log still gives the verb its full size; the "sent"
      // field holds the real count.
      n = kPlainHeaderLen;
      f.add("fault", "partial").add("sent", n);
    }
    log.verb(0, "out", kCSPrompt, verb.size(), f);
    log.flush();
    if (!sendAll(fd, verb.data(), n)) log.event(0, "contact-send", Fields().add("n", c.number).add("result", "failed"));
    log.flush();
  }
  std::uint64_t bytesIn = 0;
  std::string why = holdUntilClosed(fd, bytesIn);
  log.event(0, "contact-end",
            Fields().add("n", c.number).add("reason", why).add("ms", static_cast<std::uint64_t>(msSince(t0))).add(
                "bytes-in", bytesIn));
  log.flush();
  close(fd);
  _exit(0);
}

// The contacts that follow the answer to a prompted query.
void planContacts(Conn& conn, const std::string& node, const std::string& address, const std::string& portText,
                  Fields& log) {
  const auto& prompts = conn.faults().sched.prompts;
  if (prompts.empty()) return;
  auto port = announcedPort(portText);
  // Tests reach 127.0.0.1 alone: no other address is ever contacted.
  if (!port || !(address.empty() || address == "127.0.0.1")) {
    log.add("contact", "none").add("why", port ? "address" : "port");
    return;
  }
  // The contacts end by themselves; the system reaps them.
  static bool reaped = false;
  // With SIGCHLD ignored, ended children leave no zombies, and no exit status can be collected for
  // them. It is set before the first fork and tried again on a later query if it failed.
  if (!reaped) reaped = signal(SIGCHLD, SIG_IGN) != SIG_ERR;
  // Taken before the fork, since the child compares it with its parent's pid.
  pid_t server = getpid();
  // With 2 contacts made so far and 3 prompts, this logs 3 contacts, the first being number 3; the
  // loop then hands out 3, 4 and 5.
  log.add("contacts", prompts.size()).add("first-contact", contactsMade + 1);
  // The contacts write the same log: what waits goes first.
  conn.verbLog().flush();
  for (const auto& p : prompts) {
    Contact c{++contactsMade, p, p.node.empty() ? node : p.node, *port};
    pid_t pid = fork();
    // contact never returns, so a child cannot run on into this loop and fork contacts of its own.
    // A number whose fork failed stays used.
    if (pid == 0) contact(conn.config().verbLog, conn.config().server.codeSet, c, server);
    if (pid < 0) log.add("contact-failed", c.number);
  }
}

// Handles both reports; result selects the longer layout with flag and result code. For a start
// those two stay unset in the stored report.
void report(Conn& conn, const Frame& verb, Fields& log, bool result) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, result ? kOResultsFixedLen : kOStartFixedLen);
  SchedReport rep;
  rep.node = fromServerCodeSet(cs, r.var(kONode));
  rep.event = fromServerCodeSet(cs, r.var(kOEvent));
  // The event name comes first.
  r.requireLayout({kOEvent, kONode});
  rep.start = dateAt(r, kOStart);
  if (result) {
    rep.flag = static_cast<std::uint16_t>(r.u16(kOFlag));
    rep.result = r.u32(kOResult);
    // The flag must agree with the result: 1 with result 0, and 0 with any other, so result 12
    // with flag 1 is refused.
    if (r.ok() && *rep.flag != (*rep.result == 0 ? 1 : 0)) r.refuse("flag");
  }
  if (r.ok() && (rep.node.empty() || rep.event.empty())) r.refuse("name");
  if (!wellFormed(conn, log, r)) return;
  log.add("node", rep.node).add("event", rep.event).add("start", dateText(rep.start));
  if (result) log.add("flag", *rep.flag).add("result", *rep.result);
  const SchedChoices& c = conn.faults().sched;
  // The reply comes from this connection's choices and is stored with the report, which is kept
  // whatever the reply says.
  rep.reply = result ? c.resultReply : c.startReply;
  conn.store().putSchedReport(conn.sessionRow(), rep);
  VerbBuilder b(kConfirmResp, kConfirmRespLen);
  b.u8(kReplyAt, rep.reply);
  conn.send(b.finish(), Fields().add("reply", rep.reply));
}

// Pairs one response verb with its log fields. The signed counts, units and day keep their bits,
// so -1 goes out as 0xFFFFFFFF.
AnswerStream::Answer description(const ScheduleSetup& s, std::uint8_t cs) {
  VerbBuilder b(kCSQrySchedResp, kDFixedLen);
  b.var(kDName, toServerCodeSet(cs, s.name));
  b.var(kDText, toServerCodeSet(cs, s.description));
  b.u32(kDMinutes, s.minutes);
  b.u32(kDAction, s.action);
  b.var(kDOptions, toServerCodeSet(cs, s.options));
  b.var(kDObjects, toServerCodeSet(cs, s.objects));
  b.u16(kDNumber, s.number);
  b.u32(kDFirstCount, static_cast<std::uint32_t>(s.firstCount));
  b.u32(kDFirstUnit, static_cast<std::uint32_t>(s.firstUnit));
  b.u32(kDSecondCount, static_cast<std::uint32_t>(s.secondCount));
  b.u32(kDSecondUnit, static_cast<std::uint32_t>(s.secondUnit));
  b.u32(kDDay, static_cast<std::uint32_t>(s.dayOfWeek));
  b.put(kDDate, s.date);
  return {b.finish(), Fields().add("name", s.name).add("action", s.action)};
}

}  // namespace

void onCSQryPending(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kQFixedLen);
  std::string node = fromServerCodeSet(cs, r.var(kQNode));
  std::uint32_t mode = r.u32(kQMode);
  std::string address, port;
  if (mode == kPrompted) {
    address = fromServerCodeSet(cs, r.var(kQAddress));
    port = fromServerCodeSet(cs, r.var(kQPort));
    r.requireLayout({kQNode, kQAddress, kQPort});
  } else {
    r.requireLayout({kQNode});
    // Polling mode sends nothing of an acceptor.
    if (r.ok() && (r.u32(kQAddress) != 0 || r.u32(kQPort) != 0)) r.refuse("polling-pairs");
  }
  // An unknown mode has taken the polling branch above, so it gets this far only if its address
  // and port pairs are zero.
  if (r.ok() && mode != kPolling && mode != kPrompted) r.refuse("mode");
  if (r.ok() && node.empty()) r.refuse("node");
  if (!wellFormed(conn, log, r)) return;
  log.add("node", node).add("mode", mode == kPrompted ? "prompted" : "polling");
  if (mode == kPrompted) log.add("address", address).add("port", port);
  // An event whose results the node reported is over: it is not offered again.
  SchedChoices choices = conn.faults().sched;
  // choices is a copy, so clearing the event changes this answer alone. The client still gets an
  // answer with the retry settings and modes.
  if (!choices.event.empty() && conn.store().resultReported(node, choices.event)) {
    log.add("reported", choices.event);
    choices.event.clear();
  }
  Fields out;
  conn.send(pendingAnswer(choices, cs, conn.clock().now(), out), std::move(out));
  // An address or port that cannot be contacted does not spoil the query: the answer is already
  // sent, and only the log tells why no contact follows.
  if (mode == kPrompted) planContacts(conn, node, address, port, log);
}

void onCSStartOp(Conn& conn, const Frame& verb, Fields& log) { report(conn, verb, log, false); }
void onCSResults(Conn& conn, const Frame& verb, Fields& log) { report(conn, verb, log, true); }

// Unlike the other handlers this one needs a transaction from txnForQuery, and stops if there is
// none. All descriptions are built before answerQuery takes them over.
void onCSQrySchedules(Conn& conn, const Frame& verb, Fields& log) {
  OpenTxn* txn = txnForQuery(conn, log);
  if (!txn) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kLFixedLen);
  std::string node = fromServerCodeSet(cs, r.var(kLNode));
  r.requireLayout({kLNode});
  if (r.ok() && node.empty()) r.refuse("node");
  if (!wellFormed(conn, log, r)) return;
  log.add("txn", txn->number).add("node", node);
  std::vector<AnswerStream::Answer> answers;
  for (const auto& s : conn.store().schedules(node)) answers.push_back(description(s, cs));
  answerQuery(conn, std::move(answers), log);
}

// Schedules are grouped first because a node's listing is replaced as a whole; storing them one by
// one would leave only the last. Within a node they keep the order given. The first failure
// returns -1 and no later node is tried.
int storeSchedules(Store& store, const RunConfig& cfg) {
  std::map<std::string, std::vector<ScheduleSetup>> byNode;
  for (const auto& s : cfg.schedules) byNode[s.node].push_back(s);
  for (const auto& [node, list] : byNode)
    if (store.putSchedules(node, list) != 0) return -1;
  return 0;
}

}  // namespace zqs
