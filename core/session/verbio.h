// The steps every verb routine shares: send what a builder made, receive
// the next verb, and look at a received verb through a checked view.
#pragma once

#include <cstdint>

#include "verbframe.h"

struct Sess_o;

extern "C" {

// Ends the verb and sends it through the session's send slot: 0, the
// builder's failure, or the send's code.
int cuSendBuilt(Sess_o* session, verbBuilder_t* builder);

// Receives the next verb into buffer (capacity bytes; the session's verb
// buffer when buffer is null) and gives its code. 0, or the receive's code.
int cuReceive(Sess_o* session, unsigned char* buffer, uint32_t capacity, uint32_t* code);

// A view of the verb received into buffer whose fixed part, header
// included, is fixedLen bytes: 0, or 136 (logged) when the verb is shorter.
int cuViewReceived(const unsigned char* buffer, uint32_t fixedLen, verbView_t* view);

}
