// The sign-on verbs. Offsets count from the first header byte; texts are
// counted and in the server's code set; passwords and keys are byte
// fields, never converted after enciphering.
//
// Identify (29)        header only
// IdentifyResp (30)    fixed 45: 4 server kind, 5 code set (21 ASCII, 22
//                      EBCDIC), 6 date (7), 13/15 server name, 17/19 server
//                      type, 21 version, 23 release, 25 level, 27
//                      sublevel (u16 each), 29 function map (16)
// SignOn (26)          fixed 42: 4 102 node / 103 administrator, 5/7
//                      platform, 9 session type, 10 client kind, 11/13
//                      node (upper-cased), 15/17 owner, 19 administrative
//                      option, 20/22 language, 24 match-all, 25 match-one,
//                      26 client function map (16); variable area in that
//                      order. Built in a local buffer of 235 bytes.
// SignOnEnhanced (27)  fixed 33: 4 version 3, 6 release 1, 8 level 0, 10
//                      sublevel 8, 12/14 operating-system level, 16
//                      variant (2 space management, 3 interface library,
//                      else 1), 17-32 zero
// SignOnEResp (31)     fixed 29: 4 result, 5/7 event vector, 9 time-out
//                      (u32 seconds), 13-28 not read
// SignOnResp (28)      fixed 18: 4/6 response text, 8 result (0, 19 end
//                      after sign-on, else a reason), 9 registration, 10
//                      compression, 11 setting 11, 12 archive delete, 13
//                      backup delete, 14 setting 15, 15 authentication,
//                      16 maximum objects per transaction (u16)
// SignOnAuth (22)      fixed 8: 4/6 the enciphered data
// AuthResult (17)      fixed 12: 4 date (7), 11 verdict (1 accepted)
// Ping (24)            header only, both ways
// SignOnAsAdmin (39)   fixed 20: 4/6 identifier (upper-cased), 8/10 the
//                      password, enciphered under the session key; 12
//                      and 16 zero (u32 each)
// SignOnAsAdminResp (40) fixed 8: 4 value (u16, field 49), 6
//                      authentication, 7 result
//
// Return codes: 0; 136 for a verb out of sequence or malformed; 137
// authentication failed; 102 out of memory; 113 a value that does not fit
// its verb; reason + 50 when the server refuses; the transport's codes.
#pragma once

#include <cstdint>

struct Sess_o;

constexpr int SIGNON_BUFFER_SIZE = 235;
constexpr int SIGNONAUTH_REPLY_SIZE = 72;
constexpr int SIGNON_REASON_BASE = 50;
constexpr int SIGNON_END_AFTER = 19;  // SignOnResp: accepted, end after sign-on

extern "C" {

int cuIdentify(Sess_o* session);
int cuIdentifyResp(Sess_o* session);
int cuSignOn(Sess_o* session);
int cuSignOnEnhanced(Sess_o* session);
int cuSignOnEResp(Sess_o* session);
int cuSignOnResp(Sess_o* session);
// length bytes of data (at most 64), from a buffer of its own.
int cuSignOnAuth(Sess_o* session, const unsigned char* data, int length);
// The data of the next verb, which must be a SignOnAuth; 136 when it is
// not or its data does not fit capacity.
int cuGetSignOnAuth(Sess_o* session, unsigned char* data, int capacity, int* length);
int cuGetAuthResult(Sess_o* session);
int cuPing(Sess_o* session);
// identifier and password of 1 to 64 characters each, else 113.
int cuSignOnAsAdmin(Sess_o* session, const char* identifier, const char* password, int length);
int cuSignOnAsAdminResp(Sess_o* session);

// The trace name of a session type.
const char* cuSessTypeName(int type);

}
