// The graphical client's preferences file (".tavorc"), as the keyed store
// reads it, answers from it, changes it and writes it back.
//
// Input: two parameter bytes, a key and a value (each up to a newline),
// then the file.
//   byte 0: how the value is set: 0 setString, 1 setInt, 2 setDouble,
//           3 cgDeleteItem
//   byte 1: a number for setInt and setDouble
// Oracles:
// - the lines are the file's, a line longer than the longest this program
//   writes (499 characters) cut into pieces of that length, each without
//   its trailing line ends and read to its first 0 byte;
// - every key (a line's text before its first blank or "=") reads the value
//   of the first line that holds it, as the reference lookup finds it (cut
//   to the caller's buffer);
// - after a set, the key reads what was set, every other key what it read
//   before, and the lines that hold no key stay; after a delete the key's
//   first line is gone;
// - what is saved reads back as the same lines, and saving it again writes
//   the same bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "basedataserver.h"
#include "fuzzsupport.h"

namespace {

constexpr size_t kPiece = 499;

std::vector<std::string> referenceLines(const std::string& file) {
  std::vector<std::string> out;
  for (size_t at = 0; at < file.size();) {
    // Up to kPiece characters, or through the first newline.
    size_t nl = file.find('\n', at);
    size_t end = std::min(nl == std::string::npos ? file.size() : nl + 1, at + kPiece);
    std::string piece = file.substr(at, end - at);
    // A piece that ends just before its line's newline takes the newline
    // too: the line fitted, and is not followed by an empty one.
    if (end < file.size() && file[end] == '\n' && piece.size() == kPiece && piece.back() != '\n') {
      piece += '\n';
      ++end;
    }
    at = end;
    piece = piece.substr(0, piece.find('\0'));
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.pop_back();
    out.push_back(piece);
  }
  return out;
}

std::vector<std::string> linesOf(TextStoreClass* s) {
  std::vector<std::string> out;
  for (int i = 0; i < s->getNumberOfLines(); ++i) out.emplace_back(s->getLine(i));
  return out;
}

// A key as a line names it: no blank, no "=", not empty.
std::string keyOf(const std::string& line) { return line.substr(0, line.find_first_of(" =")); }

// The reference lookup: the first line that holds the key followed by "=",
// a blank or its end; blanks, then one "=", skipped.
bool lookup(const std::vector<std::string>& lines, const std::string& key, std::string* value) {
  for (const std::string& l : lines) {
    if (l.compare(0, key.size(), key) != 0) continue;
    size_t p = key.size();
    if (p < l.size() && l[p] != '=' && l[p] != ' ') continue;
    while (p < l.size() && l[p] == ' ') ++p;
    if (p < l.size() && l[p] == '=') ++p;
    *value = l.substr(p);
    return true;
  }
  return false;
}

std::string valueOf(DcgBaseDataServer& d, const std::string& key) {
  char buf[DcgBaseDataServer::kValueSize];
  std::memset(buf, 0x5A, sizeof buf);
  if (!d.getString(key.c_str(), buf)) return "\x01(none)";
  FUZZ_CHECK(std::memchr(buf, 0, sizeof buf) != nullptr, "a value without its terminator");
  return buf;
}

std::string upToNewline(fuzz::Params& in) {
  std::string_view r = in.rest();
  size_t nl = r.find('\n');
  std::string out(r.substr(0, nl));
  for (size_t i = 0; i < (nl == std::string_view::npos ? r.size() : nl + 1); ++i) in.byte();
  return out.substr(0, out.find('\0'));
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  fuzz::Params in(data, size);
  const int how = in.byte() % 4;
  const int number = static_cast<int8_t>(in.byte());
  const std::string key = upToNewline(in), value = upToNewline(in);
  const std::string file(in.rest());
  const std::string path = fuzz::scratchPath("tavorc"), saved = fuzz::scratchPath("tavorc.saved");
  fuzz::writeFile(path, file.data(), file.size());
  {
    DcgBaseDataServer d(path.c_str());
    const std::vector<std::string> lines = linesOf(d.getStore());
    FUZZ_CHECK(lines == referenceLines(file), "the lines differ from the file's (%zu lines, %zu expected)",
               lines.size(), referenceLines(file).size());
    FUZZ_CHECK(d.isLoaded() == !lines.empty(), "loaded");
    std::map<std::string, std::string> before;
    for (const std::string& l : lines) {
      std::string k = keyOf(l), v;
      if (k.empty() || before.count(k)) continue;
      FUZZ_CHECK(lookup(lines, k, &v), "a line's own key is not found");
      FUZZ_CHECK(valueOf(d, k) == v.substr(0, DcgBaseDataServer::kValueSize - 1), "key '%s' reads otherwise", k.c_str());
      before[k] = v;
    }

    const bool plainKey = !key.empty() && key.find_first_of(" =\r") == std::string::npos;
    int set = 0;
    std::string want;
    switch (how) {
      case 0:
        set = d.setString(key.c_str(), value.c_str());
        want = value;
        FUZZ_CHECK(set == (key.size() + value.size() < 490 && (key + value).find('\r') == std::string::npos),
                   "setString of %zu and %zu characters: %d", key.size(), value.size(), set);
        break;
      case 1:
        set = d.setInt(key.c_str(), number);
        want = std::to_string(number);
        break;
      case 2: {
        set = d.setDouble(key.c_str(), number / 4.0);
        char b[64];
        std::snprintf(b, sizeof b, "%g", number / 4.0);
        want = b;
        break;
      }
      default:
        set = d.cgDeleteItem(key.c_str());
        break;
    }
    if (plainKey && set) {
      if (how == 3) {
        std::string v;
        std::vector<std::string> rest = lines;
        for (auto it = rest.begin(); it != rest.end(); ++it)
          if (lookup({*it}, key, &v)) {
            rest.erase(it);
            break;
          }
        FUZZ_CHECK(linesOf(d.getStore()) == rest, "the delete removed other than the key's first line");
      } else {
        FUZZ_CHECK(valueOf(d, key) == want, "key '%s' does not read what was set", key.c_str());
      }
      for (const auto& [k, v] : before)
        if (k != key)
          FUZZ_CHECK(valueOf(d, k) == v.substr(0, DcgBaseDataServer::kValueSize - 1), "setting '%s' changed key '%s'",
                     key.c_str(), k.c_str());
      for (const std::string& l : lines)
        if (keyOf(l).empty()) {
          bool still = false;
          for (const std::string& m : linesOf(d.getStore())) still = still || m == l;
          FUZZ_CHECK(still, "a line without a key went");
        }
    }

    unlink(saved.c_str());
    d.saveAllData(saved.c_str());
    const std::vector<std::string> now = linesOf(d.getStore());
    bool exists = false;
    const std::string written = fuzz::readFile(saved, &exists);
    if (exists) {
      DcgBaseDataServer back(saved.c_str());
      FUZZ_CHECK(linesOf(back.getStore()) == now, "what was saved reads back otherwise");
      const std::string again = fuzz::scratchPath("tavorc.again");
      FUZZ_CHECK(back.getStore()->saveToFile(again.c_str()) == 0, "cannot save again");
      FUZZ_CHECK(fuzz::readFile(again) == written, "saving what was read back writes other bytes");
      unlink(again.c_str());
    }
  }
  heap.check();
  return 0;
}
