// helpc: the help texts of zqvc -> the binary help file "zqvc.hlp".
//
// Source: "WIDTH n" once, then topics. "TOPIC title" begins a topic that
// the index lists; "MORE" continues the topic in a record of its own,
// chained from the one before; every other line is text (at most WIDTH
// characters; "#" in the first column begins a comment). The file, all
// numbers big-endian: a 6-byte header (link count, contents count, line
// width), the link records (6 bytes: 0, key, contents index), the contents
// records (60 bytes: type, next, text offset, line count, 48-byte title)
// and the text, every line exactly WIDTH bytes, blank-padded.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr size_t kTitleSize = 48;
constexpr size_t kHeaderSize = 6, kLinkSize = 6, kContentsSize = 60;
constexpr uint16_t kTypeIndexed = 1, kTypeContinued = 0;

struct Record {
  uint16_t type = 0;
  uint16_t next = 0;
  std::string title;
  std::vector<std::string> lines;
};

[[noreturn]] void fail(const std::string& where, const std::string& why) {
  std::cerr << where << ": " << why << "\n";
  std::exit(1);
}

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: helpc SOURCE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) fail(argv[1], "cannot be read");
  size_t width = 0;
  std::vector<Record> records;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string where = std::string(argv[1]) + ":" + std::to_string(number);
    if (!line.empty() && line[0] == '#') continue;
    if (line.rfind("WIDTH ", 0) == 0) {
      width = std::stoul(line.substr(6));
      if (width < 20 || width > 200) fail(where, "WIDTH must be 20 to 200");
    } else if (line.rfind("TOPIC ", 0) == 0) {
      Record r;
      r.type = kTypeIndexed;
      r.title = line.substr(6);
      if (r.title.size() > kTitleSize) fail(where, "a title holds at most 48 characters");
      records.push_back(r);
    } else if (line == "MORE") {
      if (records.empty()) fail(where, "MORE before the first TOPIC");
      records.back().next = static_cast<uint16_t>(records.size());
      records.emplace_back();
      records.back().type = kTypeContinued;
    } else {
      if (records.empty()) {
        if (line.empty()) continue;
        fail(where, "text before the first TOPIC");
      }
      if (width == 0) fail(where, "text before WIDTH");
      if (line.size() > width) fail(where, "a line longer than WIDTH");
      records.back().lines.push_back(line);
    }
  }
  if (records.empty()) fail(argv[1], "no topic");
  if (records.size() > 0xFFFE) fail(argv[1], "too many records");
  // Trailing empty lines of a record are not shown.
  for (auto& r : records)
    while (!r.lines.empty() && r.lines.back().empty()) r.lines.pop_back();

  std::vector<uint16_t> indexed;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].type == kTypeIndexed) indexed.push_back(static_cast<uint16_t>(i));
  uint16_t links = static_cast<uint16_t>(indexed.size() + 1);
  uint16_t contents = static_cast<uint16_t>(records.size());
  std::string out;
  put16(out, links);
  put16(out, contents);
  put16(out, static_cast<uint32_t>(width));
  for (uint16_t c : indexed) {
    put16(out, 0);
    put16(out, c);
    put16(out, c);
  }
  uint32_t offset = static_cast<uint32_t>(kHeaderSize + kLinkSize * indexed.size() + kContentsSize * records.size());
  for (const auto& r : records) {
    put16(out, r.type);
    put16(out, r.next);
    put32(out, offset);
    put32(out, static_cast<uint32_t>(r.lines.size()));
    std::string title = r.title;
    title.resize(kTitleSize, '\0');
    out += title;
    offset += static_cast<uint32_t>(r.lines.size() * width);
  }
  for (const auto& r : records)
    for (std::string l : r.lines) {
      l.resize(width, ' ');
      out += l;
    }
  std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
  o << out;
  if (!o) fail(argv[2], "cannot be written");
  return 0;
}
