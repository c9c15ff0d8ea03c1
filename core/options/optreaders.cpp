// The option values that the platform layer and the foundation read, taken
// from the program's option object.
#include "fioseams.h"
#include "optinclexcl.h"
#include "optobject.h"
#include "optseam.h"
#include "platopts.h"
#include "psseams.h"

#include <cstring>
#include <vector>

namespace {

// Gives the timeout of the calling thread's options, or 10 when the thread has none. The readers
// below follow the same pattern: fetch the block anew on each call, then fall back to a fixed
// value.
int nfsTimeout(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->NFStimeout : 10;
}

// Hands back the lookup's own return code, with the type going out through the pointer. It sits in
// two tables, kReaders and kFoundationReaders, so a change here reaches both layers.
int clientType(int* type) {
  return optGetClientType(optGetThreadOptionObjectP(), type);
}

// Neither file-system family is part of this build's environment.
int dfsSupport(void) {
  optionObject* obj = optGetThreadOptionObjectP();
  uint32_t env = 0;
  // The mask is looked at only after a successful lookup; a missing object and a failed one both
  // answer 0.
  if (!obj || optGetEnvironmentType(obj, &env) != 0) return 0;
  return (env & (ENV_AFSACL | ENV_DFS)) ? 1 : 0;
}

// Filled by position. The first and last entries have the same signature, so swapping them would
// still compile and give wrong answers.
constexpr psOptionReaders kReaders = {nfsTimeout, clientType, dfsSupport};

// The password file's directory, server stanza and mail program, and the
// virtual mount points of the mount list.
const char* passwordDir(void) {
  // The pointer leads to the option block's own text, not to a copy, so it must not be freed or
  // kept beyond the block.
  clientOptions* b = optGetThreadOptionP();
  return b ? b->zq_pw : "";
}

const char* serverName(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->serverName : "";
}

const char* mailProg(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->mailprog : "";
}

// Valid until the next call; the mount list copies what it keeps.
const char* const* virtualMountPoints(void) {
  // Static so that the returned array outlives the call. One vector serves all callers, so two
  // calls must not overlap.
  static std::vector<const char*> list;
  list.clear();
  clientOptions* b = optGetThreadOptionP();
  for (DomainEntry* e = b ? b->fileSpaceList : nullptr; e; e = e->next) list.push_back(e->name);
  // The null entry is the only end mark the caller gets: two mount points give three entries, no
  // options give just this one.
  list.push_back(nullptr);
  return list.data();
}

int checkFsExclude(const char* fsName) {
  optionObject* obj = optGetThreadOptionObjectP();
  return obj ? optCheckFsExclude(obj, fsName) : 3;
}

constexpr psOptionHooks_t kHooks = {passwordDir, serverName, mailProg, virtualMountPoints, checkFsExclude};

// What the file layer reads: sparse restore, links, migrated data.
int makeSparseFile(void) {
  clientOptions* b = optGetThreadOptionP();
  // Without options the answer is 1, unlike the link readers below, which fall back to 0.
  return b ? (b->doSparseFile ? 1 : 0) : 1;
}

int followSymbolic(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->followsym : 0;
}

int archSymlinkAsFile(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->archSymLinkAsFile : 0;
}

// Names must match byte for byte, so "/data/" does not match an entry "/data". A null path or
// entry name matches nothing.
int isVirtualMountPoint(const char* path) {
  clientOptions* b = optGetThreadOptionP();
  for (DomainEntry* e = b ? b->fileSpaceList : nullptr; e; e = e->next)
    if (e->name && path && std::strcmp(e->name, path) == 0) return 1;
  return 0;
}

int mfsDevFd(void) {
  clientOptions* b = optGetThreadOptionP();
  // Without options the answer is -1, since 0 would be a valid descriptor number.
  return b ? b->mfsDevFd : -1;
}

uint64_t mfsDataSize(void) {
  clientOptions* b = optGetThreadOptionP();
  // Only a positive size is cast; a negative one would turn into a huge unsigned number.
  return b && b->mfsDataSize > 0 ? static_cast<uint64_t>(b->mfsDataSize) : 0;
}

// Also filled by position; the four readers that take no argument and return int could be swapped
// unnoticed.
constexpr fioOptionReaders kFileReaders = {makeSparseFile,      followSymbolic, archSymlinkAsFile,
                                           isVirtualMountPoint, mfsDevFd,       mfsDataSize};

// What the message layer, the logs and the trace read; the foundation asks
// only while the object exists.
int objectPresent(void) { return optGetThreadOptionObjectP() != nullptr; }

// DATEFORMAT, TIMEFORMAT and NUMBERFORMAT, one field each.
template <int32_t clientOptions::*field>
int formatOf(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->*field : 0;
}

// The field is a template argument, so each instance is a plain function that fits a table slot.
// The value is stored without a range check, and dropped when the thread has no options.
template <int32_t clientOptions::*field>
void setFormat(int v) {
  if (clientOptions* b = optGetThreadOptionP()) b->*field = v;
}

unsigned errorLogRetention(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->errorLogRetDays : 10000;
}

int errorLogDisposition(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->errorLogDisposition : 'D';
}

void setErrorLogRetention(unsigned days, int disposition) {
  clientOptions* b = optGetThreadOptionP();
  if (!b) return;
  // Limited before it is narrowed to 16 bits: 70000 days becomes 10000, where a bare cast would
  // give 4464.
  b->errorLogRetDays = static_cast<uint16_t>(days > 10000 ? 10000 : days);
  b->errorLogDisposition = disposition;
}

const char* schedLogName(void) {
  clientOptions* b = optGetThreadOptionP();
  return b ? b->schedLogName : "";
}

void setSchedLogName(const char* name) {
  clientOptions* b = optGetThreadOptionP();
  if (!b) return;
  // Keeps one byte for the terminator, so a longer name is cut. A null name counts as empty and
  // clears the field.
  size_t len = name ? strnlen(name, sizeof(b->schedLogName) - 1) : 0;
  if (len) std::memcpy(b->schedLogName, name, len);
  b->schedLogName[len] = '\0';
}

// Getter and setter of each format stand side by side and must name the same field; the compiler
// does not check that they do.
constexpr optSeamReaders kFoundationReaders = {objectPresent,
                                               clientType,
                                               formatOf<&clientOptions::date_format>,
                                               setFormat<&clientOptions::date_format>,
                                               formatOf<&clientOptions::time_format>,
                                               setFormat<&clientOptions::time_format>,
                                               formatOf<&clientOptions::number_format>,
                                               setFormat<&clientOptions::number_format>,
                                               errorLogRetention,
                                               errorLogDisposition,
                                               setErrorLogRetention,
                                               schedLogName,
                                               setSchedLogName};

}  // namespace

// The layers receive only addresses, which works because the four tables have static storage and
// last as long as the program.
void optInstallPlatformReaders(void) {
  optSeamSetReaders(&kFoundationReaders);
  fioSetOptionReaders(&kFileReaders);
  psSetOptionReaders(&kReaders);
  psSetOptionHooks(&kHooks);
}
