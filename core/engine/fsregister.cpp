// File-space registration, the carrying over of an older name, the dates
// of a file space's last incremental backup, and the updates of one field.
#include "fsregister.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "filespaceverbs.h"
#include "fsinfo.h"
#include "int64.h"
#include "nls.h"
#include "objectname.h"
#include "restoreverbs.h"
#include "session.h"
#include "trace.h"
#include "zqtypes.h"

static const char trSrcFile[] = "fsregister.cpp";

namespace {

constexpr size_t kWireText = 65536;  // the longest text a verb can carry, and its terminator

// One file space as the query answers it.
struct Answer {
  uint32_t number = 0;
  std::string type;
  unsigned char info[FS_REG_INFO_SIZE] = {};
  char delimiter = 0;
  uint16_t fsInfoU16 = 0;
  nfDate start{}, complete{};
};

// Where a query failed: the caller logs it by its own numbers.
enum Stage { QRY_SENT, QRY_READ, QRY_TWICE };

const char* nodeOf(Sess_o* s) { return s->sessGetString(s, sfNodeName); }

// Asks for the file space called name and reads the query to its end:
// 0 with the answer, 2 when the server has no file space of that name,
// 136 (stage QRY_TWICE) when two answers carry it or the query does not
// end well after its answers, 136 when the answer carries number 0, else the error of the send (QRY_SENT) or of
// a read (QRY_READ). A malformed answer is followed
// by a drain of the rest, so that the session stays in step.
int queryName(Sess_o* s, const char* name, Answer& out, Stage& stage) {
  stage = QRY_SENT;
  int rc = cuFSQry(s, nodeOf(s), name);
  if (rc != 0) return rc;
  stage = QRY_READ;
  std::vector<char> got(kWireText), type(kWireText);
  int found = 0, answers = 0;
  for (;;) {
    Answer a;
    uint16_t infoLength = 0;
    rc = cuGetFSQryResp(s, got.data(), got.size(), &a.number, type.data(), type.size(), a.info, &infoLength,
                        &a.delimiter, &a.fsInfoU16, &a.start, &a.complete);
    if (rc == RC_FINISHED || (rc == RC_FS_NONE && !answers)) break;
    if (rc == RC_FS_NONE) {
      // Answers, and then the server said there were none.
      stage = QRY_TWICE;
      return RC_PROTOCOL_ERROR;
    }
    if (rc != 0) {
      if (rc == RC_PROTOCOL_ERROR) cuFlushServerStream(s);
      return rc;
    }
    answers++;
    // The name went as a pattern: other names may answer it too.
    if (std::strcmp(got.data(), name) != 0) continue;
    a.type = type.data();
    if (found++ == 0) out = a;
  }
  if (found > 1) {
    stage = QRY_TWICE;
    return RC_PROTOCOL_ERROR;
  }
  // The server never numbers a file space 0, and the update and object
  // verbs cannot carry it.
  if (found && out.number == 0) return RC_PROTOCOL_ERROR;
  return found ? 0 : RC_FS_NONE;
}

void copyType(fsRegRecord_t* r, const std::string& type) {
  size_t n = std::min(type.size(), static_cast<size_t>(FS_REG_TYPE_SIZE - 1));
  type.copy(r->fsType, n);
  r->fsType[n] = '\0';
}

zqUint64_t to64(uint64_t v) { return pkSet64(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)); }

void traceDescription(const fsInfo_t& fi) {
  if (!Trace[TR_FILEOPS]) return;
  char cap[I64_TEXT_DEC], occ[I64_TEXT_DEC];
  trNlsPrintf(trSrcFile, __LINE__, 21601, fi.fsName, fi.fsType, fi.fsDelimiter ? fi.fsDelimiter : ' ');
  trNlsPrintf(trSrcFile, __LINE__, 21602, I64toCh(to64(fi.fsCapacity), cap, 10), I64toCh(to64(fi.fsOccupancy), occ, 10));
  trNlsPrintf(trSrcFile, __LINE__, 21603, static_cast<unsigned>(fi.fsReserved0), static_cast<unsigned>(fi.fsRemote),
              static_cast<unsigned>(fi.fsRemovable));
}

// Logs a failed query of fsCheckAdd by its stage; returns rc.
int queryFailed(int rc, Stage stage, int sendMsg, const char* name) {
  int msg = stage == QRY_SENT ? sendMsg : stage == QRY_READ ? 21608 : 21609;
  trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, msg, name, rc);
  return rc;
}

// A file space the server lacks: added, then asked for again for its number.
int addFileSpace(Sess_o* s, fsRegRecord_t* r, const fsInfo_t& fi) {
  r->addedNow = 1;
  unsigned char info[FS_REG_INFO_SIZE] = {};
  info[FS_REG_INFO_SIZE - 1] = r->driveNumber;
  int rc = cuFSAdd(s, r->fsName, fi.fsType, info, FS_REG_INFO_SIZE, fi.fsDelimiter, fi.fsReserved0,
                   static_cast<uint32_t>(fi.fsCapacity >> 32), static_cast<uint32_t>(fi.fsCapacity),
                   static_cast<uint32_t>(fi.fsOccupancy >> 32), static_cast<uint32_t>(fi.fsOccupancy));
  // 19: the server has it already (another client added it meanwhile).
  if (rc != 0 && rc != 19) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 21606, r->fsName, rc);
    return rc;
  }
  Answer a;
  Stage stage;
  rc = queryName(s, r->fsName, a, stage);
  r->fsID = a.number;
  r->delimiter = fi.fsDelimiter;
  r->fsInfoU16 = fi.fsReserved0;
  copyType(r, fi.fsType);
  std::memcpy(r->info, info, FS_REG_INFO_SIZE);
  r->backStartDate = nfDate{};
  r->backCompleteDate = nfDate{};
  return rc ? queryFailed(rc, stage, 21607, r->fsName) : 0;
}

// Writes a message of the repository to the error log.
void logMessage(unsigned msgNum, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, msgNum);
  // Warnings and errors reach the error log as they are formatted.
  nlvsnprintf(text, sizeof text, msgNum, ap);
  va_end(ap);
}

// The drive letter of a file space's information bytes, or "-" for none.
std::string driveOf(unsigned char number) { return number ? std::string(1, static_cast<char>('@' + number)) : "-"; }

}  // namespace

extern "C" int fsCheckAdd(Sess_o* s, fsRegRecord_t* r, fileSpec_t* spec) {
  fsInfo_t fi{};
  int rc = fioStatFS(spec, &fi);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 21600, spec && spec->fs ? spec->fs : "");
    return rc;
  }
  traceDescription(fi);
  if (spec->fsIsUncName && (rc = fsNameMigrate(s, spec, &fi)) != 0) return rc;

  Answer a;
  Stage stage;
  rc = queryName(s, r->fsName, a, stage);
  if (rc == RC_FS_NONE) {
    rc = addFileSpace(s, r, fi);
    if (rc != 0) return rc;
  } else if (rc != 0) {
    return queryFailed(rc, stage, 21605, r->fsName);
  } else {
    r->addedNow = 0;
    r->fsID = a.number;
    copyType(r, a.type);
    std::memcpy(r->info, a.info, FS_REG_INFO_SIZE);
    r->delimiter = a.delimiter;
    r->fsInfoU16 = a.fsInfoU16;
    r->backStartDate = a.start;
    r->backCompleteDate = a.complete;
    // The server's record follows the file system's size.
    zqUint64_t capacity = to64(fi.fsCapacity), occupancy = to64(fi.fsOccupancy);
    rc = cuFSUpd(s, r->fsID, FS_UPD_SIZES, nullptr, nullptr, nullptr, 0, &capacity, &occupancy, &fi.fsDelimiter);
    if (rc != 0) {
      trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 21610, r->fsName, rc);
      return rc;
    }
  }
  fmSetfsID(spec, r->fsID);
  return 0;
}

extern "C" int fsNameMigrate(Sess_o* s, fileSpec_t* spec, const fsInfo_t* fi) {
  // Only a local file system that knows a name of its own carries one over.
  if (!fi || !fi->fsOne1 || fi->fsRemote || !fi->fsReservedSpace[0]) return 0;
  const char* older = fi->fsReservedSpace;
  const char* current = spec->fs;
  if (Trace[TR_FS]) trPrintf(trSrcFile, __LINE__, "fsNameMigrate(%s): Entry.\n", current);

  auto failed = [](int rc, Stage stage) {
    if (stage == QRY_SENT)
      trLogPrintf(trSrcFile, __LINE__, TR_FS, "fsMigrateName(): received error from cuFSQry() RC=%d .\n", rc);
    else if (stage == QRY_READ)
      trLogPrintf(trSrcFile, __LINE__, TR_FS, "fsMigrateName(): received error from cuFSQryResp() RC=%d .\n", rc);
    else
      trLogPrintf(trSrcFile, __LINE__, TR_FS, "fsMigrateName(): received more than one response\n");
    return rc;
  };
  Answer old;
  Stage stage;
  int rc = queryName(s, older, old, stage);
  if (rc == RC_FS_NONE) return 0;
  if (rc != 0) return failed(rc, stage);

  // Drive number 0 is no drive at all, as a file system here has none.
  std::string serverDrive = driveOf(old.info[FS_REG_INFO_SIZE - 1]);
  unsigned char localNumber = static_cast<unsigned char>(fi->fsReserved1 & 0xFF);
  std::string localDrive = localNumber ? std::string(1, static_cast<char>(localNumber)) : "-";
  if (serverDrive != localDrive) {
    logMessage(1055, older, current, serverDrive.c_str(), localDrive.c_str());
    return 0;
  }

  Answer now;
  rc = queryName(s, current, now, stage);
  if (rc == RC_FS_NONE) {
    rc = cuFSUpd(s, old.number, FS_UPD_NAME, current, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    if (rc == 0)
      logMessage(1053, older, current);
    else
      logMessage(1054, older, current, rc);
    return rc;
  }
  if (rc != 0) return failed(rc, stage);
  logMessage(1057, older, current);
  return 0;
}

extern "C" int fsIncrDateUpdate(Sess_o* s, uint32_t fsNumber, const char* fsName, int selector, nfDate* dateOut) {
  // Another selector would change a field this routine was not asked to
  // (1 renames the file space): refused before anything is sent.
  if (selector != FS_UPD_BACK_START && selector != FS_UPD_BACK_COMPLETE) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 21615, selector);
    return RC_FS_REG_BAD_SELECTOR;
  }
  int rc = cuFSUpd(s, fsNumber, static_cast<uint16_t>(selector), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                   nullptr);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 21611, static_cast<unsigned long>(fsNumber), rc);
    return rc;
  }
  if (!dateOut) return 0;
  Answer a;
  Stage stage;
  rc = queryName(s, fsName ? fsName : "", a, stage);
  if (rc != 0 && rc != RC_FS_NONE) {
    int msg = stage == QRY_SENT ? 21612 : stage == QRY_READ ? 21613 : 21614;
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, msg, fsName ? fsName : "", rc);
    return rc;
  }
  *dateOut = selector == FS_UPD_BACK_START ? a.start : a.complete;
  return 0;
}

namespace {

// The file space called name, for an update by its number: 0 with the
// answer; 133 when the server has none; 136 when it answers twice, or with
// number 0.
int fileSpaceToUpdate(Sess_o* s, const char* name, Answer& a) {
  Stage stage;
  int rc = queryName(s, name, a, stage);
  if (rc == RC_FS_NONE) return RC_FS_REG_NO_FILESPACE;
  return rc;
}

}  // namespace

extern "C" int fsTypeUpdate(Sess_o* s, const char* fsName, const char* newType) {
  // A null type would go as an empty one.
  if (!fsName || !newType) return RC_BAD_ARG;
  Answer a;
  int rc = fileSpaceToUpdate(s, fsName, a);
  if (rc != 0) return rc;
  return cuFSUpd(s, a.number, FS_UPD_TYPE, nullptr, newType, nullptr, 0, nullptr, nullptr, nullptr);
}

extern "C" int fsDirDelimiterUpdate(Sess_o* s, const char* fsName, const char* delimiterSource) {
  if (!fsName || !delimiterSource) return RC_BAD_ARG;
  Answer a;
  int rc = fileSpaceToUpdate(s, fsName, a);
  if (rc != 0) return rc;
  return cuFSUpd(s, a.number, FS_UPD_DELIMITER, nullptr, nullptr, nullptr, 0, nullptr, nullptr, delimiterSource);
}

extern "C" int fsNameUpdate(Sess_o* s, uint32_t fsNumber, const char* newName) {
  if (!newName) return RC_BAD_ARG;
  // Sent only once the server holds newName as this very file space's
  // name; another file space that the name, as a pattern, takes is none.
  Answer a;
  Stage stage;
  int rc = queryName(s, newName, a, stage);
  if (rc == RC_PROTOCOL_ERROR && stage == QRY_TWICE) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 21618, newName);
    return rc;
  }
  if (rc == 0 && a.number == 0) return RC_PROTOCOL_ERROR;
  if (rc == RC_FS_NONE || (rc == 0 && a.number != fsNumber)) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 21619, static_cast<unsigned long>(fsNumber), newName);
    return RC_FS_REG_NOT_THIS_NUMBER;
  }
  if (rc != 0) return rc;
  return cuFSUpd(s, fsNumber, FS_UPD_NAME, newName, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

extern "C" int fsDriveUpdate(void) {
  trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 21626);
  return RC_UNEXPECTED;
}

// Nothing on this platform has a volume label or fills the file-space
// name list of the options.
extern "C" int fsGetLabel(const char*, char* label, size_t labelSize) {
  if (label && labelSize) *label = '\0';
  return 0;
}
extern "C" int fsCheckLabel(Sess_o*, const char*) { return 0; }
extern "C" int fsCheckDupLabel(Sess_o*, const char*) { return 0; }
extern "C" int fsUpdFSnameEntry(const char*) { return 0; }
extern "C" int fsDelFSnameEntry(const char*) { return 0; }
