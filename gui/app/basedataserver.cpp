// The line list and the keyed preferences store.

#include "basedataserver.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filereplace.h"
#include "heap.h"

// Keeps preferences as a linked list of text lines and finds, changes and saves them by key.
// Loading cuts a file into lines. A get has locate scan them from the top and parses the value
// inside the matching line's text; a set formats a whole "key=value" line, which setLine swaps in
// or appends. Both kinds of set mark the store as changed, and saving does nothing without that
// mark. The list remembers the last element reached so that such scans stay linear, and whatever
// adds or removes a line must clear that memory first.
static const char trSrcFile[] = "basedataserver.cpp";

namespace {

// Longest line that setInt and setDouble build, terminator excluded.
constexpr int kNumberLineMax = 499;

// A line end inside a key or value would split the entry in two at the next load, so the set
// methods refuse it.
bool holdsLineEnd(const char* text) { return std::strpbrk(text, "\n\r") != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// TextLineClass

TextLineClass* TextLineClass::create(const char* text) {
  auto* line = new TextLineClass;
  // A line without text must not get into the list: locate and joined hand the text to string
  // functions without a null test.
  if (line && !line->setText(text)) {
    delete line;
    return nullptr;
  }
  return line;
}

TextLineClass::~TextLineClass() {
  if (text) ZQV_FREE(text);
}

bool TextLineClass::setText(const char* newText) {
  // The copy is made before the old text is freed. This keeps the old text when memory runs out,
  // lets newText point into the current text, and gives the new copy a different address, which
  // setLine relies on to detect failure.
  char* copy = ZQV_STRDUP(newText ? newText : "");
  if (!copy) return false;
  if (text) ZQV_FREE(text);
  text = copy;
  return true;
}

// ---------------------------------------------------------------------------
// TextStoreClass

TextStoreClass::TextStoreClass(const char* path) { loadFromFile(path); }

TextStoreClass::~TextStoreClass() { deleteAllLines(); }

TextLineClass* TextStoreClass::lineAt(int index) {
  if (index < 0 || index >= numberOfLines) return nullptr;
  TextLineClass* line = firstLine;
  int at = 0;
  if (accessLine && accessIndex >= 0 && accessIndex <= index) {
    line = accessLine;
    at = accessIndex;
  }
  for (; at < index; ++at) line = line->next;
  setAccess(line, index);
  return line;
}

char* TextStoreClass::getLine(int index) {
  TextLineClass* line = lineAt(index);
  return line ? line->text : nullptr;
}

void TextStoreClass::changeLine(int index, const char* text) {
  // The element itself stays in place, so the remembered position remains valid and is not
  // cleared. Pointers got earlier from getLine for this line do not survive the change.
  if (TextLineClass* line = lineAt(index)) line->setText(text);
}

// Takes over the line and relies on its next being null, as create leaves it. lastLine saves
// walking the list for each line loaded.
void TextStoreClass::append(TextLineClass* line) {
  if (lastLine)
    lastLine->next = line;
  else
    firstLine = line;
  lastLine = line;
  ++numberOfLines;
}

void TextStoreClass::addLine(const char* text) {
  clearAccess();
  if (TextLineClass* line = TextLineClass::create(text)) append(line);
}

void TextStoreClass::insertLine(int index, const char* text) {
  if (index < 0) return;
  // Appending goes through addLine because lastLine must move too; the insertion below puts its
  // line before an existing one and leaves lastLine alone.
  if (index >= numberOfLines) {
    addLine(text);
    return;
  }
  clearAccess();
  TextLineClass* line = TextLineClass::create(text);
  if (!line) return;
  TextLineClass** link = &firstLine;
  for (int i = 0; i < index; ++i) link = &(*link)->next;
  line->next = *link;
  *link = line;
  ++numberOfLines;
}

void TextStoreClass::deleteLine(int index) {
  if (index < 0 || index >= numberOfLines) return;
  clearAccess();
  TextLineClass* before = nullptr;
  TextLineClass* line = firstLine;
  for (int i = 0; i < index; ++i) {
    before = line;
    line = line->next;
  }
  (before ? before->next : firstLine) = line->next;
  // When the only line goes, before is null, and both firstLine and lastLine become null as append
  // expects of an empty list.
  if (line == lastLine) lastLine = before;
  --numberOfLines;
  delete line;
}

void TextStoreClass::deleteAllLines() {
  clearAccess();
  while (firstLine) {
    // next is read before the delete, since the element is gone afterwards.
    TextLineClass* next = firstLine->next;
    delete firstLine;
    firstLine = next;
  }
  lastLine = nullptr;
  numberOfLines = 0;
}

void TextStoreClass::loadFromFile(const char* path) {
  if (!path) return;
  FILE* in = std::fopen(path, "re");
  if (!in) return;
  // Pieces as fgets reads them, through a newline or to kPieceSize - 1
  // bytes, the text of each up to a 0 byte in it. A piece that filled the
  // buffer just before its line's newline is the whole line: the newline
  // goes with it, and is not read as an empty line of its own.
  std::string piece;
  // c is an int so that a byte of 0xFF stays distinct from EOF. One byte is read ahead, which lets
  // the code below see whether a newline follows a full piece.
  for (int c = std::getc(in); c != EOF;) {
    piece.clear();
    // c is always the next byte not yet taken.
    while (c != EOF) {
      piece += static_cast<char>(c);
      c = std::getc(in);
      // A line of 1000 characters becomes pieces of 499, 499 and 2, each added as a line of its
      // own.
      if (piece.back() == '\n' || piece.size() == kPieceSize - 1) break;
    }
    // With exactly 499 characters and a newline, the piece is full and c is the newline; it is
    // dropped here, otherwise the file would gain an empty line at every load and save.
    if (piece.back() != '\n' && c == '\n') c = std::getc(in);
    // Cuts the piece at its first 0 byte. This can leave it empty, hence the test for empty before
    // the line ends are stripped.
    piece.resize(std::strlen(piece.c_str()));
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.pop_back();
    addLine(piece.c_str());
  }
  std::fclose(in);
}

std::string TextStoreClass::joined() const {
  std::string text;
  for (const TextLineClass* line = firstLine; line; line = line->next) {
    text += line->getText();
    text += '\n';
  }
  return text;
}

int TextStoreClass::saveToFile(const char* path) const {
  if (!path) return -1;
  // Turns every failure into -1, whereas saveToPrivateFile passes the error number on.
  return cgReplaceFile(path, joined(), 0600) == 0 ? 0 : -1;
}

int TextStoreClass::saveToPrivateFile(const char* path) const {
  if (!path) return EINVAL;
  return cgReplaceFilePrivate(path, joined());
}

void TextStoreClass::print() const {
  std::fprintf(stderr, "Number of lines = %d\n", numberOfLines);
  int i = 0;
  for (const TextLineClass* line = firstLine; line; line = line->next, ++i) {
    if (line->text)
      std::fprintf(stderr, "%6d:<%s>\n", i, line->text);
    else
      std::fprintf(stderr, "%6d:(NULL)\n", i);
  }
}

void TextStoreClass::clearAccess() {
  accessLine = nullptr;
  accessIndex = -1;
}

void TextStoreClass::setAccess(TextLineClass* line, int index) {
  accessLine = line;
  accessIndex = line ? index : -1;
}

// ---------------------------------------------------------------------------
// DcgBaseDataServer

DcgBaseDataServer::DcgBaseDataServer(const char* filePath) {
  store = new TextStoreClass;
  if (filePath) {
    path = ZQV_STRDUP(filePath);
    if (store) store->loadFromFile(filePath);
  }
  // A missing, unreadable or empty file all give 0 here. The path is kept regardless, so a later
  // save can still write to it.
  loaded = store && store->getNumberOfLines() > 0;
}

DcgBaseDataServer::~DcgBaseDataServer() {
  delete store;
  if (path) ZQV_FREE(path);
}

// A line holds the key when the key is followed by "=", a blank or the end
// of the line: a key never matches a longer key that begins with it, so
// "W.Width" does not read "W.WidthMax". Blanks after the key are skipped; an
// "=" then starts the value after it, anything else is the value's start.
const char* DcgBaseDataServer::locate(const char* key, int* index) {
  // An empty key is refused because it would match any line that is empty or begins with a blank
  // or "=".
  if (!store || !key || !*key) return nullptr;
  const size_t n = std::strlen(key);
  // The first matching line wins, so a key that occurs twice is read, replaced and deleted at its
  // first occurrence.
  for (int i = 0; i < store->getNumberOfLines(); ++i) {
    const char* line = store->getLine(i);
    if (std::strncmp(line, key, n) != 0) continue;
    const char* p = line + n;
    // For key "W.Width" and line "W.WidthMax=5", p stands on "M" and the search goes on.
    if (*p != '=' && *p != ' ' && *p != '\0') continue;
    while (*p == ' ') ++p;
    // Blanks after the "=" stay in the value: "key = 5" yields " 5", which the number readers
    // accept and getString copies with its blank. The result points into the line's text and is
    // valid only until that line is changed or deleted.
    if (*p == '=') ++p;
    if (index) *index = i;
    return p;
  }
  return nullptr;
}

int DcgBaseDataServer::getInt(const char* key, int* out) {
  if (!key || !out) return 0;
  const char* value = locate(key, nullptr);
  if (!value) return 0;
  // atoi's reading, held to the int range instead of overflowing.
  long v = std::strtol(value, nullptr, 10);
  *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return 1;
}

int DcgBaseDataServer::getInt(const char* key, int* out, int defaultValue) {
  if (!key || !out) return 0;
  if (getInt(key, out)) return 1;
  *out = defaultValue;
  return 0;
}

int DcgBaseDataServer::getInt(const char* key, int* out, int defaultValue, int minimum, int maximum) {
  // A default is returned before the limits are applied, so it may lie outside them on purpose,
  // such as -1 with a minimum of 0.
  if (!getInt(key, out, defaultValue)) return 0;
  if (*out < minimum)
    *out = minimum;
  else if (*out > maximum)
    *out = maximum;
  return 1;
}

int DcgBaseDataServer::getDouble(const char* key, double* out) {
  if (!key || !out) return 0;
  const char* value = locate(key, nullptr);
  if (!value) return 0;
  *out = std::strtod(value, nullptr);
  return 1;
}

int DcgBaseDataServer::getString(const char* key, char* buffer) {
  if (!key || !buffer) return 0;
  const char* value = locate(key, nullptr);
  if (!value) return 0;
  // A value longer than 489 characters is cut to fit, with the terminator kept.
  std::snprintf(buffer, kValueSize, "%s", value);
  return 1;
}

int DcgBaseDataServer::setLine(const char* key, const char* line) {
  int index = -1;
  if (locate(key, &index)) {
    if (std::strcmp(store->getLine(index), line) != 0) {
      // changeLine reports nothing, so failure is recognised by the address: a successful setText
      // allocates the copy while the old text still exists, and the pointer must differ.
      const char* before = store->getLine(index);
      store->changeLine(index, line);
      if (store->getLine(index) == before) return 0;  // no memory for the copy
      changed = 1;
    }
    return 1;
  }
  if (!store) return 0;
  const int count = store->getNumberOfLines();
  store->addLine(line);
  // addLine is silent about lack of memory too; an unchanged count is the sign that nothing was
  // appended.
  if (store->getNumberOfLines() == count) return 0;
  changed = 1;
  return 1;
}

// The line of setInt or setDouble, n characters long as formatted.
int DcgBaseDataServer::setNumberLine(const char* key, const char* line, int n) {
  // n is what snprintf wanted to write, so a value above the limit means the text in line was cut.
  // A null key was formatted as "" by the caller and is refused here.
  if (!key || holdsLineEnd(key) || n < 0 || n > kNumberLineMax) return 0;
  return setLine(key, line);
}

int DcgBaseDataServer::setInt(const char* key, int value) {
  char line[kNumberLineMax + 1];
  return setNumberLine(key, line, std::snprintf(line, sizeof line, "%s=%d", key ? key : "", value));
}

int DcgBaseDataServer::setDouble(const char* key, double value) {
  char line[kNumberLineMax + 1];
  // %g keeps six significant digits: 3.14159265 is stored as 3.14159.
  return setNumberLine(key, line, std::snprintf(line, sizeof line, "%s=%g", key ? key : "", value));
}

int DcgBaseDataServer::setString(const char* key, const char* value) {
  if (!key || !value || holdsLineEnd(key) || holdsLineEnd(value)) return 0;
  // At most 489 characters plus the "=" make a line of 490, which loadFromFile reads back in one
  // piece.
  if (std::strlen(key) + std::strlen(value) >= static_cast<size_t>(kValueSize)) return 0;
  // Key and value fit together (checked above): the line is built whole.
  std::string line = std::string(key) + "=" + value;
  return setLine(key, line.c_str());
}

int DcgBaseDataServer::cgDeleteItem(const char* key) {
  if (!key) return 0;
  int index = -1;
  if (locate(key, &index)) {
    store->deleteLine(index);
    changed = 1;
  }
  return 1;
}

void DcgBaseDataServer::saveAllData() {
  if (path) saveAllData(path);
}

void DcgBaseDataServer::saveAllData(const char* target) {
  // There is one mark for all targets: after saving to another path, saveAllData() writes nothing
  // until the next change.
  if (!changed || !target || !store) return;
  store->saveToFile(target);
  changed = 0;
}

namespace {

// These adapters cast the untyped pointer back without a check, so the toolkit must be given the
// DcgBaseDataServer itself and not its line list.
int storeGetInt(void* s, const char* key, int* value) { return static_cast<DcgBaseDataServer*>(s)->getInt(key, value); }
int storeSetInt(void* s, const char* key, int value) { return static_cast<DcgBaseDataServer*>(s)->setInt(key, value); }

constexpr MotifStoreOps kToolkitOps{storeGetInt, storeSetInt};

}  // namespace

const MotifStoreOps* DcgBaseDataServer::toolkitOps() { return &kToolkitOps; }
