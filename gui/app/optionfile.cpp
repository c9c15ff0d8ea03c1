// Editing the client and system option files line by line.

#include "optionfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filereplace.h"
#include "heap.h"
#include "optfiles.h"
#include "optobject.h"
#include "optsharedtable.h"
#include "strutil.h"

// Loads an option file into a linked list of lines, finds and changes single option lines there,
// and turns the list back into file text. getFile has to come first: it drops the previous list
// and opens the file through the subclass's openFile, which records the path that prepareFile
// later writes to. Both setOptionString forms check the line, look for one that already sets the
// option, and swap its text or link in a new element; the system form works inside one server's
// stanza. Edits stay in memory until setFile, or prepareFile and the caller's commit.
static const char trSrcFile[] = "optionfile.cpp";

namespace {

// The line that removes NODENAME instead of setting it.
constexpr const char kNodenameOnly[] = "NODENAME ";
constexpr int kServernameId = 348;
constexpr int kLastId = 999;
constexpr int kWordSize = 256;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool holdsLineEnd(const char* text) { return std::strpbrk(text, "\n\r") != nullptr; }

// The first blank-delimited word of text, upper-cased.
void firstWordUpper(const char* text, char* word) {
  GetToken(&text, word, kWordSize);
  StrUpper(word);
}

// Where the trailing comment of an option line starts: the blanks before the
// first word that begins with "*". Quoted runs belong to their word, so a
// quoted value holding " *" is not taken for a comment. Null when none.
const char* commentOf(const char* text) {
  // wordEnd stays null until a word has been passed, so a line that is all comment returns its "*"
  // without the indentation. For "tcpport 1500  * main" wordEnd stands just after 1500 when the
  // "*" is met, and the result is "  * main", leading blanks included.
  const char* p = text;
  const char* wordEnd = nullptr;
  while (isBlank(*p)) ++p;
  while (*p) {
    if (*p == '*') return wordEnd ? wordEnd : p;
    char quote = 0;
    // Only the quote character that opened a run closes it, so an apostrophe inside double quotes
    // is plain text. A run left open reaches the end of the text, and no comment is found after
    // it.
    for (; *p && (quote || !isBlank(*p)); ++p) {
      if (quote) {
        if (*p == quote) quote = 0;
      } else if (*p == '"' || *p == '\'') {
        quote = *p;
      }
    }
    wordEnd = p;
    while (isBlank(*p)) ++p;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// optionFileClass

optionFileClass::optionFileClass(optionObject* opts) : options(opts) {}

optionFileClass::~optionFileClass() { freeResources(); }

optionFileLine* optionFileClass::newElement(const char* text) {
  auto* line = new optionFileLine;
  if (!line) return nullptr;
  // Null is stored as an empty string, because a null text in the list means a removed line. The
  // caller owns the element until append or insertAfter links it.
  line->text = ZQV_STRDUP(text ? text : "");
  if (!line->text) {
    delete line;
    return nullptr;
  }
  return line;
}

void optionFileClass::append(optionFileLine* line) {
  if (lastLine)
    lastLine->next = line;
  else
    firstLine = line;
  lastLine = line;
  ++lineCount;
}

void optionFileClass::insertAfter(optionFileLine* at, optionFileLine* line) {
  line->next = at->next;
  at->next = line;
  // Without this, a later append would overwrite the old tail's link and lose the line inserted
  // here.
  if (lastLine == at) lastLine = line;
  ++lineCount;
}

// Texts handed out by getOptionString and the line walk are freed too, so no such pointer may be
// used afterwards. With the path cleared, prepareFile returns EINVAL until a file has been opened
// again.
void optionFileClass::freeResources() {
  if (stream) std::fclose(stream);
  stream = nullptr;
  while (firstLine) {
    optionFileLine* next = firstLine->next;
    if (firstLine->text) ZQV_FREE(firstLine->text);
    delete firstLine;
    firstLine = next;
  }
  lastLine = cursor = nullptr;
  lineCount = 0;
  pathFileName[0] = '\0';
}

int optionFileClass::unGetFile() {
  freeResources();
  return 1;
}

int optionFileClass::getFile(const char* mode) {
  if (!options || !mode) return 0;
  freeResources();
  if (!openFile(mode)) return 0;
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t n;
  bool ok = true;
  // Whole lines, however long: a rewrite must not split one.
  while (ok && (n = getline(&buffer, &capacity, stream)) >= 0) {
    // Only the line feed is cut, so a carriage return before it stays in the text and is written
    // back. A last line without a line feed gets one in the rewrite.
    if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
    optionFileLine* line = newElement(buffer);
    if (line)
      append(line);
    else
      ok = false;
  }
  std::free(buffer);
  if (!ok) {
    freeResources();
    return 0;
  }
  cursor = firstLine;
  return 1;
}

int optionFileClass::prepareFile(cgPendingReplace& pending) {
  if (stream) std::fclose(stream);
  stream = nullptr;
  if (!pathFileName[0]) return EINVAL;
  std::string text;
  for (const optionFileLine* line = firstLine; line; line = line->next) {
    if (!line->text) continue;  // removed
    text += line->text;
    text += '\n';
  }
  return pending.prepare(pathFileName, text, 0600);
}

int optionFileClass::setFile() {
  cgPendingReplace pending;
  return prepareFile(pending) == 0 && pending.commit() == 0 ? 1 : 0;
}

int optionFileClass::getPathFileName(char* out) {
  if (!out || !pathFileName[0]) return 0;
  std::memcpy(out, pathFileName, sizeof pathFileName);
  return 1;
}

// Removed lines are not in the file, so the walk passes over them.
char* optionFileClass::getFirstString() {
  cursor = firstLine;
  while (cursor && !cursor->text) cursor = cursor->next;
  return cursor ? cursor->text : nullptr;
}

char* optionFileClass::getNextString() {
  if (!cursor) return nullptr;
  // The walk moves on before it looks, so getFirstString has to come first; straight after getFile
  // this call would skip the file's first line.
  do cursor = cursor->next;
  while (cursor && !cursor->text);
  return cursor ? cursor->text : nullptr;
}

bool optionFileClass::optionKeyword(const char* keyword, const char** full, unsigned* minimum) {
  char upper[kWordSize];
  std::snprintf(upper, sizeof upper, "%s", keyword);
  StrUpper(upper);
  for (const optSharedTableEntry& row : optSharedOptionTable) {
    if (row.id >= kLastId) break;
    if (Abbrev(upper, row.keyword, row.minAbbrev)) {
      *full = row.keyword;
      *minimum = row.minAbbrev;
      return true;
    }
  }
  return false;
}

bool optionFileClass::lineSets(const optionFileLine* line, const char* full, unsigned minimum) {
  if (!line->text) return false;
  char word[kWordSize];
  firstWordUpper(line->text, word);
  return word[0] && word[0] != '*' && Abbrev(word, full, minimum);
}

optionFileLine* optionFileClass::locateOption(const char* keyword, zqBool_t* known) {
  if (known) *known = 0;
  if (!keyword || !*keyword) return nullptr;
  const char* full = nullptr;
  unsigned minimum = 0;
  if (!optionKeyword(keyword, &full, &minimum)) return nullptr;
  if (known) *known = 1;
  optionFileLine* found = nullptr;
  // The scan goes on past a match: with two TCPPORT lines the second is returned and is the one an
  // edit changes, while the first stays as written.
  for (optionFileLine* line = firstLine; line; line = line->next)
    if (lineSets(line, full, minimum)) found = line;
  return found;
}

char* optionFileClass::getOptionString(const char* keyword) {
  zqBool_t known = 0;
  optionFileLine* line = locateOption(keyword, &known);
  return line ? line->text : nullptr;
}

int optionFileClass::replaceOptionString(char** text, const char* line) {
  if (!text || !line) return 0;
  const char* old = *text ? *text : "";
  // The match is exact, blank included, so NODENAME with a value is an ordinary replacement. Only
  // the text goes; the element stays linked and its neighbours need no change.
  if (std::strcmp(line, kNodenameOnly) == 0) {
    if (*text) ZQV_FREE(*text);
    *text = nullptr;
    return 1;
  }
  size_t indent = 0;
  while (isBlank(old[indent])) ++indent;
  std::string next(old, indent);
  next += line;
  if (const char* comment = commentOf(old)) {
    next += ' ';
    next += comment;
  }
  char* copy = ZQV_STRDUP(next.c_str());
  if (!copy) return 0;  // the old line stays as it was
  if (*text) ZQV_FREE(*text);
  *text = copy;
  return 1;
}

// A value holding a line end would write option lines of its own into the
// file, so such a line is refused before the option object sees it.
bool optionFileClass::acceptable(const char* line, char* word, int wordSize) {
  if (!options || !line || !*line || holdsLineEnd(line)) return false;
  const char* p = line;
  GetToken(&p, word, static_cast<size_t>(wordSize));
  if (!word[0] || word[0] == '*') return false;
  const char* full = nullptr;
  unsigned minimum = 0;
  if (!optionKeyword(word, &full, &minimum)) return false;
  // The removal form has no value to validate, so it passes before the option object is asked.
  if (std::strcmp(line, kNodenameOnly) == 0) return true;
  return optValidateAnyOptionStr(options, line, 0, 0x10) == 0;
}

int optionFileClass::setOptionString(const char* line) {
  char word[kWordSize];
  if (!acceptable(line, word, sizeof word)) return 0;
  zqBool_t known = 0;
  if (optionFileLine* found = locateOption(word, &known)) return replaceOptionString(&found->text, line);
  // Having nothing to remove counts as success. Without this return the bare keyword would be
  // appended as a line.
  if (std::strcmp(line, kNodenameOnly) == 0) return 1;
  optionFileLine* added = newElement(line);
  if (!added) return 0;
  append(added);
  return 1;
}

// ---------------------------------------------------------------------------
// The two files

FILE* optionUserFileClass::openFile(const char* mode) {
  char path[kPathSize] = "";
  stream = optOpenUserOptionFile(options, path, mode);
  if (stream) std::memcpy(pathFileName, path, sizeof path);
  return stream;
}

FILE* optionSystemFileClass::openFile(const char* mode) {
  char path[kPathSize] = "";
  stream = optOpenSystemOptionFile(options, path, mode);
  if (stream) std::memcpy(pathFileName, path, sizeof path);
  return stream;
}

namespace {

// A line whose first word abbreviates SERVERNAME opens a stanza.
bool opensStanza(const optSharedTable* table, const char* text) {
  if (!text) return false;
  char word[kWordSize];
  firstWordUpper(text, word);
  return word[0] && optSTAbbrev(table, word, kServernameId);
}

}  // namespace

optionFileLine* optionSystemFileClass::locateServer(const char* server) {
  if (!server || !*server || !options) return nullptr;
  char wanted[kWordSize];
  std::snprintf(wanted, sizeof wanted, "%s", server);
  StrUpper(wanted);
  const optSharedTable* table = optGetShTabP(options);
  for (optionFileLine* line = firstLine; line; line = line->next) {
    if (!opensStanza(table, line->text)) continue;
    const char* p = line->text;
    char word[kWordSize];
    // The first GetToken passes the SERVERNAME keyword, the second reads the name after it. With
    // "servername alpha" and server "Alpha" both sides become ALPHA and match. The first such
    // stanza wins, unlike options, where the last line does.
    GetToken(&p, word, sizeof word);
    GetToken(&p, word, sizeof word);
    StrUpper(word);
    if (std::strcmp(word, wanted) == 0) return line;
  }
  return nullptr;
}

optionFileLine* optionSystemFileClass::locateOption(const char* server, const char* keyword, zqBool_t* known) {
  if (!server || !*server || !keyword || !*keyword || !known) return nullptr;
  *known = 0;
  const char* full = nullptr;
  unsigned minimum = 0;
  if (!optionKeyword(keyword, &full, &minimum)) return nullptr;
  *known = 1;
  optionFileLine* stanza = locateServer(server);
  if (!stanza) return nullptr;
  const optSharedTable* table = optGetShTabP(options);
  optionFileLine* found = nullptr;
  // Starts below the stanza line and stops at the next one, so the same option set for another
  // server, or above the first stanza, is neither reported nor edited.
  for (optionFileLine* line = stanza->next; line && !opensStanza(table, line->text); line = line->next)
    if (lineSets(line, full, minimum)) found = line;
  return found;
}

char* optionSystemFileClass::getOptionString(const char* server, const char* keyword) {
  zqBool_t known = 0;
  optionFileLine* line = locateOption(server, keyword, &known);
  return line ? line->text : nullptr;
}

int optionSystemFileClass::setOptionString(const char* server, const char* line) {
  // The server name becomes a word of a stanza line: it must read back as one.
  if (!server || !*server || holdsLineEnd(server) || std::strpbrk(server, " \t")) return 0;
  char word[kWordSize];
  if (!acceptable(line, word, sizeof word)) return 0;
  zqBool_t known = 0;
  if (optionFileLine* found = locateOption(server, word, &known)) return replaceOptionString(&found->text, line);
  // Returning before the stanza lookup keeps the removal of an absent NODENAME from creating a
  // stanza.
  if (std::strcmp(line, kNodenameOnly) == 0) return 1;
  optionFileLine* stanza = locateServer(server);
  if (!stanza) {
    // The stored text ends with a line feed: the new stanza's line is
    // followed by an empty line in the rewritten file.
    std::string opening = std::string("servername ") + server + "\n";
    stanza = newElement(opening.c_str());
    if (!stanza) return 0;
    append(stanza);
  }
  optionFileLine* added = newElement(line);
  if (!added) return 0;
  // Appending would put the option into whichever stanza stands last in the file. Since a new line
  // goes right below the stanza line, options A and B added in that order end up as B, A.
  insertAfter(stanza, added);
  return 1;
}
