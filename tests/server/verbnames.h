// Names of the verb codes, as the verb log prints them.
#pragma once

#include <cstdint>

namespace zqs {

// The name of a verb code, or "(Unknown)" for a code without one (8, 69, ...).
const char* verbName(std::uint32_t code);

}  // namespace zqs
