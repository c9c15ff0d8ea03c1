// The access-rule verbs: a node lets other nodes and users restore or
// retrieve its objects. Offsets count from the first header byte; each
// pair is a u16 offset from the end of the fixed part and a u16 length.
//
// AuthDef (193)      fixed 25: 4 rule type (10 archive, 11 backup), 5/7
//                    node pattern (upper-cased), 9/11 user pattern, 13
//                    fsID, 17/19 high-level and 21/23 low-level pattern
// AuthDel (3)        length 8: 4 rule number
// AuthQry (4)        header only
// AuthQryResp (194)  fixed 29: 4 rule number, 8 rule type, 9/11 node
//                    pattern, 13/15 user pattern, 17 fsID, 21/23
//                    high-level pattern (ends with the delimiter), 25/27
//                    low-level pattern
//
// Whatever the rule's objects, the names carry the delimiter shift of
// verbstring.h: the delimiter that begins the low-level name is counted in
// the high-level field. Node and user patterns travel in the server's code
// set; names are never converted; all four are wildcard-encoded. Each
// change runs in a transaction of its own and gives the server's reason
// when it aborts (157 without one), else 0.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sess_o;
struct fileSpec_t;

enum {
  AUTH_RULE_ARCHIVE = 10,
  AUTH_RULE_BACKUP = 11,
};

extern "C" {

// The rule for the fsID, path and name patterns of the names.
int cuAuthDef(Sess_o* session, uint8_t ruleType, const char* nodePattern, const char* userPattern,
              const fileSpec_t* spec);
int cuAuthDel(Sess_o* session, uint32_t ruleNumber);
// Begins a transaction and asks for the node's rules; the answers are read
// with cuGetAuthQryResp.
int cuAuthQry(Sess_o* session);

// The next rule: 0 with its number, type, node and user patterns
// (terminated, in the client's code set, "*" and "?" for the markers) and
// the fsID, path and name of the names (decoded the same way); 121 at the end; the
// server's reason when it aborts (157 without one); 136 for a verb out of
// sequence or malformed, a pattern that does not fit its buffer or a
// high-level field without the delimiter; 102 when the names record cannot take the
// names; the session's code. The number, type, node and user outputs may
// be null.
int cuGetAuthQryResp(Sess_o* session, uint32_t* ruleNumber, uint8_t* ruleType, char* node, size_t nodeSize,
                     char* user, size_t userSize, fileSpec_t* spec);
// Parses an AuthQryResp of length bytes in place, as the reader does.
// The bytes alone, as a fuzz target takes them.
int cuParseAuthQryResp(const unsigned char* verb, uint32_t length, int codeSet, uint32_t* ruleNumber,
                       uint8_t* ruleType, char* node, size_t nodeSize, char* user, size_t userSize,
                       fileSpec_t* spec);

}
