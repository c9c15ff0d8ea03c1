// The LZW expander on foreign streams, and the compressor on foreign data.
//
// Input: two parameter bytes, then the bytes themselves.
//   byte 0: bits 0-2 the expander's width - 9, bits 3-4 the compressor's
//           width - 10 (3 reads as 12)
//   byte 1: how the second run cuts its input and output into pieces
// Oracles: the expander fed in pieces, with small output buffers, gives
// what it gives fed whole (bytes and result); the compressor's stream is
// the same however its input and output are cut, and expands back to the
// input.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzzsupport.h"
#include "lzw.h"
#include "zqtypes.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Output beyond this is not compared: a few kilobytes of codes can stand
// for megabytes, and pieces of one byte would make the run crawl.
constexpr size_t kOutputCap = 1 << 14;
constexpr size_t kCallCap = 4 << 20;

struct Expanded {
  int rc = 0;
  bool capped = false;
  Bytes data;
};

Expanded expand(const Bytes& stream, int bits, size_t inChunk, unsigned outSize, size_t cap = kOutputCap) {
  Expanded r;
  cmExpansion* e = cmNewExpansion();
  FUZZ_CHECK(e && e->init(e, bits) == CM_NO_ERROR, "expander init");
  Bytes buf(outSize);
  size_t pos = 0;
  bool ended = stream.empty();
  unsigned inLen = static_cast<unsigned>(std::min(inChunk, stream.size()));
  for (size_t calls = 0;; ++calls) {
    FUZZ_CHECK(calls < kCallCap, "the expander does not finish");
    unsigned got = 0;
    int status = 0;
    int rc = e->expand(e, ended ? nullptr : stream.data() + pos, ended ? 0 : inLen, buf.data(), outSize, &got,
                       &status);
    FUZZ_CHECK(got <= outSize, "out count %u beyond the buffer of %u", got, outSize);
    if (rc != CM_NO_ERROR) {
      // A failing call still names the bytes it produced before the fault.
      if (rc != RC_FINISHED) r.data.insert(r.data.end(), buf.begin(), buf.begin() + got);
      r.rc = rc;
      break;
    }
    if (status == CM_STATUS_OUTPUT_READY) {
      r.data.insert(r.data.end(), buf.begin(), buf.begin() + got);
      if (r.data.size() >= cap) {
        r.capped = true;
        break;
      }
      continue;
    }
    FUZZ_CHECK(status == CM_STATUS_NEED_INPUT, "status %d", status);
    // The output gathered so far stays in the buffer until status 3.
    pos += inLen;
    if (pos >= stream.size()) {
      FUZZ_CHECK(!ended, "more input wanted after the end");
      ended = true;
    } else {
      inLen = static_cast<unsigned>(std::min(inChunk, stream.size() - pos));
    }
  }
  cmDeleteExpansion(e);
  if (r.data.size() > cap) r.data.resize(cap);
  return r;
}

Bytes compress(const Bytes& data, int bits, size_t inChunk, unsigned outSize) {
  cmCompression* c = cmNewCompression();
  FUZZ_CHECK(c && c->init(c, bits) == CM_NO_ERROR, "compressor init");
  Bytes stream, buf(outSize);
  size_t pos = 0;
  unsigned held = 0;
  bool ended = data.empty();
  unsigned inLen = static_cast<unsigned>(std::min(inChunk, data.size()));
  for (size_t calls = 0;; ++calls) {
    FUZZ_CHECK(calls < kCallCap, "the compressor does not finish");
    unsigned got = 0;
    int status = 0;
    int rc = c->compress(c, ended ? nullptr : data.data() + pos, ended ? 0 : inLen, buf.data(), outSize, &got,
                         &status);
    if (rc == RC_FINISHED) {
      FUZZ_CHECK(status == CM_STATUS_DONE && held == 0, "end without status 4, or with %u bytes held", held);
      break;
    }
    FUZZ_CHECK(rc == CM_NO_ERROR, "compressor rc %d", rc);
    FUZZ_CHECK(got <= outSize && got >= held, "out count %u (%u held) in a buffer of %u", got, held, outSize);
    held = got;
    if (status == CM_STATUS_OUTPUT_READY) {
      stream.insert(stream.end(), buf.begin(), buf.begin() + got);
      held = 0;
      continue;
    }
    // The output gathered so far stays in the buffer until status 3.
    FUZZ_CHECK(status == CM_STATUS_NEED_INPUT, "status %d", status);
    pos += inLen;
    if (pos >= data.size()) {
      ended = true;
    } else {
      inLen = static_cast<unsigned>(std::min(inChunk, data.size() - pos));
    }
  }
  cmDeleteCompression(c);
  return stream;
}

// Piece sizes from one byte: input pieces of 1 to 16 bytes, output
// buffers of 1 to 16 bytes (the compressor's never below its 12).
size_t inPiece(uint8_t cut) { return (cut & 0x0F) + 1u; }
unsigned outPiece(uint8_t cut) { return (cut >> 4) + 1u; }

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  fuzz::Params in(data, size);
  uint8_t widths = in.byte();
  uint8_t cut = in.byte();
  Bytes bytes(in.data(), in.data() + in.size());

  const int expandBits = CM_LZW_MIN_BITS + (widths & 7);
  Expanded whole = expand(bytes, expandBits, SIZE_MAX, 65536);
  Expanded split = expand(bytes, expandBits, inPiece(cut), outPiece(cut));
  size_t common = std::min(whole.data.size(), split.data.size());
  FUZZ_CHECK(std::equal(whole.data.begin(), whole.data.begin() + common, split.data.begin()),
             "the expander fed in pieces gives other bytes");
  if (!whole.capped && !split.capped) {
    FUZZ_CHECK(whole.rc == split.rc, "whole rc %d, in pieces rc %d", whole.rc, split.rc);
    FUZZ_CHECK(whole.data.size() == split.data.size(), "whole gives %zu bytes, in pieces %zu",
               whole.data.size(), split.data.size());
  }

  const int compressBits = std::min(CM_LZW_MIN_CMP_BITS + ((widths >> 3) & 3), int{CM_LZW_MAX_CMP_BITS});
  Bytes stream = compress(bytes, compressBits, SIZE_MAX, 4096);
  Bytes cutStream = compress(bytes, compressBits, inPiece(cut),
                             std::max(outPiece(cut) + 11u, unsigned{CM_LZW_MAX_CMP_BITS}));
  FUZZ_CHECK(stream == cutStream, "the compressor's stream depends on how its input was cut");
  if (!bytes.empty()) {
    FUZZ_CHECK(stream.size() >= 3 && stream[0] == 0xF1 && stream[1] == 0xD9 &&
                   (stream[2] & 0x1F) == compressBits,
               "stream header");
    Expanded back = expand(stream, CM_LZW_MAX_EXP_BITS, SIZE_MAX, 65536, SIZE_MAX);
    FUZZ_CHECK(back.rc == RC_FINISHED, "own stream gives rc %d", back.rc);
    FUZZ_CHECK(back.data == bytes, "own stream expands to other bytes (%zu of %zu)", back.data.size(),
               bytes.size());
  } else {
    FUZZ_CHECK(stream.empty(), "empty input gives a stream");
  }
  heap.check();
  return 0;
}
