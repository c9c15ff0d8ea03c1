/*
 * Turns the command line into a RunConfig, and later tells which set of faults a given connection
 * plays. The small parsers at the top share one contract: they take a string_view, write into an
 * out parameter and return false for text they refuse. The option table ties each switch to a
 * parser and a field, and parseRunConfig looks switches up there, stopping at the first error.
 * Switches for the whole run go straight into the config, while fault switches go either to the
 * shared faults or, after --conn N, to a list that is replayed onto a copy of those faults at the
 * end. Policy files are read last, and faultsFor then chooses between the per-connection copies,
 * the shared set and no faults.
 */
#include "runconfig.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "badframe.h"
#include "verbnames.h"

namespace zqs {
namespace {

// Returned as it stands for --help. Nothing ties this text to the option table or to the defaults
// of the config types, so a new switch, a changed range or a changed default has to be written
// here by hand as well.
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
    "  --refuse N               close the first N connections 3 ms after the accept\n"
    "  --fault-conns N          faults play on the first N connections served (default all)\n"
    "  --policy FILE            policy sets, one per node, to store (see policyfile.h)\n"
    "  --option NODE:ID=VALUE   an item of the node's option set (the items given\n"
    "                           replace the node's stored set)\n"
    "  --forced-option NODE:ID=VALUE  ... that the server forces\n"
    "  --clock YYYY-MM-DDTHH:MM:SS  the server's clock starts there and stands still\n"
    "  --clock-step SECONDS     ... but for this step after each commit (default 0)\n"
    "  --object-id-base N       the smallest object id handed out (default 1)\n"
    "  --restore-order insert|reverse|spread  restore-order words of stored objects\n"
    "  --schedule NODE:NAME[|KEY=VALUE]...  a schedule the node's listing shows (those\n"
    "                           given for a node replace its listing); KEY: desc, minutes,\n"
    "                           action, options, objects, number, first=COUNT/UNIT,\n"
    "                           second=COUNT/UNIT, day, date=YYYY-MM-DDTHH:MM:SS\n"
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
    "  --adm-chunk N            response-stream bytes per AdmCmdResp (default 50)\n"
    "faults and choices (on the connections --fault-conns picks; after --conn N\n"
    "they play on the Nth connection served alone, on top of those given before;\n"
    "--conn all ends that):\n"
    "  --drop-after-verbs N     close on receiving the Nth verb, unanswered\n"
    "  --drop-after-bytes N     close once N bytes have been received\n"
    "  --drop-after-sent N      close once N bytes have been sent\n"
    "  --drop-on VERB[:N]       close on receiving the Nth VERB (name or code), unanswered\n"
    "  --drop-on-sent VERB[:N]  close once the Nth VERB has been sent\n"
    "  --kill-on VERB[:N]       on receiving the Nth VERB, unanswered, SIGKILL the\n"
    "                           client whose pid --kill-pid-file holds, and close\n"
    "  --kill-on-sent VERB[:N]  ... once the Nth VERB has been sent\n"
    "  --kill-pid-file PATH     the file the client wrote its pid to\n"
    "  --kill-delay-ms MS       stand still for MS milliseconds before the kill\n"
    "  --die-on VERB[:N]        the stand-in kills itself (SIGKILL) on receiving the\n"
    "                           Nth VERB, before taking it\n"
    "  --die-after VERB[:N]     ... once it has taken the Nth VERB, before answering\n"
    "  --die-on-sent VERB[:N]   ... once the Nth VERB has been sent\n"
    "  --close-form fin|rst     how the stand-in closes: orderly or by reset\n"
    "  --bad-frame magic|code|long|xlong|short|xshort\n"
    "  --bad-at N               the Nth verb sent is the bad one (default 1)\n"
    "  --bad-code N             the code a code fault puts in (default 5)\n"
    "  --stall-ms MS            stand still for MS milliseconds ...\n"
    "  --stall-at N             ... after receiving the Nth verb (default 1)\n"
    "  --byte-writes            send every verb one byte per write\n"
    "  --signon-result N        SignOnResp result for a sign-on that would be accepted\n"
    "  --signon-e-result N      SignOnEResp refuses with N; no SignOnResp follows\n"
    "  --auth-fault challenge|long|reject\n"
    "  --vote commit|abort:R    the server's vote on every transaction (default commit)\n"
    "  --vote-txn N=commit|abort:R  ... on the connection's Nth transaction\n"
    "  --confirm yes|no|N       ConfirmResp reply (default yes)\n"
    "  --confirm-at N=yes|no|M  ... to the connection's Nth Confirm\n"
    "  --password-reject R      abort reason for a wrong current password (default 4)\n"
    "  --registered-reason R    abort reason for registering a known node (default 10)\n"
    "  --option-items-per-verb N  option-set items per response verb (default all)\n"
    "  --missing-reason R       abort reason for a change to a missing object (default 2)\n"
    "  --media-class N          media class byte of query answers (default 16)\n"
    "  --query-form auto|plain|enhanced  backup and archive query answers (default auto)\n"
    "  --desc-confirm N         a Confirm after every N description answers\n"
    "  --desc-number count|filespace  what a description answer's number holds: its\n"
    "                           copies, or its file space (one answer per file space)\n"
    "  --stream-confirm N       a Confirm after every N objects of a retrieve or restore\n"
    "  --retrieve-end commit|abort:R  the EndTxn that ends a retrieve (default commit)\n"
    "  --object-end N=R         the connection's Nth object sent ends with reason R, no data\n"
    "  --mount-at N             a MediaMount before the Nth object of a no-query restore\n"
    "  --mount-volume TEXT, --mount-device TEXT  what it names (VOL001, DRIVE1)\n"
    "  --restore-end R          EndNoQueryRestore's reason after a restore (default 0)\n"
    "  --resume-ahead N         a restarted no-query restore resumes N objects past the\n"
    "                           point it remembers (default 0: at it)\n"
    "  --fs-exists-reason R     abort reason for adding a file space the node has (default 19)\n"
    "  --fs-none abort|commit   how a file-space query without answers ends (default abort 2)\n"
    "  --hostile KIND           option-short|option-long|policy-short|pair|hl0|names|\n"
    "                           link-parent\n"
    "  --link-target PATH       the directory link-parent's link and a names copy lead\n"
    "                           to (default /etc)\n"
    "  --sched-event NAME       the event a schedule query gets (default none)\n"
    "  --sched-wait MINUTES     ... minutes until its window opens (default 0)\n"
    "  --sched-action N         ... its action index, sent as given (default 0)\n"
    "  --sched-options TEXT, --sched-objects TEXT  ... its options and objects\n"
    "  --sched-start YYYY-MM-DDTHH:MM:SS  ... its window (default the clock plus the wait)\n"
    "  --sched-value N          ... the answer's further value (default 0)\n"
    "  --sched-retries N, --sched-retry-period N, --sched-query-period N\n"
    "                           settings the answer carries (default -1: not set)\n"
    "  --sched-modes N          modes the server allows: 0 any, 1, 2, 3 (default 0)\n"
    "  --start-reply yes|no|N   ConfirmResp to CSStartOp (default yes)\n"
    "  --result-reply yes|no|N  ConfirmResp to CSResults (default yes)\n"
    "  --prompt MS[,node=NAME][,silent|partial][,from=127.X.X.X]  contact the acceptor\n"
    "                           a prompted schedule query announced, MS ms after the\n"
    "                           answer: the prompt (naming NAME), nothing, or its header\n";

// Base of all the numeric switches: decimal text in the inclusive range lo to hi. out is written
// only on success, so a refused value leaves the earlier or default one in place, and setting
// relies on that when it tries a name first. T also decides about signs: from_chars takes a minus
// for signed types alone, and it takes neither a plus nor leading blanks for any type.
template <typename T>
bool number(std::string_view v, T lo, T hi, T& out) {
  T n{};
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // ec covers empty text, text without digits and values too big for T. The end check refuses
  // leftovers: "12x" parses as 12 but stops one character early, so it is turned down instead of
  // being cut short.
  if (ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi) return false;
  out = n;
  return true;
}

// An ordinal or a quantity, from 1 up. Zero is refused, so a field that reads 0 as unset, as
// faultConns does in faultsFor, cannot be set to that by hand. The upper bound is half the type's
// range, so the sum of two counts cannot wrap.
bool count(std::string_view v, std::uint64_t& out) { return number<std::uint64_t>(v, 1, UINT64_MAX / 2, out); }

bool level(std::string_view v, std::array<std::uint16_t, 4>& out) {
  for (std::size_t i = 0; i < 4; i++) {
    // The last part has no dot after it and ends with the text.
    std::size_t dot = i < 3 ? v.find('.') : v.size();
    if (dot == std::string_view::npos || !number<std::uint16_t>(v.substr(0, dot), 0, 0xFFFF, out[i])) return false;
    // In the last round dot is v.size(), and dot + 1 would go past the end, which remove_prefix
    // does not allow; min keeps it to the size.
    v.remove_prefix(std::min(dot + 1, v.size()));
  }
  return true;
}

// "now" is kept as an empty optional, not as the time of parsing, so whoever uses the field can
// take the time when it is needed. It also undoes a fixed date given earlier on the same command
// line.
bool date(std::string_view v, std::optional<NetworkDate>& out) {
  if (v == "now") {
    out.reset();
    return true;
  }
  // Parsed into a local first, so a refused date leaves out as it was.
  NetworkDate d;
  if (!parseNetworkDate(v, d)) return false;
  out = d;
  return true;
}

// A list of numbers from first to last, each setting bit (n - first) of map:
// bit k of a map is mask 0x80 >> (k % 8) of byte k / 8.
template <std::size_t N>
bool bitList(std::string_view v, unsigned first, unsigned last, std::array<std::uint8_t, N>& map) {
  // The list replaces the map and does not add to it: a second --func-bits drops the bits of the
  // first, and an empty value clears every bit, defaults included.
  map = {};
  while (!v.empty()) {
    std::size_t comma = v.find(',');
    unsigned n;
    // The range check is also what keeps the index below inside the map, so a caller's first and
    // last must span no more than 8 * N numbers. For --events, 14000 to 14999 are 1000 bits, which
    // take 125 bytes.
    if (!number(v.substr(0, comma), first, last, n)) return false;
    unsigned bit = n - first;
    // With first 14000, the number 14010 is bit 10: byte 1, mask 0x80 >> 2 = 0x20. A number given
    // twice sets the same bit again and does no harm.
    map[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
    // A comma at the end promises one more number. Without this check the loop would simply end on
    // the empty rest and accept "1,2,". An empty part further in, as in "1,,2", is refused by
    // number.
    if (v.empty()) return false;
  }
  return true;
}

// A node, administrator or password: 1 to 64 characters.
bool name(std::string_view v, std::string& out) {
  // The bound counts bytes, before the change to capitals, which keeps the length.
  if (v.empty() || v.size() > 64) return false;
  out = std::string(v);
  // Names are kept in capitals, so "alpha" and "ALPHA" on the command line mean the same node. The
  // lambda takes unsigned char because toupper is undefined for negative values other than EOF,
  // which plain char can hold for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return true;
}

// The same length rule as name, but the case is kept as typed.
bool password(std::string_view v, std::string& out) {
  if (v.empty() || v.size() > 64) return false;
  out = std::string(v);
  return true;
}

// "NAME" or "NAME=PASSWORD". The split is at the first equals sign, so a password may contain more
// of them. A name alone leaves the optional password unset, while "NAME=" is refused because
// password does not take empty text. Nodes are appended without a look for duplicates.
bool node(std::string_view v, std::vector<NodeSetup>& nodes) {
  std::size_t eq = v.find('=');
  NodeSetup n;
  if (!name(v.substr(0, eq), n.name)) return false;
  // emplace sets the optional and hands its fresh string to password. When that is refused, the
  // whole local n is dropped, so no half-made node reaches the list.
  if (eq != std::string_view::npos && !password(v.substr(eq + 1), n.password.emplace())) return false;
  nodes.push_back(std::move(n));
  return true;
}

// Differs from node in that the equals sign and the password are required.
bool admin(std::string_view v, std::vector<AdminSetup>& admins) {
  std::size_t eq = v.find('=');
  AdminSetup a;
  if (eq == std::string_view::npos || !name(v.substr(0, eq), a.name) || !password(v.substr(eq + 1), a.password))
    return false;
  admins.push_back(std::move(a));
  return true;
}

// The entry is added before the name is checked, so a refused name leaves an empty string at the
// end of the list. parseRunConfig gives up on the first false, and its caller learns of it from
// the returned text.
bool nameList(std::string_view v, std::vector<std::string>& names) { return name(v, names.emplace_back()); }

// Looks a word up in a table of names, case and all. N is deduced from the array, so a table can
// grow without a change here. out stays untouched when nothing matches, which lets setting go on
// to try a number.
template <typename E, std::size_t N>
bool choice(std::string_view v, const std::pair<std::string_view, E> (&names)[N], E& out) {
  for (const auto& [name, value] : names)
    if (v == name) {
      out = value;
      return true;
    }
  return false;
}

// Word tables for choice and setting. The numbers in the byte tables are stored in the config as
// they are.
constexpr std::pair<std::string_view, CloseForm> kCloseForms[] = {{"fin", CloseForm::Fin}, {"rst", CloseForm::Rst}};
constexpr std::pair<std::string_view, std::uint8_t> kCodeSets[] = {{"ascii", 21}, {"ebcdic", 22}};
constexpr std::pair<std::string_view, AuthFault> kAuthFaults[] = {
    {"challenge", AuthFault::Challenge}, {"long", AuthFault::Long}, {"reject", AuthFault::Reject}};

// A byte setting of the sign-on answers: one of its names, or any byte value.
template <std::size_t N>
bool setting(std::string_view v, const std::pair<std::string_view, std::uint8_t> (&names)[N], std::uint8_t& out) {
  // The names come first and the number is the way to every other value: --compression client and
  // --compression 3 store the same byte, and 200, which has no name, is accepted too.
  return choice(v, names, out) || number<std::uint8_t>(v, 0, 0xFF, out);
}
constexpr std::pair<std::string_view, std::uint8_t> kYesNo[] = {{"yes", 1}, {"no", 2}};
constexpr std::pair<std::string_view, std::uint8_t> kRegistration[] = {{"open", 1}, {"closed", 2}};
constexpr std::pair<std::string_view, std::uint8_t> kCompression[] = {{"yes", 1}, {"no", 2}, {"client", 3}};
// Here "off" is 0, while "no" in the tables above is 2, so the yes/no table cannot stand in for
// this one.
constexpr std::pair<std::string_view, std::uint8_t> kAuth[] = {{"on", 1}, {"off", 0}};

// "commit", or "abort:" and a reason byte.
bool vote(std::string_view v, Vote& out) {
  // A commit also sets the reason back to 0, so a later "commit" leaves nothing of an earlier
  // "abort:4".
  if (v == "commit") {
    out = Vote{1, 0};
    return true;
  }
  if (!v.starts_with("abort:")) return false;
  out.vote = 2;
  // substr(6) skips "abort:", so "abort:4" gives vote 2 with reason 4. A bare "abort:" leaves an
  // empty number and is refused, as a reason has no default. The vote is already stored by then,
  // so out may be half changed on failure.
  return number<std::uint8_t>(v.substr(6), 0, 0xFF, out.reason);
}

// "N=" and a value of its own kind, for the Nth of something on a connection.
template <typename T, typename F>
bool numbered(std::string_view v, std::map<std::uint64_t, T>& out, F value) {
  // Splits at the first equals sign, and the rest belongs to the value parser: "3=abort:4" with
  // vote stores {2, 4} under key 3. The key goes through count, so numbering starts at 1.
  std::size_t eq = v.find('=');
  std::uint64_t n;
  T t{};
  if (eq == std::string_view::npos || !count(v.substr(0, eq), n) || !value(v.substr(eq + 1), t)) return false;
  // Assignment, not insertion: when the same N is given twice, the last one wins. The value was
  // parsed into a local, so the map gains no entry for a refused text.
  out[n] = t;
  return true;
}

// A function of its own, so that numbered can take it as its value parser for --confirm-at while
// --confirm calls it directly.
bool confirmReply(std::string_view v, std::uint8_t& out) { return setting(v, kYesNo, out); }

// A verb carries its texts behind 16-bit offsets; this keeps two in one verb.
constexpr std::size_t kMaxIdentityText = 30000;

// Two texts of 30000 bytes make 60000, which leaves over 5000 bytes below the 16-bit limit of
// 65535 for the rest of the verb. Paths and volume names go through here too and get the same
// limit. Empty text is accepted.
bool text(std::string_view v, std::string& out) {
  if (v.size() > kMaxIdentityText) return false;
  out = std::string(v);
  return true;
}

// A verb by name ("SignOn") or code ("26"), and which of its occurrences
// (":N", default 1).
bool verbCount(std::string_view v, std::vector<VerbCount>& out) {
  // Occurrence 1 is the default, so "SignOn" and "SignOn:1" are the same. "26:3" becomes code 26,
  // third occurrence.
  VerbCount vc{0, 1};
  std::size_t colon = v.find(':');
  // A colon without a valid count after it, as in "SignOn:" or "SignOn:0", is refused and does not
  // fall back to 1.
  if (colon != std::string_view::npos && !count(v.substr(colon + 1), vc.nth)) return false;
  std::string_view verb = v.substr(0, colon);
  // Names are tried before numbers. A number is accepted whether or not it has a name, so verbs
  // that the name table lacks can be picked as well.
  if (auto code = verbCode(verb))
    vc.code = *code;
  else if (!number<std::uint32_t>(verb, 0, UINT32_MAX, vc.code))
    return false;
  // Appended, so repeating a switch such as --drop-on watches several verbs at once.
  out.push_back(vc);
  return true;
}

constexpr std::pair<std::string_view, Hostile> kHostileNames[] = {
    {"option-short", Hostile::OptionShort},
    {"option-long", Hostile::OptionLong},
    {"policy-short", Hostile::PolicyShort},
    {"pair", Hostile::Pair},
    {"hl0", Hostile::HighLevelZero},
    {"names", Hostile::Names},
    {"link-parent", Hostile::LinkParent},
};
constexpr std::pair<std::string_view, bool> kFsNone[] = {{"abort", false}, {"commit", true}};
constexpr std::pair<std::string_view, QueryForm> kQueryForms[] = {
    {"auto", QueryForm::Auto}, {"plain", QueryForm::Plain}, {"enhanced", QueryForm::Enhanced}};
constexpr std::pair<std::string_view, DescNumber> kDescNumbers[] = {{"count", DescNumber::Count},
                                                                   {"filespace", DescNumber::FileSpace}};
constexpr std::pair<std::string_view, RestoreOrder> kRestoreOrders[] = {
    {"insert", RestoreOrder::Insert}, {"reverse", RestoreOrder::Reverse}, {"spread", RestoreOrder::Spread}};

// Each kind is one bit of a 32-bit set, and the switch may be repeated to combine kinds. Bits are
// only ever added, so a kind cannot be taken back by a later switch. The enumerators must stay
// below 32 for the shift to be defined.
bool hostile(std::string_view v, std::uint32_t& out) {
  Hostile h;
  if (!choice(v, kHostileNames, h)) return false;
  out |= 1u << static_cast<unsigned>(h);
  return true;
}

// "NODE:ID=VALUE": an item of the node's option set.
bool optionItem(std::string_view v, bool forced, std::vector<OptionItemSetup>& out) {
  OptionItemSetup o;
  o.forced = forced;
  // Both searches take the first match, so the value may hold further colons and equals signs. For
  // "ALPHA:12=a:b=c" colon is 5 and eq is 8, the id is the 2 characters from position 6, "12", and
  // the value is "a:b=c".
  std::size_t colon = v.find(':'), eq = v.find('=');
  // An equals sign ahead of the colon would make the length of the id, eq - colon - 1, wrap to a
  // huge number, so "A=1:2" is turned down here.
  if (colon == std::string_view::npos || eq == std::string_view::npos || eq < colon) return false;
  if (!name(v.substr(0, colon), o.node) || !number<std::uint16_t>(v.substr(colon + 1, eq - colon - 1), 0, 0xFFFF, o.id))
    return false;
  // An empty value is accepted; only the equals sign is required.
  o.value = std::string(v.substr(eq + 1));
  // An item's record length is a u16 that counts its 5-byte head.
  if (o.value.size() > kMaxIdentityText) return false;
  out.push_back(std::move(o));
  return true;
}

// Four of these texts fit one schedule description.
constexpr std::size_t kMaxSchedText = 8000;

// The shorter limit for texts that travel together: four times 8000 is 32000, well within what 16
// bits can count.
bool schedText(std::string_view v, std::string& out) {
  if (v.size() > kMaxSchedText) return false;
  out = std::string(v);
  return true;
}

// Takes the full signed range, because negative values have a use here: -1 stands for a setting
// that is not set.
bool shortSetting(std::string_view v, std::int16_t& out) { return number<std::int16_t>(v, INT16_MIN, INT16_MAX, out); }
bool u32(std::string_view v, std::uint32_t& out) { return number<std::uint32_t>(v, 0, UINT32_MAX, out); }

// An address of the loopback network, the only one contacts come from.
bool loopback(std::string_view v, std::string& out) {
  // inet_pton wants a terminated C string, and v may be a piece from the middle of a --prompt
  // value, with more text right behind it, so it is copied first.
  std::string s(v);
  in_addr a{};
  if (inet_pton(AF_INET, s.c_str(), &a) != 1 || ntohl(a.s_addr) >> 24 != 127) return false;
  out = s;
  return true;
}

// The items of a list after its head, each handed to item; false when one is refused.
template <typename F>
bool items(std::string_view v, char separator, F item) {
  // Each round cuts v just behind the next separator, so the head before the first one is never
  // handed on. "500,node=X,silent" gives "node=X" and then "silent", and a text without a
  // separator gives no items and true. Empty items are handed on as well, so a doubled or trailing
  // separator is for item to refuse.
  for (std::size_t at = v.find(separator); at != std::string_view::npos; at = v.find(separator)) {
    v.remove_prefix(at + 1);
    if (!item(v.substr(0, v.find(separator)))) return false;
  }
  return true;
}

// "MS", then ",node=NAME", ",silent", ",partial" or ",from=ADDRESS".
bool prompt(std::string_view v, std::vector<PromptSetup>& out) {
  // Built in a local and appended only when every part was accepted. An item given twice simply
  // overwrites, so of "silent" and "partial" the last one counts.
  PromptSetup p;
  // Goes through number and not count because a delay of 0 is allowed; the top is ten minutes.
  if (!number<std::uint64_t>(v.substr(0, v.find(',')), 0, 600000, p.afterMs)) return false;
  bool ok = items(v, ',', [&](std::string_view item) {
    if (item == "silent" || item == "partial") {
      p.form = item == "silent" ? PromptSetup::Form::Silent : PromptSetup::Form::Partial;
      return true;
    }
    if (item.starts_with("node=")) return name(item.substr(5), p.node);
    // The last kind of item, so anything unknown, an empty item included, ends here as false.
    return item.starts_with("from=") && loopback(item.substr(5), p.from);
  });
  if (ok) out.push_back(std::move(p));
  return ok;
}

// "COUNT/UNIT" of a schedule's interval.
bool interval(std::string_view v, std::int32_t& count, std::int32_t& unit) {
  std::size_t slash = v.find('/');
  // Both numbers are required and may be negative. count may already be stored when the unit is
  // refused, which the caller's local copy absorbs.
  return slash != std::string_view::npos && number<std::int32_t>(v.substr(0, slash), INT32_MIN, INT32_MAX, count) &&
         number<std::int32_t>(v.substr(slash + 1), INT32_MIN, INT32_MAX, unit);
}

// "NODE:NAME", then "|KEY=VALUE" for the other fields of the description.
bool schedule(std::string_view v, std::vector<ScheduleSetup>& out) {
  ScheduleSetup s;
  // The head is cut off before the search for the colon, so a colon in a later field, such as the
  // time in "date=", cannot be taken for the one between node and name.
  std::string_view head = v.substr(0, v.find('|'));
  std::size_t colon = head.find(':');
  if (colon == std::string_view::npos || !name(head.substr(0, colon), s.node) || !schedText(head.substr(colon + 1), s.name))
    return false;
  // Since the bar separates fields, no text here can contain one. Colons, commas and further
  // equals signs are fine: "N:S|desc=a=b" gives the description "a=b". A key given twice keeps its
  // last value.
  bool ok = items(v, '|', [&](std::string_view item) {
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
    if (key == "desc") return schedText(value, s.description);
    if (key == "minutes") return u32(value, s.minutes);
    if (key == "action") return u32(value, s.action);
    if (key == "options") return schedText(value, s.options);
    if (key == "objects") return schedText(value, s.objects);
    if (key == "number") return number<std::uint16_t>(value, 0, 0xFFFF, s.number);
    if (key == "first") return interval(value, s.firstCount, s.firstUnit);
    if (key == "second") return interval(value, s.secondCount, s.secondUnit);
    if (key == "day") return number<std::int32_t>(value, INT32_MIN, INT32_MAX, s.dayOfWeek);
    // An unknown key falls through to here and is refused, so a misspelt field is an error and not
    // silently dropped.
    return key == "date" && parseNetworkDate(value, s.date);
  });
  // A refused field drops the whole schedule, with its fields already read.
  if (ok) out.push_back(std::move(s));
  return ok;
}

using RunSwitch = bool (*)(RunConfig&, std::string_view);
using FaultSwitch = bool (*)(Faults&, std::string_view);

// A switch sets the run (run), or the faults and choices that play on a
// connection (fault), which "--conn N" can give one connection of its own.
struct Option {
  std::string_view name;
  // When false, the parser gets an empty view and parseRunConfig refuses the "--name=value" form.
  bool takesValue;
  // Exactly one of run and fault is set, the other is null. parseRunConfig tells the two kinds
  // apart by this pointer alone, so entries are best made with the two helpers below, which keep
  // that rule.
  RunSwitch run;
  FaultSwitch fault;
};

constexpr Option runSwitch(std::string_view name, bool takesValue, RunSwitch run) { return {name, takesValue, run, nullptr}; }
constexpr Option faultSwitch(std::string_view name, bool takesValue, FaultSwitch fault) {
  return {name, takesValue, nullptr, fault};
}

// Each lambda captures nothing and so converts to a plain function pointer, which lets the table
// be constexpr. Names have to be unique, since the lookup takes the first match. Lambdas like that
// of --watch-stdin return an assignment of true, which both sets the field and reports success.
// Those calling emplace set an optional or add an entry before parsing, so a refusal leaves a
// default value there. A fault parser may run twice on the same text, so it should do nothing but
// fill the Faults it is given.
constexpr Option kOptions[] = {
    runSwitch("--port", true, [](RunConfig& c, std::string_view v) { return number<std::uint16_t>(v, 0, 0xFFFF, c.port); }),
    runSwitch("--store", true, [](RunConfig& c, std::string_view v) { return !(c.storeDir = v).empty(); }),
    runSwitch("--verb-log", true, [](RunConfig& c, std::string_view v) { return !(c.verbLog = v).empty(); }),
    runSwitch("--lifetime", true, [](RunConfig& c, std::string_view v) { return number(v, 1u, 86400u, c.lifetimeSeconds); }),
    runSwitch("--watch-stdin", false, [](RunConfig& c, std::string_view) { return c.watchStdin = true; }),
    runSwitch("--server-name", true, [](RunConfig& c, std::string_view v) { return text(v, c.server.name); }),
    runSwitch("--server-type", true, [](RunConfig& c, std::string_view v) { return text(v, c.server.type); }),
    runSwitch("--server-kind", true,
              [](RunConfig& c, std::string_view v) { return number<std::uint8_t>(v, 0, 0xFF, c.server.kind); }),
    runSwitch("--codeset", true, [](RunConfig& c, std::string_view v) { return choice(v, kCodeSets, c.server.codeSet); }),
    runSwitch("--server-date", true, [](RunConfig& c, std::string_view v) { return date(v, c.server.date); }),
    runSwitch("--server-level", true, [](RunConfig& c, std::string_view v) { return level(v, c.server.level); }),
    runSwitch("--func-bits", true, [](RunConfig& c, std::string_view v) { return bitList(v, 0, 127, c.server.funcMap); }),
    runSwitch("--node", true, [](RunConfig& c, std::string_view v) { return node(v, c.nodes); }),
    runSwitch("--admin", true, [](RunConfig& c, std::string_view v) { return admin(v, c.admins); }),
    runSwitch("--expired", true, [](RunConfig& c, std::string_view v) { return nameList(v, c.expiredNodes); }),
    runSwitch("--expired-admin", true, [](RunConfig& c, std::string_view v) { return nameList(v, c.expiredAdmins); }),
    runSwitch("--policy", true,
              [](RunConfig& c, std::string_view v) { return !(c.policyFiles.emplace_back(v)).empty(); }),
    runSwitch("--option", true, [](RunConfig& c, std::string_view v) { return optionItem(v, false, c.options); }),
    runSwitch("--forced-option", true, [](RunConfig& c, std::string_view v) { return optionItem(v, true, c.options); }),
    runSwitch("--registration", true,
              [](RunConfig& c, std::string_view v) { return setting(v, kRegistration, c.signOn.registration); }),
    runSwitch("--compression", true,
              [](RunConfig& c, std::string_view v) { return setting(v, kCompression, c.signOn.compression); }),
    runSwitch("--setting11", true, [](RunConfig& c, std::string_view v) { return setting(v, kYesNo, c.signOn.setting11); }),
    runSwitch("--archdel", true, [](RunConfig& c, std::string_view v) { return setting(v, kYesNo, c.signOn.archDelete); }),
    runSwitch("--backdel", true, [](RunConfig& c, std::string_view v) { return setting(v, kYesNo, c.signOn.backDelete); }),
    runSwitch("--setting15", true, [](RunConfig& c, std::string_view v) { return setting(v, kYesNo, c.signOn.setting15); }),
    runSwitch("--auth", true, [](RunConfig& c, std::string_view v) { return setting(v, kAuth, c.signOn.auth); }),
    runSwitch("--max-objects", true,
              [](RunConfig& c, std::string_view v) { return number<std::uint16_t>(v, 0, 0xFFFF, c.signOn.maxObjects); }),
    runSwitch("--signon-text", true, [](RunConfig& c, std::string_view v) { return text(v, c.signOn.text); }),
    runSwitch("--comm-timeout", true,
              [](RunConfig& c, std::string_view v) { return number<std::uint32_t>(v, 0, UINT32_MAX, c.signOn.commTimeout); }),
    runSwitch("--events", true, [](RunConfig& c, std::string_view v) { return bitList(v, 14000, 14999, c.signOn.events); }),
    runSwitch("--event-vector-len", true,
              [](RunConfig& c, std::string_view v) { return number<std::size_t>(v, 0, 1024, c.signOn.eventVectorLen); }),
    runSwitch("--auth-date", true, [](RunConfig& c, std::string_view v) { return date(v, c.signOn.authDate); }),
    runSwitch("--admin-value", true,
              [](RunConfig& c, std::string_view v) { return number<std::uint16_t>(v, 0, 0xFFFF, c.signOn.adminValue); }),
    runSwitch("--admin-reject", true,
              [](RunConfig& c, std::string_view v) { return number<std::uint8_t>(v, 1, 0xFF, c.signOn.adminReject); }),
    runSwitch("--adm-chunk", true,
              [](RunConfig& c, std::string_view v) { return number<std::size_t>(v, 1, 65531, c.admChunk); }),
    runSwitch("--close-on-unknown", false, [](RunConfig& c, std::string_view) { return c.closeOnUnknown = true; }),
    runSwitch("--clock", true,
              [](RunConfig& c, std::string_view v) { return parseNetworkDate(v, c.clockStart.emplace()); }),
    runSwitch("--clock-step", true, [](RunConfig& c, std::string_view v) { return number(v, 0u, 86400u, c.clockStep); }),
    runSwitch("--object-id-base", true,
              [](RunConfig& c, std::string_view v) { return number<std::uint64_t>(v, 1, 1ull << 62, c.objectIdBase); }),
    runSwitch("--restore-order", true,
              [](RunConfig& c, std::string_view v) { return choice(v, kRestoreOrders, c.restoreOrder); }),
    runSwitch("--schedule", true, [](RunConfig& c, std::string_view v) { return schedule(v, c.schedules); }),
    runSwitch("--refuse", true, [](RunConfig& c, std::string_view v) { return count(v, c.refuse); }),
    runSwitch("--fault-conns", true, [](RunConfig& c, std::string_view v) { return count(v, c.faultConns); }),
    faultSwitch("--drop-after-verbs", true, [](Faults& f, std::string_view v) { return count(v, f.dropAfterVerbs); }),
    faultSwitch("--drop-after-bytes", true, [](Faults& f, std::string_view v) { return count(v, f.dropAfterBytes); }),
    faultSwitch("--drop-after-sent", true, [](Faults& f, std::string_view v) { return count(v, f.dropAfterSent); }),
    faultSwitch("--drop-on", true, [](Faults& f, std::string_view v) { return verbCount(v, f.dropOn); }),
    faultSwitch("--drop-on-sent", true, [](Faults& f, std::string_view v) { return verbCount(v, f.dropOnSent); }),
    faultSwitch("--kill-on", true, [](Faults& f, std::string_view v) { return verbCount(v, f.killOn); }),
    faultSwitch("--kill-on-sent", true, [](Faults& f, std::string_view v) { return verbCount(v, f.killOnSent); }),
    faultSwitch("--kill-pid-file", true, [](Faults& f, std::string_view v) { return text(v, f.killPidFile); }),
    faultSwitch("--die-on", true, [](Faults& f, std::string_view v) { return verbCount(v, f.dieOn); }),
    faultSwitch("--die-after", true, [](Faults& f, std::string_view v) { return verbCount(v, f.dieAfter); }),
    faultSwitch("--die-on-sent", true, [](Faults& f, std::string_view v) { return verbCount(v, f.dieOnSent); }),
    faultSwitch("--kill-delay-ms", true,
                [](Faults& f, std::string_view v) { return number<std::uint64_t>(v, 1, 60000, f.killDelayMs); }),
    faultSwitch("--close-form", true, [](Faults& f, std::string_view v) { return choice(v, kCloseForms, f.closeForm); }),
    faultSwitch("--bad-frame", true, [](Faults& f, std::string_view v) { return choice(v, kBadFrameNames, f.badFrame); }),
    faultSwitch("--bad-at", true, [](Faults& f, std::string_view v) { return count(v, f.badAt); }),
    // Code 8 would turn the frame into an extended one: that is another fault.
    faultSwitch("--bad-code", true,
                [](Faults& f, std::string_view v) { return number<std::uint8_t>(v, 0, 0xFF, f.badCode) && f.badCode != 8; }),
    faultSwitch("--stall-ms", true,
                [](Faults& f, std::string_view v) { return number<std::uint64_t>(v, 1, 3600000, f.stallMs); }),
    faultSwitch("--stall-at", true, [](Faults& f, std::string_view v) { return count(v, f.stallAt); }),
    faultSwitch("--byte-writes", false, [](Faults& f, std::string_view) { return f.byteWrites = true; }),
    faultSwitch("--signon-result", true,
                [](Faults& f, std::string_view v) {
                  // The bounds are spelled as uint8_t so that T is deduced alike from all
                  // arguments; plain 1 and 0xFF would be int and clash with the output. emplace
                  // makes the optional hold a value, which is what tells a forced result from
                  // none.
                  return number(v, std::uint8_t{1}, std::uint8_t{0xFF}, f.signOnResult.emplace());
                }),
    faultSwitch("--signon-e-result", true,
                [](Faults& f, std::string_view v) { return number<std::uint8_t>(v, 1, 0xFF, f.signOnEResult); }),
    faultSwitch("--auth-fault", true, [](Faults& f, std::string_view v) { return choice(v, kAuthFaults, f.authFault); }),
    faultSwitch("--vote", true, [](Faults& f, std::string_view v) { return vote(v, f.vote); }),
    faultSwitch("--vote-txn", true, [](Faults& f, std::string_view v) { return numbered(v, f.txnVotes, vote); }),
    faultSwitch("--confirm", true, [](Faults& f, std::string_view v) { return confirmReply(v, f.confirmReply); }),
    faultSwitch("--confirm-at", true, [](Faults& f, std::string_view v) { return numbered(v, f.confirmAt, confirmReply); }),
    faultSwitch("--password-reject", true,
                [](Faults& f, std::string_view v) { return number<std::uint8_t>(v, 1, 0xFF, f.passwordReject); }),
    faultSwitch("--registered-reason", true,
                [](Faults& f, std::string_view v) { return number<std::uint8_t>(v, 1, 0xFF, f.registeredReason); }),
    faultSwitch("--option-items-per-verb", true,
                [](Faults& f, std::string_view v) { return number<std::uint16_t>(v, 1, 0xFFFF, f.optionItemsPerVerb); }),
    faultSwitch("--missing-reason", true,
                [](Faults& f, std::string_view v) { return number<std::uint8_t>(v, 1, 0xFF, f.missingReason); }),
    faultSwitch("--media-class", true,
                [](Faults& f, std::string_view v) { return number<std::uint8_t>(v, 0, 0xFF, f.mediaClass); }),
    faultSwitch("--query-form", true, [](Faults& f, std::string_view v) { return choice(v, kQueryForms, f.queryForm); }),
    faultSwitch("--desc-confirm", true, [](Faults& f, std::string_view v) { return count(v, f.descConfirmEvery); }),
    faultSwitch("--desc-number", true, [](Faults& f, std::string_view v) { return choice(v, kDescNumbers, f.descNumber); }),
    faultSwitch("--stream-confirm", true, [](Faults& f, std::string_view v) { return count(v, f.streamConfirmEvery); }),
    faultSwitch("--retrieve-end", true, [](Faults& f, std::string_view v) { return vote(v, f.retrieveEnd); }),
    faultSwitch("--object-end", true,
                [](Faults& f, std::string_view v) {
                  // The value parser for numbered: any reason byte, 0 included, so "3=5" stores
                  // reason 5 for the third object.
                  return numbered(v, f.objectEnds, [](std::string_view r, std::uint8_t& out) {
                    return number<std::uint8_t>(r, 0, 0xFF, out);
                  });
                }),
    faultSwitch("--mount-at", true,
                [](Faults& f, std::string_view v) { return count(v, f.mountAt.emplace_back()); }),
    faultSwitch("--mount-volume", true, [](Faults& f, std::string_view v) { return text(v, f.mountVolume); }),
    faultSwitch("--mount-device", true, [](Faults& f, std::string_view v) { return text(v, f.mountDevice); }),
    faultSwitch("--restore-end", true,
                [](Faults& f, std::string_view v) { return number<std::uint8_t>(v, 0, 0xFF, f.restoreEnd); }),
    faultSwitch("--resume-ahead", true, [](Faults& f, std::string_view v) { return count(v, f.resumeAhead); }),
    faultSwitch("--fs-exists-reason", true,
                [](Faults& f, std::string_view v) { return number<std::uint8_t>(v, 1, 0xFF, f.fsExistsReason); }),
    faultSwitch("--fs-none", true,
                [](Faults& f, std::string_view v) { return choice(v, kFsNone, f.fsNoneCommits); }),
    faultSwitch("--hostile", true, [](Faults& f, std::string_view v) { return hostile(v, f.hostile); }),
    faultSwitch("--link-target", true, [](Faults& f, std::string_view v) { return text(v, f.linkTarget); }),
    faultSwitch("--sched-event", true, [](Faults& f, std::string_view v) { return schedText(v, f.sched.event); }),
    faultSwitch("--sched-wait", true, [](Faults& f, std::string_view v) { return u32(v, f.sched.wait); }),
    faultSwitch("--sched-action", true, [](Faults& f, std::string_view v) { return u32(v, f.sched.action); }),
    faultSwitch("--sched-options", true, [](Faults& f, std::string_view v) { return schedText(v, f.sched.options); }),
    faultSwitch("--sched-objects", true, [](Faults& f, std::string_view v) { return schedText(v, f.sched.objects); }),
    faultSwitch("--sched-start", true,
                [](Faults& f, std::string_view v) { return parseNetworkDate(v, f.sched.start.emplace()); }),
    faultSwitch("--sched-value", true, [](Faults& f, std::string_view v) { return u32(v, f.sched.value); }),
    faultSwitch("--sched-retries", true, [](Faults& f, std::string_view v) { return shortSetting(v, f.sched.retries); }),
    faultSwitch("--sched-retry-period", true,
                [](Faults& f, std::string_view v) { return shortSetting(v, f.sched.retryPeriod); }),
    faultSwitch("--sched-query-period", true,
                [](Faults& f, std::string_view v) { return shortSetting(v, f.sched.queryPeriod); }),
    faultSwitch("--sched-modes", true, [](Faults& f, std::string_view v) { return u32(v, f.sched.modes); }),
    faultSwitch("--start-reply", true, [](Faults& f, std::string_view v) { return confirmReply(v, f.sched.startReply); }),
    faultSwitch("--result-reply", true,
                [](Faults& f, std::string_view v) { return confirmReply(v, f.sched.resultReply); }),
    faultSwitch("--prompt", true, [](Faults& f, std::string_view v) { return prompt(v, f.sched.prompts); }),
};

}  // namespace

// Connections are numbered from 1. Null means that this one plays no faults. The pointer leads
// into this RunConfig, so it is good only while the config lives and its fault sets are not
// replaced.
const Faults* RunConfig::faultsFor(std::uint64_t served) const {
  // A set made with --conn comes first and is not bound by faultConns. With --fault-conns 2 and
  // --conn 5, connections 1 and 2 get the shared faults, 3 and 4 get null, and 5 gets its own set.
  if (auto it = connFaults.find(served); it != connFaults.end()) return &it->second;
  // 0 is the unset state and means no limit.
  return faultConns == 0 || served <= faultConns ? &faults : nullptr;
}

// Returns empty text on success and otherwise what to show the user: an error, or the usage text
// for --help, which the caller gets through the same channel. Arguments are taken from left to
// right, so an error ahead of --help is reported instead of the usage. With a non-empty result cfg
// may be partly filled.
std::string parseRunConfig(int argc, char** argv, RunConfig& cfg) {
  // The switches given after "--conn N", replayed onto a copy of the run's
  // faults once all of them are known.
  std::map<std::uint64_t, std::vector<std::pair<const Option*, std::string_view>>> scoped;
  // Empty while switches apply to all connections, else the number from the last --conn.
  std::optional<std::uint64_t> scope;
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (arg == "--help") return kUsage;
    // An optional, because "--signon-text=" gives an empty value on purpose, while "--signon-text"
    // takes its value from the next argument.
    std::optional<std::string_view> inlineValue;
    // Only the first equals sign splits, so "--node=ALPHA=abc" becomes "--node" with the value
    // "ALPHA=abc". A value in an argument of its own never passes through this split, as it is
    // consumed together with its switch.
    if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      inlineValue = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    // Handled outside the table because it changes where later switches go and sets no field
    // itself.
    if (arg == "--conn") {
      // With no argument left the value is empty, which count refuses, so a missing number is
      // reported as a bad value.
      std::string_view v = inlineValue ? *inlineValue : i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
      std::uint64_t n;
      if (v == "all") {
        scope.reset();
      } else if (count(v, n)) {
        scope = n;
        // The bare lookup creates an entry even if no fault switch follows. That matters: the
        // connection then gets a copy of the shared faults and plays them although --fault-conns
        // would have left it out.
        scoped[n];
      } else {
        return "bad value for --conn: " + std::string(v);
      }
      continue;
    }
    // The name must match in full, with no short forms. A stray word without dashes also ends up
    // here and is reported as an unknown option.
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
    bool ok;
    if (opt->run) {
      // A setting of the whole run cannot belong to one connection, so it is refused here and not
      // applied to all behind the user's back. After "--conn all" such switches are welcome again.
      if (scope) return std::string(arg) + " sets the whole run: give it before --conn";
      ok = opt->run(cfg, value);
    } else if (scope) {
      // A throwaway set, used only to check the value now, so that the error names this switch.
      // The replay below ignores the results because each value has passed here.
      Faults probe;
      ok = opt->fault(probe, value);
      // Keeps a pointer into the static table and a view into argv, both of which outlive this
      // function, so nothing needs to be copied.
      scoped[*scope].emplace_back(opt, value);
    } else {
      ok = opt->fault(cfg.faults, value);
    }
    if (!ok) return "bad value for " + std::string(arg) + ": " + std::string(value);
  }
  for (const auto& [n, switches] : scoped) {
    // Runs after the whole command line, so shared faults given behind "--conn all" are in the
    // copy too. Take "--vote commit --conn 2 --vote abort:4 --conn all --confirm no": connection 2
    // votes abort with reason 4 and also confirms with no, the others vote commit.
    Faults f = cfg.faults;
    // Played in the order given. Single values replace the shared ones, while lists and maps grow:
    // a --drop-on given for one connection adds to the shared --drop-on entries and does not
    // displace them.
    for (const auto& [opt, value] : switches) opt->fault(f, value);
    cfg.connFaults[n] = std::move(f);
  }
  // Left to the end so that no file is touched while the command line may still turn out to be
  // wrong. The files are read in the order given, into one list of policies, and the first error
  // ends the run of them.
  for (const auto& path : cfg.policyFiles)
    if (std::string err = readPolicyFile(path, cfg.policies); !err.empty()) return err;
  return {};
}

}  // namespace zqs
