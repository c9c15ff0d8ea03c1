// Server-held client options: the node's option set that an administrator
// keeps on the server, asked for after sign-on and applied item by item
// through the option object, within limits: only server-settable options
// are taken, a value set locally stays unless the server forces it, and a
// few options are always taken.
//
// Item data of one OptQryResp: records, each
//   0 u16 record length, these 5 bytes included
//   2 u16 option id
//   4 u8  force flag (non-zero: the server forces the value)
//   5     value text, length - 5 bytes, in the server's code set
// Every record of a response is checked against the bytes received before
// any of them is applied; a bad length refuses the whole response (136).
// An INCLEXCL item (222) carries one whole include/exclude statement.
#pragma once

#include <cstdint>

struct optionObject;
struct Sess_o;

// The longest value text an item may carry.
constexpr int optServerValueMax = 1023;

// Queries the option set and applies every item to the current option
// object. The query's final code: 0; the server's abort reason (2: no
// option set for the node); 136 for a malformed response (after the rest
// of the exchange was read); a communication code. The result of each item
// is traced, not returned.
int optSendQuery(Sess_o* session);
// 0 when every record of item data fits it (at least 5 bytes, within the
// data), else 136. count: the records.
int optCheckOptItems(const unsigned char* data, uint32_t length, int* count);
// Splits one record already checked by optCheckOptItems.
void GetItemFields(const unsigned char* item, int* id, int* length, int* force, const char** text,
                   int* textLength);
// The option id to apply for an item; 0 skips it. For INCLEXCL (222) the
// text becomes the rest of the statement after its keyword.
int ConvertInclExcl(int id, char* text);
// Applies one server value (slot 31): 0 or the validation's code; 109 bad
// object; 400 unknown id or a text too long; 417 not settable by the
// server; 418 set locally and not forced.
int optApplyServerOption(optionObject* obj, int id, const char* text, int force);
// 1 for the options the server always forces (DOMAIN, the include and
// exclude keywords, QUIET, VERBOSE), else 0.
int optAlwaysForceOpt(optionObject* obj, int id);
