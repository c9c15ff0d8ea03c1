// Compiles the message source (messages.txt) into the message repository
// file and into the table of insert signatures that the reader checks every
// repository text against.
//
//   msgc messages.txt zqcameng.txt msgsig.cpp
#include "msgfmt.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kSeverities = "ZTRKIWESL";
constexpr size_t kSegmentMax = 511;
constexpr size_t kTextMax = 3584 - 10;  // room for the identifier and the NUL

struct Message {
  unsigned number = 0;
  int severity = 0;
  std::string response;
  std::string text;  // as stored: plain printf text or the ordered form
  std::string signature;
};

[[noreturn]] void fail(const std::string& where, const std::string& why) {
  std::cerr << where << ": " << why << "\n";
  std::exit(1);
}

std::string unescape(const std::string& in, const std::string& where) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out.push_back(in[i]);
      continue;
    }
    if (++i == in.size()) fail(where, "text ends with a lone backslash");
    switch (in[i]) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      default: fail(where, std::string("unknown escape \\") + in[i]);
    }
  }
  return out;
}

// "%2$s and %1$d" becomes the ordered form: inserts in text order, each
// argument (counted from 1 in the text) mapped to its insert.
std::string compileOrdered(const std::string& t, const std::string& where) {
  std::vector<std::string> pieces(1);
  std::vector<std::string> specs;
  std::vector<int> argOf;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '%') {
      pieces.back().push_back(t[i]);
      continue;
    }
    if (i + 1 < t.size() && t[i + 1] == '%') {
      pieces.back().push_back('%');
      ++i;
      continue;
    }
    size_t j = i + 1;
    int arg = 0;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') arg = arg * 10 + (t[j++] - '0');
    if (j >= t.size() || t[j] != '$' || arg < 1)
      fail(where, "a text with numbered inserts must number every insert");
    std::string spec(1, '%');
    spec.append(t, j + 1);
    msgfmt::Conv c;
    if (!msgfmt::parseConv(spec, 0, c) || !c.cls || c.stars)
      fail(where, "unsupported numbered insert");
    specs.push_back(spec.substr(0, c.end));
    argOf.push_back(arg - 1);
    pieces.emplace_back();
    i = j + c.end - 1;
  }
  int n = static_cast<int>(specs.size());
  if (n > msgfmt::kMaxInserts) fail(where, "more than 32 inserts");
  std::vector<int> order(n, -1);
  for (int k = 0; k < n; ++k) {
    if (argOf[k] >= n || order[argOf[k]] != -1)
      fail(where, "numbered inserts must be 1 to n, each once");
    order[argOf[k]] = k;
  }
  std::string out;
  out.push_back('\0');
  out.push_back(static_cast<char>(n));
  for (int v : order) out.push_back(static_cast<char>(v));
  for (const std::string& s : specs) {
    msgfmt::Conv c;
    msgfmt::parseConv(s, 0, c);
    int type = c.cls == 's' || c.cls == 'p' ? msgfmt::kTypeString
             : c.cls == 'd'                 ? msgfmt::kTypeDouble
             : c.letter == 'c'              ? msgfmt::kTypeChar
                                            : msgfmt::kTypeInt;
    out.push_back('\0');  // no '*' arguments
    out.push_back(static_cast<char>(type));
    out += s;
    out.push_back('\0');
  }
  for (const std::string& p : pieces) {
    out += p;
    out.push_back('\0');
  }
  return out;
}

Message parseLine(const std::string& line, const std::string& where) {
  std::istringstream in(line);
  Message m;
  std::string num, sev;
  if (!(in >> num >> sev)) fail(where, "expected NUMBER SEVERITY TEXT");
  for (char ch : num)
    if (ch < '0' || ch > '9') fail(where, "bad message number");
  if (num.size() > 5 || std::stoul(num) < 1 || std::stoul(num) > 65535)
    fail(where, "message number out of range 1..65535");
  m.number = static_cast<unsigned>(std::stoul(num));
  size_t colon = sev.find(':');
  std::string letter = sev.substr(0, colon);
  if (colon != std::string::npos) m.response = sev.substr(colon + 1);
  if (letter.size() != 1 || kSeverities.find(letter[0]) == std::string_view::npos)
    fail(where, "severity must be one letter of ZTRKIWES");
  m.severity = static_cast<int>(kSeverities.find(letter[0]));
  if (m.severity > 7) fail(where, "the repository stores severities Z to S only");
  if (m.response.size() > 7) fail(where, "a response string holds at most 7 letters");
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.erase(0, 1);
  std::string text = unescape(rest, where);
  bool numbered = false;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] == '%') { ++i; continue; }
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
      size_t j = i + 1;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      if (j < text.size() && text[j] == '$') numbered = true;
    }
  }
  m.text = numbered ? compileOrdered(text, where) : text;
  if (!msgfmt::textSignature(m.text, m.signature)) fail(where, "refused conversion in text");
  if (m.text.size() > kTextMax) fail(where, "text longer than a message may be");
  return m;
}

void put16(std::string& out, size_t at, unsigned v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

std::string buildRepository(const std::map<unsigned, Message>& msgs) {
  unsigned top = msgs.empty() ? 1 : msgs.rbegin()->first;
  std::string out(64, '\0');
  out.replace(0, 4, "1R3V");
  out[20] = 1;  // DATEFORMAT
  out[21] = 1;  // TIMEFORMAT
  out[22] = 1;  // NUMBERFORMAT
  size_t indexEnd = 62 + 2 * static_cast<size_t>(top) + 2;
  out.resize((indexEnd + 63) / 64 * 64, '\0');
  for (const auto& [n, m] : msgs) {
    size_t record = out.size() / 64 + 1;
    if (record > 0xFFFF) fail("repository", "more than 65535 records");
    put16(out, 62 + 2 * n, static_cast<unsigned>(record));
    size_t pos = 0;
    do {
      size_t len = std::min(kSegmentMax, m.text.size() - pos);
      bool last = pos + len == m.text.size();
      const std::string resp = last ? m.response : std::string();
      unsigned hdr = static_cast<unsigned>(len) | (static_cast<unsigned>(resp.size()) << 9) |
                     (static_cast<unsigned>(m.severity) << 12) | (last ? 0u : 0x8000u);
      size_t at = out.size();
      out.resize(at + 2);
      put16(out, at, hdr);
      out += resp;
      out.append(m.text, pos, len);
      pos += len;
    } while (pos < m.text.size());
    out.resize((out.size() + 63) / 64 * 64, '\0');
  }
  return out;
}

std::string buildSignatures(const std::map<unsigned, Message>& msgs) {
  std::ostringstream s;
  s << "// Generated by msgc from messages.txt; do not edit.\n"
       "#include \"msgsig.h\"\n\n#include <cstddef>\n\n"
       "namespace {\n"
       "struct Sig { unsigned short number; const char* signature; };\n"
       "constexpr Sig kSigs[] = {\n";
  for (const auto& [n, m] : msgs) s << "  {" << n << ", \"" << m.signature << "\"},\n";
  s << "  {0, nullptr}};\n"
       "}  // namespace\n\n"
       "const char* msgExpectedSignature(unsigned number) {\n"
       "  std::size_t lo = 0, hi = sizeof(kSigs) / sizeof(kSigs[0]) - 1;\n"
       "  while (lo < hi) {\n"
       "    std::size_t mid = (lo + hi) / 2;\n"
       "    if (kSigs[mid].number < number) lo = mid + 1; else hi = mid;\n"
       "  }\n"
       "  return lo < sizeof(kSigs) / sizeof(kSigs[0]) - 1 && kSigs[lo].number == number\n"
       "             ? kSigs[lo].signature : nullptr;\n"
       "}\n";
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".tmp";
  std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f || std::rename(tmp.c_str(), path.c_str()) != 0) fail(path, "cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: msgc messages.txt repository-file signature-source\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) fail(argv[1], "cannot read");
  std::map<unsigned, Message> msgs;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string where = std::string(argv[1]) + ":" + std::to_string(lineNo);
    Message m = parseLine(line, where);
    if (!msgs.emplace(m.number, m).second)
      fail(where, "message " + std::to_string(m.number) + " appears twice");
  }
  writeFile(argv[2], buildRepository(msgs));
  writeFile(argv[3], buildSignatures(msgs));
  return 0;
}
