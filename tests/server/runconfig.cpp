#include "runconfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "badframe.h"

namespace zqs {
namespace {

constexpr const char* kUsage =
    "usage: zqstandin [option...]\n"
    "  --port N                 listen on 127.0.0.1:N (default: an ephemeral port)\n"
    "  --store DIR              keep the store in DIR/standin.db (default: in memory)\n"
    "  --verb-log FILE          append the verb log to FILE (default: standard output)\n"
    "  --lifetime SECONDS       end by itself after that long\n"
    "  --watch-stdin            end when standard input reaches its end\n"
    "  --server-name TEXT       IdentifyResp server name\n"
    "  --server-type TEXT       IdentifyResp server type text\n"
    "  --server-kind N          IdentifyResp server kind (0-255)\n"
    "  --codeset ascii|ebcdic   the server's code set\n"
    "  --server-date now|YYYY-MM-DDTHH:MM:SS\n"
    "  --server-level V.R.L.S   version, release, level, sublevel\n"
    "  --func-bits N,N,...      server function map bits (0-127; empty for none)\n"
    "  --node NAME[=PASSWORD]   a node registered before the first client comes\n"
    "  --admin NAME=PASSWORD    an administrator, likewise\n"
    "  --expired NAME           the node's password has expired\n"
    "  --expired-admin NAME     the administrator's password has expired\n"
    "  --close-on-unknown       a verb without a handler ends the connection\n"
    "sign-on answers (SETTING: yes, no or a byte value):\n"
    "  --registration open|closed|N  (default closed)\n"
    "  --compression yes|no|client|N (default client)\n"
    "  --setting11 SETTING      (default no)\n"
    "  --archdel SETTING        archive delete allowed (default yes)\n"
    "  --backdel SETTING        backup delete allowed (default no)\n"
    "  --setting15 SETTING      (default no)\n"
    "  --auth on|off|N          authentication (default on)\n"
    "  --max-objects N          objects per transaction (default 256)\n"
    "  --signon-text TEXT       SignOnResp text (default empty)\n"
    "  --comm-timeout SECONDS   SignOnEResp communication time-out (default 60)\n"
    "  --events N,N,...         SignOnEResp events (14000-14999; default none)\n"
    "  --event-vector-len N     SignOnEResp event vector length (default 125)\n"
    "  --auth-date now|YYYY-MM-DDTHH:MM:SS  AuthResult date (default now)\n"
    "  --admin-value N          SignOnAsAdminResp value (default 0)\n"
    "  --admin-reject N         reason for a wrong administrator password (default 4)\n"
    "faults and choices (on the connections --fault-conns picks):\n"
    "  --drop-after-verbs N     close on receiving the Nth verb, unanswered\n"
    "  --drop-after-bytes N     close once N bytes have been received\n"
    "  --drop-after-sent N      close once N bytes have been sent\n"
    "  --refuse N               close the first N connections on accept\n"
    "  --close-form fin|rst     how the stand-in closes: orderly or by reset\n"
    "  --bad-frame magic|code|long|xlong|short|xshort\n"
    "  --bad-at N               the Nth verb sent is the bad one (default 1)\n"
    "  --bad-code N             the code a code fault puts in (default 5)\n"
    "  --stall-ms MS            stand still for MS milliseconds ...\n"
    "  --stall-at N             ... after receiving the Nth verb (default 1)\n"
    "  --byte-writes            send every verb one byte per write\n"
    "  --fault-conns N          faults play on the first N connections served (default all)\n"
    "  --signon-result N        SignOnResp result for a sign-on that would be accepted\n"
    "  --signon-e-result N      SignOnEResp refuses with N; no SignOnResp follows\n"
    "  --auth-fault challenge|long|reject\n"
    "  --vote commit|abort:R    the server's vote on every transaction (default commit)\n"
    "  --vote-txn N=commit|abort:R  ... on the connection's Nth transaction\n"
    "  --confirm yes|no|N       ConfirmResp reply (default yes)\n"
    "  --confirm-at N=yes|no|M  ... to the connection's Nth Confirm\n";

template <typename T>
bool number(std::string_view v, T lo, T hi, T& out) {
  T n{};
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi) return false;
  out = n;
  return true;
}

bool count(std::string_view v, std::uint64_t& out) { return number<std::uint64_t>(v, 1, UINT64_MAX / 2, out); }

// "YYYY-MM-DDTHH:MM:SS" as a network date: u16 year, then one byte each.
bool networkDate(std::string_view v, NetworkDate& out) {
  if (v.size() != 19 || v[4] != '-' || v[7] != '-' || v[10] != 'T' || v[13] != ':' || v[16] != ':') return false;
  unsigned year, month, day, hour, minute, second;
  if (!number(v.substr(0, 4), 0u, 9999u, year) || !number(v.substr(5, 2), 1u, 12u, month) ||
      !number(v.substr(8, 2), 1u, 31u, day) || !number(v.substr(11, 2), 0u, 23u, hour) ||
      !number(v.substr(14, 2), 0u, 59u, minute) || !number(v.substr(17, 2), 0u, 59u, second))
    return false;
  out = {static_cast<std::uint8_t>(year >> 8), static_cast<std::uint8_t>(year),  static_cast<std::uint8_t>(month),
         static_cast<std::uint8_t>(day),       static_cast<std::uint8_t>(hour),  static_cast<std::uint8_t>(minute),
         static_cast<std::uint8_t>(second)};
  return true;
}

bool level(std::string_view v, std::array<std::uint16_t, 4>& out) {
  for (std::size_t i = 0; i < 4; i++) {
    std::size_t dot = i < 3 ? v.find('.') : v.size();
    if (dot == std::string_view::npos || !number<std::uint16_t>(v.substr(0, dot), 0, 0xFFFF, out[i])) return false;
    v.remove_prefix(std::min(dot + 1, v.size()));
  }
  return true;
}

bool date(std::string_view v, std::optional<NetworkDate>& out) {
  if (v == "now") {
    out.reset();
    return true;
  }
  NetworkDate d;
  if (!networkDate(v, d)) return false;
  out = d;
  return true;
}

// A list of numbers from first to last, each setting bit (n - first) of map:
// bit k of a map is mask 0x80 >> (k % 8) of byte k / 8.
template <std::size_t N>
bool bitList(std::string_view v, unsigned first, unsigned last, std::array<std::uint8_t, N>& map) {
  map = {};
  while (!v.empty()) {
    std::size_t comma = v.find(',');
    unsigned n;
    if (!number(v.substr(0, comma), first, last, n)) return false;
    unsigned bit = n - first;
    map[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
    if (v.empty()) return false;
  }
  return true;
}

// A node, administrator or password: 1 to 64 characters.
bool name(std::string_view v, std::string& out) {
  if (v.empty() || v.size() > 64) return false;
  out = std::string(v);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return true;
}

bool password(std::string_view v, std::string& out) {
  if (v.empty() || v.size() > 64) return false;
  out = std::string(v);
  return true;
}

bool node(std::string_view v, std::vector<NodeSetup>& nodes) {
  std::size_t eq = v.find('=');
  NodeSetup n;
  if (!name(v.substr(0, eq), n.name)) return false;
  if (eq != std::string_view::npos && !password(v.substr(eq + 1), n.password.emplace())) return false;
  nodes.push_back(std::move(n));
  return true;
}

bool admin(std::string_view v, std::vector<AdminSetup>& admins) {
  std::size_t eq = v.find('=');
  AdminSetup a;
  if (eq == std::string_view::npos || !name(v.substr(0, eq), a.name) || !password(v.substr(eq + 1), a.password))
    return false;
  admins.push_back(std::move(a));
  return true;
}

bool nameList(std::string_view v, std::vector<std::string>& names) { return name(v, names.emplace_back()); }

template <typename E, std::size_t N>
bool choice(std::string_view v, const std::pair<std::string_view, E> (&names)[N], E& out) {
  for (const auto& [name, value] : names)
    if (v == name) {
      out = value;
      return true;
    }
  return false;
}

constexpr std::pair<std::string_view, CloseForm> kCloseForms[] = {{"fin", CloseForm::Fin}, {"rst", CloseForm::Rst}};
constexpr std::pair<std::string_view, std::uint8_t> kCodeSets[] = {{"ascii", 21}, {"ebcdic", 22}};
constexpr std::pair<std::string_view, AuthFault> kAuthFaults[] = {
    {"challenge", AuthFault::Challenge}, {"long", AuthFault::Long}, {"reject", AuthFault::Reject}};

// A byte setting of the sign-on answers: one of its names, or any byte value.
template <std::size_t N>
bool setting(std::string_view v, const std::pair<std::string_view, std::uint8_t> (&names)[N], std::uint8_t& out) {
  return choice(v, names, out) || number<std::uint8_t>(v, 0, 0xFF, out);
}
constexpr std::pair<std::string_view, std::uint8_t> kYesNo[] = {{"yes", 1}, {"no", 2}};
constexpr std::pair<std::string_view, std::uint8_t> kRegistration[] = {{"open", 1}, {"closed", 2}};
constexpr std::pair<std::string_view, std::uint8_t> kCompression[] = {{"yes", 1}, {"no", 2}, {"client", 3}};
constexpr std::pair<std::string_view, std::uint8_t> kAuth[] = {{"on", 1}, {"off", 0}};

// "commit", or "abort:" and a reason byte.
bool vote(std::string_view v, Vote& out) {
  if (v == "commit") {
    out = Vote{1, 0};
    return true;
  }
  if (!v.starts_with("abort:")) return false;
  out.vote = 2;
  return number<std::uint8_t>(v.substr(6), 0, 0xFF, out.reason);
}

// "N=" and a value of its own kind, for the Nth of something on a connection.
template <typename T, typename F>
bool numbered(std::string_view v, std::map<std::uint64_t, T>& out, F value) {
  std::size_t eq = v.find('=');
  std::uint64_t n;
  T t{};
  if (eq == std::string_view::npos || !count(v.substr(0, eq), n) || !value(v.substr(eq + 1), t)) return false;
  out[n] = t;
  return true;
}

bool confirmReply(std::string_view v, std::uint8_t& out) { return setting(v, kYesNo, out); }

// A verb carries its texts behind 16-bit offsets; this keeps both in one verb.
constexpr std::size_t kMaxIdentityText = 30000;

bool text(std::string_view v, std::string& out) {
  if (v.size() > kMaxIdentityText) return false;
  out = std::string(v);
  return true;
}

struct Option {
  std::string_view name;
  bool takesValue;
  bool (*apply)(RunConfig&, std::string_view);
};

constexpr Option kOptions[] = {
    {"--port", true, [](RunConfig& c, std::string_view v) { return number<std::uint16_t>(v, 0, 0xFFFF, c.port); }},
    {"--store", true, [](RunConfig& c, std::string_view v) { return !(c.storeDir = v).empty(); }},
    {"--verb-log", true, [](RunConfig& c, std::string_view v) { return !(c.verbLog = v).empty(); }},
    {"--lifetime", true, [](RunConfig& c, std::string_view v) { return number(v, 1u, 86400u, c.lifetimeSeconds); }},
    {"--watch-stdin", false, [](RunConfig& c, std::string_view) { return c.watchStdin = true; }},
    {"--server-name", true, [](RunConfig& c, std::string_view v) { return text(v, c.server.name); }},
    {"--server-type", true, [](RunConfig& c, std::string_view v) { return text(v, c.server.type); }},
    {"--server-kind", true,
     [](RunConfig& c, std::string_view v) { return number<std::uint8_t>(v, 0, 0xFF, c.server.kind); }},
    {"--codeset", true, [](RunConfig& c, std::string_view v) { return choice(v, kCodeSets, c.server.codeSet); }},
    {"--server-date", true, [](RunConfig& c, std::string_view v) { return date(v, c.server.date); }},
    {"--server-level", true, [](RunConfig& c, std::string_view v) { return level(v, c.server.level); }},
    {"--func-bits", true, [](RunConfig& c, std::string_view v) { return bitList(v, 0, 127, c.server.funcMap); }},
    {"--node", true, [](RunConfig& c, std::string_view v) { return node(v, c.nodes); }},
    {"--admin", true, [](RunConfig& c, std::string_view v) { return admin(v, c.admins); }},
    {"--expired", true, [](RunConfig& c, std::string_view v) { return nameList(v, c.expiredNodes); }},
    {"--expired-admin", true, [](RunConfig& c, std::string_view v) { return nameList(v, c.expiredAdmins); }},
    {"--registration", true,
     [](RunConfig& c, std::string_view v) { return setting(v, kRegistration, c.signOn.registration); }},
    {"--compression", true,
     [](RunConfig& c, std::string_view v) { return setting(v, kCompression, c.signOn.compression); }},
    {"--setting11", true, [](RunConfig& c, std::string_view v) { return setting(v, kYesNo, c.signOn.setting11); }},
    {"--archdel", true, [](RunConfig& c, std::string_view v) { return setting(v, kYesNo, c.signOn.archDelete); }},
    {"--backdel", true, [](RunConfig& c, std::string_view v) { return setting(v, kYesNo, c.signOn.backDelete); }},
    {"--setting15", true, [](RunConfig& c, std::string_view v) { return setting(v, kYesNo, c.signOn.setting15); }},
    {"--auth", true, [](RunConfig& c, std::string_view v) { return setting(v, kAuth, c.signOn.auth); }},
    {"--max-objects", true,
     [](RunConfig& c, std::string_view v) { return number<std::uint16_t>(v, 0, 0xFFFF, c.signOn.maxObjects); }},
    {"--signon-text", true, [](RunConfig& c, std::string_view v) { return text(v, c.signOn.text); }},
    {"--comm-timeout", true,
     [](RunConfig& c, std::string_view v) { return number<std::uint32_t>(v, 0, UINT32_MAX, c.signOn.commTimeout); }},
    {"--events", true, [](RunConfig& c, std::string_view v) { return bitList(v, 14000, 14999, c.signOn.events); }},
    {"--event-vector-len", true,
     [](RunConfig& c, std::string_view v) { return number<std::size_t>(v, 0, 1024, c.signOn.eventVectorLen); }},
    {"--auth-date", true, [](RunConfig& c, std::string_view v) { return date(v, c.signOn.authDate); }},
    {"--admin-value", true,
     [](RunConfig& c, std::string_view v) { return number<std::uint16_t>(v, 0, 0xFFFF, c.signOn.adminValue); }},
    {"--admin-reject", true,
     [](RunConfig& c, std::string_view v) { return number<std::uint8_t>(v, 1, 0xFF, c.signOn.adminReject); }},
    {"--close-on-unknown", false, [](RunConfig& c, std::string_view) { return c.closeOnUnknown = true; }},
    {"--drop-after-verbs", true, [](RunConfig& c, std::string_view v) { return count(v, c.faults.dropAfterVerbs); }},
    {"--drop-after-bytes", true, [](RunConfig& c, std::string_view v) { return count(v, c.faults.dropAfterBytes); }},
    {"--drop-after-sent", true, [](RunConfig& c, std::string_view v) { return count(v, c.faults.dropAfterSent); }},
    {"--refuse", true, [](RunConfig& c, std::string_view v) { return count(v, c.faults.refuse); }},
    {"--close-form", true, [](RunConfig& c, std::string_view v) { return choice(v, kCloseForms, c.faults.closeForm); }},
    {"--bad-frame", true, [](RunConfig& c, std::string_view v) { return choice(v, kBadFrameNames, c.faults.badFrame); }},
    {"--bad-at", true, [](RunConfig& c, std::string_view v) { return count(v, c.faults.badAt); }},
    // Code 8 would turn the frame into an extended one: that is another fault.
    {"--bad-code", true,
     [](RunConfig& c, std::string_view v) {
       return number<std::uint8_t>(v, 0, 0xFF, c.faults.badCode) && c.faults.badCode != 8;
     }},
    {"--stall-ms", true,
     [](RunConfig& c, std::string_view v) { return number<std::uint64_t>(v, 1, 3600000, c.faults.stallMs); }},
    {"--stall-at", true, [](RunConfig& c, std::string_view v) { return count(v, c.faults.stallAt); }},
    {"--byte-writes", false, [](RunConfig& c, std::string_view) { return c.faults.byteWrites = true; }},
    {"--fault-conns", true, [](RunConfig& c, std::string_view v) { return count(v, c.faults.faultConns); }},
    {"--signon-result", true,
     [](RunConfig& c, std::string_view v) { return number(v, std::uint8_t{1}, std::uint8_t{0xFF}, c.faults.signOnResult.emplace()); }},
    {"--signon-e-result", true,
     [](RunConfig& c, std::string_view v) { return number<std::uint8_t>(v, 1, 0xFF, c.faults.signOnEResult); }},
    {"--auth-fault", true, [](RunConfig& c, std::string_view v) { return choice(v, kAuthFaults, c.faults.authFault); }},
    {"--vote", true, [](RunConfig& c, std::string_view v) { return vote(v, c.faults.vote); }},
    {"--vote-txn", true, [](RunConfig& c, std::string_view v) { return numbered(v, c.faults.txnVotes, vote); }},
    {"--confirm", true, [](RunConfig& c, std::string_view v) { return confirmReply(v, c.faults.confirmReply); }},
    {"--confirm-at", true,
     [](RunConfig& c, std::string_view v) { return numbered(v, c.faults.confirmAt, confirmReply); }},
};

}  // namespace

std::string parseRunConfig(int argc, char** argv, RunConfig& cfg) {
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (arg == "--help") return kUsage;
    std::optional<std::string_view> inlineValue;
    if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      inlineValue = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto opt = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& o) { return o.name == arg; });
    if (opt == std::end(kOptions)) return "unknown option " + std::string(arg) + " (see --help)";
    std::string_view value;
    if (opt->takesValue) {
      if (inlineValue)
        value = *inlineValue;
      else if (i + 1 < argc)
        value = argv[++i];
      else
        return std::string(arg) + " needs a value";
    } else if (inlineValue) {
      return std::string(arg) + " takes no value";
    }
    if (!opt->apply(cfg, value)) return "bad value for " + std::string(arg) + ": " + std::string(value);
  }
  return {};
}

}  // namespace zqs
