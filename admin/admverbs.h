// The administrative command verb and its answer.
//
// AdmCmd (0xF0), built in the session's verb buffer:
//   0 u16 total length (the command's length + 10)
//   2 u8  0xF0
//   3 u8  0xA5
//   4 u16 offset of the command text in the variable area (0)
//   6 u16 length of the command text
//   8 u8  commit: 1 commits the command on its own, 0 leaves it in the unit
//         of work that a later COMMIT or ROLLBACK ends
//   9 u8  confirmation: 1 when the client can answer a confirmation request
//  10 ... the command text in the server's code set, enciphered in place
//         under the session key (vector "KKKKKKKK") when the session is
//         authenticated
//
// AdmCmdResp (0xF1): the header, then bytes of the response stream (the
// verb's length less 4); records run on from one verb into the next.
#pragma once

#include <cstdint>

#include "verbframe.h"

struct Sess_o;

constexpr uint32_t ADMCMD_FIXED_LEN = 10;
constexpr uint32_t ADMCMD_TEXT_MAX = VERB_MAX_SHORT_LEN - ADMCMD_FIXED_LEN;

extern "C" {

// Builds and sends AdmCmd: 0, 102 when no cipher object can be had, 113
// for a command that does not fit the verb, or the send's error (logged).
int cuAdmCmd(Sess_o* session, const char* command, uint8_t commitFlag, uint8_t confirmFlag);

// Receives the next verb into buffer (capacity bytes), which must be an
// AdmCmdResp: 0 with *bytes and *length naming its stream bytes; 136 for
// another verb (logged with its trace); the receive's error (logged). Both
// outputs are cleared on every error.
int cuGetAdmCmdResp(Sess_o* session, unsigned char* buffer, uint32_t capacity, const unsigned char** bytes,
                    uint32_t* length);

}
