// The HELP command: the index of the help file's topics, paged, and the
// text of the topic the user picks, page by page. The file is read once
// per process. Every count, index, offset and chain it holds is checked
// against the file's size when it is opened, so that a damaged file is
// refused with a message instead of being read out of range or in a loop.
#include "zqchelp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clcprompt.h"
#include "clientoptions.h"
#include "instdir.h"
#include "nls.h"
#include "optobject.h"
#include "zqccmds.h"
#include "zqcquery.h"
#include "zqtypes.h"

namespace {

enum : unsigned {
  kMsgNoTopicText = 1097,
  kMsgCannotOpen = 1110,
  kMsgDamaged = 1111,
  kMsgScreenTooSmall = 1123,
  kMsgIndex = 11162,
  kMsgMore = 11163,
  kMsgEnd = 11164,
};

constexpr size_t kHeaderSize = 6, kLinkSize = 6, kContentsSize = 60, kTitleSize = 48;
constexpr uint16_t kNone = 0xFFFF;
// Wider lines than this are no help text.
constexpr uint16_t kMaxWidth = 4096;

struct HelpLink {
  uint16_t unused;
  uint16_t key;
  uint16_t contents;
};

struct HelpContents {
  uint16_t type;
  uint16_t next;
  uint32_t offset;
  uint32_t lines;
  char title[kTitleSize + 1];
};

struct HelpState {
  bool ready = false;
  FILE* file = nullptr;
  std::vector<HelpLink> links;  // entry 0 holds the header's values
  std::vector<HelpContents> contents;
  uint16_t width = 0;
  std::vector<uint16_t> index;  // contents indexes of the listed topics
  uint32_t textLines = 0;       // of the topic shown
  int first = 0;                // first index entry of the page shown
};

HelpState help;

uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32(const unsigned char* p) { return uint32_t{get16(p)} << 16 | get16(p + 2); }

bool readExact(FILE* f, unsigned char* buf, size_t n) { return std::fread(buf, 1, n, f) == n; }

// The records of the help chain that starts at c, each visited once:
// false for a chain that leaves the table or comes back on itself.
bool chainOf(const std::vector<HelpContents>& contents, uint16_t c, std::vector<uint16_t>* out) {
  std::vector<bool> seen(contents.size(), false);
  for (;;) {
    if (c >= contents.size() || seen[c]) return false;
    seen[c] = true;
    if (out) out->push_back(c);
    if (contents[c].next == 0) return true;
    c = contents[c].next;
  }
}

}  // namespace

int retrieve_toc(FILE* file) {
  struct stat st{};
  if (fstat(fileno(file), &st) != 0) return -1;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  unsigned char head[kHeaderSize];
  if (!readExact(file, head, sizeof head)) return -1;
  uint16_t n = get16(head), m = get16(head + 2), w = get16(head + 4);
  if (n < 1 || w < 1 || w > kMaxWidth) return -1;
  if (kHeaderSize + uint64_t{kLinkSize} * (n - 1) + uint64_t{kContentsSize} * m > size) return -1;
  std::vector<HelpLink> links(n);
  links[0] = {n, m, w};
  for (uint16_t i = 1; i < n; ++i) {
    unsigned char r[kLinkSize];
    if (!readExact(file, r, sizeof r)) return -1;
    links[i] = {get16(r), get16(r + 2), get16(r + 4)};
    if (links[i].contents >= m) return -1;
  }
  std::vector<HelpContents> contents(m);
  for (uint16_t i = 0; i < m; ++i) {
    unsigned char r[kContentsSize];
    if (!readExact(file, r, sizeof r)) return -1;
    HelpContents& c = contents[i];
    c.type = get16(r);
    c.next = get16(r + 2);
    c.offset = get32(r + 4);
    c.lines = get32(r + 8);
    std::memcpy(c.title, r + 12, kTitleSize);
    c.title[kTitleSize] = '\0';
    if (c.next >= m) return -1;
    if (uint64_t{c.offset} + uint64_t{c.lines} * w > size) return -1;
  }
  // Every chain ends, and the text of a topic fits the file.
  for (uint16_t i = 0; i < m; ++i) {
    std::vector<uint16_t> chain;
    if (!chainOf(contents, i, &chain)) return -1;
    uint64_t lines = 0;
    for (uint16_t c : chain) lines += contents[c].lines;
    if (lines * w > size) return -1;
  }
  help.links = std::move(links);
  help.contents = std::move(contents);
  help.width = w;
  return 0;
}

int CountButtons(void) {
  int count = 0;
  for (const auto& c : help.contents)
    if (c.type == 1) ++count;
  return count;
}

uint16_t get_menu_item(uint16_t start) {
  for (size_t i = start; i < help.contents.size(); ++i)
    if (help.contents[i].type == 1 || help.contents[i].type == 3) return static_cast<uint16_t>(i);
  return kNone;
}

int GetLinkIndex(uint16_t key) {
  for (size_t i = 1; i < help.links.size(); ++i)
    if (help.links[i].key == key) return static_cast<int>(i);
  return -1;
}

namespace {

std::string helpPath(const char* language) {
  std::string dir;
  clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  if (o && o->zq_dir[0]) dir = o->zq_dir;
  else if (const char* e = std::getenv("ZQV_DIR"); e && e[0]) dir = e;
  else dir = psGetInstallDir();
  if (dir.back() != '/') dir += '/';
  return dir + language + "/zqvc.hlp";
}

void resetHelp() {
  if (help.file) std::fclose(help.file);
  help = HelpState{};
}

}  // namespace

int InitHelp(void) {
  if (help.ready) return 0;
  resetHelp();
  std::string language = "en_US";
  if (const char* lang = std::getenv("LANG"); lang && lang[0]) language = std::string(lang).substr(0, std::strcspn(lang, "."));
  // A language names a directory below ZQV_DIR, never a way out of it.
  if (language.empty() || language.find('/') != std::string::npos || language == "..") language = "en_US";
  std::string path = helpPath(language.c_str());
  FILE* f = std::fopen(path.c_str(), "rbe");
  // A language without a volume of its own (C among them) reads the en_US
  // one; the user hears of the first only when that fails too.
  if (!f && language != "en_US") {
    std::string fallBack = helpPath("en_US");
    f = std::fopen(fallBack.c_str(), "rbe");
    if (!f) {
      nlprintf(kMsgCannotOpen, path.c_str());
      nlprintf(kMsgCannotOpen, fallBack.c_str());
      return -1;
    }
  } else if (!f) {
    nlprintf(kMsgCannotOpen, path.c_str());
    return -1;
  }
  if (zqcHelpLoad(f) != 0) {
    nlprintf(kMsgDamaged);
    return -1;
  }
  return 0;
}

int zqcHelpLoad(FILE* file) {
  resetHelp();
  help.file = file;
  if (retrieve_toc(file) != 0) {
    resetHelp();
    return -1;
  }
  int count = CountButtons();
  uint16_t at = 0;
  for (int i = 0; i < count; ++i) {
    uint16_t item = get_menu_item(at);
    if (item == kNone) break;
    help.index.push_back(item);
    at = static_cast<uint16_t>(item + 1);
  }
  help.ready = true;
  return 0;
}

const std::vector<uint16_t>& zqcHelpIndex(void) { return help.index; }

void zqcHelpClose(void) { resetHelp(); }

std::vector<char> GetHelpText(uint16_t key) {
  help.textLines = 0;
  int link = GetLinkIndex(key);
  if (link < 0) return {};
  std::vector<uint16_t> chain;
  if (!chainOf(help.contents, help.links[static_cast<size_t>(link)].contents, &chain)) return {};
  uint64_t lines = 0;
  for (uint16_t c : chain) lines += help.contents[c].lines;
  std::vector<char> text(static_cast<size_t>(lines) * help.width);
  size_t at = 0;
  for (uint16_t c : chain) {
    size_t bytes = size_t{help.contents[c].lines} * help.width;
    if (bytes == 0) continue;
    if (std::fseek(help.file, static_cast<long>(help.contents[c].offset), SEEK_SET) != 0) return {};
    if (std::fread(text.data() + at, 1, bytes, help.file) != bytes) return {};
    at += bytes;
  }
  help.textLines = static_cast<uint32_t>(lines);
  return text;
}

void DispHelpIndex(int first, int count) {
  nlprintf(kMsgIndex);
  for (int i = first; i < first + count && i < static_cast<int>(help.index.size()); ++i) {
    const char* title = help.contents[help.index[static_cast<size_t>(i)]].title;
    std::string shown = zqcVisibleText(title, std::strlen(title));
    std::printf("            %2d - %s\n", i, shown.c_str());
  }
  std::printf("\n");
}

namespace {

// One line of the topic, as the terminal may show it, trailing blanks off.
void printTextLine(const char* line, size_t width) {
  std::string shown = zqcVisibleText(line, width);
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  std::printf("%s\n", shown.c_str());
}

}  // namespace

void DispHelpText(const std::vector<char>& text, int rows) {
  size_t total = help.textLines, w = help.width;
  size_t page = rows > 3 ? static_cast<size_t>(rows - 2) : 1;
  size_t line = 0, onPage = 0;
  while (line < total) {
    printTextLine(text.data() + line * w, w);
    ++line;
    ++onPage;
    if (onPage < page && line < total) continue;
    bool more = line < total;
    std::printf("\n");
    nlprintf(more ? kMsgMore : kMsgEnd);
    std::printf("\n");
    int r = CheckResp(static_cast<int>(more ? kMsgMore : kMsgEnd));
    if (!more || r == 2 || r == RC_ABORT_BY_USER) return;
    onPage = 0;
    if (r == 1) {
      // The new page begins with the last line of the one before.
      ClearScrn();
      --line;
    }
  }
}

void HelpCleanup(void) {}

int Help(int) {
  if (InitHelp() != 0) return -1;
  int count = static_cast<int>(help.index.size());
  for (;;) {
    int rows = 0, columns = 0;
    clcGetScreenSize(&rows, &columns);
    if (rows < 6) {
      nlprintf(kMsgScreenTooSmall);
      return 0;
    }
    int page = std::min(rows - 5, count);
    if (page < 1) page = 1;
    ClearScrn();
    DispHelpIndex(help.first, page);
    int r = CheckResp(kMsgIndex);
    if (r == 1 || r == RC_ABORT_BY_USER) {
      ClearScrn();
      return 0;
    }
    if (r == 2) {
      help.first += page;
      if (help.first >= count) help.first = 0;
    } else if (r == 3) {
      help.first = help.first == 0 ? std::max(0, count - page) : std::max(0, help.first - page);
    } else if (r <= 0 && -r < count) {
      ClearScrn();
      std::vector<char> text = GetHelpText(help.index[static_cast<size_t>(-r)]);
      if (text.empty()) {
        // A topic without text, or one whose text could not be read.
        nlprintf(kMsgNoTopicText);
        return 0;
      }
      DispHelpText(text, rows);
    } else {
      std::printf("\r\a%79s\r", "");
    }
  }
}
