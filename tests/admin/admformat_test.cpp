// The table and list formatter: the layouts as text, fed through a stream
// whose pieces split every record.
#include "admformat.h"

#include <gtest/gtest.h>

#include <string>

#include "admfixture.h"
#include "zqtypes.h"
#include "respstream.h"

namespace {

using admtest::Column;
using admtest::Stream;

// Shared harness for the formatter tests. Each helper builds a fresh stream and formatter state
// for its call, so nothing carries over between calls but rc and left, which table() overwrites
// and the test reads after it.
class Formatter : public admtest::RepoTest {
 protected:
  // Every line the formatter makes of one table record.
  std::string table(const Stream& s, int width, int mode = ADM_DISPLAY_AUTO, char delimiter = ' ',
                    size_t piece = 7) {
    admtest::Feed feed{s.b, 0, piece};
    admStream_t st;
    feed.attach(st);
    admFormatter_t f;
    f.stream = &st;
    f.displayMode = mode;
    unsigned char type = 0;
    // The type byte must be taken off the stream first: admFormatTable is called with the stream
    // just behind it, and the expected value 2 shows that the record is a table.
    EXPECT_EQ(GetResponseBytes(&f, &type, 1, nullptr), 0);
    EXPECT_EQ(type, 2);
    std::string out;
    rc = admFormatTable(&f, nullptr, width, 21, delimiter, [&](const std::string& l) {
      out += l;
      return true;
    });
    // Bytes not yet fed plus bytes fed but not consumed. Counting both makes the result
    // independent of the piece size, so it shows exactly where the formatter stopped reading.
    left = feed.bytes.size() - feed.at + st.left;
    return out;
  }
  // The lines of one text record.
  std::string text(const std::string& t, int width) {
    Stream s;
    // Unlike table(), this record begins at its length, since FormatText is called directly with
    // no type byte read before it.
    s.raw("").u16(static_cast<unsigned>(t.size())).raw(t);
    admtest::Feed feed{s.b, 0, 5};
    admStream_t st;
    feed.attach(st);
    admFormatter_t f;
    f.stream = &st;
    std::string out, line;
    // One call yields one line, and f.text.started stays set while more of the text remains. The
    // bar marks where each call ended, which tells a wrapped line from one that carries its own
    // newline.
    do {
      EXPECT_EQ(FormatText(&f, line, width, 21, nullptr), 0);
      out += line + "|";
    } while (f.text.started);
    return out;
  }
  // Starts at a value no test expects, so a check made before table() has run cannot pass by
  // chance.
  int rc = -99;
  size_t left = 0;
};

Stream threeColumns(unsigned a, unsigned b, unsigned c) {
  Stream s;
  s.table("", {{a, 1, "Node"}, {b, 1, "Platform"}, {c, 2, "Sessions"}});
  s.str("ALPHA").str("Linux").num(1234567);
  s.endTable().end(0);
  return s;
}

// The answer's end record is all that a table leaves of the stream.
constexpr size_t kEndRecord = 7;

// The columns take 10+20+30 = 60, and two gaps are added. Width 80 gets gaps of 5 (70 in all),
// though 10 would fit too; width 64 gets exactly 2. At 61 even gaps of 1 need 62, so the automatic
// mode turns to a list, while the forced table drops the gaps and the rules run together.
TEST_F(Formatter, GapIsTheWidestThatFitsElseAList) {
  struct Case {
    int width, mode;
    const char* want;
  } cases[] = {
      {80, ADM_DISPLAY_AUTO,
       "\n"
       "Node           Platform                                       Sessions\n"
       "----------     --------------------     ------------------------------\n"
       "ALPHA          Linux                                         1,234,567\n"},
      {64, ADM_DISPLAY_AUTO,
       "\n"
       "Node        Platform                                    Sessions\n"
       "----------  --------------------  ------------------------------\n"
       "ALPHA       Linux                                      1,234,567\n"},
      {61, ADM_DISPLAY_AUTO,
       "\n"
       "    Node: ALPHA\n"
       "Platform: Linux\n"
       "Sessions: 1,234,567\n"
       "\n"},
      {61, ADM_DISPLAY_TABLE,
       "\n"
       "Node      Platform                                  Sessions\n"
       "------------------------------------------------------------\n"
       "ALPHA     Linux                                    1,234,567\n"},
      {80, ADM_DISPLAY_LIST,
       "\n"
       "    Node: ALPHA\n"
       "Platform: Linux\n"
       "Sessions: 1,234,567\n"
       "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table(threeColumns(10, 20, 30), c.width, c.mode), c.want) << c.width << " " << c.mode;
    EXPECT_EQ(rc, 0);
    // Reading too little or too much would leave the next record of the answer misaligned.
    EXPECT_EQ(left, kEndRecord);
  }
}

// The first column is declared 3 wide but grows to 4 to hold the heading word "Node". Continued
// lines of a value lose one column to an indent: ADMINISTRATOR in 5 columns gives ADMI-, then
// NIS-, TRA- and TOR.
TEST_F(Formatter, HeadingsAndValuesWrapInsideTheirColumns) {
  Stream s;
  s.table("Nodes of~the server", {{3, 1, "Node Name"}, {5, 2, "Kind"}});
  s.str("abc def").str("ADMINISTRATOR").str("x").str("y").endTable().end(0);
  const char* want =
      "Nodes of\n"
      "the server\n"
      "\n"
      "Node      Kind\n"
      "Name\n"
      "----     -----\n"
      "abc      ADMI-\n"
      " def      NIS-\n"
      "          TRA-\n"
      "           TOR\n"
      "x            y\n";
  // The same lines whether the records come in one piece or byte by byte.
  for (size_t piece : {1, 7, 4096}) {
    EXPECT_EQ(table(s, 40, ADM_DISPLAY_AUTO, ' ', piece), want) << piece;
    EXPECT_EQ(left, kEndRecord);
  }
}

// The columns need 70 of the 40 available, so a list results. The first Platform line fills the
// width exactly, 10 for the label and 30 of text; its continuation is indented by 11, one more
// than the label.
TEST_F(Formatter, ListColonsLineUpAndValuesWrapBehindThem) {
  Stream s;
  s.table("", {{30, 1, "Node"}, {40, 1, "Platform"}});
  s.str("ALPHA").str("Linux on a machine with a long description of itself").str("BETA").str("AIX").endTable().end(0);
  EXPECT_EQ(table(s, 40),
            "\n"
            "    Node: ALPHA\n"
            "Platform: Linux on a machine with a long\n"
            "           description of itself\n"
            "\n"
            "    Node: BETA\n"
            "Platform: AIX\n"
            "\n");
}

// Title and headings are left out of delimited output. A value is quoted when it holds the
// delimiter or a quote, and inner quotes are doubled.
TEST_F(Formatter, DelimitedLinesQuoteWhatHoldsTheDelimiter) {
  Stream s;
  s.table("Title", {{10, 1, "Node"}, {10, 1, "Contact"}, {8, 2, "Count"}});
  s.str("ALPHA").str("Smith, J.").num(12).str("BETA").str("say \"hi\"").sint(-5).endTable().end(0);
  EXPECT_EQ(table(s, ADM_DELIMITED_WIDTH, ADM_DISPLAY_AUTO, ','),
            "ALPHA,\"Smith, J.\",12\n"
            "BETA,\"say \"\"hi\"\"\",-5\n");
  // With a tab as delimiter the comma in "Smith, J." needs no quotes. Asking for list mode changes
  // nothing at this width.
  EXPECT_EQ(table(s, ADM_DELIMITED_WIDTH, ADM_DISPLAY_LIST, '\t'),
            "ALPHA\tSmith, J.\t12\n"
            "BETA\t\"say \"\"hi\"\"\"\t-5\n");
  EXPECT_EQ(left, kEndRecord);
}

// Halves round away from zero, and a comma is accepted as the decimal point. Values too long for
// the 12 columns are cut without a hyphen: 5,000,000,000.0 has 15 characters and splits into 12
// and 3, the date into 12 and 7.
TEST_F(Formatter, NumbersTextsDatesAndAggregates) {
  Stream s;
  s.table("", {{12, 2, "Value"}});
  s.flt("12.375", 2).flt("-12.375", 2).flt("12,375", 2).flt("5000000000", 1).sint(-1234).num(0);
  s.header(12, 7).u16(2024).u8(3).u8(9).u8(14).u8(5).u8(6);
  // Nested values between the opening and closing headers are joined into one cell, "a 2,000".
  s.header(0, 0).str("a").num(2000).header(253, 0).header(254, 0);
  // A value of an unknown type is skipped by its stated length of 3 and shows as an empty cell, so
  // the row is kept and the stream stays aligned.
  s.header(99, 3).raw("???").endTable().end(0);
  EXPECT_EQ(table(s, 80),
            "\n"
            "       Value\n"
            "------------\n"
            "       12.38\n"
            "      -12.38\n"
            "       12.38\n"
            "5,000,000,00\n"
            "         0.0\n"
            "      -1,234\n"
            "           0\n"
            "03/09/2024 1\n"
            "     4:05:06\n"
            "    a 2,000\n"
            "\n");
  EXPECT_EQ(left, kEndRecord);
}

// A tilde breaks the line and an escaped one is printed. The 20-letter word fits width 20 whole;
// at 12 it is cut after 11 letters to leave room for the hyphen.
TEST_F(Formatter, TextLinesAtSeveralWidths) {
  const std::string t = "The server has nine sessions~and one \\~ tilde, supercalifragilistic end";
  EXPECT_EQ(text(t, 20), "The server has nine|sessions\n|and one ~ tilde,|supercalifragilistic|end|");
  EXPECT_EQ(text(t, 12), "The server|has nine|sessions\n|and one ~|tilde,|supercalifr-|agilistic|end|");
  EXPECT_EQ(text(t, 7), "The|server|has|nine|sessio-|ns\n|and one|~|tilde,|superc-|alifra-|gilist-|ic end|");
  // At the very end of the text the pair is not an escape: the backslash is printed and the tilde
  // still breaks the line.
  EXPECT_EQ(text("ab\\~", 10), "ab\\\n|");
}

// The text returned by table() is ignored here; only rc matters. A table without columns is the
// first case.
TEST_F(Formatter, MalformedTablesEndWithAnError) {
  Stream none;
  none.table("", {}).endTable().end(0);
  table(none, 80);
  EXPECT_EQ(rc, RC_PROTOCOL_ERROR);
  Stream shortNumber;
  // A number whose value is only two bytes long is refused.
  shortNumber.table("", {{5, 1, "N"}}).header(2, 2).u16(7).endTable().end(0);
  table(shortNumber, 80);
  EXPECT_EQ(rc, RC_PROTOCOL_ERROR);
  Stream deep;
  deep.table("", {{5, 1, "N"}});
  // Twenty values are opened and none is closed. The result is the protocol error and not the
  // reader's -50, so the nesting is refused before the stream runs out.
  for (int i = 0; i < 20; i++) deep.header(0, 0);
  table(deep, 80);
  EXPECT_EQ(rc, RC_PROTOCOL_ERROR);
  // A stream that ends inside the table gives the reader's error.
  Stream cut;
  cut.table("", {{5, 1, "N"}}).str("abc");
  table(cut, 80);
  EXPECT_EQ(rc, -50);
}

}  // namespace
