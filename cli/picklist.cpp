// The pick list of the command-line client.
#include "picklist.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "attrib.h"
#include "clcprompt.h"
#include "date.h"
#include "heap.h"
#include "nls.h"
#include "restrun.h"
#include "strutil.h"
#include "zqtypes.h"
#include "zqcquery.h"

// Turns the restore list into a flat, numbered array and runs a draw, read, act loop over it until
// the user confirms or leaves. pkPickHandler calls pkInitEntries once, then DisplayList on each
// turn; DisplayList gets each line from pkFormatEntry, and answers that are not a command letter
// go to ProcessAnswer. They all share pickList and pickCount in the restore object, and the choice
// travels back to the caller only in the done word of the entries. Numbers on the screen start at
// 1, array positions at 0.
static const char trSrcFile[] = "picklist.cpp";

namespace {

enum : unsigned {
  kMsgTooSmall = 1828,
  kMsgTitleRestore = 11295,
  kMsgTitleRetrieve = 11296,
  kMsgTitleDelete = 11297,
  kMsgHeadArchive = 11298,
  kMsgHeadRestore = 11299,
  kMsgHelp1 = 11300,
  kMsgHelp2 = 11301,
  kMsgHelp3 = 11302,
  kMsgPrompt = 11303,
};

// DisplayList subtracts up to 12 from the columns and 8 from the rows and converts some results to
// size_t, so these minimums keep its widths positive and leave at least two list lines.
constexpr int kMinColumns = 20;
constexpr int kMinRows = 10;
constexpr int kStep = 20;
constexpr int kAnswerSize = 255;
constexpr int kTextSize = 4096;

std::string fit(const std::string& text, int shift, int width) {
  // Two bytes beyond the width: even at width 0 FitStringToScreenSize may write one blank and the
  // terminator.
  std::vector<char> out(static_cast<size_t>(width > 0 ? width : 0) + 2);
  FitStringToScreenSize(out.data(), text.c_str(), shift, width);
  return out.data();
}

std::string message(unsigned msg) { return zqcMessageText(msg); }

// The number that follows the command letter; def without one.
int argument(const char* answer, int def) {
  const char* p = answer + 1;
  while (*p == ' ' || *p == ':' || *p == ',' || *p == '\t' || *p == '\n') ++p;
  // The token ends at the next separator, so "G 12" gives 12, while a bare "L" has no token and
  // gives def.
  std::string token;
  while (*p && !std::strchr(" :,\t\n", *p)) token += *p++;
  int v = 0;
  return !token.empty() && Num2Int(token.c_str(), &v) == 0 ? v : def;
}

}  // namespace

// Picks the unit so that the number fits eight digits: 5000000000 is shown as 5000000K, while
// 200000000000 would need nine digits in K and becomes 200000M. The result is 13 characters: "API
// ", the eight-character field and the unit.
std::string pkScaledSize(zqUint64_t size) {
  uint64_t s = I64toU64(size);
  char number[32];
  char unit = ' ';
  // All ones in 32 or in 64 bits stands for a size that is not known, so a file of exactly
  // 4294967295 bytes is shown as UNKNOWN too.
  if (s == 4294967295ULL || s == UINT64_MAX) std::snprintf(number, sizeof number, "UNKNOWN");
  else {
    uint64_t v = s;
    if (s > 72057594037927936ULL) v = s / 999999999968ULL, unit = 'T';
    else if (s > 70368744177664ULL) v = s / 1000000000ULL, unit = 'G';
    else if (s > 1099511627776ULL) v = s / 1000000ULL, unit = 'M';
    else if (s > 99614720ULL) v = s / 1000ULL, unit = 'K';
    else unit = 'B';
    // A K value of more than eight digits goes up one unit, to fit its field.
    if (unit == 'K' && v > 99999999ULL) v = s / 1000000ULL, unit = 'M';
    std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(v));
  }
  char inner[48];
  std::snprintf(inner, sizeof inner, "API %8.8s%c", number, unit);
  char out[64];
  std::snprintf(out, sizeof out, "%13s", inner);
  return out;
}

// out must hold the larger of width and 1, plus the terminator, because the blank for a short text
// is written whatever the width is. A text exactly as long as the shift gives an empty string, not
// the blank.
void FitStringToScreenSize(char* out, const char* text, int shift, int width) {
  if (!out) return;
  out[0] = '\0';
  if (!text) return;
  size_t len = std::strlen(text);
  if (shift < 0) shift = 0;
  if (len < static_cast<size_t>(shift)) {
    std::strcpy(out, " ");
    return;
  }
  size_t n = len - static_cast<size_t>(shift);
  if (width < 0) width = 0;
  if (n > static_cast<size_t>(width)) n = static_cast<size_t>(width);
  std::memcpy(out, text + shift, n);
  out[n] = '\0';
}

void ScaleFileSizeForPick(RestoreObj_t* obj, int index, char* buffer) {
  if (!buffer) return;
  buffer[0] = '\0';
  if (!obj || index < 0 || static_cast<uint32_t>(index) >= obj->pickCount) return;
  // The limit of 14 is the 13 characters and the terminator, so buffer must have at least that
  // much room.
  std::snprintf(buffer, 14, "%s", pkScaledSize(obj->pickList[index]->attrib.size).c_str());
}

// Works in two passes over the list and its version chains: the first counts, the second fills an
// array of exactly that size. The array holds pointers to the list's own entries, so a mark set
// through it is seen by whoever walks the list later. No entries and no memory both return 0.
int pkInitEntries(RestoreObj_t* obj, RestSpec*) {
  if (!obj) return 0;
  rpSortUnique(obj);
  uint32_t total = 0;
  for (uint32_t i = 0; i < obj->count; ++i)
    for (RestListEntry* e = obj->list[i]; e; e = e->nextLink) ++total;
  // A repeated call replaces the earlier array; pointer and count are reset together so that an
  // early return leaves no stale entries behind.
  if (obj->pickList) ZQV_FREE(obj->pickList);
  obj->pickList = nullptr;
  obj->pickCount = 0;
  if (total == 0) return 0;
  obj->pickList = static_cast<RestListEntry**>(ZQV_MALLOC(sizeof(RestListEntry*) * total));
  if (!obj->pickList) {
    rmDestroyMemPool(obj);
    std::printf("\nOut of memory PickList can't be allocated\n");
    return 0;
  }
  for (uint32_t i = 0; i < obj->count; ++i)
    for (RestListEntry* e = obj->list[i]; e; e = e->nextLink) {
      // Every entry starts as not chosen, so confirming at once selects nothing.
      e->done = 1;
      obj->pickList[obj->pickCount++] = e;
    }
  // Filling leaves the list and its order as they were: sorting it again
  // (a second pass over 10^5 entries) would change nothing.
  return static_cast<int>(obj->pickCount);
}

int pkFormatEntry(RestoreObj_t* obj, RestSpec*, int type, char* buffer, size_t size, const char* fsName,
                  int number) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  // Number 0 and numbers past the end are refused here, before number - 1 is used as an index.
  if (!obj || number < 1 || static_cast<uint32_t>(number) > obj->pickCount) return 0;
  const RestListEntry* e = obj->pickList[number - 1];
  char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
  dateFmt(&e->attrib.serverDate, date, time);
  std::string sizeText;
  if ((e->attrib.typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR) sizeText = pkScaledSize(e->attrib.size);
  else sizeText = std::to_string(static_cast<unsigned long long>(I64toU64(e->attrib.size)));
  const char* hl = e->hl ? e->hl : "";
  const char* fs = strCheckRoot(fsName ? fsName : "", hl);
  const char* ll = e->ll ? e->ll : "";
  if (type == 0)
    std::snprintf(buffer, size, "%s %s %13s  %c   %s%s%s", date, time, sizeText.c_str(), e->active ? 'A' : 'I', fs,
                  hl, ll);
  else
    std::snprintf(buffer, size, "%s %s %13s   %s%s%s", date, time, sizeText.c_str(), fs, hl, ll);
  return e->done == 0 ? 1 : 0;
}

// Scans for digit runs and looks at the character after each. "3:7+" stores 3 as the start, then
// marks 3 to 7 as chosen; "4-" un-chooses entry 4; "5" alone toggles entry 5. Other characters are
// skipped, so blanks and commas separate items.
void ProcessAnswer(RestoreObj_t* obj, const char* answer) {
  if (!obj || !answer) return;
  const int count = static_cast<int>(obj->pickCount);
  auto mark = [&](int from, int to, int value) {
    // A range may be given backwards: "7:3+" marks the same entries as "3:7+".
    if (from > to) std::swap(from, to);
    for (int n = from; n <= to; ++n)
      if (n >= 1 && n <= count) obj->pickList[n - 1]->done = value;
  };
  int start = 0;
  const char* p = answer;
  while (*p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      // Further digits are dropped once v reaches nine digits, so it stays below 1000000000 and
      // fits an int; such a number lies past the list's end and is ignored.
      if (v < 100000000) v = v * 10 + (*p - '0');
      ++p;
    }
    int n = static_cast<int>(v);
    switch (*p) {
      case ':': start = n; break;
      case '+': mark(start ? start : n, n, 0); start = 0; break;
      case '-': mark(start ? start : n, n, 1); start = 0; break;
      default:
        if (n >= 1 && n <= count) obj->pickList[n - 1]->done = obj->pickList[n - 1]->done ? 0 : 1;
        break;
    }
  }
}

// Draws the page from entry first on and returns the number of entries shown, which pkPickHandler
// uses as its step for paging. Lines past the end of the list are drawn empty, so the frame keeps
// its height.
int DisplayList(RestoreObj_t* obj, RestSpec* spec, int type, const char* fsName, int first, int rows, int columns,
                int shift) {
  ClearScrn();
  unsigned title = type == 0 ? kMsgTitleRestore : type == 1 ? kMsgTitleRetrieve : kMsgTitleDelete;
  std::printf("%s\n\n", fit(message(title), 0, columns).c_str());
  std::printf("     #    %s\n", fit(message(type == 0 ? kMsgHeadRestore : kMsgHeadArchive), shift, columns - 10).c_str());
  std::printf("        %s\n", std::string(static_cast<size_t>(columns - 8), '-').c_str());
  int area = rows - 8, drawn = 0;
  char text[kTextSize];
  for (int i = 0; i < area; ++i) {
    int n = first + i;
    if (n >= 1 && static_cast<uint32_t>(n) <= obj->pickCount) {
      int chosen = pkFormatEntry(obj, spec, type, text, sizeof text, fsName, n);
      std::printf("%c%5d. | %s\n", chosen ? 'x' : ' ', n, fit(text, shift, columns - 12).c_str());
      ++drawn;
    } else {
      std::printf("        | \n");
    }
  }
  std::string ruler;
  for (int col = shift; static_cast<int>(ruler.size()) < columns - 8; ++col) {
    if (col % 10 == 0 && col > 0) ruler += std::to_string(col);
    else ruler += '-';
  }
  // A column number added last can run over the edge, so the ruler is cut to the width.
  std::printf("        %s\n", ruler.substr(0, static_cast<size_t>(columns - 8)).c_str());
  for (unsigned m : {kMsgHelp1, kMsgHelp2, kMsgHelp3}) std::printf("%s\n", fit(message(m), 0, columns).c_str());
  std::printf("%s", message(kMsgPrompt).c_str());
  // The prompt must be on the screen before the answer is read, whatever the buffering.
  std::fflush(stdout);
  return drawn;
}

// The marks stay in the entries on either result, so the caller has to go by the return value and
// not by the marks.
int pkPickHandler(RestoreObj_t* obj, RestSpec* spec, const char* fsName, int type) {
  int count = pkInitEntries(obj, spec);
  if (count == 0) return 0;
  int first = 1, shift = 0, lines = 0;
  char answer[kAnswerSize + 1];
  for (;;) {
    int rows = 0, columns = 0;
    // Asked again on every turn, so a resized terminal takes effect on the next page.
    clcGetScreenSize(&rows, &columns);
    if (columns < kMinColumns || rows < kMinRows) {
      nlprintf(kMsgTooSmall);
      return 0;
    }
    lines = DisplayList(obj, spec, type, fsName, first, rows, columns, shift);
    // Checked before and after the read: at the end of input no answer can come, and the loop
    // would otherwise redraw forever.
    if (std::feof(stdin)) return 0;
    ReadAnswer(answer, kAnswerSize);
    if (answer[0] == '\0' && std::feof(stdin)) return 0;
    switch (std::toupper(static_cast<unsigned char>(answer[0]))) {
      case '+': for (int i = 0; i < count; ++i) obj->pickList[i]->done = 0; break;
      case '-': for (int i = 0; i < count; ++i) obj->pickList[i]->done = 1; break;
      // With 50 entries and 16 lines drawn from entry 1, the first line becomes 35 and the page
      // shows 35 to 50.
      case 'B': if (first + lines <= count) first = count - lines + 1; break;
      case 'C': case 'Q': return 0;
      // Moves only when an entry lies beyond the page, so first never passes the end.
      case 'D': if (first + lines <= count) first += lines; break;
      case 'G': {
        int n = argument(answer, 0);
        if (n >= 1 && n <= count) first = n;
        break;
      }
      case 'L': shift -= argument(answer, kStep); if (shift < 0) shift = 0; break;
      case 'O': return 1;
      case 'R': {
        // Added as a long, then held between 0 and PK_MAX_SHIFT.
        long s = static_cast<long>(shift) + argument(answer, kStep);
        shift = static_cast<int>(s > PK_MAX_SHIFT ? PK_MAX_SHIFT : s < 0 ? 0 : s);
        break;
      }
      case 'T': first = 1; break;
      case 'U': first = first > lines ? first - lines : 1; break;
      default: ProcessAnswer(obj, answer); break;
    }
  }
}
