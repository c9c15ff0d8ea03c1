// File spaces of the interface library: registering, updating and deleting
// them, and the file-space kind of query.
//
// The information of a file space that the library registers, as sent:
//   0-6  seven bytes '3' (0x33)   7 0   8 3   9 12   10 0xFF   11 2
//   12.. the caller's bytes
// and its type "API:" followed by the caller's. Information that begins
// with seven zero bytes carries an 8-byte header of another client.
#include "apifs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "anchor.h"
#include "apiqresp.h"
#include "apirc.h"
#include "apisetup.h"
#include "apitext.h"
#include "apitrace.h"
#include "clientoptions.h"
#include "corrstable.h"
#include "filespaceverbs.h"
#include "identity.h"
#include "optobject.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "restoreverbs.h"

// Registers, updates and deletes file spaces on the server and reads the answers to a file-space
// query. The three changing calls open the handle through apiOpenCall, are refused under FROMNODE
// by apiOwnNodeChange, and then do their work in registerFS, updateFS or deleteFS. These share the
// handle's file space table, which also turns a name into the id that update and delete send. For
// a query, beginQueryFS must come first; getNextFS then takes one answer per call, and
// interpretInfo removes the header that buildInfo puts on.
static const char trSrcFile[] = "apifs.cpp";

namespace {

constexpr unsigned char kInfoHeader[] = {'3', '3', '3', '3', '3', '3', '3', 0, 3, 12, 0xFF, 2};
constexpr uint32_t kInfoHeaderLen = sizeof kInfoHeader;
constexpr uint32_t kMarkLen = 7;          // the bytes that tell the header's kind
constexpr uint32_t kOtherHeaderLen = 8;   // information that begins with seven zero bytes
constexpr char kTypePrefix[] = "API:";
constexpr size_t kTypePrefixLen = sizeof kTypePrefix - 1;
constexpr uint32_t kUpdFields = ZQV_FSUPD_TYPE | ZQV_FSUPD_INFO | ZQV_FSUPD_BACKSTART | ZQV_FSUPD_BACKCOMPLETE |
                                ZQV_FSUPD_OCCUPANCY | ZQV_FSUPD_CAPACITY;
constexpr size_t kFsNameMax = ZQV_FSNAME_SIZE - 1;
constexpr size_t kInfoFieldSize = sizeof(ApiFSQueryResponse::fsInfo);

static_assert(kInfoHeaderLen == 12 && kTypePrefixLen == 4, "the library's marks");
// The sum must stay below the size, not equal it, because the terminating null needs a byte too.
static_assert(ZQV_FSTYPE_MAX + kTypePrefixLen < kApiFsTypeSize, "a registered type comes back whole");
static_assert(ZQV_FSINFO_UPD_MAX + kInfoHeaderLen <= kApiFsInfoRawMax, "updated information comes back whole");

unsigned long hi(const zqUint64_t& v) { return v.hi; }
unsigned long lo(const zqUint64_t& v) { return v.lo; }

// The header and length bytes of the caller's information into out.
uint16_t buildInfo(unsigned char* out, const char* info, uint32_t length) {
  // Five caller bytes give a length of 17, none give 12, the bare header. The caller must have
  // checked length against the size of out; with length 0, info may be null.
  std::memcpy(out, kInfoHeader, kInfoHeaderLen);
  if (length) std::memcpy(out + kInfoHeaderLen, info, length);
  return static_cast<uint16_t>(kInfoHeaderLen + length);
}

// The type as the server keeps it; false when the caller's is too long.
bool buildType(std::string& out, const char* type) {
  // A null type counts as empty and yields just "API:", while "EXT" yields "API:EXT". Scanning one
  // past the limit is enough to notice a type that is too long.
  size_t n = type ? strnlen(type, ZQV_FSTYPE_MAX + 1) : 0;
  if (n > ZQV_FSTYPE_MAX) return false;
  out = std::string(kTypePrefix) + std::string(type ? type : "", n);
  return true;
}

int checkName(const char* name) {
  // The order decides the code: an overlong name that also lacks the leading slash is reported as
  // ZQV_RC_INVALID_FSNAME, not as too long.
  if (!name || !name[0]) return ZQV_RC_NULL_FSNAME;
  if (name[0] != '/') return ZQV_RC_INVALID_FSNAME;
  if (strnlen(name, kFsNameMax + 1) > kFsNameMax) return ZQV_RC_FS_TOOLONG;
  return 0;
}

// The new file space read back: one answer, then the end of the list.
int readBack(Sess_o* s, const char* name) {
  int rc = cuFSQry(s, s->sessGetString(s, sfNodeName), name);
  // The values are not wanted, only the fact that an answer came. An end of data at this first
  // read is passed back as the error, since the file space just added should be listed.
  if (rc == 0) rc = apicuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  if (rc != 0) {
    TRACE(TR_API, "zqvRegisterFS: cuFSQry rc = %d\n", rc);
    return rc;
  }
  rc = apicuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (rc == ZQV_RC_END_OF_DATA) return 0;
  TRACE(TR_API, "zqvRegisterFS: apicuGetFSQryResp rc = %d\n", rc);
  // More than the one answer: the file space exists all the same, and
  // the rest of the list must not be left for the next verb to meet.
  if (rc == 0) return cuFlushServerStream(s);
  return rc;
}

int registerFS(ApiAnchor* a, const ApiRegisterFSBlock* fs) {
  if (fs->version != 1) return ZQV_RC_WRONG_VERSION_PARM;
  int rc = checkName(fs->fsName);
  if (rc != 0) return rc;
  ApiHandleInfo* info = a->info;
  if ((rc = GetMyFSTable(info)) != 0) return rc;
  // A name already in the table still counts as a completed call, so the state machine is finished
  // before the special code is returned. The checks of information and type come later and do not
  // apply to such a repeat.
  if (info->fsTable->ctFindItem(info->fsTable, 0, fs->fsName)) {
    rc = anFinishStateMachine(a);
    return rc != 0 ? rc : API_RC_FS_REGISTERED;
  }
  // Must stay ahead of buildInfo, which copies into a buffer sized for exactly this maximum.
  if (fs->fsInfoLen > ZQV_FSINFO_REG_MAX) return ZQV_RC_FSINFO_TOOLONG;
  std::string type;
  if (!buildType(type, fs->fsType)) return ZQV_RC_INVALID_PARAMETER;
  unsigned char bytes[kInfoHeaderLen + ZQV_FSINFO_REG_MAX];
  uint16_t length = buildInfo(bytes, fs->fsInfo, fs->fsInfoLen);
  Sess_o* s = info->session;
  rc = cuFSAdd(s, fs->fsName, type.c_str(), bytes, length, '/', 0, fs->capacity.hi, fs->capacity.lo,
               fs->occupancy.hi, fs->occupancy.lo);
  if (rc != 0) {
    TRACE(TR_API, "zqvRegisterFS: cuFSAdd rc = %d\n", rc);
    return rc;
  }
  if ((rc = readBack(s, fs->fsName)) != 0) return rc;
  // Asked for again because the table consulted above did not have the new name, and deleteFS
  // looks names up in the handle's table without loading it.
  if ((rc = GetMyFSTable(info)) != 0) {
    TRACE(TR_API, "zqvRegisterFS: fsGetTable rc = %d\n", rc);
    return rc;
  }
  return anFinishStateMachine(a);
}

int updateFS(ApiAnchor* a, const char* fsName, const ApiUpdateFSBlock* fs, uint32_t action) {
  if (fs->version != 1) return ZQV_RC_WRONG_VERSION_PARM;
  // The record has no new name: a mask that asks for a rename would have
  // the server take an empty one.
  if (!(action & kUpdFields) || (action & ZQV_FSUPD_NAME)) return ZQV_RC_INVALID_ACTION;
  if (!fsName || !fsName[0]) return ZQV_RC_NULL_FSNAME;
  ApiHandleInfo* info = a->info;
  int rc = GetMyFSTable(info);
  if (rc != 0) return rc;
  corrSTable_t* t = info->fsTable;
  // The result of the search goes straight into ctGetfsID, and id 0 is taken to mean that the name
  // is not registered.
  uint32_t id = t->ctGetfsID(t, t->ctFindItem(t, 0, fsName));
  if (id == 0) return ZQV_RC_FS_NOT_REGISTERED;
  const bool withInfo = action & ZQV_FSUPD_INFO;
  // The length counts only when the mask asks for new information, so a leftover fsInfoLen does no
  // harm otherwise. The limit is the one for updates, not the one for registration.
  if (withInfo && fs->fsInfoLen > ZQV_FSINFO_UPD_MAX) return ZQV_RC_FSINFO_TOOLONG;
  unsigned char bytes[kInfoHeaderLen + ZQV_FSINFO_UPD_MAX];
  uint16_t length = buildInfo(bytes, fs->fsInfo, withInfo ? fs->fsInfoLen : 0);
  // buildInfo returns 12 even without caller bytes. Unless this is set back to 0, an update of the
  // capacity alone would also send a bare header as information.
  if (!withInfo) length = 0;
  // The type keeps the library's prefix, as at registration, so that the
  // query gives back what the caller set.
  std::string type;
  // Unlike registration, a null type is not turned into the bare prefix; it goes to cuFSUpd as
  // null.
  if (fs->fsType && !buildType(type, fs->fsType)) return ZQV_RC_INVALID_PARAMETER;
  rc = cuFSUpd(info->session, id, static_cast<uint16_t>(action & 0xFFFF), nullptr, fs->fsType ? type.c_str() : nullptr,
               bytes, length, &fs->capacity, &fs->occupancy, nullptr);
  if (rc != 0) {
    TRACE(TR_API, "zqvUpdateFS: cuFSUpd rc = %d\n", rc);
    return rc;
  }
  return anFinishStateMachine(a);
}

int deleteFS(ApiAnchor* a, const char* fsName, uint8_t repository) {
  if (repository != ZQV_REPOS_ALL && repository != ZQV_REPOS_ARCHIVE && repository != ZQV_REPOS_BACKUP)
    return ZQV_RC_INVALID_REPOS;
  ApiHandleInfo* info = a->info;
  corrSTable_t* t = info->fsTable;
  // A handle without a table, a null name and an unknown name all end in id 0 and get the same
  // refusal.
  uint32_t id = t && fsName ? t->ctGetfsID(t, t->ctFindItem(t, 0, fsName)) : 0;
  if (id == 0) return ZQV_RC_FSNAME_NOTFOUND;
  int rc = cuFSDel(info->session, id, repository);
  if (rc != 0) {
    TRACE(TR_API, "zqvDeleteFS: cuFSDel rc = %d\n", rc);
    return rc;
  }
  // The deleted entry has to leave the table, or a later registration of the same name would be
  // answered as already registered. A failure here is returned although the server has already
  // done the deletion.
  if ((rc = t->ctGetTable(t)) != 0) {
    TRACE(TR_API, "zqvDeleteFS: fsGetTable rc = %d\n", rc);
    return rc;
  }
  return anFinishStateMachine(a);
}

// The raw information's own header off, and the version-1 type by it.
void interpretInfo(ApiFSQueryResponse* rec, const unsigned char* raw, uint32_t rawLen, const char* type) {
  static constexpr unsigned char kZeros[kMarkLen] = {};
  // Information with neither mark, or too short for its header, is handed over whole, and a
  // version-1 record then gets an empty type.
  uint32_t skip = 0;
  const char* v1Type = "";
  // Seven bytes decide the kind, but the length must cover all twelve that are skipped: 20 raw
  // bytes leave 8 for the caller, and 11 are not treated as having this header.
  if (rawLen >= kInfoHeaderLen && std::memcmp(raw, kInfoHeader, kMarkLen) == 0) {
    skip = kInfoHeaderLen;
    // Only what carries the prefix loses it: a type set by another
    // program keeps all its characters.
    v1Type = std::strncmp(type, kTypePrefix, kTypePrefixLen) == 0 ? type + kTypePrefixLen : type;
  } else if (rawLen >= kOtherHeaderLen && std::memcmp(raw, kZeros, kMarkLen) == 0) {
    skip = kOtherHeaderLen;
    v1Type = type;
  }
  if (rec->version == 1) apiCopyText(rec->fsType, sizeof rec->fsType, v1Type);
  // The subtraction cannot wrap, because skip is set only after rawLen was found at least that
  // large. What exceeds the field is cut, and fsInfoLen tells the bytes copied, not the bytes
  // received.
  uint32_t n = std::min<uint32_t>(rawLen - skip, kInfoFieldSize);
  if (n) std::memcpy(rec->fsInfo, raw + skip, n);
  rec->fsInfoLen = static_cast<uint16_t>(n);
}

}  // namespace

extern "C" {

int apiFromNodeSet(const ApiHandleInfo* info) {
  // A handle without options counts as having no FROMNODE.
  return info->options && optGetOptionP(info->options)->fromNode[0] != '\0';
}

int apiOpenCall(uint32_t handle, int16_t event, ApiAnchor** out) {
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc == 0) rc = anRunStateMachine(a, event);
  // The anchor is handed out only on success, so callers start with a null pointer and must test
  // the code before using it.
  if (rc == 0) *out = a;
  return rc;
}

int apiOwnNodeChange(ApiAnchor* a) {
  int rc = CheckSession(a->info->session, 1);
  if (rc != 0) return rc;
  if (apiFromNodeSet(a->info)) {
    TRACE(TR_API, "FROMNODE is set: the file spaces listed are another node's and are not changed.\n");
    // The same code has a second cause in zqvDeleteFS, where a failed psGetpswdA returns it too;
    // the trace line above tells them apart.
    return ZQV_RC_NEED_ROOT;
  }
  return 0;
}

int beginQueryFS(ApiAnchor* anchor, const ApiFileSpaceQuery* q) {
  if (!q || !q->fsName) return ZQV_RC_NULL_FSNAME;
  Sess_o* s = anchor->info->session;
  const char* node = s->sessGetString(s, sfNodeName);
  if (apiFromNodeSet(anchor->info)) {
    const clientOptions* o = optGetOptionP(anchor->info->options);
    // The session is told the other node as well, so that it agrees with the node named in the
    // query.
    s->sessSetString(s, sfQueryNode, o->fromNode);
    node = o->fromNode;
  }
  int rc = cuFSQry(s, node, q->fsName);
  if (rc != 0) TRACE(TR_API, "beginQueryFS: cuFSQry rc = %d\n", rc);
  return rc;
}

int getNextFS(ApiAnchor* anchor, DataBlk* out, uint32_t* size) {
  if (!out) return ZQV_RC_NULL_DATABLKPTR;
  if (!out->bufferPtr) return ZQV_RC_NULL_BUFPTR;
  // The version is read out of the caller's buffer, so its two bytes must be there before the
  // record is looked at. Only then is the size for that version known, and the buffer is checked a
  // second time.
  if (out->bufferLen < sizeof(uint16_t)) return ZQV_RC_BUFF_TOO_SMALL;
  auto* rec = reinterpret_cast<ApiFSQueryResponse*>(out->bufferPtr);
  if (rec->version != 1 && rec->version != 2) return ZQV_RC_WRONG_VERSION_PARM;
  const uint32_t recSize = rec->version == 1 ? ZQV_FSRESP_V1_SIZE : ZQV_FSRESP_V2_SIZE;
  if (out->bufferLen < recSize) return ZQV_RC_BUFF_TOO_SMALL;
  if (size) *size = recSize;
  char type[kApiFsTypeSize] = "";
  unsigned char raw[kApiFsInfoRawMax];
  uint32_t rawLen = 0;
  // The two dates are requested only for version 2; a version-1 caller may have supplied no room
  // for them.
  const bool v2 = rec->version == 2;
  int rc = apicuGetFSQryResp(anchor->info->session, rec->fsName, nullptr, type, raw, &rawLen, &rec->occupancy,
                             &rec->capacity, v2 ? &rec->backStartDate : nullptr,
                             v2 ? &rec->backCompleteDate : nullptr);
  if (rc != 0) {
    TRACE(TR_API, "getNextFS: apicuGetFSQryResp rc = %d\n", rc);
    return rc;
  }
  // Version 2 gets the type as received, such as "API:EXT". Version 1 is left to interpretInfo,
  // which gives "EXT" when the information carries the library's header.
  if (v2) apiCopyText(rec->fsType, sizeof rec->fsType, type);
  TRACE(TR_API, "getNextFS: fsName = %s\n", rec->fsName);
  interpretInfo(rec, raw, rawLen, type);
  return 0;
}

int16_t zqvRegisterFS(uint32_t handle, ApiRegisterFSBlock* fs) {
  static const char kName[] = "zqvRegisterFS";
  // The trace reads through fs, so a null block skips it and is refused further down, after the
  // handle, state and node checks.
  if (fs && API_ENTRY("zqvRegisterFS ENTRY: zqvHandle=%d fsname:'%s' occ = %lu-%lu, cap = %lu-%lu, Drive:'%c' "
                      "fsInfoLen = %u fsInfo: %p\n",
                      static_cast<int>(handle), fs->fsName ? fs->fsName : "", hi(fs->occupancy), lo(fs->occupancy),
                      hi(fs->capacity), lo(fs->capacity), '/', fs->fsInfoLen, static_cast<void*>(fs->fsInfo)) != 0)
    return apiExit(kName, ZQV_RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = apiOpenCall(handle, API_EV_REGISTERFS, &a);
  if (rc == 0) rc = apiOwnNodeChange(a);
  if (rc == 0) rc = fs ? registerFS(a, fs) : ZQV_RC_INVALID_PARM;
  if (fs) TRACE(TR_API, "zqvRegisterFS: complete for fsName = %s, rc=%d\n", fs->fsName ? fs->fsName : "", rc);
  // No test of fs is needed here: a null block has already turned rc into ZQV_RC_INVALID_PARM.
  if (rc == 0)
    TRACE(TR_API, "zqvRegisterFS: occ = %lu-%lu, cap = %lu-%lu, fsInfoLen = %u.\n", hi(fs->occupancy),
          lo(fs->occupancy), hi(fs->capacity), lo(fs->capacity), fs->fsInfoLen);
  return apiExit(kName, rc);
}

int16_t zqvUpdateFS(uint32_t handle, char* fsName, ApiUpdateFSBlock* fs, uint32_t action) {
  static const char kName[] = "zqvUpdateFS";
  if (fs && API_ENTRY("zqvUpdateFS ENTRY: zqvHandle=%d fsUpdAct='0x%X'fsname:'%s' occ = %lu-%lu, cap = %lu-%lu, "
                      "Drive:'%c' fsInfoLen = %u fsInfo: %p\n",
                      static_cast<int>(handle), action, fsName ? fsName : "", hi(fs->occupancy), lo(fs->occupancy),
                      hi(fs->capacity), lo(fs->capacity), '/', fs->fsInfoLen, static_cast<void*>(fs->fsInfo)) != 0)
    return apiExit(kName, ZQV_RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = apiOpenCall(handle, API_EV_UPDATEFS, &a);
  if (rc == 0) rc = apiOwnNodeChange(a);
  if (rc == 0) rc = fs ? updateFS(a, fsName, fs, action) : ZQV_RC_INVALID_PARM;
  return apiExit(kName, rc);
}

int16_t zqvDeleteFS(uint32_t handle, char* fsName, uint8_t repository) {
  static const char kName[] = "zqvDeleteFS";
  if (API_ENTRY("zqvDeleteFS ENTRY: zqvHandle=%d fsname:'%s'repository=%d\n", static_cast<int>(handle),
                fsName ? fsName : "", repository) != 0)
    return apiExit(kName, ZQV_RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = apiOpenCall(handle, API_EV_DELETEFS, &a);
  if (rc != 0) return apiExit(kName, rc);
  // Registering and updating do not ask for this. It comes before apiOwnNodeChange, so a caller
  // refused here causes no session check.
  if (!psGetpswdA()) return apiExit(kName, ZQV_RC_NEED_ROOT);
  if ((rc = apiOwnNodeChange(a)) != 0) return apiExit(kName, rc);
  rc = deleteFS(a, fsName, repository);
  // fsName cannot be null here, since deleteFS returns 0 only after finding an id for it.
  if (rc == 0) TRACE(TR_API, "zqvDeleteFS: complete for fsName = %s\n", fsName);
  return apiExit(kName, rc);
}

}
