// Key tables of the line editor and the escape-sequence matcher.
#include "termdesc.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

using Row = termDesc_t;

// The rows every table begins with (after the placeholders of some).
#define ZQ_SINGLE_BYTE_ROWS_TO_TAB                                                               \
  {K_CTRL_C, {0x03}, 1, "Ctrl-C"}, {K_CTRL_D, {0x04}, 1, "Ctrl-D"}, {K_BEEP, {0x07}, 1, "Beep"}, \
      {K_BACKSPACE, {0x08}, 1, "BackSpace"}, {K_TAB_RIGHT, {0x09}, 1, "Tab right"}
// The single-byte rows come in two halves so that xtermDesc can put its second 0x09 row between
// Tab right (0x09) and Enter (0x0a) without breaking the byte order.
#define ZQ_SINGLE_BYTE_ROWS_FROM_ENTER                                                              \
  {K_ENTER, {0x0a}, 1, "Enter key"}, {K_CTRL_L, {0x0c}, 1, "Ctrl-L"},                               \
      {K_ENTER_2, {0x0d}, 1, "Enter key 2"}, {K_CTRL_R, {0x12}, 1, "Ctrl-R"},                       \
      {K_CTRL_Z, {0x1a}, 1, "Ctrl-Z"}, {K_ESC, {0x1b}, 1, "Esc"}
// Both halves together give 11 rows: 5 up to Tab right and 6 from Enter on.
#define ZQ_SINGLE_BYTE_ROWS ZQ_SINGLE_BYTE_ROWS_TO_TAB, ZQ_SINGLE_BYTE_ROWS_FROM_ENTER

// Rows that several tables share.
constexpr Row kUp{K_UP, {0x1b, 0x5b, 0x41}, 3, "Up arrow"};
constexpr Row kDown{K_DOWN, {0x1b, 0x5b, 0x42}, 3, "Down arrow"};
constexpr Row kRight{K_RIGHT, {0x1b, 0x5b, 0x43}, 3, "Right arrow"};
constexpr Row kLeft{K_LEFT, {0x1b, 0x5b, 0x44}, 3, "Left arrow"};
// The word moves of several terminals send the plain arrows' bytes.
constexpr Row kCtrlRightAsArrow{K_CTRL_RIGHT, {0x1b, 0x5b, 0x43}, 3, "Ctrl right"};
// Has to stand after kLeft in a table: the search takes the first of two equal rows, and the order
// check accepts either arrangement.
constexpr Row kCtrlLeftAsArrow{K_CTRL_LEFT, {0x1b, 0x5b, 0x44}, 3, "Ctrl left"};
constexpr Row kTabLeftZ{K_TAB_LEFT, {0x1b, 0x5b, 0x5a}, 3, "Tab left"};
// ESC [ n ~ keys (xterm, dtterm).
constexpr Row kF1Tilde{K_F1, {0x1b, 0x5b, 0x31, 0x31, 0x7e}, 5, "F1"};
// The bytes between ESC [ and the tilde are ASCII digits, here 0x31 0x33 for n = 13.
constexpr Row kF3Tilde{K_F3, {0x1b, 0x5b, 0x31, 0x33, 0x7e}, 5, "F3"};
constexpr Row kInsertTilde{K_INSERT, {0x1b, 0x5b, 0x32, 0x7e}, 4, "Insert"};
// ESC [ nnn q keys (pqwterm, iris-ansi).
constexpr Row kF1Q{K_F1, {0x1b, 0x5b, 0x30, 0x30, 0x31, 0x71}, 6, "F1"};
constexpr Row kF3Q{K_F3, {0x1b, 0x5b, 0x30, 0x30, 0x33, 0x71}, 6, "F3"};
constexpr Row kInsertQ{K_INSERT, {0x1b, 0x5b, 0x31, 0x33, 0x39, 0x71}, 6, "Insert"};
// The digits are 142 here; pqwterm places its End row, 146, between this one and kCtrlLeftQ, 159.
constexpr Row kCtrlDeleteQ{K_CTRL_DELETE, {0x1b, 0x5b, 0x31, 0x34, 0x32, 0x71}, 6, "Ctrl delete"};
constexpr Row kCtrlLeftQ{K_CTRL_LEFT, {0x1b, 0x5b, 0x31, 0x35, 0x39, 0x71}, 6, "Ctrl left"};
constexpr Row kCtrlRightQ{K_CTRL_RIGHT, {0x1b, 0x5b, 0x31, 0x36, 0x38, 0x71}, 6, "Ctrl right"};
// vt100-style function keys (vt100, link220).
constexpr Row kF1O{K_F1, {0x1b, 0x4f, 0x50}, 3, "F1"};
// The second byte is 0x4f, below the 0x5b of the arrow keys, so these rows go before the arrows.
constexpr Row kF3O{K_F3, {0x1b, 0x4f, 0x52}, 3, "F3"};
// All-zero sequences sort lowest, so these two rows can only stand at the start of a table.
#define ZQ_PLACEHOLDERS {K_HOME, {0}, 0, "Home"}, {K_END, {0}, 0, "End"}

// Byte 0x09 stands here twice and 0x7f twice; the first row of each pair, Tab right and Delete, is
// the one found. The 0x7f rows come last because they sort after every sequence that starts with
// 0x1b.
constexpr Row xtermDesc[] = {
    ZQ_SINGLE_BYTE_ROWS_TO_TAB,
    {K_TAB_LEFT, {0x09}, 1, "Tab left"},
    ZQ_SINGLE_BYTE_ROWS_FROM_ENTER,
    // Home and End carry a zero byte in third place.
    {K_HOME, {0x1b, 0x5b, 0x00}, 3, "Home"},
    {K_END, {0x1b, 0x5b, 0x00}, 3, "End"},
    kF1Tilde, kF3Tilde, kInsertTilde,
    kUp, kDown, kRight, kCtrlRightAsArrow, kLeft, kCtrlLeftAsArrow,
    {K_DELETE, {0x7f}, 1, "Delete"},
    {K_CTRL_DELETE, {0x7f}, 1, "Ctrl delete"},
};

// The word moves have sequences of their own here, so the AsArrow rows are left out.
constexpr Row pqwtermDesc[] = {
    ZQ_SINGLE_BYTE_ROWS,
    kF1Q, kF3Q, kInsertQ, kCtrlDeleteQ,
    {K_END, {0x1b, 0x5b, 0x31, 0x34, 0x36, 0x71}, 6, "End"},
    kCtrlLeftQ, kCtrlRightQ,
    kUp, kDown, kRight, kLeft,
    {K_HOME, {0x1b, 0x5b, 0x48}, 3, "Home"},
    {K_DELETE, {0x1b, 0x5b, 0x50}, 3, "Delete"},
    kTabLeftZ,
};

// Delete and Ctrl delete share ESC [ 3 ~, which therefore gives K_DELETE.
constexpr Row dttermDesc[] = {
    ZQ_PLACEHOLDERS,
    ZQ_SINGLE_BYTE_ROWS,
    kF1Tilde, kF3Tilde, kInsertTilde,
    {K_DELETE, {0x1b, 0x5b, 0x33, 0x7e}, 4, "Delete"},
    {K_CTRL_DELETE, {0x1b, 0x5b, 0x33, 0x7e}, 4, "Ctrl delete"},
    kUp, kDown, kRight, kCtrlRightAsArrow, kLeft, kCtrlLeftAsArrow,
    // Stored with length 1, so that it never matches.
    {K_TAB_LEFT, {0x1b, 0x5b, 0x5a}, 1, "Tab left"},
};

constexpr Row irisAnsiDesc[] = {
    ZQ_PLACEHOLDERS,
    ZQ_SINGLE_BYTE_ROWS,
    kF1Q, kF3Q, kInsertQ, kCtrlDeleteQ, kCtrlLeftQ, kCtrlRightQ,
    kUp, kDown, kRight, kLeft,
    kTabLeftZ,
    {K_DELETE, {0x7f}, 1, "Delete"},
};

constexpr Row ansiTermDesc[] = {
    ZQ_SINGLE_BYTE_ROWS,
    kUp, kDown, kRight, kCtrlRightAsArrow, kLeft, kCtrlLeftAsArrow,
    {K_END, {0x1b, 0x5b, 0x46}, 3, "End"},
    {K_HOME, {0x1b, 0x5b, 0x48}, 3, "Home"},
    {K_INSERT, {0x1b, 0x5b, 0x4c}, 3, "Insert"},
    {K_F1, {0x1b, 0x5b, 0x4d}, 3, "F1"},
    {K_F3, {0x1b, 0x5b, 0x4f}, 3, "F3"},
    kTabLeftZ,
};

constexpr Row vt100Desc[] = {
    ZQ_SINGLE_BYTE_ROWS,
    kF1O, kF3O,
    kUp, kDown, kRight, kLeft,
    {K_HOME, {0x1b, 0x5b, 0x48}, 3, "Home"},
};

constexpr Row link220Desc[] = {
    ZQ_SINGLE_BYTE_ROWS,
    kF1O, kF3O,
    {K_INSERT, {0x1b, 0x5b, 0x31, 0x7e}, 4, "Insert"},
    {K_HOME, {0x1b, 0x5b, 0x32, 0x7e}, 4, "Home"},
    {K_DELETE, {0x1b, 0x5b, 0x34, 0x7e}, 4, "Delete"},
    {K_CTRL_DELETE, {0x1b, 0x5b, 0x34, 0x7e}, 4, "Ctrl delete"},
    {K_END, {0x1b, 0x5b, 0x35, 0x7e}, 4, "End"},
    kUp, kDown, kRight, kCtrlRightAsArrow, kLeft, kCtrlLeftAsArrow,
};

// Compares neighbouring rows over all 7 bytes, zero padding included, and the first differing byte
// decides: F1 (1b 5b 31 31 7e) may precede Insert (1b 5b 32 7e) because 31 is below 32 in third
// place. Equal rows pass, so duplicates are allowed.
constexpr bool sortedBySequence(const Row* rows, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    for (int k = 0; k < kTermSeqMax; ++k) {
      if (rows[i - 1].seq[k] < rows[i].seq[k]) break;
      if (rows[i - 1].seq[k] > rows[i].seq[k]) return false;
    }
  }
  return true;
}

// N is deduced from the array itself, so a lost or extra row stops the build just as a row out of
// order does.
template <size_t N>
constexpr bool wellFormed(const Row (&rows)[N], size_t expected) {
  return N == expected && sortedBySequence(rows, N);
}

// A change in the number of rows needs the new count here. For xterm: 5 + 1 + 6 single-byte rows,
// Home and End, 3 tilde keys, 6 arrow rows and 2 delete rows make 25.
static_assert(wellFormed(xtermDesc, 25));
static_assert(wellFormed(pqwtermDesc, 25));
static_assert(wellFormed(dttermDesc, 25));
static_assert(wellFormed(irisAnsiDesc, 25));
static_assert(wellFormed(ansiTermDesc, 23));
static_assert(wellFormed(vt100Desc, 18));
static_assert(wellFormed(link220Desc, 24));

// The macro takes the array by name, because std::size needs the array and not the pointer stored
// in the entry.
#define ZQ_TYPE(term, table) \
  termType_t { term, table, static_cast<int>(std::size(table)) }
// xterm has to stay first: termTypeFor falls back on entry 0.
constexpr std::array<termType_t, 7> kTypes = {
    ZQ_TYPE("xterm", xtermDesc),          ZQ_TYPE("pqwterm", pqwtermDesc),
    ZQ_TYPE("dtterm", dttermDesc),        ZQ_TYPE("iris-ansi", irisAnsiDesc),
    ZQ_TYPE("ansi-term", ansiTermDesc),   ZQ_TYPE("vt100", vt100Desc),
    ZQ_TYPE("link220", link220Desc),
};

// Set by the first SetupTerm and not cleared again.
bool chosen = false;

}  // namespace

// Null with a size of 0 until SetupTerm has run; with that size both searches answer -1 without
// touching the table.
const termDesc_t* termDesc = nullptr;
int termDescSize = 0;

const termType_t* termTypes(size_t* count) {
  if (count) *count = kTypes.size();
  return kTypes.data();
}

const termType_t* termTypeFor(const char* term) {
  if (term)
    for (const termType_t& t : kTypes)
      if (std::strcmp(t.term, term) == 0) return &t;
  // A longer name such as xterm-256color equals no entry and ends here too.
  return &kTypes[0];
}

void SetupTerm(void) {
  // A later change of TERM has no effect, so the table stays the same from one edited line to the
  // next.
  if (chosen) return;
  const termType_t* t = termTypeFor(std::getenv("TERM"));
  termDesc = t->table;
  termDescSize = t->size;
  chosen = true;
}

// Compares first bytes only. 0x1b still gives K_ESC, since the one-byte Esc row sorts before the
// longer sequences. The length test keeps a zero byte from matching a placeholder.
int termLookupByte(const termDesc_t* table, int size, unsigned char byte) {
  for (int i = 0; i < size; ++i)
    if (table[i].len > 0 && table[i].seq[0] == byte) return table[i].code;
  return -1;
}

// Narrows the table one byte at a time. With the dtterm table and ESC [ 3 ~, the bracket stops at
// the F1 row, the 3 moves on to Delete, whose length 4 asks for another byte, and the tilde
// completes it: K_DELETE. Bytes taken from next are not given back when the match fails.
int termMatchEscape(const termDesc_t* table, int size, int (*next)(void*), void* ctx) {
  unsigned char seq[kTermSeqMax] = {0x1b};
  int count = 1;
  // Kept across the bytes read: a row below a shorter prefix is also below every longer one, so no
  // row passed over has to be looked at again.
  int row = 0;
  while (count < kTermSeqMax) {
    int b = next(ctx);
    // Input that ends in the middle of a sequence gives no key, even if the bytes so far begin
    // one.
    if (b < 0) return -1;
    seq[count++] = static_cast<unsigned char>(b);
    bool needMore = false;
    // The rows are in byte order: the search only ever moves forward.
    for (; row < size; ++row) {
      // Only the bytes read so far take part, compared as unsigned values, which is the order
      // sortedBySequence checks.
      int c = std::memcmp(table[row].seq, seq, static_cast<size_t>(count));
      // This row is already past the bytes read, and so are all later ones.
      if (c > 0) return -1;
      if (c < 0) continue;
      if (table[row].len == count) return table[row].code;
      if (table[row].len > count) {
        // The search stops on this row without stepping past it, so it is the first one compared
        // with the next byte added.
        needMore = true;
        break;
      }
      // Equal so far but shorter than what was read: it cannot match.
    }
    // The table ran out without a longer candidate, so further bytes could not help.
    if (!needMore) return -1;
  }
  // Reached only if a row claimed more than kTermSeqMax bytes; the longest rows in these tables
  // have 6.
  return -1;
}
