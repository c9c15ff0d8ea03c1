// guihelpc: the help texts of zqv -> its help volume, the files
// "zqvhelp.key" and "zqvhelp.text" that the program's help window reads.
//
// Source: sections, each begun by a line "@ RES LEVEL TITLE": the
// resource number the windows name ("res" and the number), the level in
// the list (1 a top section, 2 and 3 indented below it) and the title.
// Every other line is the section's text (at most 76 characters, no tab;
// "#" in the first column begins a comment).
//
// The text file holds every section in order: its title, a line of "-"
// as long, the text, and an empty line. The key file has one line a
// section, "LINE:RESn:LEVEL: TITLE", where LINE is the line of the text
// file (counted from 1) that holds the section's title.
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kWidth = 76;
constexpr int kDeepest = 3;

struct Section {
  unsigned res = 0;
  int level = 1;
  std::string title;
  std::vector<std::string> lines;
};

[[noreturn]] void fail(const std::string& where, const std::string& why) {
  std::cerr << where << ": " << why << "\n";
  std::exit(1);
}

Section header(const std::string& line, const std::string& where) {
  std::istringstream in(line.substr(1));
  Section s;
  long res = -1, level = 0;
  if (!(in >> res >> level) || res < 0 || res > 999999) fail(where, "a section line is \"@ RES LEVEL TITLE\"");
  if (level < 1 || level > kDeepest) fail(where, "the level is 1 to 3");
  std::getline(in >> std::ws, s.title);
  if (s.title.empty() || s.title.size() > kWidth) fail(where, "the title is 1 to 76 characters");
  s.res = static_cast<unsigned>(res);
  s.level = static_cast<int>(level);
  return s;
}

std::vector<Section> read(const char* path) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot be read");
  std::vector<Section> sections;
  std::set<unsigned> seen;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string where = std::string(path) + ":" + std::to_string(number);
    if (!line.empty() && line[0] == '#') continue;
    if (line.find('\t') != std::string::npos || line.find('\r') != std::string::npos)
      fail(where, "tabs and carriage returns are not taken");
    if (!line.empty() && line[0] == '@') {
      Section s = header(line, where);
      if (!seen.insert(s.res).second) fail(where, "resource " + std::to_string(s.res) + " has a section already");
      if (s.level > 1 && sections.empty()) fail(where, "the first section is a top section");
      sections.push_back(s);
      continue;
    }
    if (line.size() > kWidth) fail(where, "the line is longer than 76 characters");
    if (sections.empty()) {
      if (!line.empty()) fail(where, "text before the first section");
      continue;
    }
    sections.back().lines.push_back(line);
  }
  if (sections.empty()) fail(path, "holds no section");
  return sections;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: guihelpc SOURCE KEYFILE TEXTFILE\n";
    return 2;
  }
  std::vector<Section> sections = read(argv[1]);
  std::ofstream key(argv[2]), text(argv[3]);
  if (!key) fail(argv[2], "cannot be written");
  if (!text) fail(argv[3], "cannot be written");
  unsigned line = 1;
  for (Section& s : sections) {
    // A section's own blank lines at its end would only widen the gap.
    while (!s.lines.empty() && s.lines.back().empty()) s.lines.pop_back();
    key << line << ":RES" << s.res << ":" << s.level << ": " << s.title << "\n";
    text << s.title << "\n" << std::string(s.title.size(), '-') << "\n";
    for (const std::string& l : s.lines) text << l << "\n";
    text << "\n";
    line += 3 + static_cast<unsigned>(s.lines.size());
  }
  key.close();
  text.close();
  if (!key || !text) fail(argv[2], "could not be written whole");
  return 0;
}
