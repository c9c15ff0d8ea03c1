// The graphical client's per-user preferences: a list of text lines held in
// memory (TextStoreClass, also the trace console's line list) and the keyed
// store over the preferences file (DcgBaseDataServer).
//
// The preferences file (".tavorc" in the home directory) is plain text, one
// entry a line:
//   key=value          as this program writes it: no blanks around "="
//   key value          read too: blanks after the key, then the value
// Keys are dotted names chosen by the windows ("BackupWindow.Width"). Any
// other line (blank, comment, foreign text) stays in the list and is written
// back unchanged; new keys go at the end in the order first set. A line is
// read in pieces of at most 499 characters (the longest line a set writes),
// a longer one becoming several lines.
#pragma once

#include <string>

#include "memalloc.h"
#include "motifstore.h"
#include "zqtypes.h"

// One line: its text is owned and never null (an absent text is "").
class TextLineClass : public MotifStorage {
 public:
  // A new line holding a copy of text (null counts as ""); null without memory.
  static TextLineClass* create(const char* text);
  TextLineClass() = default;
  ~TextLineClass();
  TextLineClass(const TextLineClass&) = delete;
  TextLineClass& operator=(const TextLineClass&) = delete;

  const char* getText() const { return text; }
  // Replaces the text with a copy; false (old text kept) without memory.
  bool setText(const char* newText);

  char* text = nullptr;
  TextLineClass* next = nullptr;
};

class TextStoreClass : public MotifStorage {
 public:
  // Bytes that loadFromFile reads at one time: pieces of at most 499
  // characters, so that every line a set writes reads back whole.
  static constexpr int kPieceSize = 500;

  TextStoreClass() = default;
  explicit TextStoreClass(const char* path);
  ~TextStoreClass();
  TextStoreClass(const TextStoreClass&) = delete;
  TextStoreClass& operator=(const TextStoreClass&) = delete;

  int getNumberOfLines() const { return numberOfLines; }
  // The text of line index (from 0); null outside 0 to count - 1. Reading in
  // ascending order walks the list once: the reached line is remembered.
  char* getLine(int index);
  // Replaces that line's text with a copy; nothing when index is outside.
  void changeLine(int index, const char* text);
  // Appends a copy (null counts as "").
  void addLine(const char* text);
  // Inserts a copy before line index: 0 first, at or past the count appends,
  // negative does nothing.
  void insertLine(int index, const char* text);
  void deleteLine(int index);
  void deleteAllLines();
  // Appends the file's lines, each without its trailing line feeds and
  // carriage returns; nothing when path is null or cannot be read.
  void loadFromFile(const char* path);
  // Rewrites the file whole, each line followed by "\n" (the old file stays
  // as it was when this fails; a new file is private to its user). 0, or -1
  // for a null path or a failed write.
  int saveToFile(const char* path) const;
  // The same text as a new private file put in place of whatever is at path,
  // a symbolic link not followed (cgReplaceFilePrivate). 0, or an errno.
  int saveToPrivateFile(const char* path) const;
  // "Number of lines = N" and every line, to standard error.
  void print() const;
  void clearAccess();
  void setAccess(TextLineClass* line, int index);

 private:
  // Every line followed by "\n".
  std::string joined() const;
  // The element of line index, from the remembered position when that lies
  // at or before it; null outside. Remembers what it reached.
  TextLineClass* lineAt(int index);
  void append(TextLineClass* line);

  TextLineClass* firstLine = nullptr;
  TextLineClass* lastLine = nullptr;
  TextLineClass* accessLine = nullptr;
  int numberOfLines = 0;
  int accessIndex = -1;
};

class DcgBaseDataServer : public MotifStorage {
 public:
  // Room that getString's buffer must have: a value of up to 489 characters
  // and its terminator.
  static constexpr int kValueSize = 490;

  // With a path: a copy of it, and the file read into the store (loaded 1
  // when it had a line). With null: an empty store that saveAllData() never
  // writes.
  explicit DcgBaseDataServer(const char* path);
  ~DcgBaseDataServer();
  DcgBaseDataServer(const DcgBaseDataServer&) = delete;
  DcgBaseDataServer& operator=(const DcgBaseDataServer&) = delete;

  // Each get returns 1 when the key was found and 0 otherwise (also for a
  // null key or out, when nothing is written).
  int getInt(const char* key, int* out);
  // A missing key writes the default (and returns 0).
  int getInt(const char* key, int* out, int defaultValue);
  // As above; a found value outside minimum..maximum is moved to the nearer
  // limit.
  int getInt(const char* key, int* out, int defaultValue, int minimum, int maximum);
  int getDouble(const char* key, double* out);
  // Copies the whole value into buffer, which holds kValueSize bytes.
  int getString(const char* key, char* buffer);

  // Each set returns 1 when stored (a line that already reads so counts as
  // stored and changes nothing), 0 when refused: a null key or value, a key
  // or value holding a line end, a key and value of 490 characters or more
  // for setString, a line over 499 characters for setInt and setDouble.
  int setInt(const char* key, int value);
  int setDouble(const char* key, double value);
  int setString(const char* key, const char* value);
  // Removes the key's line; 0 for a null key, else 1 (also when missing).
  int cgDeleteItem(const char* key);

  // Writes the store to its own path, or to the given one, when something
  // changed since the last save; changed is cleared even when the write fails.
  void saveAllData();
  void saveAllData(const char* path);

  zqBool_t isLoaded() const { return loaded; }
  zqBool_t isChanged() const { return changed; }
  TextStoreClass* getStore() const { return store; }

  // The toolkit's view of the store (MotifSetStoreOps), given a
  // DcgBaseDataServer* as its store pointer.
  static const MotifStoreOps* toolkitOps();

 private:
  // The value of key within its line and the line's index, or null.
  const char* locate(const char* key, int* index);
  int setLine(const char* key, const char* line);
  int setNumberLine(const char* key, const char* line, int n);

  TextStoreClass* store = nullptr;
  zqBool_t loaded = 0;
  zqBool_t changed = 0;
  char* path = nullptr;
};
