// The language table and the LANGUAGE option.
#include "optlang.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "optobject.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "strutil.h"

// Turns the word a user writes for a language into the abbreviation that names its message file,
// and the abbreviation into a number. Both lookups walk the same table and lower-case their
// argument in place, so they need writable buffers. The option callback stores the abbreviation
// and the file path in the option block. optGetLanguage needs no object from its caller: it builds
// a temporary one, lets it find the user option file and reads that file line by line.
const optLangEntry optLangTable[optLangTableRows] = {
    {0, "ameng", "ameng"},    {1, "deu", "german"},
    {2, "fra", "french"},     {3, "esp", "spanish"},
    {4, "ita", "italian"},    {5, "sve", "swedish"},
    {6, "japan", "japanese"}, {7, "sch", "schinese"},
    {8, "cht", "tchinese"},   {9, "kor", "korean"},
    {10, "ptb", "bportuguese"},
    {11, "ameng", "ameng"},   // end of the table
};

namespace {
constexpr int kAbbrevSize = 26;
constexpr int kLangRows = optLangTableRows - 1;   // the end row is no language
}

// Only the word column is matched: "german" gives "deu", while "deu" itself is unknown. abbrev
// needs at least 26 bytes, because that many are cleared first.
int optLangToken2Abbrev(char* word, char* abbrev, int allowUnknown) {
  if (!word || !abbrev) return RC_BAD_ARG;
  memset(abbrev, 0, kAbbrevSize);
  StrLower(word);
  for (int i = 0; i < kLangRows; ++i) {
    if (strcmp(word, optLangTable[i].word) == 0) {
      // At most 25 characters are copied, so the cleared 26th byte ends the string.
      strncpy(abbrev, optLangTable[i].abbrev, kAbbrevSize - 1);
      return 0;
    }
  }
  if (allowUnknown == 1) {
    strcpy(abbrev, "ameng");
    return 0;
  }
  return OPT_RC_INVALID;
}

int optLangAbbrev2Radio(char* abbrev, int* id, int allowUnknown) {
  if (!abbrev || !id) return RC_BAD_ARG;
  *id = 0;
  StrLower(abbrev);
  for (int i = 0; i < kLangRows; ++i) {
    if (strcmp(abbrev, optLangTable[i].abbrev) == 0) {
      *id = optLangTable[i].id;
      return 0;
    }
  }
  // An unknown abbreviation that is let through leaves id 0, the number of ameng.
  return allowUnknown == 1 ? 0 : OPT_RC_INVALID;
}

int optLanguageCallBack(optionObject* obj, const char* value,
                        char* tokenBuffer, int /*line*/,
                        const optionTableEntry* /*row*/, int setFlag,
                        uint8_t /*source*/) {
  if (!obj || !obj->optP || !obj->privateData) return RC_BAD_ARG;
  if (obj->privateData->environment & ENV_PQW_MBCS) return 0;
  if (!value) value = "";
  std::string word(strlen(value) + 1, '\0');
  const char* cursor = value;
  if (GetQuotedToken(&cursor, word.data(), word.size()) == UT_RC_QUOTE)
    return OPT_RC_BAD_QUOTES;
  if (tokenBuffer) {
    strncpy(tokenBuffer, word.c_str(), 1023);
    tokenBuffer[1023] = '\0';
  }
  char abbrev[kAbbrevSize];
  int rc = optLangToken2Abbrev(word.data(), abbrev, 0);
  if (rc != 0) return rc;
  // Any setFlag other than 1 checks the word and stores nothing.
  if (setFlag != 1) return 0;

  clientOptions* b = obj->optP;
  std::string file = std::string("zqc") + abbrev + ".txt";
  std::string path = b->zq_dir[0] ? std::string(b->zq_dir) + "/" + file : file;
  // The length is tested before either field is written, so a path that is too long leaves the old
  // language in place. With zq_dir "/opt" and the word "german" the path is "/opt/zqcdeu.txt";
  // with an empty zq_dir it is just "zqcdeu.txt".
  if (path.size() > sizeof(b->language) - 1) return OPT_RC_INVALID;
  strcpy(b->langAbbrev, abbrev);
  memcpy(b->language, path.c_str(), path.size() + 1);
  return 0;
}

// Returns 1 when the file opens and its last LANGUAGE line, if there is one, holds a known word.
// abbrev starts as "ameng" and changes only on a known word, so "german" followed by an unknown
// word returns 0 and leaves "deu".
int optGetLanguage(char* abbrev) {
  if (!abbrev) return 0;
  strcpy(abbrev, "ameng");
  // Passing no block makes the object allocate its own, which delete_optionObject frees with it.
  optionObject* tmp = new_optionObject(ctCLBackup, nullptr);
  if (!tmp) return 0;
  int result = 0;
  FILE* f = nullptr;
  if (tmp->envVarInit(tmp) == 0)
    f = tmp->openUserOptionFile(tmp, nullptr, "r");
  if (f) {
    result = 1;
    char line[1025];
    while (fgets(line, sizeof(line), f)) {
      size_t len = strlen(line);
      if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
      else if (len == sizeof(line) - 1) {
        // A line longer than 1023 characters: skip the rest of it.
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {}
      }
      std::string word(len + 1, '\0');
      const char* cursor = line;
      GetToken(&cursor, word.data(), word.size());
      StrUpper(word.data());
      if (!word[0] || word[0] == '*') continue;
      if (!Abbrev(word.c_str(), "LANGUAGE", 4)) continue;
      std::string lang(strlen(cursor) + 1, '\0');
      GetToken(&cursor, lang.data(), lang.size());
      char found[kAbbrevSize];
      if (optLangToken2Abbrev(lang.data(), found, 0) == 0) {
        strcpy(abbrev, found);
        result = 1;
      } else {
        result = 0;   // the last LANGUAGE line counts
      }
    }
    fclose(f);
  }
  delete_optionObject(tmp);
  return result;
}
