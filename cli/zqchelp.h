// The HELP command's reader of the help file "zqvc.hlp" (in the language's
// directory under ZQV_DIR, "en_US" when that has none). Help(1) itself is
// declared with the other commands (zqccmds.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Opens the file and builds the tables once per process: 0, or -1 after
// message 1110 (no file) or 1111 (a damaged one).
int InitHelp(void);
// Builds the tables from an open help file, which the help state keeps:
// 0, or -1 for a damaged file (the file is then closed).
int zqcHelpLoad(FILE* file);
// The contents indexes of the listed topics.
const std::vector<uint16_t>& zqcHelpIndex(void);
// Closes the file and forgets the tables.
void zqcHelpClose(void);
// Reads the header, link and contents records from file, each checked
// against the file's size and every chain for an end: 0, or -1.
int retrieve_toc(FILE* file);
// The contents records of type 1.
int CountButtons(void);
// The next contents record of type 1 or 3 from start on; 0xFFFF for none.
uint16_t get_menu_item(uint16_t start);
// The link record whose key is key (from 1 on), or -1.
int GetLinkIndex(uint16_t key);
// The lines of the topic of that key, its chained records joined; empty
// when anything is missing or short.
std::vector<char> GetHelpText(uint16_t key);
void DispHelpIndex(int first, int count);
void DispHelpText(const std::vector<char>& text, int rows);
void HelpCleanup(void);
