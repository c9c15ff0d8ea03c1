// Names of the verb codes, as the verb log prints them, and the codes the
// stand-in takes or sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zqs {

enum VerbCode : std::uint32_t {
  kAuthDel = 3,
  kAuthQry = 4,
  kData = 7,
  kConfirm = 9,
  kConfirmResp = 10,
  kArchQryResp = 13,
  kBackQryResp = 14,
  kArchDescQryResp = 15,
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
  kArchDescQry = 69,
  kArchQry = 70,
  kBackQry = 71,
  kObjRtrv = 72,
  kObjRtrvPartial = 73,
  kBeginObjData = 80,
  kEndObjData = 81,
  kPartialObjData = 82,
  kNoQueryRestore = 83,
  kEndTxnResp = 84,
  kEndNoQueryRestore = 85,
  kConfirmRespNum = 86,
  kMediaMount = 87,
  kMediaMountResp = 88,
  kBackQryRespEnhanced2 = 89,
  kBackActiveQry = 96,
  kBackActiveQryResp = 97,
  kRestQry = 98,
  kRestQryResp = 99,
  kCancelRestore = 100,
  kArchDel = 136,
  kArchIns = 137,
  kArchUpd = 138,
  kBackDel = 140,
  kBackIns = 141,
  kBackInsNorm = 143,
  kBackRebind = 144,
  kBackUpd = 145,
  kBackRename = 150,
  kPSQry = 160,
  kPSQryResp = 161,
  kOptQry = 162,
  kOptQryResp = 163,
  kFSAdd = 176,
  kFSUpd = 177,
  kFSDel = 178,
  kFSQry = 179,
  kFSQryResp = 180,
  kAuthDef = 193,
  kAuthQryResp = 194,
  kArchQryRespEnhanced2 = 195,
  kBeginTxnEnhanced = 196,
  kVerUpd = 218,
  kOpenReg = 221,
  kEventLog = 224,
  kExtendedData = 256,
};

// The name of a verb code, or "(Unknown)" for a code without one (8, 69, ...).
const char* verbName(std::uint32_t code);
// The code of a verb name, or none.
std::optional<std::uint32_t> verbCode(std::string_view name);

}  // namespace zqs
