// Names of the verb codes, as the verb log prints them, and the codes the
// stand-in takes or sends.
#pragma once

#include <cstdint>

namespace zqs {

enum VerbCode : std::uint32_t {
  kData = 7,
  kConfirm = 9,
  kConfirmResp = 10,
  kAuthResult = 17,
  kBeginTxn = 18,
  kEndTxn = 19,
  kSignOff = 20,
  kSignOnAuth = 22,
  kPing = 24,
  kSignOn = 26,
  kSignOnEnhanced = 27,
  kSignOnResp = 28,
  kIdentify = 29,
  kIdentifyResp = 30,
  kSignOnEResp = 31,
  kSignOnAsAdmin = 39,
  kSignOnAsAdminResp = 40,
  kEndTxnResp = 84,
  kConfirmRespNum = 86,
  kMediaMountResp = 88,
  kBeginTxnEnhanced = 196,
  kExtendedData = 256,
};

// The name of a verb code, or "(Unknown)" for a code without one (8, 69, ...).
const char* verbName(std::uint32_t code);

}  // namespace zqs
