// A session whose receive slot takes verbs from the fuzz input, for the
// targets of readers that receive the server's verbs themselves. The verb
// buffer past each verb is poisoned under AddressSanitizer, so that a
// reader that looks beyond its verb is seen; helpers read a verb's fields
// by its layout for the targets' reference readings.
#pragma once

#include <cstring>
#include <string>

#include "clientoptions.h"
#include "nlsinfo.h"
#include "optobject.h"
#include "session.h"
#include "verbframe.h"

#include "fuzzsupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_FEED_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_FEED_ASAN 1
#endif
#ifdef FUZZ_FEED_ASAN
#include <sanitizer/asan_interface.h>
#define FEED_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define FEED_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define FEED_POISON(p, n) ((void)(p), (void)(n))
#define FEED_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace fuzz {

constexpr int kFeedEnded = -50;  // the stream ran out: a lost connection
constexpr int kEbcdic = 22;

inline uint32_t be16(const unsigned char* b) { return (uint32_t{b[0]} << 8) | b[1]; }
inline uint32_t be32(const unsigned char* b) { return (be16(b) << 16) | be16(b + 2); }

struct Feed {
  const unsigned char* p = nullptr;
  size_t left = 0;
  int rc = 0;        // what the last receive gave
  std::string last;  // the verb it delivered
  Sess_o* session = nullptr;

  void start(const unsigned char* data, size_t size) {
    p = data;
    left = size;
    rc = 0;
    last.clear();
  }
  // Gives the verb buffer back whole before the heap check and the next run.
  void end() const { FEED_UNPOISON(session->sessGetBufferP(session), session->scb->verbBufferSize); }
};

inline Feed& feed() {
  static Feed f;
  return f;
}

inline int feedRead(void*, unsigned char* buf, int length) {
  Feed& f = feed();
  if (static_cast<size_t>(length) > f.left) return kFeedEnded;
  std::memcpy(buf, f.p, static_cast<size_t>(length));
  f.p += length;
  f.left -= static_cast<size_t>(length);
  return 0;
}

inline int feedRecv(Sess_o*, unsigned char* buffer, uint32_t capacity) {
  Feed& f = feed();
  FEED_UNPOISON(buffer, capacity);
  f.last.clear();
  verbHeader_t h{};
  int rc = f.rc = cuReadVerb(feedRead, nullptr, buffer, capacity, &h);
  if (rc != 0) return rc;
  f.last.assign(reinterpret_cast<const char*>(buffer), h.length);
  FEED_POISON(buffer + h.length, capacity - h.length);
  return 0;
}

// Makes the session once: its receive is the feed, its sends go nowhere.
inline Sess_o* feedSession() {
  Feed& f = feed();
  if (f.session) return f.session;
  startCore();
  optionObject* opt = new_optionObject(ctCLBackup, nullptr);
  FUZZ_CHECK(opt != nullptr, "new_optionObject");
  optionObjectP = opt;
  opt->optP->passwordAccess = 0;
  f.session = new_SessionObject(opt->optP);
  FUZZ_CHECK(f.session != nullptr, "new_SessionObject");
  f.session->sessRecvVerb = feedRecv;
  f.session->sessSendVerb = [](Sess_o*, const unsigned char*) { return 0; };
  return f.session;
}

inline const unsigned char* bytesOf(const std::string& v) { return reinterpret_cast<const unsigned char*>(v.data()); }

inline uint32_t codeOf(const std::string& v) {
  const auto* b = bytesOf(v);
  return b[2] == 8 ? be32(b + 4) : b[2];
}

// A field of the verb by its pair, or false when it lies outside.
inline bool field(const std::string& v, uint32_t fixedLen, uint32_t pairAt, std::string* out) {
  const auto* b = bytesOf(v);
  const uint32_t off = be16(b + pairAt), len = be16(b + pairAt + 2);
  if (uint64_t{fixedLen} + off + len > v.size()) return false;
  *out = v.substr(fixedLen + off, len);
  return true;
}

inline void fromCodeSet(int codeSet, std::string& s) {
  if (codeSet == kEbcdic)
    for (char& c : s) c = static_cast<char>(ebcdictoascii[static_cast<unsigned char>(c)]);
}

}  // namespace fuzz
