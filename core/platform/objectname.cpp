// File and volume name records.
#include "objectname.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fsinfo.h"
#include "heap.h"
#include "nls.h"
#include "nlsinfo.h"
#include "pool.h"
#include "trace.h"
#include "zqtypes.h"

static const char trSrcFile[] = "objectname.cpp";

namespace {

// Names built from the parts are cached in the record, and each flag here stands for one of them.
// A setter passes the caches that its field can affect, and the matching getter builds the name
// again at its next call.
enum : unsigned { INV_FULLNAME = 1, INV_FULLPATH = 2, INV_NTW = 4, INV_ALL = 7 };

char* poolDup(int pool, const char* s) { return mpStrDup(pool, s ? s : ""); }

// Takes length bytes as they are, without looking for a NUL, so s must have that many readable
// bytes. A null s or a length of zero or less gives an empty string.
char* poolDupN(int pool, const char* s, int length) {
  if (!s || length <= 0) return mpStrDup(pool, "");
  char* p = static_cast<char*>(mpAlloc(pool, length + 1));
  if (!p) return nullptr;
  std::memcpy(p, s, static_cast<std::size_t>(length));
  p[length] = '\0';
  return p;
}

// Only the flags are cleared. The old text stays where it is, so a pointer a caller got earlier is
// not cut off here.
void invalidate(fileSpec_t* spec, unsigned what) {
  if (what & INV_FULLNAME) spec->fullNameValid = 0;
  if (what & INV_FULLPATH) spec->fullPathValid = 0;
  if (what & INV_NTW) spec->ntwNameValid = 0;
}

// A buffer of at least need bytes for the string that replaces field: the
// field's own buffer while it still points there and is large enough, else
// a new one with room to spare, so that a record renamed again and again stops
// growing its pool after its first few names.
char* reusable(fileSpec_t* spec, const char* field, char*& buffer, int& room, std::size_t need) {
  // The field may have left its buffer: fmSwapAltName can hand the buffer to altFileName, and
  // fmMPSetFileName and concat store strings of their own. Writing into the buffer then would
  // overwrite a name that another field still uses.
  if (buffer && field == buffer && need <= static_cast<std::size_t>(room)) return buffer;
  std::size_t want = std::max<std::size_t>(need, 64);
  // Doubling applies only when the room was too small. With room 64, a need of 65 gives 128 bytes
  // and a need of 200 gives 200. A field that merely points elsewhere gets a buffer sized from its
  // need, at least 64.
  if (need > static_cast<std::size_t>(room)) want = std::max(want, 2 * static_cast<std::size_t>(room));
  if (want > INT_MAX) return nullptr;
  char* p = static_cast<char*>(mpAlloc(spec->pool, static_cast<int>(want)));
  if (!p) return nullptr;
  // The caller has to point its field at the returned buffer, since the next call reuses it only
  // when the two are equal.
  buffer = p;
  room = static_cast<int>(want);
  return p;
}

// Needs no NUL in s, only n readable bytes, and s may be null when n is 0. The full path keeps its
// flag because it is built without the low-level name. On failure the old name stays in place.
int setLowLevel(fileSpec_t* spec, const char* s, std::size_t n) {
  char* p = reusable(spec, spec->ll, spec->llBuffer, spec->llRoom, n + 1);
  if (!p) return RC_NO_MEMORY;
  if (n) std::memmove(p, s, n);  // s may be the old name itself
  p[n] = '\0';
  spec->ll = p;
  invalidate(spec, INV_FULLNAME | INV_NTW);
  return 0;
}

// The copy is made before the field changes, so s may be the field's present value and a failure
// leaves the record as it was. The replaced string is not freed on its own; it goes with its pool.
int setString(int pool, fileSpec_t* spec, char** field, const char* s, unsigned what) {
  char* p = poolDup(pool, s);
  if (!p) return RC_NO_MEMORY;
  *field = p;
  invalidate(spec, what);
  return 0;
}

// Pool failure while making a name record cannot be reported to anyone
// who could go on, so the program ends as it always has.
[[noreturn]] void poolFailure() {
  nlfprintf(stderr, 1075);
  std::exit(-1);
}

void initSpec(fileSpec_t* spec, int pool) {
  std::memset(spec, 0, sizeof *spec);
  spec->pool = pool;
  // One empty string serves all these fields. That works because setters replace the pointer and
  // do not write into the old text; code that edits a field in place must leave an empty one
  // alone.
  char* empty = mpStrDup(pool, "");
  spec->aggrName = spec->fs = spec->hl = spec->ll = empty;
  spec->volume = spec->serverName = spec->targetService = empty;
  spec->fullName = spec->ntwFullName = spec->fullPath = empty;
  spec->altPathName = spec->altFileName = spec->newPathName = spec->newFileName = empty;
  spec->dirDelimiter = '/';
  std::strcpy(spec->volDelimiter, "/");
  std::strcpy(spec->dirDelimiterStr, "/");
  spec->srvDelimiter = '\\';
  std::strcpy(spec->srvDelimiterStr, "\\");
  // fmSetDelimiters does nothing while this value stands, so a new record keeps the delimiters set
  // above until fmSetTsaType changes it.
  spec->tsaType = 9;
}

// All four copies must succeed before any is stored. The cache flags are not touched, which is
// enough for the fresh records it is called on, where initSpec has zeroed them. The low-level name
// is a plain copy here, so the first fmSetFileName gives it a reusable buffer.
bool setNames(int pool, fileSpec_t* spec, const char* aggr, const char* fs, const char* hl, const char* ll) {
  char* a = poolDup(pool, aggr);
  char* f = poolDup(pool, fs);
  char* h = poolDup(pool, hl);
  char* l = poolDup(pool, ll);
  if (!a || !f || !h || !l) return false;
  spec->aggrName = a;
  spec->fs = f;
  spec->hl = h;
  spec->ll = l;
  return true;
}

// Copies every field of src into dst with its strings duplicated in pool.
// further: also copy the two words only the whole-copy operations carry.
bool copyInto(int pool, fileSpec_t* dst, const fileSpec_t* src, bool further) {
  *dst = *src;
  // Without this the copy would carry the source's pool number, and deleting the copy would
  // release the source.
  dst->pool = pool;
  if (!further) dst->further1 = dst->further2 = 0;
  dst->llBuffer = dst->fullNameBuffer = nullptr;  // the source's, not the copy's
  dst->llRoom = dst->fullNameRoom = 0;
  // After the plain structure copy these pointers still lead to the source's strings, so a new
  // string field has to be added here to be duplicated. Pointers such as corrEntry and mountEntry
  // are left out and stay shared with the source.
  char** fields[] = {&dst->aggrName,    &dst->fs,          &dst->hl,          &dst->ll,
                     &dst->volume,      &dst->serverName,  &dst->targetService, &dst->altPathName,
                     &dst->altFileName, &dst->newPathName, &dst->newFileName};
  for (char** f : fields) {
    char* p = poolDup(pool, *f);
    // The fields not yet reached still point into the source, so a caller must discard a copy that
    // failed.
    if (!p) return false;
    *f = p;
  }
  struct Cache {
    char** name;
    int* valid;
  } caches[] = {{&dst->fullName, &dst->fullNameValid},
                {&dst->fullPath, &dst->fullPathValid},
                {&dst->ntwFullName, &dst->ntwNameValid}};
  // A valid name is duplicated and stays valid in the copy. An invalid one becomes an empty
  // string, so that no pointer to the source's old text is left behind.
  for (const Cache& c : caches) {
    if (*c.valid) {
      char* p = poolDup(pool, *c.name);
      if (!p) return false;
      *c.name = p;
    } else {
      *c.name = mpStrDup(pool, "");
    }
  }
  return true;
}

// An empty prefix counts as no match, so leaveOutFs keeps the file space when the delimiter string
// is empty.
bool startsWith(const char* s, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  return n > 0 && std::strncmp(s, prefix, n) == 0;
}

// The file space is left out of a built name when it is the bare delimiter
// and the directory part already begins with it.
bool leaveOutFs(const fileSpec_t* spec, bool lowLevelCounts) {
  // With fs "/" and hl "/home" the file space is left out, which avoids "//home". With fs "/data"
  // it stays.
  if (std::strcmp(spec->fs, spec->dirDelimiterStr) != 0) return false;
  if (!startsWith(spec->hl, spec->dirDelimiterStr)) return false;
  return spec->hl[0] != '\0' || (lowLevelCounts && spec->ll[0] != '\0');
}

// fs (or the drive form), hl and ll as the full-name rule puts them together.
std::string buildFullName(const fileSpec_t* spec, const char* hl, const char* ll) {
  std::string out;
  if (!leaveOutFs(spec, true)) {
    if (spec->fsIsLocal && spec->driveLetter) {
      out += spec->driveLetter;
      out += ':';
    } else {
      out += spec->fs;
    }
  }
  // The bare delimiter as file space must not be doubled. With fs "/", an empty hl and ll "/a",
  // out is "/" at this point and is replaced by "/a". With hl and ll both empty it stays "/". With
  // fs "/data", hl "/x" and ll "/y" the parts are simply joined to "/data/x/y".
  if (out != spec->dirDelimiterStr) {
    out += hl;
    out += ll;
  } else if (hl[0] == '\0' && ll[0] != '\0') {
    out = ll;
  } else if (hl[0] != '\0') {
    out = std::string(hl) + ll;
  }
  return out;
}

char* storeCache(int pool, const std::string& s) {
  char* p = static_cast<char*>(mpAlloc(pool, static_cast<int>(s.size()) + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Appends text to one part. An unknown part is ignored and reported as success. The joined text is
// complete before the field changes, so text may be the field itself.
int concat(int pool, fileSpec_t* spec, const char* text, int part) {
  char** field = nullptr;
  switch (part) {
    case FM_PART_FS: field = &spec->fs; break;
    case FM_PART_HL: field = &spec->hl; break;
    case FM_PART_LL: field = &spec->ll; break;
    case FM_PART_ALTPATH: field = &spec->altPathName; break;
    case FM_PART_ALTFILE: field = &spec->altFileName; break;
    default: return 0;
  }
  std::string joined = std::string(*field) + (text ? text : "");
  char* p = storeCache(pool, joined);
  if (!p) return RC_NO_MEMORY;
  *field = p;
  unsigned what = INV_FULLNAME | INV_NTW;
  // The low-level name is no part of the full path, so adding to it leaves that cache valid.
  if (part == FM_PART_FS || part == FM_PART_HL || part == FM_PART_ALTPATH) what |= INV_FULLPATH;
  invalidate(spec, what);
  return 0;
}

char upperChar(char ch) {
  // The cast to unsigned char keeps characters above 127 from reaching the table as negative
  // values.
  return static_cast<char>(nlsInfoOrDefault()->toUpper(static_cast<unsigned char>(ch)));
}

void setVolDelimiterStr(char* dst, const char* s) {
  // The target holds three bytes: at most two delimiter characters and the NUL. "::" fits, and a
  // longer string is cut to its first two.
  std::snprintf(dst, 3, "%s", s ? s : "");
}

// Delimiters of a name space; reverse -1 leaves the flag as it is.
struct NameSpaceDelimiters {
  char dir;
  const char* vol;
  int reverse;
};
// Shared by fmSetDelimiters and fmSetVolDelimiters, so that file and volume records get the same
// delimiters for a name space. Any value other than 1 and 8 gets the slash form.
NameSpaceDelimiters delimitersOf(int nameSpace) {
  if (nameSpace == 1) return {':', "::", -1};
  if (nameSpace == 8) return {'.', ".", 1};
  return {'/', ":", 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and release

fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll) {
  // The record and its strings live in a pool of their own, so one mpDestroy releases them
  // together, here on failure and later in fmDeleteFileSpec. A pool that cannot be created ends
  // the program, while a failed allocation inside it returns null.
  int pool = mpCreate(4);
  if (pool < 0) poolFailure();
  auto* spec = static_cast<fileSpec_t*>(mpAlloc(pool, static_cast<int>(sizeof(fileSpec_t))));
  if (!spec) {
    mpDestroy(pool);
    return nullptr;
  }
  initSpec(spec, pool);
  if (!setNames(pool, spec, "", fs, hl, ll)) {
    mpDestroy(pool);
    return nullptr;
  }
  return spec;
}

// Meant for records that own their pool, from fmNewFileSpec or fmFileSpecDup. A record from
// fmCopyFileSpec shares its source's pool, and the fmMP functions use the caller's, so deleting
// one of those would take everything else in that pool with it.
void fmDeleteFileSpec(fileSpec_t* spec) {
  if (spec) mpDestroy(spec->pool);
}

// The copy gets its own pool and can outlive the source, unlike one from fmCopyFileSpec.
fileSpec_t* fmFileSpecDup(const fileSpec_t* spec) {
  if (!spec) return nullptr;
  int pool = mpCreate(4);
  if (pool < 0) poolFailure();
  auto* copy = static_cast<fileSpec_t*>(mpAlloc(pool, static_cast<int>(sizeof(fileSpec_t))));
  if (!copy || !copyInto(pool, copy, spec, true)) {
    mpDestroy(pool);
    return nullptr;
  }
  return copy;
}

// The copy lives in the source's pool and ends with it. A copy that fails halfway leaves its
// memory in that pool until then.
fileSpec_t* fmCopyFileSpec(const fileSpec_t* spec) {
  if (!spec) return nullptr;
  auto* copy = static_cast<fileSpec_t*>(mpAlloc(spec->pool, static_cast<int>(sizeof(fileSpec_t))));
  if (!copy || !copyInto(spec->pool, copy, spec, true)) return nullptr;
  return copy;
}

fileSpec_t* fmMPNewFileSpec(int pool, const char* aggrName, const char* fs, const char* hl, const char* ll) {
  if (pool == -1) return nullptr;
  auto* spec = static_cast<fileSpec_t*>(mpAlloc(pool, static_cast<int>(sizeof(fileSpec_t))));
  if (!spec) return nullptr;
  initSpec(spec, pool);
  if (!setNames(pool, spec, aggrName, fs, hl, ll)) return nullptr;
  return spec;
}

// Unlike the other two copy functions, this one leaves further1 and further2 at zero.
fileSpec_t* fmMPCopyFileSpec(int pool, const fileSpec_t* spec) {
  if (!spec || pool == -1) return nullptr;
  auto* copy = static_cast<fileSpec_t*>(mpAlloc(pool, static_cast<int>(sizeof(fileSpec_t))));
  if (!copy || !copyInto(pool, copy, spec, false)) return nullptr;
  return copy;
}

// Built like a file record, in its own pool, but with no cached names, so the volume setters have
// nothing to invalidate.
volSpec_t* fmNewVolSpec(const char* fs) {
  int pool = mpCreate(2);
  if (pool < 0) poolFailure();
  auto* vs = static_cast<volSpec_t*>(mpAlloc(pool, static_cast<int>(sizeof(volSpec_t))));
  if (!vs) {
    mpDestroy(pool);
    return nullptr;
  }
  std::memset(vs, 0, sizeof *vs);
  vs->pool = pool;
  char* empty = mpStrDup(pool, "");
  vs->fs = vs->volume = vs->serverName = vs->agentName = empty;
  vs->dirDelimiter = '/';
  std::strcpy(vs->volDelimiter, "/");
  std::strcpy(vs->dirDelimiterStr, "/");
  vs->tsaType = 9;
  char* f = poolDup(pool, fs);
  if (!f) {
    mpDestroy(pool);
    return nullptr;
  }
  vs->fs = f;
  return vs;
}

void fmDeleteVolSpec(volSpec_t* vs) {
  if (vs) mpDestroy(vs->pool);
}

// ---------------------------------------------------------------------------
// Setters

int fmSetFileSpace(fileSpec_t* spec, const char* s) { return setString(spec->pool, spec, &spec->fs, s, INV_ALL); }
int fmSetPathName(fileSpec_t* spec, const char* s) { return setString(spec->pool, spec, &spec->hl, s, INV_ALL); }
int fmSetFileName(fileSpec_t* spec, const char* s) { return setLowLevel(spec, s, s ? std::strlen(s) : 0); }
int fmzSetPathName(fileSpec_t* spec, const char* s, int length) {
  char* p = poolDupN(spec->pool, s, length);
  if (!p) return RC_NO_MEMORY;
  spec->hl = p;
  invalidate(spec, INV_ALL);
  return 0;
}
// The length decides, not a NUL in s. Null or a length of zero or less sets an empty name.
int fmzSetFileName(fileSpec_t* spec, const char* s, int length) {
  return setLowLevel(spec, s, !s || length <= 0 ? 0 : static_cast<std::size_t>(length));
}
// No built name contains the aggregate name, so no cache is dropped.
int fmSetAggrName(fileSpec_t* spec, const char* s) { return setString(spec->pool, spec, &spec->aggrName, s, 0); }
int fmSetVolume(fileSpec_t* spec, const char* s) { return setString(spec->pool, spec, &spec->volume, s, INV_NTW); }
int fmSetNTWServer(fileSpec_t* spec, const char* s) {
  return setString(spec->pool, spec, &spec->serverName, s, INV_NTW);
}
int fmSetNTWAgent(fileSpec_t* spec, const char* s) {
  return setString(spec->pool, spec, &spec->targetService, s, INV_NTW);
}
// The character and string forms must change together: fmMoveHLtoLL searches for the character,
// while leaveOutFs compares with the string.
int fmSetDirDelimiter(fileSpec_t* spec, char ch) {
  spec->dirDelimiter = ch;
  spec->dirDelimiterStr[0] = ch;
  spec->dirDelimiterStr[1] = '\0';
  invalidate(spec, INV_ALL);
  return 0;
}
int fmSetSrvDelimiter(fileSpec_t* spec, char ch) {
  spec->srvDelimiter = ch;
  spec->srvDelimiterStr[0] = ch;
  spec->srvDelimiterStr[1] = '\0';
  invalidate(spec, INV_ALL);
  return 0;
}
int fmSetVolDelimiter(fileSpec_t* spec, const char* s) {
  setVolDelimiterStr(spec->volDelimiter, s);
  invalidate(spec, INV_ALL);
  return 0;
}
int fmSetAltPathName(fileSpec_t* spec, const char* s) { return setString(spec->pool, spec, &spec->altPathName, s, 0); }
int fmSetAltFileName(fileSpec_t* spec, const char* s) { return setString(spec->pool, spec, &spec->altFileName, s, 0); }
int fmSetNewPathName(fileSpec_t* spec, const char* s) { return setString(spec->pool, spec, &spec->newPathName, s, 0); }
int fmSetNewFileName(fileSpec_t* spec, const char* s) { return setString(spec->pool, spec, &spec->newFileName, s, 0); }

// The fmMP setters put the string into the given pool, which may not be the record's own. That
// pool must then last as long as the record uses the field.
int fmMPSetAggrName(int pool, fileSpec_t* spec, const char* s) { return setString(pool, spec, &spec->aggrName, s, 0); }
int fmMPSetFileSpace(int pool, fileSpec_t* spec, const char* s) { return setString(pool, spec, &spec->fs, s, INV_ALL); }
int fmMPSetPathName(int pool, fileSpec_t* spec, const char* s) { return setString(pool, spec, &spec->hl, s, INV_ALL); }
// Does not go through setLowLevel, whose buffer comes from the record's own pool. The next
// fmSetFileName sees that ll has left the buffer and takes a new one.
int fmMPSetFileName(int pool, fileSpec_t* spec, const char* s) {
  return setString(pool, spec, &spec->ll, s, INV_FULLNAME | INV_NTW);
}
int fmMPSetVolume(int pool, fileSpec_t* spec, const char* s) { return setString(pool, spec, &spec->volume, s, INV_NTW); }
int fmMPSetNTWServer(int pool, fileSpec_t* spec, const char* s) {
  return setString(pool, spec, &spec->serverName, s, INV_NTW);
}
int fmMPSetNTWAgent(int pool, fileSpec_t* spec, const char* s) {
  return setString(pool, spec, &spec->targetService, s, INV_NTW);
}

int fmSetfsID(fileSpec_t* spec, uint32_t id) { spec->fsID = id; return 0; }
int fmSetConnection(fileSpec_t* spec, int v) { spec->connection = v; return 0; }
int fmSetTsaType(fileSpec_t* spec, uint16_t v) { spec->tsaType = v; return 0; }
int fmSetNameSpace(fileSpec_t* spec, int v) { spec->nameSpace = v; return 0; }
// Writes the same field as fmSetNameSpace, so the later of the two calls wins.
int fmSetLocalNameSpace(fileSpec_t* spec, int v) { spec->nameSpace = v; return 0; }
int fmSetServerNameSpace(fileSpec_t* spec, int v) { spec->serverNameSpace = v; return 0; }
int fmSetRenameToNameSpace(fileSpec_t* spec, int v) { spec->renameToNameSpace = v; return 0; }
int fmSetCorrEntry(fileSpec_t* spec, void* entry) { spec->corrEntry = entry; return 0; }
int fmSetMountEntry(fileSpec_t* spec, void* entries) { spec->mountEntry = entries; return 0; }
int fmSetFsIsUncName(fileSpec_t* spec, int v) { spec->fsIsUncName = v; return 0; }
int fmSetFsIsLocal(fileSpec_t* spec, int v) { spec->fsIsLocal = v; return 0; }
int fmSetFnIsRoot(fileSpec_t* spec, int v) { spec->fnIsRoot = v; return 0; }
int fmSetLongNameInfo(fileSpec_t* spec, int v) { spec->longNameInfo = v; return 0; }
int fmSetUseAltName(fileSpec_t* spec, int v) { spec->useAltName = v; return 0; }
int fmSetDoRename(fileSpec_t* spec, int v) { spec->doRename = v; return 0; }
int fmSetnwremoteSrv(fileSpec_t* spec, int v) { spec->nwremoteSrv = v; return 0; }
int fmSetDriveLetter(fileSpec_t* spec, char ch) {
  spec->driveLetter = upperChar(ch);
  return 0;
}

static int setVolString(volSpec_t* vs, char** field, const char* s) {
  char* p = poolDup(vs->pool, s);
  if (!p) return RC_NO_MEMORY;
  *field = p;
  return 0;
}
int fmSetVolFileSpace(volSpec_t* vs, const char* s) { return setVolString(vs, &vs->fs, s); }
int fmSetVolumeName(volSpec_t* vs, const char* s) { return setVolString(vs, &vs->volume, s); }
int fmSetVolNTWServer(volSpec_t* vs, const char* s) { return setVolString(vs, &vs->serverName, s); }
int fmSetVolNTWAgent(volSpec_t* vs, const char* s) { return setVolString(vs, &vs->agentName, s); }
int fmSetVolConnection(volSpec_t* vs, int v) { vs->connection = v; return 0; }
int fmSetVolTsaType(volSpec_t* vs, uint16_t v) { vs->tsaType = v; return 0; }
int fmSetVolNameSpace(volSpec_t* vs, int v) { vs->nameSpace = v; return 0; }
int fmSetVolDirDelimiter(volSpec_t* vs, char ch) {
  vs->dirDelimiter = ch;
  vs->dirDelimiterStr[0] = ch;
  vs->dirDelimiterStr[1] = '\0';
  return 0;
}
int fmSetVolVolDelimiter(volSpec_t* vs, const char* s) {
  setVolDelimiterStr(vs->volDelimiter, s);
  return 0;
}
int fmSetVolDriveLetter(volSpec_t* vs, char ch) {
  vs->driveLetter = upperChar(ch);
  return 0;
}
int fmSetVolFsIsUncName(volSpec_t* vs, int v) { vs->fsIsUncName = v; return 0; }
int fmSetVolFsIsLocal(volSpec_t* vs, int v) { vs->fsIsLocal = v; return 0; }

// Does nothing while tsaType is 9, so fmSetVolTsaType has to come first. Name space 1 then gives
// ':' and "::" and keeps the reverse flag as it was.
int fmSetVolDelimiters(volSpec_t* vs, int nameSpace) {
  if (vs->tsaType == 9) return 0;
  NameSpaceDelimiters nd = delimitersOf(nameSpace);
  fmSetVolDirDelimiter(vs, nd.dir);
  setVolDelimiterStr(vs->volDelimiter, nd.vol);
  if (nd.reverse >= 0) vs->reverse = nd.reverse;
  return 0;
}

// ---------------------------------------------------------------------------
// Name building

char* fmGetFullName(fileSpec_t* spec) {
  // The result belongs to the record. Because the buffer is reused, a build after a name change
  // can overwrite the text a caller still holds; copy it to keep it.
  if (spec->fullNameValid) return spec->fullName;
  std::string name = buildFullName(spec, spec->hl, spec->ll);
  char* p = reusable(spec, spec->fullName, spec->fullNameBuffer, spec->fullNameRoom, name.size() + 1);
  if (!p) return nullptr;
  std::memcpy(p, name.c_str(), name.size() + 1);
  // Reversing in place is possible because the result is never longer than the input. On failure
  // the cache stays invalid, so the next call tries again.
  if (spec->nameSpace == 8 && fmNDSReverse(p) != 0) return nullptr;
  spec->fullName = p;
  spec->fullNameValid = 1;
  // Both parts may hold at most one character, as with hl "/" and an empty ll. fmGetFullPath sets
  // the same flag from hl alone: with hl "/" and ll "/etc" it stores 1 where this stores 0, so the
  // flag follows whichever getter built a name last.
  spec->fnIsRoot = (std::strlen(spec->hl) <= 1 && std::strlen(spec->ll) <= 1) ? 1 : 0;
  return spec->fullName;
}

char* fmGetFullPath(fileSpec_t* spec) {
  if (spec->fullPathValid) return spec->fullPath;
  std::string path;
  // With server "SRV", the default server delimiter and hl "/a", this gives SRV\DIRECTORY:/a,
  // without the file space. Type 0 puts the server before file space and path; the other types use
  // those two alone.
  if (spec->tsaType == 6) {
    path = std::string(spec->serverName) + spec->srvDelimiterStr + "DIRECTORY:" + spec->hl;
  } else {
    if (spec->tsaType == 0) path = std::string(spec->serverName) + spec->srvDelimiterStr;
    if (!leaveOutFs(spec, false)) path += spec->fs;
    path += spec->hl;
  }
  // Each rebuild takes new pool memory, unlike the full name. Earlier results stay readable as
  // long as the pool does, but frequent changes make the pool grow.
  char* p = storeCache(spec->pool, path);
  if (!p) return nullptr;
  spec->fullPath = p;
  spec->fullPathValid = 1;
  spec->fnIsRoot = std::strlen(spec->hl) <= 1 ? 1 : 0;
  return spec->fullPath;
}

char* fmGetNTWFullName(fileSpec_t* spec) {
  if (spec->ntwNameValid) return spec->ntwFullName;
  std::string rest;
  if (!leaveOutFs(spec, true)) rest = spec->fs;
  rest += spec->hl;
  rest += spec->ll;
  std::string head = std::string(spec->serverName) + spec->srvDelimiterStr;
  char* p = storeCache(spec->pool, head + rest);
  if (!p) return nullptr;
  // Only the text after the server part is reversed. With head "SRV\" the reversal starts at
  // offset 4, so ".a.b" becomes ".b.a" and the server stays in front.
  if (spec->nameSpace == 8 && fmNDSReverse(p + head.size()) != 0) return nullptr;
  spec->ntwFullName = p;
  spec->ntwNameValid = 1;
  return spec->ntwFullName;
}

int fmConCat(fileSpec_t* spec, const char* text, int part) { return concat(spec->pool, spec, text, part); }

int fmMPConCat(int pool, fileSpec_t* spec, const char* text, int part) {
  // Parts outside this range, which fmConCat may accept, are ignored here with a return of 0.
  if (part < FM_PART_FS || part > FM_PART_LL) return 0;
  return concat(pool, spec, text, part);
}

// Cuts the last component off hl and makes it the new ll, replacing the old one: hl "/a/b" becomes
// "/a" with ll "/b". Without a delimiter in hl nothing changes and the result is still 0.
int fmMoveHLtoLL(fileSpec_t* spec) {
  std::string hl = spec->hl;
  std::string tail;
  if (spec->nameSpace == 8) {
    // In the dotted reversed form the last component is found on the
    // reversed text; the remainder is turned back.
    std::string rev = hl;
    if (fmNDSReverse(rev.data()) != 0) return RC_NO_MEMORY;
    // The reversal can shorten the text, so the string is cut at its NUL before the search. For hl
    // ".c.b.a" the reversed text is ".a.b.c": the tail is ".c", and the head ".a.b" turns back
    // into ".b.a".
    rev.resize(std::strlen(rev.c_str()));
    std::size_t at = rev.rfind(spec->dirDelimiter);
    if (at == std::string::npos) return 0;
    tail = rev.substr(at);
    std::string head = rev.substr(0, at);
    if (fmNDSReverse(head.data()) != 0) return RC_NO_MEMORY;
    head.resize(std::strlen(head.c_str()));
    hl = head;
  } else {
    std::size_t at = hl.rfind(spec->dirDelimiter);
    if (at == std::string::npos) return 0;
    tail = hl.substr(at);
    hl.resize(at);
  }
  // Both strings are stored in the pool before either field changes, so a failure leaves hl and ll
  // as a matching pair.
  char* newLl = storeCache(spec->pool, tail);
  char* newHl = storeCache(spec->pool, hl);
  if (!newLl || !newHl) return RC_NO_MEMORY;
  spec->ll = newLl;
  spec->hl = newHl;
  invalidate(spec, INV_ALL);
  return 0;
}

// Only pointers change places, so a second call undoes the first. The low-level buffer may now
// belong to altFileName; reusable notices this and gives ll another one.
int fmSwapAltName(fileSpec_t* spec) {
  std::swap(spec->hl, spec->altPathName);
  std::swap(spec->ll, spec->altFileName);
  invalidate(spec, INV_ALL);
  return 0;
}

int fmSetDelimiters(fileSpec_t* spec, int nameSpace) {
  if (spec->tsaType == 9) return 0;
  NameSpaceDelimiters nd = delimitersOf(nameSpace);
  fmSetDirDelimiter(spec, nd.dir);
  setVolDelimiterStr(spec->volDelimiter, nd.vol);
  if (nd.reverse >= 0) spec->reverse = nd.reverse;
  // Depends on the name space the record still has, so this must run before fmSetNameSpace
  // replaces the 1. An ll of ":/file" first loses its colon and becomes "/file"; otherwise it
  // would turn into "//file". Moving ll forward also takes it off its reusable buffer.
  if (nameSpace != 1 && nameSpace != 8 && spec->nameSpace == 1) {
    // Names written in the colon form move to the slash form.
    if (spec->ll[0] == ':' && (spec->ll[1] == '\\' || spec->ll[1] == '/')) spec->ll++;
    // The text is changed in place, walking by whole characters so that the second byte of a
    // double-byte character is not taken for a delimiter.
    for (char* s : {spec->hl, spec->ll})
      for (char* p = s; *p; p = nlsInfoOrDefault()->charAdv(p))
        if (*p == '\\' || *p == ':') *p = '/';
  }
  invalidate(spec, INV_ALL);
  return 0;
}

int fmParseUncName(fileSpec_t* spec) {
  if (!spec) return RC_BAD_ARG;
  // A volume name already present counts as parsed, so repeated calls change nothing.
  if (spec->volume && *spec->volume) return 0;
  std::string fs = spec->fs ? spec->fs : "";
  // fsOut has FS_NAME_SIZE bytes, and the name needs one of them for its NUL.
  if (fs.size() >= static_cast<std::size_t>(FS_NAME_SIZE)) return RC_PATH_TOO_LONG;
  volSpec_t* vs = fmNewVolSpec(fs.c_str());
  if (!vs) return RC_NO_MEMORY;
  std::string fsOut(FS_NAME_SIZE, '\0'), rest(PATH_MAX, '\0');
  // Starting fsOut as a copy of fs means the comparison below finds a difference only if the parse
  // changed it.
  fs.copy(fsOut.data(), fs.size());
  int rc = psParseLocalFS(fs.c_str(), fsOut.data(), rest.data(), vs);
  // A file space that is not a mount point keeps its tail in the path.
  if (rc == 0 && fs != fsOut.c_str()) rc = fmSetPathName(spec, (std::string(rest.c_str()) + spec->hl).c_str());
  // Each step runs only if those before it succeeded. Fields already set are not put back when a
  // later one fails.
  if (rc == 0) rc = fmSetFileSpace(spec, vs->fs);
  if (rc == 0) rc = fmSetNTWServer(spec, vs->serverName);
  if (rc == 0) rc = fmSetVolume(spec, vs->volume);
  if (rc == 0) {
    fmSetDriveLetter(spec, vs->driveLetter);
    spec->fsIsUncName = vs->fsIsUncName;
    spec->fsIsLocal = vs->fsIsLocal;
  }
  // The setters above made their own copies of the strings, so the volume record can go, on
  // failure as well.
  fmDeleteVolSpec(vs);
  return rc;
}

// ---------------------------------------------------------------------------
// Small operations

int fmCountDelimiters(const char* text, char ch) {
  // Walking by characters keeps the second byte of a double-byte character from being counted when
  // it equals ch. A null text counts as 0.
  const NlsInfoObject* ni = nlsInfoOrDefault();
  int n = 0;
  for (const char* p = text; p && *p; p = ni->charAdv(p))
    if (*p == ch) ++n;
  return n;
}

// Counts from zero and returns a pointer into text, starting at the delimiter: for "/a/b" and '/',
// n 1 gives "/b" and n 2 gives an empty string.
const char* fmDirectoryAtCount(const char* text, int n, char ch) {
  if (!text || n < 0) return "";
  const NlsInfoObject* ni = nlsInfoOrDefault();
  int seen = 0;
  for (const char* p = text; *p; p = ni->charAdv(p)) {
    if (*p == ch) {
      if (seen == n) return p;
      ++seen;
    }
  }
  return "";
}

// Stops at the NUL or after length bytes, whichever comes first. The limit is tested where a
// character starts.
void fmConvertCharacter(char* text, int length, char from, char to) {
  if (!text) return;
  const NlsInfoObject* ni = nlsInfoOrDefault();
  for (char* p = text; *p && p < text + length; p = ni->charAdv(p))
    if (*p == from) *p = to;
}

// Reverses the order of dotted components in place, each keeping its leading dot: ".a.b.c" becomes
// ".c.b.a". Text before the first dot is not carried over, so a name without dots becomes empty.
int fmNDSReverse(char* name) {
  if (!name) return 0;
  std::size_t len = std::strlen(name);
  char* buf = static_cast<char*>(ZQV_MALLOC(static_cast<int>(len) + 1));
  if (!buf) return RC_NO_MEMORY;
  // Components that begin with a dot, from the last one to the first.
  std::size_t out = 0;
  std::size_t end = len;
  // The test comes before the decrement, so the unsigned index reaches 0 and the loop ends without
  // wrapping round.
  for (std::size_t i = len; i-- > 0;) {
    if (name[i] == '.') {
      std::memcpy(buf + out, name + i, end - i);
      out += end - i;
      end = i;
    }
  }
  buf[out] = '\0';
  std::memcpy(name, buf, out + 1);
  ZQV_FREE(buf);
  return 0;
}

void fmUpperCaseFullName(fileSpec_t* spec) {
  const NlsInfoObject* ni = nlsInfoOrDefault();
  for (char* s : {spec->fs, spec->hl, spec->ll})
    if (*s) ni->strUpper(s);
  // The letters were changed in place, past the setters, so the caches have to be dropped here.
  // The alternate names keep their case.
  invalidate(spec, INV_ALL);
}

void fmPrintFileSpec(const fileSpec_t* spec) {
  if (!spec) return;
  trPrintf(trSrcFile, __LINE__, "FileSpec\n");
  // The id is unsigned but printed as signed, so 4294967295 shows as -1.
  trPrintf(trSrcFile, __LINE__, "fsID          %d\n", static_cast<int>(spec->fsID));
  trPrintf(trSrcFile, __LINE__, "fs            %s\n", spec->fs);
  trPrintf(trSrcFile, __LINE__, "hl            %s\n", spec->hl);
  trPrintf(trSrcFile, __LINE__, "ll            %s\n", spec->ll);
  trPrintf(trSrcFile, __LINE__, "volume        %s\n", spec->volume);
  trPrintf(trSrcFile, __LINE__, "serverName    %s\n", spec->serverName);
  trPrintf(trSrcFile, __LINE__, "targetService %s\n", spec->targetService);
  trPrintf(trSrcFile, __LINE__, "connection    %d\n", spec->connection);
  trPrintf(trSrcFile, __LINE__, "tsaType       %d\n", spec->tsaType);
}
