// Commands as they may be shown, traced or written to a file: the operands
// that carry passwords are masked. The server's password-setting commands
// are REGISTER and UPDATE of a NODE or an ADMIN, whose fourth token is the
// password; any token PASSWORD=value (at least "PASSW") anywhere carries one
// too.
#pragma once

#include <string>
#include <string_view>

constexpr std::string_view ADM_MASK = "********";

// The command with each password operand replaced by ADM_MASK; everything
// else, blanks included, as it was.
std::string admMaskCommand(std::string_view command);
