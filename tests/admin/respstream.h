// Builds administrative response streams record by record, and feeds one
// to the stream reader in pieces of a chosen size, so that records run
// over the pieces as they do over AdmCmdResp verbs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "admstream.h"

namespace admtest {

struct Column {
  unsigned width;
  uint8_t align;
  std::string heading;
};

class Stream {
 public:
  Stream& u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
  Stream& u16(unsigned v) { return u8(v >> 8).u8(v); }
  Stream& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Stream& raw(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }

  // Type 1 (or 4): a counted text.
  Stream& text(const std::string& s, unsigned type = 1) { return u8(type).u16(static_cast<unsigned>(s.size())).raw(s); }
  Stream& table(const std::string& title, const std::vector<Column>& cols) {
    u8(2).u16(static_cast<unsigned>(cols.size())).u16(static_cast<unsigned>(title.size())).raw(title);
    for (const Column& c : cols) u16(c.width).u8(c.align).u16(static_cast<unsigned>(c.heading.size())).raw(c.heading);
    return *this;
  }
  Stream& header(unsigned type, unsigned length, unsigned decimals = 0) {
    return u8(type).u8(0).u8(0).u8(decimals).u16(length);
  }
  Stream& str(const std::string& s) { return header(1, static_cast<unsigned>(s.size())).raw(s); }
  Stream& num(uint32_t v) { return header(2, 4).u32(v); }
  Stream& sint(int32_t v) { return header(3, 4).u32(static_cast<uint32_t>(v)); }
  Stream& flt(const std::string& s, unsigned decimals) {
    return header(4, static_cast<unsigned>(s.size()), decimals).raw(s);
  }
  Stream& endTable() { return u8(0xFF).u8(0).u8(0).u8(0).u16(0); }
  Stream& end(unsigned rc, uint32_t count = 0) { return u8(0xFF).u16(rc).u32(count); }

  std::vector<uint8_t> b;
};

// A source for the stream reader that hands out the bytes piece by piece.
struct Feed {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  size_t piece = 7;
  int pieces = 0;

  static int next(admStream_t* st, Sess_o*, const unsigned char** out, uint32_t* length) {
    auto* f = static_cast<Feed*>(st->user);
    if (f->at >= f->bytes.size()) return -50;  // as a lost connection
    size_t n = std::min(f->piece, f->bytes.size() - f->at);
    *out = f->bytes.data() + f->at;
    *length = static_cast<uint32_t>(n);
    f->at += n;
    f->pieces++;
    return 0;
  }
  void attach(admStream_t& st) {
    admStreamInit(&st);
    st.next = next;
    st.user = this;
  }
};

}  // namespace admtest
