// Pattern compiler, matcher and display of match programs; the simple
// component matcher.
#include "match.h"

#include <cstring>
#include <string_view>

#include "heap.h"
#include "nlsinfo.h"
#include "trace.h"

static const char trSrcFile[] = "match.cpp";

// Character sizes come from the national-language string table.
static inline int nlsCharSize(const char*) { return nlsInfoOrDefault()->charSize(); }

int mxSetSpecialChars(int nameSpaceType, mxSpecialChars* out) {
  if (!out) return RC_BAD_ARG;
  mxSpecialChars s = *out;
  s.classOpen = '[';
  s.classRange = '-';
  s.classClose = ']';
  s.escape = '\\';
  s.netPrefix[0] = s.netPrefix[1] = '\\';
  s.singleWild = '?';
  s.multiWild = '*';
  s.dirWildChar = '.';
  switch (nameSpaceType) {
    case 11:
    case 21:
      s.singleWild = '%';
      s.dirSep = 0;
      s.driveSep = 0;
      s.dirWildChar = 0;
      break;  // the depth flag is left as it was
    case 12:
      s.dirSep = '/';
      s.driveSep = 0;
      s.anyDepth = 1;
      break;
    case 13:
    case 14:
    case 22:
      s.dirSep = '\\';
      s.driveSep = ':';
      s.anyDepth = 1;
      break;
    case 18:
      s.dirSep = ':';
      s.driveSep = 0;
      s.anyDepth = 0;
      break;
    case 20:
      s.dirSep = '/';
      s.driveSep = ':';
      s.anyDepth = 1;
      break;
    case 23:
      s.dirSep = '/';
      s.driveSep = 0;
      s.anyDepth = 0;
      break;
    default:
      return RC_BAD_ARG;
  }
  *out = s;
  return 0;
}

namespace {

constexpr int kHeader = 4;

uint16_t get16(const mxPattern* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void put16(mxPattern* p, uint16_t v) { std::memcpy(p, &v, 2); }

bool inSet(const mxPattern* bitmap, unsigned char c) { return (bitmap[c >> 3] >> (c & 7)) & 1; }
void addToSet(mxPattern* bitmap, unsigned char c) { bitmap[c >> 3] |= static_cast<unsigned char>(1u << (c & 7)); }
void removeFromSet(mxPattern* bitmap, unsigned char c) {
  bitmap[c >> 3] &= static_cast<unsigned char>(~(1u << (c & 7)));
}

// Writes the program, counting every byte against the buffer first.
struct Emitter {
  mxPattern* buf;
  int cap;
  int n = kHeader;
  bool full = false;
  int litLenPos = -1;  // offset of the open literal run's length, or -1
  int minLen = 0;
  int backtrack = 0;

  bool put(unsigned char b) {
    if (n >= cap) {
      full = true;
      return false;
    }
    buf[n++] = b;
    return true;
  }
  void literal(unsigned char b) {
    if (litLenPos >= 0 && get16(buf + litLenPos) == 0xFFFF) litLenPos = -1;
    if (litLenPos < 0) {
      if (!put(MX_OP_LITERAL)) return;
      litLenPos = n;
      if (!put(0) || !put(0)) return;
    }
    if (!put(b)) return;
    put16(buf + litLenPos, static_cast<uint16_t>(get16(buf + litLenPos) + 1));
    minLen++;
  }
  void op(unsigned char code) {
    litLenPos = -1;
    if (!put(code)) return;
    if (code == MX_OP_MULTI || code == MX_OP_DIRWILD || code == MX_OP_PREFIX) backtrack++;
    if (code == MX_OP_SINGLE) minLen++;
  }
  // Opens a class; returns the offset of its bitmap, or -1 without room.
  int openClass() {
    litLenPos = -1;
    if (!put(MX_OP_CLASS)) return -1;
    int at = n;
    for (int i = 0; i < 32; i++)
      if (!put(0)) return -1;
    minLen++;
    return at;
  }
  bool lastIsLiteral(unsigned char b) const { return litLenPos >= 0 && n > kHeader && buf[n - 1] == b; }
};

enum CompileState { ST_NORMAL, ST_LITERAL, ST_CLASS_OPENED, ST_IN_CLASS, ST_AFTER_DIRWILD };

// What a step gives to end the pattern early: the end is then checked as
// after the last character.
constexpr int kStop = -1;

// The compiler's walk over the pattern: one step per pattern element, each
// 0 to go on, kStop, or an MX_RC_ code.
struct Compiler {
  const char* pattern;
  std::string_view pat;
  const mxSpecialChars& sc;
  int nameSpaceType;
  Emitter e;
  size_t dirWildLen;
  int state = ST_NORMAL;
  int bitmap = -1;      // offset of the open class's bitmap
  int lastMember = -1;  // the class member a range starts from

  Compiler(const char* p, mxPattern* program, int bufSize, const mxSpecialChars& s, int type)
      : pattern(p), pat(p), sc(s), nameSpaceType(type), e{program, bufSize}, dirWildLen(type == 7 ? 4 : 3) {}

  unsigned char at(size_t i) const { return static_cast<unsigned char>(pat[i]); }
  bool inClass() const { return state == ST_CLASS_OPENED || state == ST_IN_CLASS; }

  bool isDirWild(size_t i) const {
    if (!sc.dirWildChar || i + dirWildLen > pat.size()) return false;
    for (size_t k = 0; k < dirWildLen; k++)
      if (at(i + k) != sc.dirWildChar) return false;
    return true;
  }

  // "/.../": a separator, any depth of directories, a separator.
  void anyDepth() {
    e.literal(sc.dirSep);
    e.op(MX_OP_DIRWILD);
    e.minLen--;
    e.literal(sc.dirSep);
  }

  void prefix() {
    // A relative pattern matches at any depth: it behaves as /.../pattern.
    if (sc.anyDepth == 1 && sc.dirSep && !sc.driveSep && !pat.empty() && at(0) != sc.dirSep) anyDepth();
    // With drive letters, a pattern rooted before any drive matches on every drive.
    if (sc.driveSep && sc.dirSep) {
      size_t firstSep = pat.find(static_cast<char>(sc.dirSep));
      size_t firstDrive = pat.find(static_cast<char>(sc.driveSep));
      if (firstSep != std::string_view::npos && (firstDrive == std::string_view::npos || firstSep < firstDrive)) {
        e.op(MX_OP_MULTI);
        e.literal(sc.driveSep);
      }
    }
  }

  int step(size_t& i) {
    if (inClass()) return classChar(i);
    unsigned char c = at(i);
    if (state == ST_AFTER_DIRWILD) {
      if (c != sc.dirSep) return MX_RC_NO_SEP_AFTER;
      state = ST_NORMAL;
    }
    if (c == sc.multiWild) return wildcard(i, MX_OP_MULTI);
    if (c == sc.singleWild) return wildcard(i, MX_OP_SINGLE);
    if (c == sc.classOpen) return openClass(i);
    if (isDirWild(i)) return dirWild(i);
    return literalChar(i);
  }

  int wildcard(size_t& i, unsigned char code) {
    e.op(code);
    state = ST_NORMAL;
    i++;
    return 0;
  }

  int openClass(size_t& i) {
    bitmap = e.openClass();
    if (bitmap < 0) return kStop;
    lastMember = -1;
    state = ST_CLASS_OPENED;
    i++;
    return 0;
  }

  int dirWild(size_t& i) {
    bool atStart = i == 0 && e.n == kHeader;
    if (e.lastIsLiteral(sc.dirSep)) {
      e.minLen--;
    } else if (!(atStart && sc.anyDepth == 0)) {
      return MX_RC_NO_SEP_BEFORE;
    }
    e.op(MX_OP_DIRWILD);
    i += dirWildLen;
    if (i >= pat.size()) return nameSpaceType == 7 ? kStop : MX_RC_CUT_OFF;
    state = ST_AFTER_DIRWILD;
    return 0;
  }

  int literalChar(size_t& i) {
    unsigned char c = at(i);
    int len = nlsCharSize(pattern + i);
    for (int k = 0; k < len && i + k < pat.size(); k++) e.literal(at(i + k));
    i += len;
    state = ST_LITERAL;
    // After a drive that is not followed by the separator, any depth.
    if (sc.driveSep && c == sc.driveSep && sc.dirSep && nameSpaceType != 29 && i < pat.size() &&
        at(i) != sc.dirSep) {
      bool network = i + 1 < pat.size() && at(i) == sc.netPrefix[0] && at(i + 1) == sc.netPrefix[1];
      if (!network) anyDepth();
    }
    return 0;
  }

  // ---- inside a class

  void member(mxPattern* set, unsigned char c) {
    addToSet(set, c);
    lastMember = c;
  }

  int classChar(size_t& i) {
    if (nlsCharSize(pattern + i) > 1) return MX_RC_DBCS_IN_CLASS;
    unsigned char c = at(i);
    mxPattern* set = e.buf + bitmap;
    // The first character is a member even when it is the range or close character.
    const bool first = state == ST_CLASS_OPENED && c != sc.escape;
    state = ST_IN_CLASS;
    if (first) {
      member(set, c);
      i++;
      return 0;
    }
    if (c == sc.escape) return classEscape(i, set);
    if (c == sc.classRange && lastMember >= 0) return classRange(i, set);
    if (c == sc.classClose) return closeClass(i, set);
    member(set, c);
    i++;
    return 0;
  }

  int classEscape(size_t& i, mxPattern* set) {
    if (i + 1 >= pat.size()) return MX_RC_CUT_OFF;
    member(set, at(i + 1));
    i += 2;
    return 0;
  }

  int classRange(size_t& i, mxPattern* set) {
    size_t j = i + 1;
    if (j >= pat.size()) return MX_RC_CUT_OFF;
    if (at(j) == sc.escape) {
      j++;
      if (j >= pat.size()) return MX_RC_CUT_OFF;
    }
    unsigned char hi = at(j);
    for (int b = lastMember; b <= hi; b++) addToSet(set, static_cast<unsigned char>(b));
    lastMember = hi;
    i = j + 1;
    return 0;
  }

  int closeClass(size_t& i, mxPattern* set) {
    // Names are matched level by level: no class holds a separator.
    if (sc.dirSep) removeFromSet(set, sc.dirSep);
    if (sc.driveSep) removeFromSet(set, sc.driveSep);
    state = ST_NORMAL;
    i++;
    return 0;
  }

  // ---- the end

  int finish(int* programLen) {
    if (e.full) return MX_RC_NO_ROOM;
    if (inClass()) return MX_RC_CUT_OFF;
    e.op(MX_OP_END);
    if (e.full) return MX_RC_NO_ROOM;
    put16(e.buf, static_cast<uint16_t>(static_cast<int16_t>(e.minLen)));
    put16(e.buf + 2, static_cast<uint16_t>(static_cast<int16_t>(e.backtrack)));
    if (programLen) *programLen = e.n;
    return 0;
  }
};

}  // namespace

int mxCompile(const char* pattern, mxPattern* program, int bufSize, int* programLen,
              mxSpecialChars sc, int nameSpaceType) {
  if (programLen) *programLen = 0;
  if (!pattern || !program) return MX_RC_NO_ROOM;
  if (bufSize < kHeader + 1) return MX_RC_NO_ROOM;
  Compiler c(pattern, program, bufSize, sc, nameSpaceType);
  c.prefix();
  for (size_t i = 0; i < c.pat.size() && !c.e.full;) {
    int rc = c.step(i);
    if (rc == kStop) break;
    if (rc != 0) return rc;
  }
  return c.finish(programLen);
}

namespace {

// Wildcards a program may hold before its backtrack stack leaves the C stack.
constexpr int kSmallStack = 16;

struct BtEntry {
  int consumed;
  int start;              // name position where the element began
  const mxPattern* next;  // program position after the element
  int op;
  bool onlyReach;         // its first extension is the only one that can match
};

// The length of the element at p (opcode included).
int elementSize(const mxPattern* p) {
  switch (*p) {
    case MX_OP_LITERAL: return 3 + get16(p + 1);
    case MX_OP_CLASS: return 33;
    default: return 1;
  }
}

// How far a wildcard reaches, from `consumed` on, before the next element
// is tried; -1 when it cannot reach anywhere useful.
inline int firstExtension(const BtEntry& b, const char* name, const mxSpecialChars& sc) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(name) + b.start;
  int c = b.consumed;
  const mxPattern* next = b.next;
  switch (b.op) {
    case MX_OP_MULTI:
      switch (*next) {
        case MX_OP_END:
          for (; s[c]; c++)
            if (s[c] == sc.dirSep) return -1;
          return c;
        case MX_OP_LITERAL: {
          unsigned char first = next[3];
          for (; s[c]; c++) {
            if (s[c] == first) return c;
            if (s[c] == sc.dirSep) return -1;
          }
          return -1;
        }
        case MX_OP_CLASS:
          for (; s[c]; c++) {
            if (inSet(next + 1, s[c])) return c;
            if (s[c] == sc.dirSep) return -1;
          }
          return -1;
        case MX_OP_SINGLE:
        case MX_OP_MULTI:
          return c;
        default:
          break;
      }
      break;
    case MX_OP_DIRWILD:
      if (*next == MX_OP_LITERAL) {
        unsigned char first = next[3];
        for (; s[c]; c++)
          if (s[c] == first) return c;
        return -1;
      }
      break;
    case MX_OP_PREFIX:
      if (c != 0) return -1;
      if (s[0] && s[1] == sc.driveSep && sc.driveSep) return 2;
      if (s[0] == sc.netPrefix[0] && s[0] && s[1] == sc.netPrefix[1]) {
        // \\server\share: up to the separator that follows the share name.
        int k = 2;
        while (s[k] && s[k] != sc.dirSep) k++;
        if (!s[k]) return -1;
        k++;
        while (s[k] && s[k] != sc.dirSep) k++;
        return k;
      }
      return -1;
    default:
      break;
  }
  trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "matchto: We cannot be here (in matchto)\n");
  return -1;
}

// The number of separators the rest of a program (from p) takes, when that
// number is fixed: only literals hold separators, as single and run
// wildcards never take one and classes hold none. -1 when a directory
// wildcard, a prefix or a class with the separator follows.
int fixedLevels(const mxPattern* p, unsigned char sep) {
  int levels = 0;
  for (;; p += elementSize(p)) {
    switch (*p) {
      case MX_OP_END: return levels;
      case MX_OP_LITERAL: {
        const mxPattern* lit = p + 3;
        for (int k = 0, len = get16(p + 1); k < len; k++) levels += lit[k] == sep;
        break;
      }
      case MX_OP_SINGLE:
      case MX_OP_MULTI: break;
      case MX_OP_CLASS:
        if (inSet(p + 1, sep)) return -1;
        break;
      default: return -1;
    }
  }
}

}  // namespace

int mxMatch(const mxPattern* program, const char* name, mxSpecialChars sc) {
  if (!program || !name) return 0;
  const int minLen = static_cast<int16_t>(get16(program));
  const int count = static_cast<int16_t>(get16(program + 2));
  const int nameLen = static_cast<int>(std::strlen(name));
  if (nameLen < minLen) return 0;
  // Most patterns hold a few wildcards: their stack lives here, and only a
  // program with more of them takes one from the heap.
  BtEntry small[kSmallStack];
  BtEntry* stack = small;
  if (count > kSmallStack) {
    stack = static_cast<BtEntry*>(ZQV_MALLOC(count * static_cast<int>(sizeof(BtEntry))));
    if (!stack) return 0;
  }
  // The character size is the same for every character of a call.
  const int charSize = nlsCharSize(name);
  int depth = 0;
  const mxPattern* pc = program + kHeader;
  int np = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
  int result = 0;

  // A directory wildcard that can reach no further ends the whole match.
  // The first time an element is reached, it is at the earliest position
  // any way through the wildcards before it allows: each of them takes its
  // extensions in increasing order, and a later start for a run or directory
  // wildcard leaves it a subset of the ends an earlier start had, or ends
  // wholly behind them. From any later start a directory wildcard reaches
  // only ends it has already tried, so extending an older wildcard can only
  // repeat failures, and over several directory wildcards that repetition
  // grows exponentially. The argument needs every step to be one byte, and
  // no prefix element, whose single end need not move with its start.
  auto dirWildEndsAll = [&]() -> bool {
    if (charSize != 1) return false;
    for (int k = 0; k < depth; k++)
      if (stack[k].op == MX_OP_PREFIX) return false;
    return true;
  };

  // Takes the newest wildcard one step further; false when none is left.
  auto backtrack = [&]() -> bool {
    while (depth > 0) {
      BtEntry& b = stack[depth - 1];
      unsigned char at = s[b.start + b.consumed];
      bool exhausted = at == 0 || b.onlyReach || b.op == MX_OP_PREFIX || (b.op == MX_OP_MULTI && at == sc.dirSep);
      if (!exhausted) {
        b.consumed += charSize;
        int c = firstExtension(b, name, sc);
        if (c >= 0) {
          b.consumed = c;
          np = b.start + c;
          pc = b.next;
          return true;
        }
      }
      depth--;
      if (b.op == MX_OP_DIRWILD && dirWildEndsAll()) return false;
      // A run wildcard that can reach no further makes the run wildcards
      // before it in the same level useless to extend: the later one
      // could take up whatever they would give up. Dropping them keeps
      // patterns with many '*' linear.
      if (b.op == MX_OP_MULTI)
        while (depth > 0 && stack[depth - 1].op == MX_OP_MULTI) depth--;
    }
    return false;
  };

  for (;;) {
    bool ok = true;
    switch (*pc) {
      case MX_OP_LITERAL: {
        int len = get16(pc + 1);
        // The first byte settles most mismatches without a call.
        if (np + len > nameLen || (len > 0 && s[np] != pc[3]) ||
            std::memcmp(s + np, pc + 3, static_cast<size_t>(len)) != 0) {
          ok = false;
        } else {
          np += len;
          pc += 3 + len;
        }
        break;
      }
      case MX_OP_SINGLE:
        if (s[np] == 0 || s[np] == sc.dirSep) {
          ok = false;
        } else {
          np += charSize;
          pc++;
        }
        break;
      case MX_OP_CLASS:
        if (s[np] == 0 || !inSet(pc + 1, s[np])) {
          ok = false;
        } else {
          np++;
          pc += 33;
        }
        break;
      case MX_OP_MULTI:
      case MX_OP_DIRWILD:
      case MX_OP_PREFIX: {
        if (depth >= count) {  // a program whose header undercounts its wildcards
          ok = false;
          break;
        }
        BtEntry b{0, np, pc + 1, *pc, false};
        int c;
        if (b.op == MX_OP_DIRWILD && np > 0) b.start--;
        int levels = -1;
        if (b.op == MX_OP_DIRWILD && charSize == 1 && sc.dirSep && b.next[0] == MX_OP_LITERAL &&
            get16(b.next + 1) > 0 && b.next[3] == sc.dirSep)
          levels = fixedLevels(b.next, sc.dirSep);
        if (levels > 0) {
          // The rest takes exactly `levels` separators and starts with one:
          // only the one that many from the end can begin it.
          int q = nameLen, left = levels;
          while (left > 0 && q > b.start)
            if (s[--q] == sc.dirSep) left--;
          c = left == 0 ? q - b.start : -1;
          b.onlyReach = true;
        } else {
          c = firstExtension(b, name, sc);
        }
        if (c < 0) {
          ok = false;
          if (b.op == MX_OP_DIRWILD && dirWildEndsAll()) goto done;
          // A run wildcard that cannot start leaves the same verdict on the
          // run wildcards before it in its level.
          if (b.op == MX_OP_MULTI)
            while (depth > 0 && stack[depth - 1].op == MX_OP_MULTI) depth--;
          break;
        }
        b.consumed = c;
        stack[depth++] = b;
        np = b.start + c;
        pc = b.next;
        break;
      }
      case MX_OP_END:
        if (np == nameLen) {
          result = 1;
          goto done;
        }
        ok = false;
        break;
      default:
        trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "mxCompile: We cannot be here -- flagbyte = %.2X\n", *pc);
        goto done;
    }
    if (!ok && !backtrack()) goto done;
  }
done:
  if (stack != small) ZQV_FREE(stack);
  return result;
}

int mxDisplayPattern(const mxPattern* program, char* text, int size) {
  if (!program || !text || size <= 0) return MX_RC_NO_ROOM;
  int n = 0;
  auto put = [&](char c) {
    if (n + 1 >= size) return false;  // the terminating NUL counts
    text[n++] = c;
    return true;
  };
  text[0] = '\0';
  for (const mxPattern* p = program + kHeader;; p += elementSize(p)) {
    bool ok = true;
    switch (*p) {
      case MX_OP_END:
        text[n] = '\0';
        return 0;
      case MX_OP_LITERAL: {
        int len = get16(p + 1);
        for (int k = 0; k < len && ok; k++) ok = put(static_cast<char>(p[3 + k]));
        break;
      }
      case MX_OP_SINGLE: ok = put('?'); break;
      case MX_OP_MULTI: ok = put('*'); break;
      case MX_OP_DIRWILD: ok = put('.') && put('.') && put('.'); break;
      case MX_OP_PREFIX: ok = put('#'); break;
      case MX_OP_CLASS:
        ok = put('[');
        for (int c = 0; c < 256 && ok; c++)
          if (inSet(p + 1, static_cast<unsigned char>(c))) ok = put(static_cast<char>(c));
        ok = ok && put(']');
        break;
      default:
        text[n] = '\0';
        return RC_BAD_ARG;
    }
    if (!ok) {
      text[n] = '\0';
      return MX_RC_NO_ROOM;
    }
  }
}

int Match(const char* name, int nameLen, const char* pattern, int patternLen) {
  if (nameLen < 0 || patternLen < 0) return 0;
  // Greedy with one resume point: a later 0x18 can take up whatever an
  // earlier one would, so only the newest one ever needs to grow.
  int n = 0, p = 0;
  int starP = -1, starN = 0;
  while (n < nameLen) {
    if (p < patternLen && pattern[p] == 0x18) {
      while (p < patternLen && pattern[p] == 0x18) p++;
      if (p == patternLen) return 1;
      starP = p;
      starN = n;
      continue;
    }
    int len = nlsCharSize(name + n);
    bool same = p + len <= patternLen && n + len <= nameLen && std::memcmp(pattern + p, name + n, len) == 0;
    if (p < patternLen && (pattern[p] == 0x19 || same)) {
      p += pattern[p] == 0x19 ? 1 : len;
      n += len;
      continue;
    }
    if (starP < 0) return 0;
    starN += nlsCharSize(name + starN);
    n = starN;
    p = starP;
  }
  while (p < patternLen && pattern[p] == 0x18) p++;
  return p == patternLen ? 1 : 0;
}

int clmAnyWildCards(const char* name, int len) {
  if (!name) return 0;
  for (int i = 0; i < len && name[i];) {
    if (name[i] == '*' || name[i] == '?') return 1;
    i += nlsCharSize(name + i);
  }
  return 0;
}
