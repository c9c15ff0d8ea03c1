// The administrative client's reader of the server's response stream: the
// AdmCmdResp verbs a command's answer comes in, their bytes one stream of
// records (texts, tables, server messages, the end record), laid out as
// the screen shows them.
//
// Input: two parameter bytes, then the input proper.
//   byte 0: bit 0 the input is the verbs as they come (else it is the
//           stream, which the target puts into AdmCmdResp verbs itself);
//           bit 1 an EBCDIC server code set; bits 2-3 the display mode
//   byte 1: the size of the stream's pieces, 1 to 256, when the target
//           cuts it into verbs
// Oracles:
// - the answer's result is what a reference walk of the records gives: the
//   end record's return code, the receive's error when the verbs run out
//   before it, 136 when another verb comes instead of the next AdmCmdResp
//   or a server message's insert or text lies outside its data (a stream
//   with a table in it is walked no further than the table);
// - a stream cut into verbs of any size reads as the same stream: the same
//   result and the same output, line for line, as in one piece;
// - nothing is read past a verb, and the tracked heap is given back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "admresp.h"
#include "admstate.h"
#include "login.h"
#include "verbfeed.h"
#include "verbstring.h"

namespace {

using fuzz::be16;
using fuzz::be32;

// The stream the verbs carry, and why it ends where it ends.
struct Carried {
  std::string stream;
  int endRc = fuzz::kFeedEnded;
};

Carried carried(const std::string& verbs, uint32_t capacity) {
  Carried c;
  const auto* b = reinterpret_cast<const unsigned char*>(verbs.data());
  for (size_t at = 0;;) {
    if (verbs.size() - at < 4) return c;
    if (b[at + 3] != 0xA5) {
      c.endRc = RC_PROTOCOL_ERROR;
      return c;
    }
    const bool ext = b[at + 2] == 8;
    const uint32_t headerLen = ext ? 12 : 4;
    if (ext && capacity < 12) {
      c.endRc = RC_PROTOCOL_ERROR;
      return c;
    }
    if (verbs.size() - at < headerLen) return c;
    const uint32_t code = ext ? be32(b + at + 4) : b[at + 2];
    const uint32_t length = ext ? be32(b + at + 8) : be16(b + at);
    if (length < headerLen || length > capacity) {
      c.endRc = RC_PROTOCOL_ERROR;
      return c;
    }
    if (verbs.size() - at < length) return c;
    if (code != 0xF1) {
      c.endRc = RC_PROTOCOL_ERROR;
      return c;
    }
    c.stream.append(verbs, at + headerLen, length - headerLen);
    at += length;
  }
}

// The result a walk of the records gives; none when a table comes first.
std::optional<int> walk(const std::string& s, int endRc) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  size_t at = 0;
  auto have = [&](size_t n) { return s.size() - at >= n; };
  for (;;) {
    if (!have(1)) return endRc;
    const unsigned type = b[at++];
    switch (type) {
      case 1:
      case 4: {
        if (!have(2)) return endRc;
        const size_t n = be16(b + at);
        at += 2;
        if (!have(n)) return endRc;
        at += n;
        break;
      }
      case 3: {
        if (!have(12)) return endRc;
        const size_t n = be16(b + at + 10);
        at += 12;
        if (!have(n)) return endRc;
        at += n;
        break;
      }
      case 5: {
        if (!have(51)) return endRc;
        const unsigned char* h = b + at;
        size_t area = be16(h + 17);
        for (int i = 0; i < 8; ++i) area += be16(h + 19 + 4 * i + 2);
        at += 51;
        if (!have(area)) return endRc;
        at += area;
        for (int i : {0, 7}) {
          const size_t off = be16(h + 19 + 4 * i), len = be16(h + 19 + 4 * i + 2);
          if (off > area || len > area - off) return RC_PROTOCOL_ERROR;
        }
        break;
      }
      case 2: return std::nullopt;
      case 0xFF:
        if (!have(6)) return endRc;
        return static_cast<int>(be16(b + at));
      default: break;
    }
  }
}

// The stream in AdmCmdResp verbs of at most piece bytes each.
std::string inVerbs(const std::string& stream, size_t piece) {
  std::string out;
  for (size_t at = 0; at < stream.size(); at += piece) {
    const size_t n = std::min(piece, stream.size() - at);
    const size_t len = n + 4;
    out += static_cast<char>(len >> 8);
    out += static_cast<char>(len & 0xFF);
    out += '\xF1';
    out += '\xA5';
    out.append(stream, at, n);
  }
  return out;
}

struct Answer {
  int rc = 0;
  std::string output;
};

Answer answer(Sess_o* s, const std::string& verbs) {
  Answer a;
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  FUZZ_CHECK(out != nullptr, "open_memstream");
  admState.outlist = out;
  admStreamReset(&admResponseStream);
  fuzz::feed().start(reinterpret_cast<const unsigned char*>(verbs.data()), verbs.size());
  a.rc = ProcessCommandResponse(s);
  admStreamReset(&admResponseStream);
  fuzz::feed().end();
  admState.outlist = nullptr;
  std::fclose(out);
  a.output.assign(text, size);
  std::free(text);
  return a;
}

}  // namespace

// Every program supplies the login callback; the reader never calls it.
extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sess_o* s = fuzz::feedSession();
  // A stream out of step closes the session: nothing to close here.
  s->sessClose = [](Sess_o*) { return 0; };
  s->sessTerminate = [](Sess_o*) { return 0; };
  // The program's own reaction to a lost stream ends it; the error is given back.
  admResponseStream.lost = nullptr;
  admState.quietmode = true;
  admState.mode = ADM_MODE_BATCH;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  fuzz::Params in(data, size);
  const uint8_t flags = in.byte();
  const size_t piece = size_t{in.byte()} + 1;
  Sess_o* s = fuzz::feedSession();
  s->scb->serverCodeSet = static_cast<uint8_t>(flags & 2 ? fuzz::kEbcdic : CU_CS_ASCII);
  admState.displayMode = (flags >> 2) & 3;
  const std::string input(in.rest());
  const uint32_t capacity = s->scb->verbBufferSize;
  if (flags & 1) {
    const Answer a = answer(s, input);
    const Carried c = carried(input, capacity);
    if (auto want = walk(c.stream, c.endRc)) FUZZ_CHECK(a.rc == *want, "rc %d, the reference %d", a.rc, *want);
  } else {
    const Answer cut = answer(s, inVerbs(input, piece));
    const Answer whole = answer(s, inVerbs(input, capacity - 4));
    FUZZ_CHECK(cut.rc == whole.rc, "rc %d in pieces of %zu, %d whole", cut.rc, piece, whole.rc);
    FUZZ_CHECK(cut.output == whole.output, "the output differs in pieces of %zu", piece);
    if (auto want = walk(input, fuzz::kFeedEnded)) FUZZ_CHECK(whole.rc == *want, "rc %d, the reference %d", whole.rc, *want);
  }
  heap.check();
  return 0;
}
