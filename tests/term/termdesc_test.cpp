// The line editor's key tables: the rows as each terminal type must have
// them, what typing each row's bytes gives, and how the tables stand
// against the terminals' terminfo entries.
#include <gtest/gtest.h>
#include <term.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "termdesc.h"

namespace {

const char* const kTerms[] = {"xterm", "pqwterm", "dtterm", "iris-ansi", "ansi-term", "vt100", "link220"};

// The rows in which the terminal types differ, one column per type in the
// order of kTerms. "" means the type has no such row; "-" a placeholder
// (length 0); a hex string the row's bytes. ">N" after the bytes gives what
// typing them yields when that is not the row's own code: an earlier row
// with the same bytes wins, and a row stored shorter than its bytes never
// matches (typing them is an unknown sequence: the bell).
struct KeyRow {
  int code;
  const char* name;
  const char* bytes[7];
};
const KeyRow kRows[] = {
    {59, "F1", {"1b5b31317e", "1b5b30303171", "1b5b31317e", "1b5b30303171", "1b5b4d", "1b4f50", "1b4f50"}},
    {61, "F3", {"1b5b31337e", "1b5b30303371", "1b5b31337e", "1b5b30303371", "1b5b4f", "1b4f52", "1b4f52"}},
    {51, "Insert", {"1b5b327e", "1b5b31333971", "1b5b327e", "1b5b31333971", "1b5b4c", "", "1b5b317e"}},
    {72, "Home", {"1b5b00", "1b5b48", "-", "-", "1b5b48", "1b5b48", "1b5b327e"}},
    {52, "End", {"1b5b00>72", "1b5b31343671", "-", "-", "1b5b46", "", "1b5b357e"}},
    {80, "Delete", {"7f", "1b5b50", "1b5b337e", "7f", "", "", "1b5b347e"}},
    {147, "Ctrl delete", {"7f>80", "1b5b31343271", "1b5b337e>80", "1b5b31343271", "", "", "1b5b347e>80"}},
    {65, "Up arrow", {"1b5b41", "1b5b41", "1b5b41", "1b5b41", "1b5b41", "1b5b41", "1b5b41"}},
    {66, "Down arrow", {"1b5b42", "1b5b42", "1b5b42", "1b5b42", "1b5b42", "1b5b42", "1b5b42"}},
    {67, "Right arrow", {"1b5b43", "1b5b43", "1b5b43", "1b5b43", "1b5b43", "1b5b43", "1b5b43"}},
    {68, "Left arrow", {"1b5b44", "1b5b44", "1b5b44", "1b5b44", "1b5b44", "1b5b44", "1b5b44"}},
    {54, "Ctrl right", {"1b5b43>67", "1b5b31363871", "1b5b43>67", "1b5b31363871", "1b5b43>67", "", "1b5b43>67"}},
    {53, "Ctrl left", {"1b5b44>68", "1b5b31353971", "1b5b44>68", "1b5b31353971", "1b5b44>68", "", "1b5b44>68"}},
    {90, "Tab left", {"09>9", "1b5b5a", "1b5b5a/1>7", "1b5b5a", "1b5b5a", "", ""}},
};

struct Cell {
  bool present = false;
  bool placeholder = false;
  std::string bytes;
  int storedLen = 0;
  int yields = 0;
};

Cell parseCell(const char* text, int code) {
  Cell c;
  std::string t(text);
  if (t.empty()) return c;
  c.present = true;
  if (t == "-") {
    c.placeholder = true;
    return c;
  }
  c.yields = code;
  size_t gt = t.find('>');
  if (gt != std::string::npos) {
    c.yields = std::stoi(t.substr(gt + 1));
    t.erase(gt);
  }
  size_t slash = t.find('/');
  std::string hex = t.substr(0, slash);
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') { ++i; continue; }
    c.bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  c.storedLen = slash == std::string::npos ? static_cast<int>(c.bytes.size()) : std::stoi(t.substr(slash + 1));
  return c;
}

const termType_t& typeNamed(const char* term) {
  size_t n = 0;
  const termType_t* all = termTypes(&n);
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(all[i].term, term) == 0) return all[i];
  ADD_FAILURE() << "no table for " << term;
  return all[0];
}

const termDesc_t* rowOf(const termType_t& t, int code) {
  for (int i = 0; i < t.size; ++i)
    if (t.table[i].code == code) return &t.table[i];
  return nullptr;
}

struct Feed {
  std::string bytes;
  size_t at = 1;  // the escape byte was read
  static int next(void* self) {
    auto* f = static_cast<Feed*>(self);
    return f->at < f->bytes.size() ? static_cast<unsigned char>(f->bytes[f->at++]) : -1;
  }
};

// What the editor makes of a key's bytes arriving together.
int keyOf(const termType_t& t, const std::string& bytes) {
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (first != 0x1b) return termLookupByte(t.table, t.size, first);
  if (bytes.size() == 1) return 27;  // a lone escape key
  Feed f{bytes};
  int code = termMatchEscape(t.table, t.size, Feed::next, &f);
  return code < 0 ? K_BEEP : code;
}

TEST(KeyTables, EachTypeHasTheRowsItsTerminalSends) {
  for (size_t col = 0; col < std::size(kTerms); ++col) {
    const termType_t& t = typeNamed(kTerms[col]);
    for (const KeyRow& r : kRows) {
      SCOPED_TRACE(std::string(kTerms[col]) + " " + r.name);
      Cell c = parseCell(r.bytes[col], r.code);
      const termDesc_t* row = rowOf(t, r.code);
      if (!c.present) {
        EXPECT_EQ(row, nullptr);
        continue;
      }
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row->name, r.name);
      if (c.placeholder) {
        EXPECT_EQ(row->len, 0);
        continue;
      }
      EXPECT_EQ(row->len, c.storedLen);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(row->seq), c.bytes.size()), c.bytes);
      EXPECT_EQ(keyOf(t, c.bytes), c.yields);
    }
  }
}

TEST(KeyTables, SingleByteRowsAndSizes) {
  const std::map<std::string, int> sizes = {{"xterm", 25}, {"pqwterm", 25}, {"dtterm", 25}, {"iris-ansi", 25},
                                            {"ansi-term", 23}, {"vt100", 18}, {"link220", 24}};
  const std::pair<unsigned char, int> singles[] = {{0x03, 3}, {0x04, 4}, {0x07, 7}, {0x08, 8}, {0x09, 9},
                                                   {0x0a, 10}, {0x0c, 12}, {0x0d, 13}, {0x12, 18}, {0x1a, 26}};
  for (const char* term : kTerms) {
    SCOPED_TRACE(term);
    const termType_t& t = typeNamed(term);
    EXPECT_EQ(t.size, sizes.at(term));
    for (auto [byte, code] : singles) EXPECT_EQ(termLookupByte(t.table, t.size, byte), code);
    // A printable character is no key of any table, and a zero byte never
    // matches a placeholder.
    EXPECT_EQ(termLookupByte(t.table, t.size, 'A'), -1);
    EXPECT_EQ(termLookupByte(t.table, t.size, 0), -1);
  }
}

TEST(KeyTables, UnknownAndCutSequences) {
  const termType_t& x = typeNamed("xterm");
  EXPECT_EQ(keyOf(x, "\x1b[Q"), K_BEEP);     // past every row
  EXPECT_EQ(keyOf(x, "\x1b[1"), K_BEEP);     // the input ended inside F1's bytes
  EXPECT_EQ(keyOf(x, "\x1bOA"), K_BEEP);     // the application-mode arrow is not in the table
  EXPECT_EQ(keyOf(x, "\x1b[11~"), K_F1);
  EXPECT_EQ(keyOf(typeNamed("vt100"), "\x1bOA"), K_BEEP);
  EXPECT_EQ(keyOf(typeNamed("vt100"), "\x1b[3~"), K_BEEP);
}

TEST(KeyTables, TermChoosesByExactName) {
  EXPECT_STREQ(termTypeFor("vt100")->term, "vt100");
  EXPECT_STREQ(termTypeFor("link220")->term, "link220");
  for (const char* other : {"xterm-256color", "VT100", "", "screen"}) EXPECT_STREQ(termTypeFor(other)->term, "xterm");
  EXPECT_STREQ(termTypeFor(nullptr)->term, "xterm");
}

// The terminfo entry of a type, where this machine has one.
std::optional<std::map<std::string, std::string>> terminfoKeys(const char* term) {
  int err = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(const_cast<char*>(term), 1, &err) != 0) {
    set_curterm(saved);
    return std::nullopt;
  }
  std::map<std::string, std::string> keys;
  for (const char* cap : {"kf1", "kf3", "kich1", "khome", "kend", "kdch1", "kcuu1", "kcud1", "kcuf1", "kcub1", "kcbt"}) {
    char* s = tigetstr(const_cast<char*>(cap));
    if (s && s != reinterpret_cast<char*>(-1)) keys[cap] = s;
  }
  TERMINAL* mine = cur_term;
  set_curterm(saved);
  del_curterm(mine);
  return keys;
}

// Where the editor's tables and the terminfo entries disagree, the tables
// hold: they are what the editor has always recognised (xterm's function
// keys of old, normal-mode cursor keys, the delete key as 7f). This pins
// every such difference, so that a change to either side shows.
TEST(KeyTables, AgainstTerminfo) {
  enum Verdict { Same, Differs };
  struct Cap {
    const char* cap;
    int code;
  };
  const Cap caps[] = {{"kf1", 59},   {"kf3", 61},   {"kich1", 51}, {"khome", 72}, {"kend", 52},  {"kdch1", 80},
                      {"kcuu1", 65}, {"kcud1", 66}, {"kcuf1", 67}, {"kcub1", 68}, {"kcbt", 90}};
  const std::map<std::string, std::vector<Verdict>> expected = {
      // kf1 kf3 kich1 khome kend kdch1 kcuu1 kcud1 kcuf1 kcub1 kcbt
      {"xterm", {Differs, Differs, Same, Differs, Differs, Differs, Differs, Differs, Differs, Differs, Differs}},
      {"dtterm", {Same, Same, Same, Same, Same, Same, Same, Same, Same, Same, Same}},
      {"iris-ansi", {Same, Same, Same, Differs, Differs, Same, Same, Same, Same, Same, Same}},
      {"vt100", {Same, Same, Same, Differs, Same, Same, Differs, Differs, Differs, Differs, Same}},
  };
  for (const auto& [term, verdicts] : expected) {
    SCOPED_TRACE(term);
    auto info = terminfoKeys(term.c_str());
    if (!info) {
      ADD_FAILURE() << "no terminfo entry for " << term << " (Debian ncurses-term)";
      continue;
    }
    const termType_t& t = typeNamed(term.c_str());
    for (size_t i = 0; i < std::size(caps); ++i) {
      SCOPED_TRACE(caps[i].cap);
      // What the editor recognises for the key: nothing, or the bytes that
      // give its code.
      std::optional<std::string> ours;
      if (const termDesc_t* row = rowOf(t, caps[i].code); row && row->len > 0) {
        std::string b(reinterpret_cast<const char*>(row->seq), row->len);
        if (keyOf(t, b) == caps[i].code) ours = b;
      }
      auto it = info->find(caps[i].cap);
      std::optional<std::string> theirs;
      if (it != info->end()) theirs = it->second;
      bool same = ours == theirs;
      EXPECT_EQ(same ? Same : Differs, verdicts[i])
          << "table " << (ours ? *ours : "(none)") << ", terminfo " << (theirs ? *theirs : "(none)");
    }
  }
}

}  // namespace
