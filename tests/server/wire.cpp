/*
 * Judges the header of an incoming frame and builds outgoing verbs. The builder starts from a
 * zeroed fixed part, fills fields in place, appends variable data behind it, and writes the header
 * last, when the total length is known. A bad incoming frame only yields a verdict, but a fault
 * found by the builder's own checks here aborts the process.
 */
#include "wire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zqs {

FrameHead readHead(const std::uint8_t* p, std::size_t avail) {
  FrameHead h;
  // The default verdict, NeedMore, goes back here and for an extended header of fewer than 12
  // bytes.
  if (avail < kPlainHeaderLen) return h;
  if (p[3] != kMagic) {
    h.verdict = FrameHead::Verdict::BadMagic;
    return h;
  }
  if (p[2] == kExtendedCode) {
    if (avail < kExtHeaderLen) return h;
    h.code = GetFour(p + 4);
    h.total = GetFour(p + 8);
    h.headerLen = kExtHeaderLen;
  } else {
    h.code = p[2];
    h.total = GetTwo(p);
    h.headerLen = kPlainHeaderLen;
  }
  // An extended header announcing 11 bytes is too short, 12 is accepted. Ok speaks of the header
  // alone: the body may still be on its way.
  if (h.total < h.headerLen)
    h.verdict = FrameHead::Verdict::TooShort;
  else if (h.total > kMaxVerbLen)
    h.verdict = FrameHead::Verdict::TooLong;
  else
    h.verdict = FrameHead::Verdict::Ok;
  return h;
}

// A builder misused by a handler is the stand-in's own bug: stop loudly.
[[noreturn]] static void builderFault(const char* what) {
  std::fprintf(stderr, "zqstandin: verb builder: %s\n", what);
  std::abort();
}

VerbBuilder::VerbBuilder(std::uint32_t code, std::size_t fixedLen) : code_(code), fixedLen_(fixedLen) {
  std::size_t header = code > 0xFF ? kExtHeaderLen : kPlainHeaderLen;
  // Code 8 is barred because in byte 2 it marks an extended header.
  if (code == kExtendedCode || fixedLen < header) builderFault("fixed part shorter than its header");
  buf_.assign(fixedLen, 0);
}

std::uint8_t* VerbBuilder::at(std::size_t off, std::size_t n) {
  // Checked against the fixed part, not the whole buffer, so a fixed field cannot overwrite
  // variable data already appended.
  if (off + n > fixedLen_) builderFault("field outside the fixed part");
  return buf_.data() + off;
}

void VerbBuilder::put(std::size_t off, std::span<const std::uint8_t> data) {
  if (!data.empty()) std::memcpy(at(off, data.size()), data.data(), data.size());
}

void VerbBuilder::var(std::size_t pairOff, std::span<const std::uint8_t> data) {
  // Bytes added through append count too. After a 10-byte field, the next one gets offset 10.
  std::size_t offset = buf_.size() - fixedLen_;
  if (offset > 0xFFFF || data.size() > 0xFFFF) builderFault("variable field beyond 16-bit reach");
  u16(pairOff, static_cast<unsigned>(offset));
  u16(pairOff + 2, static_cast<unsigned>(data.size()));
  buf_.insert(buf_.end(), data.begin(), data.end());
}

Bytes VerbBuilder::finish() {
  if (code_ > 0xFF) {
    SetTwo(buf_.data(), 0);
    buf_[2] = kExtendedCode;
    SetFour(buf_.data() + 4, code_);
    SetFour(buf_.data() + 8, static_cast<std::uint32_t>(buf_.size()));
  } else {
    if (buf_.size() > kMaxPlainLen) builderFault("plain verb longer than 65535 bytes");
    SetTwo(buf_.data(), static_cast<unsigned>(buf_.size()));
    buf_[2] = static_cast<std::uint8_t>(code_);
  }
  buf_[3] = kMagic;
  // The buffer is moved out, so a builder serves for one verb only.
  return std::move(buf_);
}

Bytes headerOnly(std::uint8_t code) { return VerbBuilder(code, kPlainHeaderLen).finish(); }

}  // namespace zqs
