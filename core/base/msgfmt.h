// The shape of message texts: printf conversions and the ordered-insert
// form. Shared by the message compiler and the repository reader, so that a
// text read at run time is held to the same rules as the texts we ship.
//
// A text's signature is one class letter per argument the caller passes, in
// the order the caller passes them: 'i' int-sized integer (also '*' widths
// and %c), 'l' 64-bit integer, 'd' double, 's' string, 'p' pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msgfmt {

constexpr int kMaxInserts = 32;

struct Conv {
  size_t begin = 0;  // the '%'
  size_t end = 0;    // one past the conversion letter
  char letter = 0;
  int stars = 0;     // '*' widths and precisions, each an int argument
  char cls = 0;      // argument class; 0 for "%%"
};

// Parses the conversion that starts at t[pos] == '%'. Refuses %n, positional
// arguments, wide characters, long double and anything it does not know, so
// that a text from a foreign file cannot make the formatter read or write
// memory the caller never passed.
inline bool parseConv(std::string_view t, size_t pos, Conv& c) {
  c = Conv{};
  c.begin = pos;
  size_t i = pos + 1;
  auto at = [&](size_t k) { return k < t.size() ? t[k] : '\0'; };
  if (at(i) == '%') {
    c.letter = '%';
    c.end = i + 1;
    return true;
  }
  while (at(i) && std::string_view("-+ #0'").find(at(i)) != std::string_view::npos) ++i;
  auto number = [&]() {
    size_t start = i;
    while (at(i) >= '0' && at(i) <= '9') ++i;
    return i - start <= 4;  // bounded widths keep the output bounded
  };
  if (at(i) == '*') {
    ++c.stars;
    ++i;
  } else if (!number()) {
    return false;
  }
  if (at(i) == '.') {
    ++i;
    if (at(i) == '*') {
      ++c.stars;
      ++i;
    } else if (!number()) {
      return false;
    }
  }
  if (at(i) == '$') return false;
  // 'l' alone leaves a floating conversion a double; "ll", 'q', 'j', 'z'
  // and 't' widen integers only (printf reads a long double for "llf" and
  // "qf"), and 'L' is the long double itself.
  enum { kNone, kShort, kLong, kWideInt, kLongDouble } len = kNone;
  if (at(i) == 'h') {
    len = kShort;
    ++i;
    if (at(i) == 'h') ++i;
  } else if (at(i) == 'l') {
    len = kLong;
    ++i;
    if (at(i) == 'l') {
      len = kWideInt;
      ++i;
    }
  } else if (at(i) == 'j' || at(i) == 'z' || at(i) == 't' || at(i) == 'q') {
    len = kWideInt;
    ++i;
  } else if (at(i) == 'L') {
    len = kLongDouble;
    ++i;
  }
  c.letter = at(i);
  switch (c.letter) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      c.cls = (len == kNone || len == kShort) ? 'i' : 'l';
      break;
    case 'c':
      if (len != kNone) return false;
      c.cls = 'i';
      break;
    case 's':
      if (len != kNone) return false;
      c.cls = 's';
      break;
    case 'p':
      if (len != kNone) return false;
      c.cls = 'p';
      break;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      if (len != kNone && len != kLong) return false;
      c.cls = 'd';
      break;
    default:
      return false;
  }
  c.end = i + 1;
  return true;
}

// Signature of a plain printf text; false when a conversion is refused.
inline bool plainSignature(std::string_view t, std::string& sig) {
  sig.clear();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '%') continue;
    Conv c;
    if (!parseConv(t, i, c)) return false;
    if (c.cls) {
      sig.append(static_cast<size_t>(c.stars), 'i');
      sig.push_back(c.cls);
    }
    i = c.end - 1;
  }
  return true;
}

// Insert types of the ordered form.
enum InsertType : uint8_t { kTypeString = 0, kTypeInt = 1, kTypeChar = 2, kTypeDouble = 3 };

struct Insert {
  int extra = 0;          // '*' arguments in front of the value
  int type = 0;
  std::string_view spec;  // the whole conversion, such as "%-5.2f"
  char cls = 0;           // 0: the insert takes no argument
};

struct Ordered {
  int n = 0;
  uint8_t order[kMaxInserts] = {};
  Insert ins[kMaxInserts];
  std::string_view piece[kMaxInserts + 1];
};

// Reads the ordered-insert form (t[0] is the 0 byte): the count, the order
// list, the descriptors and the pieces, every one checked against the end of
// the text. The order list must name each insert exactly once and each
// descriptor's type must agree with its conversion.
inline bool parseOrdered(std::string_view t, Ordered& o) {
  o = Ordered{};
  if (t.size() < 2 || t[0] != '\0') return false;
  o.n = static_cast<unsigned char>(t[1]);
  if (o.n > kMaxInserts) return false;
  size_t p = 2;
  if (t.size() < p + static_cast<size_t>(o.n)) return false;
  bool seen[kMaxInserts] = {};
  for (int j = 0; j < o.n; ++j) {
    unsigned v = static_cast<unsigned char>(t[p + j]);
    if (v >= static_cast<unsigned>(o.n) || seen[v]) return false;
    seen[v] = true;
    o.order[j] = static_cast<uint8_t>(v);
  }
  p += static_cast<size_t>(o.n);
  auto cstr = [&](std::string_view& out) {
    size_t z = t.find('\0', p);
    if (z == std::string_view::npos) return false;
    out = t.substr(p, z - p);
    p = z + 1;
    return true;
  };
  for (int k = 0; k < o.n; ++k) {
    if (t.size() < p + 2) return false;
    Insert& in = o.ins[k];
    in.extra = static_cast<unsigned char>(t[p]);
    in.type = static_cast<unsigned char>(t[p + 1]);
    p += 2;
    if (!cstr(in.spec)) return false;
    if (in.extra > 2) return false;
    // The conversion text holds at most one argument-taking conversion; "%%" and plain
    // characters around it are harmless.
    int convs = 0;
    int stars = 0;
    for (size_t i = 0; i < in.spec.size(); ++i) {
      if (in.spec[i] != '%') continue;
      Conv c;
      if (!parseConv(in.spec, i, c)) return false;
      if (c.cls) {
        ++convs;
        in.cls = c.cls;
        stars = c.stars;
      }
      i = c.end - 1;
    }
    if (convs > 1) return false;
    if (convs == 0) {
      if (in.type <= kTypeDouble || in.extra != 0) return false;
      continue;
    }
    if (stars != in.extra) return false;
    switch (in.type) {
      case kTypeString:
        if (in.cls != 's' && in.cls != 'p') return false;
        break;
      case kTypeInt:
      case kTypeChar:
        if (in.cls != 'i' && in.cls != 'l') return false;
        break;
      case kTypeDouble:
        if (in.cls != 'd') return false;
        break;
      default:
        return false;  // a type without an argument cannot carry a conversion
    }
  }
  for (int k = 0; k <= o.n; ++k)
    if (!cstr(o.piece[k])) return false;
  return true;
}

// Signature of an ordered text, in the order the caller passes arguments.
inline std::string orderedSignature(const Ordered& o) {
  std::string sig;
  for (int j = 0; j < o.n; ++j) {
    const Insert& in = o.ins[o.order[j]];
    if (!in.cls) continue;
    sig.append(static_cast<size_t>(in.extra), 'i');
    sig.push_back(in.cls);
  }
  return sig;
}

// Signature of any repository text (plain or ordered); false when refused.
inline bool textSignature(std::string_view t, std::string& sig) {
  if (!t.empty() && t[0] == '\0') {
    Ordered o;
    if (!parseOrdered(t, o)) return false;
    sig = orderedSignature(o);
    return true;
  }
  if (t.find('\0') != std::string_view::npos) return false;
  return plainSignature(t, sig);
}

}  // namespace msgfmt
