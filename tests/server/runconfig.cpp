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
    "  --close-on-unknown       a verb without a handler ends the connection\n"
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
    "  --fault-conns N          faults play on the first N connections served (default all)\n";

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
bool networkDate(std::string_view v, std::array<std::uint8_t, 7>& out) {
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

// Bit n of a map is mask 0x80 >> (n % 8) of byte n / 8.
bool funcBits(std::string_view v, std::array<std::uint8_t, 16>& out) {
  out = {};
  while (!v.empty()) {
    std::size_t comma = v.find(',');
    unsigned bit;
    if (!number(v.substr(0, comma), 0u, 127u, bit)) return false;
    out[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
    if (v.empty()) return false;
  }
  return true;
}

bool node(std::string_view v, std::vector<NodeSetup>& nodes) {
  std::size_t eq = v.find('=');
  NodeSetup n;
  n.name = std::string(v.substr(0, eq));
  if (n.name.empty() || n.name.size() > 64) return false;
  std::transform(n.name.begin(), n.name.end(), n.name.begin(), [](unsigned char c) { return std::toupper(c); });
  if (eq != std::string_view::npos) {
    n.password = std::string(v.substr(eq + 1));
    if (n.password->empty() || n.password->size() > 64) return false;
  }
  nodes.push_back(std::move(n));
  return true;
}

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
    {"--server-date", true,
     [](RunConfig& c, std::string_view v) {
       if (v == "now") {
         c.server.date.reset();
         return true;
       }
       std::array<std::uint8_t, 7> d;
       if (!networkDate(v, d)) return false;
       c.server.date = d;
       return true;
     }},
    {"--server-level", true, [](RunConfig& c, std::string_view v) { return level(v, c.server.level); }},
    {"--func-bits", true, [](RunConfig& c, std::string_view v) { return funcBits(v, c.server.funcMap); }},
    {"--node", true, [](RunConfig& c, std::string_view v) { return node(v, c.nodes); }},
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
