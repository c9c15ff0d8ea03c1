// What the stand-in answers the scheduler's verbs: the next event a
// schedule query gets, the replies to an event's start and result, the
// contacts it makes towards a client's acceptor in prompted mode (chosen
// per run or per connection), and the schedules it lists for each node.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdate.h"

namespace zqs {

// A contact towards the acceptor that a prompted schedule query announced,
// made afterMs after its answer was queued. Only 127.0.0.1 is ever
// contacted; from is the contact's own address, within 127.0.0.0/8.
struct PromptSetup {
  enum class Form {
    Prompt,   // the schedule prompt (0x26) naming node
    Silent,   // nothing at all
    Partial,  // the prompt's header and no more
  };
  std::uint64_t afterMs = 0;
  Form form = Form::Prompt;
  std::string node;  // empty: the node that asked
  std::string from = "127.0.0.1";
};

struct SchedChoices {
  std::string event;                  // empty: the answer names no event
  std::uint32_t wait = 0;             // minutes until its window opens
  std::uint32_t action = 0;           // sent as given, valid or not
  std::string options, objects;
  std::optional<NetworkDate> start;   // none: the server's clock plus the wait
  std::uint32_t value = 0;            // the answer's further value
  std::int16_t retries = -1, retryPeriod = -1, queryPeriod = -1;  // -1: not set
  std::uint32_t modes = 0;            // 0 any, 1 polling, 2 prompted, 3 neither
  std::uint8_t startReply = 1;        // ConfirmResp to CSStartOp: 1 accepted
  std::uint8_t resultReply = 1;       // ... to CSResults
  std::vector<PromptSetup> prompts;
};

// One schedule of a node's listing, as CSQrySchedResp carries it.
struct ScheduleSetup {
  std::string node;  // upper-cased
  std::string name, description;
  std::uint32_t minutes = 0, action = 0;
  std::string options, objects;
  std::uint16_t number = 0;
  std::int32_t firstCount = 1, firstUnit = 0, secondCount = 0, secondUnit = 0;
  std::int32_t dayOfWeek = 0;
  NetworkDate date{};
};

}  // namespace zqs
