// The stand-in's verb handlers: one function per verb code it answers or
// takes, found through one table. To take a new verb, write its handler in
// verbs.cpp (or a file of its family) and add its row to kHandlers.
#pragma once

#include <cstdint>
#include <string>

#include "runconfig.h"
#include "verblog.h"
#include "wire.h"

namespace zqs {

class Conn;

// Handles one whole verb received: queues any answer through conn.send and
// adds what matters of the verb to its log line.
using VerbHandler = void (*)(Conn& conn, const Frame& verb, Fields& logFields);

// The handler of a verb code, or null for a code the stand-in does not take.
VerbHandler findHandler(std::uint32_t code);

// IdentifyResp for this server identity, and its log fields.
Bytes buildIdentifyResp(const ServerIdentity& id, Fields& logFields);

}  // namespace zqs
