/*
 * Spoils the header of one finished verb in place and leaves its payload alone. The X kinds first
 * move the verb under an extended header, because the length step picks the field to overwrite
 * from the header form in byte 2.
 */
#include "badframe.h"

namespace zqs {
namespace {

constexpr std::uint32_t kAboveLargeBuffer = kMaxVerbLen + 1;

bool extended(const Bytes& v) { return v[2] == kExtendedCode; }

// Puts a plain verb under an extended header with the same code.
void reframe(Bytes& v) {
  if (extended(v)) return;
  Bytes x(kExtHeaderLen);
  x[2] = kExtendedCode;
  x[3] = kMagic;
  SetFour(x.data() + 4, v[2]);
  // A plain verb of 10 bytes becomes 10 - 4 + 12 = 18.
  SetFour(x.data() + 8, static_cast<std::uint32_t>(v.size() - kPlainHeaderLen + kExtHeaderLen));
  x.insert(x.end(), v.begin() + kPlainHeaderLen, v.end());
  v.swap(x);
}

void setLength(Bytes& v, bool above) {
  if (extended(v))
    SetFour(v.data() + 8, above ? kAboveLargeBuffer : kExtHeaderLen - 1);
  else
    SetTwo(v.data(), above ? kMaxPlainLen : kPlainHeaderLen - 1);
}

}  // namespace

void applyBadFrame(BadFrame kind, std::uint8_t badCode, Bytes& v) {
  switch (kind) {
    case BadFrame::None: break;
    case BadFrame::Magic: v[3] = 0xA4; break;
    case BadFrame::Code:
      // Byte 2 has to keep the extended marker here, or the header would read as plain.
      if (extended(v))
        SetFour(v.data() + 4, badCode);
      else
        v[2] = badCode;
      break;
    case BadFrame::XLong: reframe(v); [[fallthrough]];
    case BadFrame::Long: setLength(v, true); break;
    case BadFrame::XShort: reframe(v); [[fallthrough]];
    case BadFrame::Short: setLength(v, false); break;
  }
}

std::string_view badFrameName(BadFrame kind) {
  for (const auto& [name, value] : kBadFrameNames)
    if (value == kind) return name;
  // BadFrame::None has no table entry, so it ends here.
  return "none";
}

}  // namespace zqs
