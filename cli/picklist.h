// The pick list: with -PICK the versions or archive copies a restore,
// retrieve or archive delete matched are shown a page at a time on the
// terminal, and the user marks the ones to process. An entry's done word
// is its mark: 1 not chosen (every entry starts so), 0 chosen.
#pragma once

#include <cstddef>
#include <string>

#include "restoreobj.h"

// Longest left shift of the text columns.
constexpr int PK_MAX_SHIFT = 1053;

extern "C" {

// type 0 RESTORE, 1 RETRIEVE, 2 DELETE ARCHIVE. 1 when the user confirmed
// (the chosen entries have done 0); 0 when the list is empty, the user
// cancelled, or the terminal is smaller than 20 columns by 10 rows.
int pkPickHandler(RestoreObj_t* obj, RestSpec* spec, const char* fsName, int type);
// Builds the array of every entry and chained version; their number.
int pkInitEntries(RestoreObj_t* obj, RestSpec* spec);
// Draws one page; the number of list lines drawn.
int DisplayList(RestoreObj_t* obj, RestSpec* spec, int type, const char* fsName, int first, int rows, int columns,
                int shift);
// The text of entry number (from 1) into buffer; 1 when it is chosen, 0
// (and an empty buffer) when it is not or out of range.
int pkFormatEntry(RestoreObj_t* obj, RestSpec* spec, int type, char* buffer, size_t size, const char* fsName,
                  int number);
// Applies a selection answer: numbers, ranges n:m, and the mark that
// follows each ('+' choose, '-' un-choose, else toggle).
void ProcessAnswer(RestoreObj_t* obj, const char* answer);
// The 13-character scaled size text of entry index (from 0).
void ScaleFileSizeForPick(RestoreObj_t* obj, int index, char* buffer);
// text from position shift, cut to width characters; a text shorter than
// the shift gives one blank, a null text an empty string.
void FitStringToScreenSize(char* out, const char* text, int shift, int width);

}

// The scaled size text for size.
std::string pkScaledSize(zqUint64_t size);
