// Editing the option files in place: the client options file and the system
// options file with its server stanzas. A file is read into a list of its
// lines; an option is changed by replacing the text of the line that sets
// it, keeping that line's indentation and trailing "*" comment, a new option
// becomes a new line, and the list is written back whole. Every other line,
// comment and blank line passes through unchanged.
//
// The option files' syntax (one option a line: a keyword, which may be
// abbreviated and written in any case, then its value; "*" starts a comment;
// in the system file a SERVERNAME line opens each server's stanza) belongs
// to the option object; these classes add only the editing rules.
#pragma once

#include <cstdio>

#include "memalloc.h"
#include "zqtypes.h"

struct optionObject;
class cgPendingReplace;

// One line of the file, without its line end. A null text is a line that
// was removed: the rewritten file leaves it out.
struct optionFileLine : public MotifStorage {
  optionFileLine* next = nullptr;
  char* text = nullptr;
};

class optionFileClass : public MotifStorage {
 public:
  // Room for the path that the option object opened, terminator included.
  static constexpr int kPathSize = 1280;

  explicit optionFileClass(optionObject* options);
  virtual ~optionFileClass();
  optionFileClass(const optionFileClass&) = delete;
  optionFileClass& operator=(const optionFileClass&) = delete;

  // Opens the file through the option object, keeps its name in the path
  // and its stream; the stream, or null.
  virtual FILE* openFile(const char* mode) = 0;

  // Reads the whole file into the line list (lines of any length stay
  // whole); the stream stays open. 1, or 0 with an empty list.
  int getFile(const char* mode);
  // Rewrites the file read last from the line list. The new text goes to a
  // file beside it that is renamed over it, so a failed write leaves the old
  // file as it was. 1, or 0 (also when no file was read).
  int setFile();
  // The first half of setFile, for files that change together: the new
  // text is written beside the file and waits in pending for its commit.
  // 0, or the errno of the step that failed (EINVAL when no file was read).
  int prepareFile(cgPendingReplace& pending);
  // Closes the stream, frees every line, forgets the path.
  void freeResources();
  int unGetFile();
  // No file is ever created here.
  int createFile() { return 0; }

  FILE* getFileP() { return stream; }
  // 1 and the path copied into out (kPathSize bytes), 0 when none is known.
  int getPathFileName(char* out);
  int getStringCount() { return lineCount; }
  char* getFirstString();
  char* getNextString();

  // The line that sets keyword (the last one when several do), or null.
  // known tells whether keyword is an option keyword at all.
  optionFileLine* locateOption(const char* keyword, zqBool_t* known);
  char* getOptionString(const char* keyword);
  // Sets one option line ("KEYWORD value") in the client options file:
  // replaces the line that sets it or appends a new one. The line must be
  // one line the option object accepts; "NODENAME " alone removes the
  // NODENAME line. 1, or 0 with the list unchanged.
  int setOptionString(const char* line);
  // Replaces *text by line, keeping the old text's indentation and its
  // trailing comment. 1, or 0 without memory (the old text then stays).
  int replaceOptionString(char** text, const char* line);
  // A new line holding a copy of text, or null.
  optionFileLine* newElement(const char* text);

 protected:
  // The full keyword and minimum length of the option that keyword
  // abbreviates; false when it is none.
  bool optionKeyword(const char* keyword, const char** full, unsigned* minimum);
  // True when the line sets the option full (minimum letters at least).
  static bool lineSets(const optionFileLine* line, const char* full, unsigned minimum);
  // Checks one option line as setOptionString does; its keyword in word.
  bool acceptable(const char* line, char* word, int wordSize);
  void append(optionFileLine* line);
  void insertAfter(optionFileLine* at, optionFileLine* line);

  optionObject* options = nullptr;
  FILE* stream = nullptr;
  optionFileLine* firstLine = nullptr;
  optionFileLine* lastLine = nullptr;
  int lineCount = 0;
  char pathFileName[kPathSize] = "";
  optionFileLine* cursor = nullptr;
};

class optionUserFileClass : public optionFileClass {
 public:
  using optionFileClass::optionFileClass;
  // The file named by ZQV_CONFIG, else the default client options file.
  FILE* openFile(const char* mode) override;
};

class optionSystemFileClass : public optionFileClass {
 public:
  using optionFileClass::getOptionString;
  using optionFileClass::locateOption;
  using optionFileClass::optionFileClass;
  using optionFileClass::setOptionString;

  // zqv.sys in the ZQV_DIR directory.
  FILE* openFile(const char* mode) override;

  // The line that opens the server's stanza (server names compare without
  // regard to case), or null.
  optionFileLine* locateServer(const char* server);
  // As the base forms, confined to the server's stanza.
  optionFileLine* locateOption(const char* server, const char* keyword, zqBool_t* known);
  char* getOptionString(const char* server, const char* keyword);
  // A new option goes directly after the stanza line; a server without a
  // stanza gets one at the end of the file.
  int setOptionString(const char* server, const char* line);
};
