// The administrative client's text rules: its tokens, quotes and comments,
// its keyword matching and the test of a command-line option.
#pragma once

#include <string>
#include <string_view>

// 1 when word, compared without regard to case, is at least minimum
// characters of keyword and no longer than it.
bool admAbbrev(std::string_view word, std::string_view keyword, size_t minimum);
// The same against the text of a repository message (its keyword).
bool admMatchesMsg(std::string_view word, unsigned msgNum, size_t minimum);
// The text of a message without its identifier and surrounding blanks or
// line ends.
std::string admMsgText(unsigned msgNum);

// Upper-cases every character outside single or double quotes.
void UpperCase(std::string& text);

enum { ADM_PARSE_QUOTE = -1, ADM_PARSE_COMMENT = -2 };
// Copies in to out, dropping comments ("/*" ... "*/" that begin at a blank
// or the start, outside quotes) when comments is set (while a macro runs):
// 0, ADM_PARSE_QUOTE for an unbalanced quote, ADM_PARSE_COMMENT for a
// comment left open.
int ParseString(std::string& out, std::string_view in, bool comments);

// Token n (from 1) of text: blank-separated; a token that begins with a
// quote runs to the same quote (both kept), any other ends at white space
// or a quote. Cut to maximum - 1 characters. Empty when absent, and for a
// quoted token without its closing quote.
std::string GetAToken(std::string_view text, int n, size_t maximum);

// 1 when argument is the option keyword (at least minimum characters of
// it, compared upper-cased outside quotes) with a value of 1 to
// maximumValue characters after "=" when needsValue, or without "=" when
// not. An argument of 1000 characters or more, or with unbalanced quotes,
// is not an option. value receives the text after "=" as it was typed,
// without the quotes around it.
bool ValidateParam(std::string_view argument, std::string_view keyword, size_t minimum, bool needsValue,
                   size_t maximumValue, std::string* value = nullptr);
