// Line editor: the editing logic, the screen model and the history.
#include "zqeditor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "clutlunx.h"
#include "heap.h"
#include "termdesc.h"
#include "ttyguard.h"
#include "zqtypes.h"

static const char trSrcFile[] = "zqeditor.cpp";

namespace {

constexpr int kFirstPrevKey = 257;  // no key before the first
constexpr int kTabStep = 5;
constexpr unsigned char kLastTextCode = 168;

// ---------------------------------------------------------------- history

histEntry_t* newEntry(histEntry_t* prev) {
  auto* e = static_cast<histEntry_t*>(ZQV_CALLOC(1, sizeof(histEntry_t)));
  if (e) e->prev = prev;
  return e;
}

void freeEntries(histEntry_t* e) {
  while (e) {
    histEntry_t* next = e->next;
    if (e->text) ZQV_FREE(e->text);
    ZQV_FREE(e);
    e = next;
  }
}

histEntry_t* lastEntry(editorHandle_t* h) {
  histEntry_t* e = h->head;
  while (e && e->next) e = e->next;
  return e;
}

// Back to one empty entry, as after StartEditor; false when even that
// cannot be had.
bool resetHistory(editorHandle_t* h) {
  freeEntries(h->head);
  h->head = newEntry(nullptr);
  h->current = nullptr;
  h->count = 0;
  return h->head != nullptr;
}

void dropOldest(editorHandle_t* h) {
  histEntry_t* old = h->head;
  h->head = old->next;
  h->head->prev = nullptr;
  if (h->current == old) h->current = h->head;
  ZQV_FREE(old->text);
  ZQV_FREE(old);
  --h->count;
}

void remember(editorHandle_t* h, const char* text) {
  if (!*text || text[0] == K_ESC) return;
  histEntry_t* last = lastEntry(h);
  if (!last) return;
  bool repeated = last->prev && last->prev->text && std::strcmp(last->prev->text, text) == 0;
  // A password must not stay in memory for Up to show it again.
  if (!repeated && !edLineCarriesPassword(text)) {
    last->text = ZQV_STRDUP(text);
    last->next = last->text ? newEntry(last) : nullptr;
    if (!last->next) {
      // Out of memory: the line is still returned, the history starts anew.
      resetHistory(h);
      return;
    }
    last = last->next;
    ++h->count;
  }
  h->current = last;
  if (h->count > h->limit) dropOldest(h);
}

// ---------------------------------------------------------------- screen model

// One edited line. The text runs from the start column (the prompt's
// width) to the last column of each row; a row that follows is indented by
// as many blanks. The buffer holds blanks behind the text, so that what is
// shown at any index is the buffer's character there.
struct Line {
  char* buf;
  int size;
  int len = 0;
  int pos = 0;  // cursor index in the text
  int col = 0;  // cursor column
  int row = 0;  // cursor row, counted from the prompt's row
  int rows = 23;
  int cols = 79;  // the last usable column
  int start = 0;
  bool insert = false;

  int width() const { return std::max(1, cols - start + 1); }
};

void refreshSize(Line& l) {
  clUtGetScreenSize(&l.rows, &l.cols);
  if (l.start > l.cols - 1) l.start = std::max(0, l.cols - 1);
}

void bell() { std::fputc(K_BEEP, stdout); }

// Writes one character at the cursor. The character written in the last
// column takes the cursor to the next row, which is indented first; the
// move is written out, so the terminal never waits to wrap.
void put(Line& l, char c) {
  std::fputc(c, stdout);
  ++l.pos;
  if (++l.col <= l.cols) return;
  std::fputs("\r\n", stdout);
  for (int i = 0; i < l.start; ++i) std::fputc(' ', stdout);
  l.col = l.start;
  if (++l.row >= l.rows) bell();
}

void stepLeft(Line& l) {
  --l.pos;
  if (l.col > l.start) {
    std::fputc('\b', stdout);
    --l.col;
    return;
  }
  // From the first text column of a continued row: up one row, then the
  // previous row's characters up to the one before its last column, which
  // leaves the cursor on that last column.
  psLineUp();
  --l.row;
  int first = l.row * l.width();
  for (int i = 0; i < l.width() - 1; ++i) std::fputc(l.buf[first + i], stdout);
  l.col = l.cols;
}

void moveTo(Line& l, int target) {
  while (l.pos > target) stepLeft(l);
  while (l.pos < target) put(l, l.buf[l.pos]);
}

// Redraws from the cursor to the end of what was shown (oldLen), blanks
// included, and puts the cursor back.
void redrawRest(Line& l, int oldLen) {
  int back = l.pos;
  int end = std::max(l.len, oldLen);
  while (l.pos < end) put(l, l.buf[l.pos]);
  moveTo(l, back);
}

void deleteAt(Line& l, int at) {
  std::memmove(l.buf + at, l.buf + at + 1, static_cast<size_t>(l.len - at - 1));
  l.buf[--l.len] = ' ';
  redrawRest(l, l.len + 1);
}

void deleteToEnd(Line& l) {
  int oldLen = l.len;
  std::memset(l.buf + l.pos, ' ', static_cast<size_t>(l.len - l.pos));
  l.len = l.pos;
  redrawRest(l, oldLen);
}

// Shows text in place of the line, the cursor at its end.
void replaceLine(Line& l, const char* text) {
  moveTo(l, 0);
  int oldLen = l.len;
  int n = std::min<int>(static_cast<int>(std::strlen(text)), l.size - 1);
  std::memset(l.buf, ' ', static_cast<size_t>(l.size));
  std::memcpy(l.buf, text, static_cast<size_t>(n));
  l.len = n;
  redrawRest(l, oldLen);
  moveTo(l, l.len);
}

bool blank(char c) { return c == ' '; }

void wordLeft(Line& l) {
  int i = l.pos;
  while (i > 0 && !blank(l.buf[i])) --i;
  while (i > 0 && blank(l.buf[i])) --i;
  while (i > 0 && !blank(l.buf[i])) --i;
  if (i > 0) ++i;
  moveTo(l, i);
}

void wordRight(Line& l) {
  int i = l.pos;
  while (i < l.len && blank(l.buf[i])) ++i;
  while (i < l.len && !blank(l.buf[i])) ++i;
  while (i < l.len && blank(l.buf[i])) ++i;
  moveTo(l, i);
}

void enterText(Line& l, char c) {
  bool grows = l.insert || l.pos == l.len;
  if ((grows && l.len + 1 > l.size - 1) || l.row >= l.rows) {
    bell();
    return;
  }
  if (!l.insert) {
    if (l.pos == l.len) ++l.len;
    l.buf[l.pos] = c;
    put(l, c);
    return;
  }
  std::memmove(l.buf + l.pos + 1, l.buf + l.pos, static_cast<size_t>(l.len - l.pos));
  l.buf[l.pos] = c;
  ++l.len;
  int after = l.pos + 1;
  redrawRest(l, l.len);
  moveTo(l, after);
}

// ---------------------------------------------------------------- keys

enum class Outcome { Going, Ended, EndedWithText };

void history(editorHandle_t* h, Line& l, bool older) {
  histEntry_t* to = h->current ? (older ? h->current->prev : h->current->next) : nullptr;
  if (!to) {
    bell();
    return;
  }
  h->current = to;
  replaceLine(l, to->text ? to->text : "");
}

// Sets the line to text without showing it: the input ends with it.
Outcome endWith(Line& l, const char* text) {
  std::memset(l.buf, ' ', static_cast<size_t>(l.size));
  int n = std::min<int>(static_cast<int>(std::strlen(text)), l.size - 1);
  std::memcpy(l.buf, text, static_cast<size_t>(n));
  l.len = l.pos = n;
  return Outcome::EndedWithText;
}

Outcome act(editorHandle_t* h, Line& l, int key, const psKeyFlags_t& f) {
  bool special = f.special != 0;
  auto dropTypeAhead = [&] { psScarf(h->term.ttyFd); };
  switch (key) {
    case K_CTRL_C:
      moveTo(l, l.len);
      return endWith(l, "QUIT");
    case K_CTRL_D:
    case K_CTRL_DELETE:
      if (special) { dropTypeAhead(); deleteToEnd(l); }
      break;
    case K_BACKSPACE:
      if (l.pos > 0) {
        stepLeft(l);
        deleteAt(l, l.pos);
      }
      break;
    case K_TAB_RIGHT:
      moveTo(l, std::min(l.len, l.pos + kTabStep));
      break;
    case K_TAB_LEFT:
      if (special) moveTo(l, std::max(0, l.pos - kTabStep));
      break;
    case K_ENTER:
      return Outcome::Ended;
    case K_CTRL_L:
    case K_CTRL_LEFT:
      if (special) { dropTypeAhead(); wordLeft(l); }
      break;
    case K_CTRL_R:
    case K_CTRL_RIGHT:
      if (special) { dropTypeAhead(); wordRight(l); }
      break;
    case K_INSERT:
      if (special) { dropTypeAhead(); l.insert = !l.insert; }
      break;
    case K_END:
      if (special) { dropTypeAhead(); moveTo(l, l.len); }
      break;
    case K_F3:
      if (special) return endWith(l, "\x1b");
      break;
    case K_UP:
    case K_DOWN:
      if (special) history(h, l, key == K_UP);
      break;
    case K_RIGHT:
      if (special && l.pos < l.len) moveTo(l, l.pos + 1);
      break;
    case K_LEFT:
      if (special && l.pos > 0) stepLeft(l);
      break;
    case K_HOME:
      if (special) { dropTypeAhead(); moveTo(l, 0); }
      break;
    case K_DELETE:
      if (special) { dropTypeAhead(); if (l.pos < l.len) deleteAt(l, l.pos); }
      break;
    default:
      break;
  }
  if (!f.mapped && key >= ' ' && key <= kLastTextCode) enterText(l, static_cast<char>(key));
  return Outcome::Going;
}

// The key loop of one line; false when the terminal ended or a signal
// ended the read.
bool editKeys(editorHandle_t* h, Line& l) {
  int prevKey = kFirstPrevKey;
  psKeyFlags_t flags{};
  for (;;) {
    if (prevKey == K_ESC && psRemainingBytes(h->term.ttyFd) == 0) {
      endWith(l, "\x1b");
      return true;
    }
    int key = psGetch(&h->term);
    if (key < 0) return false;
    psPreDetermineControl(key, &flags);
    key = psRemapControlChar(&h->term, key, &flags);
    refreshSize(l);
    Outcome o = act(h, l, key, flags);
    std::fflush(stdout);
    psPostDetermineControl(&flags);
    if (o == Outcome::Ended) moveTo(l, l.len);
    if (o != Outcome::Going) return true;
    prevKey = key;
  }
}

char* plainRead(char* buffer, int size) {
  return std::fgets(buffer, size, stdin);
}

}  // namespace

int edLineCarriesPassword(const char* line) {
  auto upper = [](std::string_view w) {
    std::string u(w);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  };
  // A prefix of keyword at least min characters long.
  auto abbreviates = [](const std::string& word, std::string_view keyword, size_t min) {
    return word.size() >= min && word.size() <= keyword.size() && keyword.substr(0, word.size()) == word;
  };
  std::string_view rest(line);
  std::string words[2];
  int n = 0;
  while (!rest.empty()) {
    size_t b = rest.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) break;
    rest.remove_prefix(b);
    size_t e = rest.find_first_of(" \t\r\n");
    std::string w = upper(rest.substr(0, e));
    rest.remove_prefix(e == std::string_view::npos ? rest.size() : e);
    if (n < 2) words[n] = w;
    ++n;
    // The option may be written -PASSWORD=x, quoted, with its minimum of 3.
    size_t from = w.find_first_not_of("\"'");
    if (from != std::string::npos && w[from] == '-') {
      std::string key = w.substr(from + 1, w.find('=', from) - from - 1);
      if (abbreviates(key, "PASSWORD", 3)) return 1;
    }
  }
  return n >= 2 && abbreviates(words[0], "SET", 3) && abbreviates(words[1], "PASSWORD", 1) ? 1 : 0;
}

int StartEditor(editorHandle_t** handle, int plainReadFlag) {
  if (!handle) return RC_BAD_ARG;
  *handle = static_cast<editorHandle_t*>(ZQV_CALLOC(1, sizeof(editorHandle_t)));
  if (!*handle) return RC_NO_MEMORY;
  editorHandle_t* h = *handle;
  h->limit = EDIT_HISTORY_LIMIT;
  h->term = psTerm_t{plainReadFlag, -1, nullptr};
  if (!resetHistory(h)) {
    ZQV_FREE(h);
    *handle = nullptr;
    return RC_NO_MEMORY;
  }
  return 0;
}

void EndEditor(editorHandle_t* h) {
  if (!h) return;
  freeEntries(h->head);
  ZQV_FREE(h);
}

char* Edit(editorHandle_t* h, char* buffer, int size, int startColumn) {
  if (!h || !buffer || size <= 0) return nullptr;
  if (h->term.plainRead) return plainRead(buffer, size);

  Line l{buffer, size};
  l.start = std::max(0, startColumn);
  refreshSize(l);
  l.col = l.start;
  std::memset(buffer, ' ', static_cast<size_t>(size));

  int rc = psInitialize(&h->term);
  if (rc == PS_RC_STDIN_FILE) return plainRead(buffer, size);
  if (rc != 0) return nullptr;

  bool ok = editKeys(h, l);
  buffer[l.len] = '\0';
  if (ok) remember(h, buffer);
  psCleanUp(&h->term);
  if (!ok) {
    // A signal that ended the read reaches the program now, with the
    // terminal's modes back; if the program goes on, the input has ended.
    cltty::raiseEnding();
    std::fputs("\n\r", stdout);
    std::fflush(stdout);
    return nullptr;
  }
  std::fputs("\n\r", stdout);
  psSetCursorShape(0);
  std::fflush(stdout);
  return buffer;
}
