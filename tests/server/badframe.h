// The bad frames the stand-in can send in place of a good verb.
//
//   magic   the magic byte is 0xA4
//   code    the code is replaced (--bad-code, default 5)
//   long    the header's own length field is above what it may announce:
//           0xFFFF for a plain header (above the client's 32,776-byte buffer),
//           1,048,585 for an extended one (above the large buffer)
//   xlong   the verb goes under an extended header announcing 1,048,585 bytes
//   short   the header's length is one below its own size: 3, or 11
//   xshort  the verb goes under an extended header announcing 11 bytes
//
// The verb's real bytes follow the header in every case.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "runconfig.h"
#include "wire.h"

namespace zqs {

inline constexpr std::pair<std::string_view, BadFrame> kBadFrameNames[] = {
    {"magic", BadFrame::Magic}, {"code", BadFrame::Code},   {"long", BadFrame::Long},
    {"xlong", BadFrame::XLong}, {"short", BadFrame::Short}, {"xshort", BadFrame::XShort}};

void applyBadFrame(BadFrame kind, std::uint8_t badCode, Bytes& verb);
std::string_view badFrameName(BadFrame kind);

}  // namespace zqs
