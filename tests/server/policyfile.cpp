/*
 * Turns lines of key=value text into PolicySetup records that hold classes, which in turn hold
 * copy groups. Each line goes through splitLine, which gives a kind and a map of raw strings, and
 * then through readKeys, which looks every key up in the table for that kind and lets its reader
 * convert the value into the record. Nesting comes from line order alone: a new record is attached
 * to the last set, or the last class of the last set, in the output vector. The first error ends
 * the reading and travels back as text, with the file and line put in front by readPolicyFile.
 */
#include "policyfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>

namespace zqs {
namespace {

// A policy file is a few lines; anything larger is not one.
constexpr std::size_t kMaxLines = 10000;
constexpr std::size_t kMaxText = 255;
// The word and the plain number 10000 give the same stored value, so nothing later can tell which
// was written.
constexpr std::uint16_t kNoLimit = 10000;

// The lambda takes unsigned char because std::toupper is undefined for the negative values a plain
// char may hold.
std::string upper(std::string_view v) {
  std::string s(v);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Splits a line into its first word and key=value pairs. Returns false on a
// word that is not key=value or an unclosed quote.
bool splitLine(std::string_view line, std::string& verb, std::map<std::string, std::string>& kv, std::string& err) {
  // One index walks the line; each round of the loop takes one word, the first as the kind and the
  // others as pairs.
  std::size_t i = 0;
  // Yields false at the end of the line as well as on a non-blank, so the loops that run while it
  // is false need their own bound check.
  auto blank = [&] { return i < line.size() && (line[i] == ' ' || line[i] == '\t'); };
  bool first = true;
  while (i < line.size()) {
    while (blank()) i++;
    if (i == line.size()) break;
    std::size_t start = i;
    while (i < line.size() && !blank() && line[i] != '=') i++;
    std::string key(line.substr(start, i - start));
    // The first word stops at a blank, the end or an equals sign, and the last of these is an
    // error: "node=A" alone has no kind.
    if (first) {
      if (i < line.size() && line[i] == '=') return err = "a line starts with its kind", false;
      verb = key;
      first = false;
      continue;
    }
    // No blanks may stand before the equals sign: in "name =X" the key ends at the blank and is
    // refused.
    if (i == line.size() || line[i] != '=') return err = "\"" + key + "\" is not key=value", false;
    i++;
    std::string value;
    // A quote counts only directly after the equals sign, and the value runs to the next quote
    // with no escapes, so a quoted value can hold blanks but no double quote. An empty pair of
    // quotes gives an empty value.
    if (i < line.size() && line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return err = "unclosed quote", false;
      value = std::string(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      start = i;
      while (i < line.size() && !blank()) i++;
      value = std::string(line.substr(start, i - start));
    }
    // Refused here because the map would otherwise keep just the last value and lose the
    // repetition.
    if (kv.count(key)) return err = "\"" + key + "\" given twice", false;
    kv[key] = value;
  }
  return true;
}

template <typename T>
bool number(std::string_view v, T& out) {
  // from_chars stops at the first character it can't use, hence the test that it reached the end:
  // "12x" fails. A value too big for T fails through ec, so 256 does not fit a byte field.
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && end == v.data() + v.size() && !v.empty();
}

bool u16Value(std::string_view v, std::uint16_t& out) {
  if (v == "nolimit") {
    out = kNoLimit;
    return true;
  }
  return number(v, out);
}

// Names are tried first and digits second, so for the serialization "dynamic" gives 4 and "7"
// gives 7, a value without a name.
template <std::size_t N>
bool byteName(std::string_view v, const std::pair<std::string_view, std::uint8_t> (&names)[N], std::uint8_t& out) {
  for (const auto& [name, value] : names)
    if (v == name) return out = value, true;
  return number(v, out);
}

constexpr std::pair<std::string_view, std::uint8_t> kSerializations[] = {
    {"static", 1}, {"shrstatic", 2}, {"shrdynamic", 3}, {"dynamic", 4}};
constexpr std::pair<std::string_view, std::uint8_t> kModes[] = {{"modified", 1}, {"absolute", 2}};

// Up to 255 bytes are accepted; a longer value leaves the target as it was.
bool text(std::string_view v, std::string& out) {
  if (v.size() > kMaxText) return false;
  out = std::string(v);
  return true;
}

// One key's reader: false when the value does not fit.
template <typename Rec>
using KeyReader = std::function<bool(Rec&, std::string_view)>;

template <typename Rec>
bool readKeys(const std::map<std::string, std::string>& kv, const std::map<std::string_view, KeyReader<Rec>>& keys,
              std::initializer_list<std::string_view> required, Rec& rec, std::string& err) {
  // Missing keys are reported before any value is converted. After that the map gives the keys in
  // sorted order, so with two bad keys the error names the first by spelling, not by place on the
  // line. The record may be half filled on failure, and callers drop it.
  for (std::string_view r : required)
    if (!kv.count(std::string(r))) return err = "\"" + std::string(r) + "\" is required", false;
  for (const auto& [key, value] : kv) {
    auto it = keys.find(key);
    if (it == keys.end()) return err = "unknown key \"" + key + "\"", false;
    if (!it->second(rec, value)) return err = "bad value for " + key + ": " + value, false;
  }
  return true;
}

// Each reader converts and stores in one expression. The node is upper-cased here, which makes the
// test for a second set of the same node ignore case. The optional fields are engaged by emplace
// before parsing; a failed parse leaves them engaged, but the record is then discarded.
const std::map<std::string_view, KeyReader<PolicySetup>> kSetKeys = {
    {"node", [](PolicySetup& p, std::string_view v) { return !v.empty() && v.size() <= 64 && (p.node = upper(v), true); }},
    {"domain", [](PolicySetup& p, std::string_view v) { return text(v, p.domain); }},
    {"name", [](PolicySetup& p, std::string_view v) { return text(v, p.name); }},
    {"activated", [](PolicySetup& p, std::string_view v) { return parseNetworkDate(v, p.activated.emplace()); }},
    {"default", [](PolicySetup& p, std::string_view v) { return text(v, p.defaultClass); }},
    {"default-number", [](PolicySetup& p, std::string_view v) { return number(v, p.defaultNumber.emplace()); }},
    {"grace", [](PolicySetup& p, std::string_view v) { return number(v, p.grace); }},
    {"v2070", [](PolicySetup& p, std::string_view v) { return u16Value(v, p.value2070); }},
    {"v2080", [](PolicySetup& p, std::string_view v) { return u16Value(v, p.value2080); }},
};

const std::map<std::string_view, KeyReader<ClassSetup>> kClassKeys = {
    {"name", [](ClassSetup& c, std::string_view v) { return !v.empty() && text(v, c.name); }},
    {"number", [](ClassSetup& c, std::string_view v) { return number(v, c.number); }},
    {"description", [](ClassSetup& c, std::string_view v) { return text(v, c.description); }},
    {"technique", [](ClassSetup& c, std::string_view v) { return number(v, c.technique); }},
    {"v3050", [](ClassSetup& c, std::string_view v) { return u16Value(v, c.value3050); }},
    {"flag", [](ClassSetup& c, std::string_view v) { return number(v, c.flag3060); }},
    {"text", [](ClassSetup& c, std::string_view v) { return text(v, c.text3070); }},
};

// Keys both kinds of copy group take.
std::map<std::string_view, KeyReader<CopyGroupSetup>> groupKeys(bool archive) {
  std::map<std::string_view, KeyReader<CopyGroupSetup>> keys = {
      {"name", [](CopyGroupSetup& g, std::string_view v) { return text(v, g.name); }},
      {"number", [](CopyGroupSetup& g, std::string_view v) { return number(v, g.number); }},
      {"frequency", [](CopyGroupSetup& g, std::string_view v) { return u16Value(v, g.frequency); }},
      {"serialization", [](CopyGroupSetup& g, std::string_view v) { return byteName(v, kSerializations, g.serialization); }},
      {"mode", [](CopyGroupSetup& g, std::string_view v) { return byteName(v, kModes, g.mode); }},
      {"destination", [](CopyGroupSetup& g, std::string_view v) { return text(v, g.destination); }},
  };
  // The keys differ by kind, so "retain" on a backup line or "versions" on an archive line ends as
  // an unknown key.
  if (archive) {
    keys["retain"] = [](CopyGroupSetup& g, std::string_view v) { return u16Value(v, g.retain); };
  } else {
    const char* names[] = {"versions", "versions-deleted", "retain-extra", "retain-only"};
    // The index is captured by value, as the readers outlive the loop. The order of the names
    // fixes the slot: "versions" fills backupValues[0] and "retain-only" fills backupValues[3].
    for (std::size_t i = 0; i < 4; i++)
      keys[names[i]] = [i](CopyGroupSetup& g, std::string_view v) { return u16Value(v, g.backupValues[i]); };
  }
  return keys;
}

}  // namespace

std::uint32_t PolicySetup::defaultClassNumber() const {
  // An explicit number wins even if it fits no class. Otherwise the first class in file order with
  // exactly this name, case included, gives it.
  if (defaultNumber) return *defaultNumber;
  for (const auto& c : classes)
    if (c.name == defaultClass) return c.number;
  return 0;
}

std::string readPolicyFile(const std::string& path, std::vector<PolicySetup>& out) {
  std::ifstream in(path);
  if (!in) return path + ": cannot be read";
  // Built once per call and used for each copy group line.
  const auto archiveKeys = groupKeys(true), backupKeys = groupKeys(false);
  std::string line, err;
  for (std::size_t n = 1; std::getline(in, line); n++) {
    auto where = [&] { return path + ":" + std::to_string(n) + ": "; };
    if (n > kMaxLines) return where() + "too many lines";
    std::string_view v = line;
    if (std::size_t first = v.find_first_not_of(" \t"); first != std::string_view::npos && v[first] == '#') continue;
    std::string verb;
    std::map<std::string, std::string> kv;
    if (!splitLine(v, verb, kv, err)) return where() + err;
    if (verb.empty()) continue;
    if (verb == "set") {
      PolicySetup p;
      if (!readKeys(kv, kSetKeys, {"node", "default"}, p, err)) return where() + err;
      // Looks at everything in the vector, including sets that were there before this call. On an
      // error the sets already added stay in it.
      auto same = std::find_if(out.begin(), out.end(), [&](const PolicySetup& o) { return o.node == p.node; });
      if (same != out.end()) return where() + "a second set for " + p.node;
      out.push_back(std::move(p));
    } else if (verb == "class") {
      if (out.empty()) return where() + "a class before any set";
      ClassSetup c;
      if (!readKeys(kv, kClassKeys, {"name", "number"}, c, err)) return where() + err;
      out.back().classes.push_back(std::move(c));
    } else if (verb == "backup" || verb == "archive") {
      if (out.empty() || out.back().classes.empty()) return where() + "a copy group before any class";
      CopyGroupSetup g;
      // The kind and its default pool are set before the keys are read, so that a "destination"
      // key can replace the default.
      g.archive = verb == "archive";
      g.destination = g.archive ? "ARCHIVEPOOL" : "BACKUPPOOL";
      if (!readKeys(kv, g.archive ? archiveKeys : backupKeys, {"number"}, g, err)) return where() + err;
      out.back().classes.back().groups.push_back(std::move(g));
    } else {
      return where() + "unknown kind \"" + verb + "\"";
    }
  }
  return {};
}

}  // namespace zqs
