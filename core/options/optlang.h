// Languages of the message repository and the LANGUAGE option.
#pragma once

#include <cstdint>

#include "opttable.h"

// Pairs a language's number and abbreviation with the word users write, and declares the lookups
// between them; the last of the twelve rows marks the end and is skipped by the lookups.
struct optLangEntry {
  int32_t id;
  char abbrev[27];
  char word[81];
};

constexpr int optLangTableRows = 12;
extern const optLangEntry optLangTable[optLangTableRows];

int optLangToken2Abbrev(char* word, char* abbrev, int allowUnknown);
int optLangAbbrev2Radio(char* abbrev, int* id, int allowUnknown);
int optGetLanguage(char* abbrev);

int optLanguageCallBack(optionObject* obj, const char* value,
                        char* tokenBuffer, int line,
                        const optionTableEntry* row, int setFlag,
                        uint8_t source);
