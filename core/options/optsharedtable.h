// The keyword table: every option keyword with its shortest abbreviation, its
// option id and whether the server may set it.  Row order decides which
// keyword an abbreviation selects.
#pragma once

#include <cstdint>

struct optSharedTableEntry {
  const char* keyword;
  uint16_t minAbbrev;
  uint16_t id;
  int32_t administered;
};

constexpr int optSharedTableRows = 213;
extern const optSharedTableEntry optSharedOptionTable[optSharedTableRows];

struct optSharedTable {
  const optSharedTableEntry** byId;   // 1000 row pointers indexed by id
};

optSharedTable* new_optSharedTable(void);
void delete_optSharedTable(optSharedTable* table);

// The id of the first row in table order that the (upper-cased) word
// abbreviates; 999 when none does.
int optGetOptionId(const char* word);
int optSTStringToId(const optSharedTable* table, const char* word);
const optSharedTableEntry* optSTGetEntry(const optSharedTable* table, int id);
const char* optSTGetKeyWord(const optSharedTable* table, int id);
int optSTGetMinLen(const optSharedTable* table, int id);
int optSTGetAdministered(const optSharedTable* table, int id);
int optSTAbbrev(const optSharedTable* table, const char* word, int id);
