// The table and list formatter: texts and tables of the response stream
// laid out as lines of a given width. Everything is read through the
// stream reader, one value at a time, so the formatter takes exactly the
// bytes of a table and holds no more than one row's unfinished values.
//
// Table record in the stream (after its type byte 2):
//   u16 column count, u16 title length, the title;
//   per column: u16 width, u8 alignment (1 left, 2 right, else centred),
//   u16 heading length, the heading;
//   then the rows: each value a 6-byte header and its data, the first
//   value of a row replaced by a header whose first byte is 0xFF at the
//   end of the table.
// Value header: 0 u8 type, 1-2 not used, 3 u8 decimal places (type 4),
//   4 u16 data length.
//   type 0   members (headers and data) up to a header of type 254, shown
//            one after another with a blank between
//        1   text                 2 u32, digits with thousands separators
//        3   s32                  4 a number as text, with decimal places
//        10  nfDate, the date     11 nfDate, the time
//        12  nfDate, date and time
//        253 nothing; any other type is shown as nothing as well
// Texts are converted to the client's code set.
#pragma once

#include <cstdint>
#include <string>

#include "admstream.h"

struct Sess_o;

enum {
  ADM_FMT_END = -1,          // FormatTableLine: the table has ended
  ADM_FMT_CONTINUE = 4,      // an aggregate member kept text it could not show
  ADM_FMT_NO_MEMORY = 5,
  ADM_DELIMITED_WIDTH = 1545,  // the line width of delimited and redirected output
};

enum { ADM_DISPLAY_AUTO = 0, ADM_DISPLAY_TABLE = 1, ADM_DISPLAY_LIST = 2 };
enum { ADM_ALIGN_LEFT = 1, ADM_ALIGN_RIGHT = 2 };

// Where a text stands while it is laid out line by line.
struct admText_t {
  std::string text;
  size_t pos = 0;
  bool started = false;   // the text has been read
  bool byChars = false;   // numbers and dates continue character by character
  bool done() const { return started && pos >= text.size(); }
};

struct admColumn_t {
  unsigned width = 0;       // the larger of the width sent and the heading's longest word
  uint8_t align = ADM_ALIGN_LEFT;
  admText_t heading;
  admText_t pending;        // what the current row's value still has to show
  bool hasPending() const { return pending.started && !pending.done(); }
};

struct admTable_t {
  unsigned columns = 0;
  int width = 0;
  int gap = 0;
  bool list = false;
  unsigned longestHeading = 0;
  bool headings = true;     // heading lines still to print (tables only)
  bool delimited = false;   // comma- or tab-delimited lines: no title, no headings
  int curColumn = 0;        // list: the column of the next line; -1 after a row
  bool continued = false;   // table: a row has pending text
  uint8_t codeSet = 21;
  admText_t title;
  admColumn_t* cols = nullptr;  // columns entries
};

struct admFormatter_t {
  admTable_t* table = nullptr;
  admText_t text;           // the text record being laid out
  char contChar = '-';
  int displayMode = ADM_DISPLAY_AUTO;
  admStream_t* stream = nullptr;
};

// Copies count bytes of the answer (none: skips them); 0 or a stream error.
int GetResponseBytes(admFormatter_t* f, void* buffer, uint32_t count, Sess_o* session);

// Lays the next line of text out in width characters into out: copies up to
// the width; "~" or 0xB4 ends the line with a line break; "\~" with more
// text behind it is a literal "~"; a line cut inside a word ends before its
// last blank, or, without one, with the continuation character in place of
// its last character. Gives the line without a line break of its own.
void admLayoutLine(admText_t& t, std::string& out, int width, char contChar);

// The next line of a text record: when the record has not been read yet,
// its 2-byte length and its text are read (and converted) first. 0 or a
// stream error. The text is forgotten once it is used up.
int FormatText(admFormatter_t* f, std::string& out, int width, uint8_t codeSet, Sess_o* session);

// Reads the table record and decides table or list for the width: the gap
// is the largest g of 1 to 5 for which the columns and their gaps fit; a
// list when none fits or display mode 2 asks for one; display mode 1 makes
// a table with gap 0 of what does not fit. 0, 5, 136 for a table of no
// columns, or a stream error (the table is ended then).
int BeginTabularOutput(admFormatter_t* f, int width, uint8_t codeSet, Sess_o* session, bool delimited = false);
// The next title line (with its line break); 1 when none is left.
int FormatTableTitle(admFormatter_t* f, std::string& out);
// The next heading line, then the line of dashes; 1 when none is left.
int FormatTableHeadings(admFormatter_t* f, std::string& out);
// The next row line or continuation line with its line break: 0,
// ADM_FMT_END after the last row, 5, or a stream error. delimiter is a
// blank for tables and lists, else "," or a tab for delimited lines.
int FormatTableLine(admFormatter_t* f, std::string& out, Sess_o* session, char delimiter);
// Pads text with blanks to width: 1 left, 2 right, else centred (the
// smaller half in front).
void AlignText(std::string& text, unsigned width, uint8_t alignment);
// Frees the table; nothing when there is none.
void EndTabularOutput(admFormatter_t* f);

// The text of one value whose 6-byte header has been read: reads its data.
// 0, 136 for a value that cannot be taken, or a stream error.
int FormatColumn(admFormatter_t* f, const unsigned char* header, std::string& text, bool& byChars, uint8_t codeSet,
                 Sess_o* session);

// One table record whole, read after its type byte: begun for width, then
// the title lines, a blank line and the heading lines (not for delimited
// output, delimiter "," or a tab), then every row line, each handed to
// emit; the table is ended. Lines after emit has answered false are still
// read but not handed on. 0, or the first error.
template <typename Emit>
int admFormatTable(admFormatter_t* f, Sess_o* session, int width, uint8_t codeSet, char delimiter, Emit&& emit) {
  bool delimited = delimiter != ' ';
  int rc = BeginTabularOutput(f, width, codeSet, session, delimited);
  if (rc != 0) return rc;
  bool showing = true;
  std::string line;
  auto show = [&](const std::string& l) {
    if (showing && !emit(l)) showing = false;
  };
  if (!delimited) {
    while (FormatTableTitle(f, line) == 0) show(line);
    show("\n");
    while (FormatTableHeadings(f, line) == 0) show(line);
  }
  while ((rc = FormatTableLine(f, line, session, delimiter)) == 0) show(line);
  EndTabularOutput(f);
  return rc == ADM_FMT_END ? 0 : rc;
}
