// The backup, restore and destination operand parsers.
#include "operands.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corrstable.h"
#include "fsinfo.h"
#include "match.h"
#include "objectname.h"
#include "operandtext.h"
#include "optseam.h"
#include "trace.h"

static const char trSrcFile[] = "operands.cpp";

namespace {

constexpr char kDelim = '/';
constexpr int kClientTypeKeepsRelative = 8;  // its destinations stay relative

struct SpecGuard {
  fileSpec_t* p;
  ~SpecGuard() { fmDeleteFileSpec(p); }
  fileSpec_t* release() { return std::exchange(p, nullptr); }
};
struct VolGuard {
  volSpec_t* p;
  ~VolGuard() { fmDeleteVolSpec(p); }
};

bool currentDir(std::string& out) {
  char buf[OPERAND_CWD_MAX + 1];
  if (!getcwd(buf, sizeof buf)) return false;
  out = buf;
  return true;
}

// The operand made absolute against the current directory (unless it is
// already absolute or keep says so), and canonical; false when there is no
// current directory or the name passes limit.
bool absoluteForm(std::string_view operand, bool keep, size_t limit, std::string& out) {
  if (keep || (!operand.empty() && (operand[0] == kDelim || operand[0] == '{'))) {
    out = operand;
  } else {
    if (!currentDir(out)) return false;
    out += kDelim;
    out += operand;
  }
  if (out.size() > limit) {
    if (Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "operand longer than %zu characters\n", limit);
    return false;
  }
  DoCanon(out.data(), kDelim);
  out.resize(std::strlen(out.c_str()));
  return true;
}

bool wild(std::string_view s) { return clmAnyWildCards(s.data(), static_cast<int>(s.size())) != 0; }

// Splits the rest of a name after its file space: the low-level name is
// the rest from its last delimiter (the delimiter alone after a trailing
// one), the high-level name what comes before. A rest without a delimiter
// ("*" right after a server file space) is a last component. False when
// the low-level name is too long.
bool splitRest(std::string_view rest, std::string& hl, std::string& ll) {
  hl.clear();
  ll.clear();
  if (rest.empty()) return true;
  size_t last = rest.rfind(kDelim);
  if (last == std::string_view::npos) {
    ll = kDelim;
    ll += rest;
  } else {
    hl = rest.substr(0, last);
    ll = rest.substr(last);
  }
  return ll.size() <= static_cast<size_t>(OPERAND_COMPONENT_MAX);
}

// A high-level name begins with the delimiter and does not end with one.
void normalisePath(std::string& hl) {
  if (!hl.empty() && hl[0] != kDelim) hl.insert(hl.begin(), kDelim);
  if (!hl.empty() && hl.back() == kDelim) hl.pop_back();
}

// What the volume split found goes into the file name record.
bool takeVolume(fileSpec_t* spec, const volSpec_t* vs) {
  spec->connection = vs->connection;
  spec->tsaType = vs->tsaType;
  spec->nameSpace = vs->nameSpace;
  return fmSetNTWServer(spec, vs->serverName) == 0 && fmSetNTWAgent(spec, vs->agentName) == 0 &&
         fmSetVolume(spec, vs->volume) == 0 && fmSetDirDelimiter(spec, vs->dirDelimiter) == 0;
}

bool takeNames(fileSpec_t* spec, const volSpec_t* vs, const char* fs, const std::string& hl, const std::string& ll) {
  if (fmSetFileSpace(spec, fs) != 0 || fmSetPathName(spec, hl.c_str()) != 0 || fmSetFileName(spec, ll.c_str()) != 0)
    return false;
  fmSetDriveLetter(spec, vs->driveLetter);
  fmSetFsIsUncName(spec, vs->fsIsUncName);
  fmSetFsIsLocal(spec, vs->fsIsLocal);
  return true;
}

void traceSpec(const char* title, const fileSpec_t* spec) {
  if (!Trace[TR_GENERAL]) return;
  trPrintf(trSrcFile, __LINE__, "%s", title);
  fmPrintFileSpec(spec);
}

// Lets the table load the node's file spaces once for this operand.
bool pointAt(corrSTable_t* table, Sess_o* session, const char* node) {
  return !table || !node || ctTempSetFromNode(table, session, node) != nullptr;
}

uint32_t fileSpaceNumber(corrSTable_t* table, Sess_o* session, const char* node, const char* fs) {
  if (!table || !node) return 0;
  // Loads the table unless the split has loaded it for this node already.
  if (!ctIsServerFileSpace(session, table, node, fs)) return 0;
  return table->ctGetfsID(table, table->ctFindItem(table, 0, fs));
}

}  // namespace

extern "C" fileSpec_t* parseBackOperand(const char* operand) {
  std::string_view op = operand ? operand : "";
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Enter ParseBackOperand with %s\n", operand ? operand : "");
  // An empty text names nothing: refused, never taken as the current directory.
  if (op.empty()) return nullptr;
  SpecGuard spec{fmNewFileSpec(nullptr, nullptr, nullptr)};
  VolGuard vs{fmNewVolSpec(nullptr)};
  std::string path;
  if (!spec.p || !vs.p || !absoluteForm(op, false, OPERAND_MAX, path)) return nullptr;

  char fs[FS_NAME_SIZE] = "";
  std::string rest(PATH_MAX, '\0');
  if (psParseLocalFS(path.c_str(), fs, rest.data(), vs.p) != 0) return nullptr;
  rest.resize(std::strlen(rest.c_str()));
  if (!takeVolume(spec.p, vs.p)) return nullptr;

  std::string hl, ll;
  if (!splitRest(rest, hl, ll)) return nullptr;
  // Wildcards belong to the last component only.
  if (wild(fs) || wild(hl)) return nullptr;
  normalisePath(hl);
  if (ll.size() == 1 && ll[0] == kDelim) ll += '*';  // a root named means all in it
  if (!takeNames(spec.p, vs.p, fs, hl, ll)) return nullptr;
  traceSpec("ParseBackOperand fileSpec:\n", spec.p);
  return spec.release();
}

extern "C" fileSpec_t* parseRestOperand(const char* operand, const char* nodeName, char* fsNameOut,
                                        corrSTable_t* table, Sess_o* session) {
  std::string_view op = operand ? operand : "";
  if (fsNameOut) *fsNameOut = '\0';
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "parseRestOperand: enter with '%s'\n", operand ? operand : "");
  // An empty text names nothing: refused, never taken as the current directory.
  if (op.empty()) return nullptr;
  SpecGuard spec{fmNewFileSpec(nullptr, nullptr, nullptr)};
  VolGuard vs{fmNewVolSpec(nullptr)};
  std::string path;
  if (!spec.p || !vs.p || !absoluteForm(op, false, OPERAND_MAX, path)) return nullptr;
  if (!pointAt(table, session, nodeName)) return nullptr;

  char fs[FS_NAME_SIZE] = "", form[FS_NAME_SIZE] = "";
  std::string rest(PATH_MAX, '\0');
  if (psParseServerFS(vs.p, session, table, nodeName, path.c_str(), fs, form, rest.data()) != 0) return nullptr;
  rest.resize(std::strlen(rest.c_str()));
  if (!takeVolume(spec.p, vs.p)) return nullptr;
  spec.p->serverNameSpace = vs.p->nameSpace;

  std::string hl, ll;
  if (!splitRest(rest, hl, ll)) return nullptr;
  // A server pattern may hold wildcards in its directories, not in the file space.
  if (wild(fs)) return nullptr;
  normalisePath(hl);
  if (ll.size() == 1 && ll[0] == kDelim) ll += '*';
  if (!takeNames(spec.p, vs.p, fs, hl, ll)) return nullptr;
  if (!rest.empty() && *fs) fmSetfsID(spec.p, fileSpaceNumber(table, session, nodeName, fs));
  if (fsNameOut) std::memcpy(fsNameOut, fs, std::strlen(fs) + 1);
  traceSpec("parseRestOperand fileSpec:\n", spec.p);
  return spec.release();
}

extern "C" fileSpec_t* parseDestOperand(const fileSpec_t* source, const char* destination) {
  std::string_view dest = destination ? destination : "";
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "parseDestOperand: enter with '%s'\n", destination ? destination : "");
  if (!source || dest.empty() || wild(dest)) return nullptr;
  SpecGuard spec{fmNewFileSpec(nullptr, nullptr, nullptr)};
  VolGuard vs{fmNewVolSpec(nullptr)};
  if (!spec.p || !vs.p) return nullptr;
  fmSetVolNameSpace(vs.p, source->nameSpace);
  bool keepRelative = optSeamClientType() == kClientTypeKeepsRelative;
  std::string path;
  if (!absoluteForm(dest, keepRelative, PATH_MAX - 1, path)) return nullptr;

  char fs[FS_NAME_SIZE] = "";
  std::string rest(PATH_MAX, '\0');
  if (psParseLocalFS(path.c_str(), fs, rest.data(), vs.p) != 0) return nullptr;
  rest.resize(std::strlen(rest.c_str()));
  std::string hl, ll;
  if (!splitRest(rest, hl, ll)) return nullptr;
  if (!*fs) {
    // No mount point holds the name: the current directory's file space.
    std::string cwd;
    if (!currentDir(cwd) || psParseLocalFS(cwd.c_str(), fs, nullptr, vs.p) != 0) return nullptr;
  }
  normalisePath(hl);
  if (hl.size() > static_cast<size_t>(OPERAND_DEST_HL_MAX)) return nullptr;
  parsePathState_t walk;
  parsePath(&walk, hl.c_str());
  while (const char* c = parsePath(&walk, nullptr))
    if (std::strlen(c) > static_cast<size_t>(OPERAND_COMPONENT_MAX)) return nullptr;

  if (!takeVolume(spec.p, vs.p)) return nullptr;
  spec.p->nameSpace = source->nameSpace;
  spec.p->serverNameSpace = source->serverNameSpace;
  if (!takeNames(spec.p, vs.p, fs, hl, ll)) return nullptr;
  traceSpec("ParseDestOperand fileSpec:\n", spec.p);
  return spec.release();
}
