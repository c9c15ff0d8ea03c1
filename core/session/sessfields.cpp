// The typed accessors of the session's fields: each takes the identifiers
// of its table and logs any other as a programming error.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "pool.h"
#include "session.h"
#include "trace.h"

// Reads and writes the control block's fields by identifier and type. One lookup helper per
// storage kind turns an identifier into a pointer, or null when it does not belong there, so
// getter and setter agree on where a field lives. Setters often accept fewer identifiers than
// their getters. Text lives inline in the control block or as a pool copy reached through an
// offset, and sessSetString hides the difference. A rejected identifier changes nothing.
static const char trSrcFile[] = "sessfields.cpp";

namespace {

// The logged line number is this helper's own, so the accessor name and field number are what
// identify the wrong call. Execution continues with the accessor's fallback.
void badField(const char* accessor, int id) {
  trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "%s(): assertion failed: bFalse (field %d)\n", accessor, id);
}

bool oneOf(int id, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The pool copies.
sessRef_t* refField(SCB_t& c, int id) {
  switch (id) {
    case sfNodeName: return &c.nodeName;
    case sfLanguage: return &c.language;
    case sfPlatformName: return &c.platformName;
    case sfServerAddr: return &c.serverAddr;
    default: return nullptr;
  }
}

// The inline texts, with their capacity (terminator included).
char* inlineField(SCB_t& c, int id, size_t* size) {
  switch (id) {
    case sfOwner: *size = sizeof c.owner; return c.owner;
    case sfServerType: *size = sizeof c.serverType; return c.serverType;
    case sfServerName: *size = sizeof c.serverName; return c.serverName;
    case sfSignOnRespText: *size = sizeof c.signOnRespText; return c.signOnRespText;
    case sfQueryNode: *size = sizeof c.queryNode; return c.queryNode;
    case sfQueryOwner: *size = sizeof c.queryOwner; return c.queryOwner;
    default: return nullptr;
  }
}

int32_t* boolField(SCB_t& c, int id) {
  switch (id) {
    case sfPasswordFromFile: return &c.pswdFromFile;
    case sfUseTca: return &c.useTca;
    // sfCommActive names two fields: as a boolean it reaches transferActive, while u32Field maps
    // it to transferStart. The accessor called decides which is meant.
    case sfCommActive: return &c.transferActive;
    case sfFlag37: return &c.flag37;
    case sfLargeBuffers: return &c.largeBuffers;
    case sfMediaWait: return &c.mediaWait;
    case sfEndAfterSignOn: return &c.endAfterSignOn;
    case sfNoVerbTiming: return &c.noVerbTiming;
    case sfNoPasswordRetry: return &c.noPasswordRetry;
    default: return nullptr;
  }
}

uint8_t* byteField(SCB_t& c, int id) {
  switch (id) {
    case sfServerCodeSet: return &c.serverCodeSet;
    case sfSignOnRespByte11: return &c.signOnRespByte11;
    case sfAdminOption: return &c.adminOption;
    case sfArchDelete: return &c.archDelete;
    case sfBackDelete: return &c.backDelete;
    case sfSignOnRespByte14: return &c.signOnRespByte14;
    case sfAuthRequired: return &c.authRequired;
    case sfServerKind: return &c.serverKind;
    case sfSessType: return &c.sessType;
    case sfCompression: return &c.compression;
    case sfOpenRegistration: return &c.openRegistration;
    case sfClientKind: return &c.clientKind;
    case sfAuthenticated: return &c.authenticated;
    case sfAborted: return &c.aborted;
    case sfByte51: return &c.byte51;
    default: return nullptr;
  }
}

uint16_t* u16Field(SCB_t& c, int id) {
  switch (id) {
    case sfMaxObjPerTxn: return &c.maxObjPerTxn;
    case sfCommMethod: return &c.commMethod;
    case sfAdminSignOnValue: return &c.adminSignOnValue;
    default: return nullptr;
  }
}

uint32_t* u32Field(SCB_t& c, int id) {
  switch (id) {
    case sfCommActive: return &c.transferStart;
    case sfCommTimeout: return &c.commTimeout;
    case sfReconnectCount: return &c.reconnectCount;
    default: return nullptr;
  }
}

nfDate* dateField(SCB_t& c, int id) {
  switch (id) {
    case sfServerDate: return &c.serverDate;
    case sfAuthResultDate: return &c.authResultDate;
    default: return nullptr;
  }
}

// A pool copy of text: the old copy is reused when the text fits it, so
// that setting the same field again does not use up the pool.
int setPoolText(Sess_o* s, sessRef_t* ref, const char* text) {
  char* old = static_cast<char*>(sessResolve(s, *ref));
  size_t n = std::strlen(text);
  // Room is judged by the text now stored, not by the original allocation. With "abcdef" stored,
  // "abc" goes in place; a later "abcd" exceeds those 3 characters and gets a new copy.
  if (old && std::strlen(old) >= n) {
    // memmove, because text may be the stored copy itself, or a tail of it, obtained from
    // sessGetString.
    std::memmove(old, text, n + 1);
    return 0;
  }
  // Not mpStrDup: its empty text lives outside the pool, where no
  // reference can point.
  auto* copy = static_cast<char*>(mpAlloc(s->scb->poolHandle, static_cast<int>(n + 1)));
  // The offset is still the old one here, so the previous value survives a failed allocation.
  if (!copy) return RC_NO_MEMORY;
  std::memcpy(copy, text, n + 1);
  *ref = sessRefOf(s, copy);
  return 0;
}

// The inline field's partner that follows it (node -> query node, owner
// -> query owner), or none.
int partnerOf(int id) { return id == sfNodeName ? sfQueryNode : id == sfOwner ? sfQueryOwner : 0; }

}  // namespace

extern "C" {

char sessGetChar(Sess_o* s, sessFieldId_t id) {
  if (id == sfMatchAllChar) return s->scb->matchAllChar;
  if (id == sfMatchOneChar) return s->scb->matchOneChar;
  badField("sessGetChar", id);
  return 0;
}

char* sessGetCharP(Sess_o* s, sessFieldId_t id) {
  if (id == sfCharBuffer) return s->scb->charBuffer;
  badField("sessGetCharP", id);
  return nullptr;
}

// The result points at live session storage: a later sessSetString of the same field may overwrite
// it in place, or leave the pointer on a superseded pool copy.
char* sessGetString(Sess_o* s, sessFieldId_t id) {
  SCB_t& c = *s->scb;
  size_t size = 0;
  if (sessRef_t* ref = refField(c, id)) return static_cast<char*>(sessResolve(s, *ref));
  if (char* field = inlineField(c, id, &size)) return field;
  // The function maps are bit maps handed out as char pointers, not terminated text; the caller
  // must work with SESS_FUNC_MAP_SIZE bytes.
  if (id == sfClientFuncMap) return reinterpret_cast<char*>(c.clientFuncMap);
  if (id == sfServerFuncMap) return reinterpret_cast<char*>(c.serverFuncMap);
  badField("sessGetString", id);
  return nullptr;
}

int sessSetString(Sess_o* s, sessFieldId_t id, const char* text) {
  SCB_t& c = *s->scb;
  if (!text) text = "";
  size_t n = std::strlen(text), size = 0;
  sessRef_t* ref = refField(c, id);
  char* field = inlineField(c, id, &size);
  if (!ref && !field) {
    badField("sessSetString", id);
    return RC_UNEXPECTED;
  }
  // The value and its partner change together or not at all.
  size_t partnerSize = 0;
  // Setting the node name also overwrites the query node, and the owner the query owner. 0 can
  // mean no partner because no identifier has that value.
  char* partner = partnerOf(id) ? inlineField(c, partnerOf(id), &partnerSize) : nullptr;
  // The comparison keeps a byte for the terminator: a 10-byte field takes 9 characters and refuses
  // 10. The node name's pool copy has no fixed size, so queryNode sets its limit.
  if ((field && n >= size) || (partner && n >= partnerSize)) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION,
                "sessSetString(): a text of %u characters does not fit field %d.\n",
                static_cast<unsigned>(n), static_cast<int>(id));
    return RC_VERB_TOO_LONG;
  }
  if (ref) {
    // The pool copy comes first because it is the one step that can still fail; returning here
    // leaves the partner untouched.
    int rc = setPoolText(s, ref, text);
    if (rc) return rc;
  } else {
    std::memcpy(field, text, n + 1);
  }
  if (partner) std::memcpy(partner, text, n + 1);
  return 0;
}

zqBool_t sessGetBool(Sess_o* s, sessFieldId_t id) {
  if (int32_t* f = boolField(*s->scb, id)) return *f != 0;
  badField("sessGetBool", id);
  return 0;
}

void sessSetBool(Sess_o* s, sessFieldId_t id, zqBool_t value) {
  // sfUseTca is readable through sessGetBool but refused here, although boolField knows it.
  int32_t* f = id == sfUseTca ? nullptr : boolField(*s->scb, id);
  if (f)
    *f = value ? 1 : 0;
  else
    badField("sessSetBool", id);
}

uint8_t sessGetUint8(Sess_o* s, sessFieldId_t id) {
  if (id == sfState) return static_cast<uint8_t>(s->scb->state);
  if (uint8_t* f = byteField(*s->scb, id)) return *f;
  badField("sessGetUint8", id);
  return 0xFF;
}

void sessSetUint8(Sess_o* s, sessFieldId_t id, uint8_t value) {
  if (id == sfState) {
    // Stored as given, with no check that the transition is legal.
    s->scb->state = value;
    return;
  }
  // The other identifiers of byteField are read-only here; sessFillSCBadmin and sessFillSCBsignon
  // write them.
  bool settable = oneOf(id, {sfServerCodeSet, sfAuthRequired, sfServerKind, sfSessType, sfClientKind,
                             sfAuthenticated, sfAborted, sfByte51});
  if (uint8_t* f = settable ? byteField(*s->scb, id) : nullptr)
    *f = value;
  else
    badField("sessSetUint8", id);
}

uint16_t sessGetUint16(Sess_o* s, sessFieldId_t id) {
  if (uint16_t* f = u16Field(*s->scb, id)) return *f;
  badField("sessGetUint16", id);
  return 0xFFFF;
}

void sessSetUint16(Sess_o* s, sessFieldId_t id, uint16_t value) {
  // sfMaxObjPerTxn is readable but refused here; sessFillSCBsignon sets it.
  uint16_t* f = oneOf(id, {sfCommMethod, sfAdminSignOnValue}) ? u16Field(*s->scb, id) : nullptr;
  if (f)
    *f = value;
  else
    badField("sessSetUint16", id);
}

uint32_t sessGetUint32(Sess_o* s, sessFieldId_t id) {
  if (uint32_t* f = u32Field(*s->scb, id)) return *f;
  badField("sessGetUint32", id);
  return 0xFFFFFFFFu;
}

void sessSetUint32(Sess_o* s, sessFieldId_t id, uint32_t value) {
  if (id == sfReconnectCount)
    s->scb->reconnectCount = value;
  else
    badField("sessSetUint32", id);
}

// The two quiet ones: an unknown identifier is no error for them.
nfDate sessGetDate(Sess_o* s, sessFieldId_t id) {
  nfDate* f = dateField(*s->scb, id);
  return f ? *f : nfDate{};
}

void sessSetDate(Sess_o* s, sessFieldId_t id, const nfDate* date) {
  nfDate* f = dateField(*s->scb, id);
  // A null date for a known identifier keeps the old date and is not logged; only an unknown
  // identifier is.
  if (f && date)
    *f = *date;
  else if (!f)
    badField("sessSetDate", id);
}

// Null means either an unknown identifier or that no object is stored.
void* sessGetVoid(Sess_o* s, sessFieldId_t id) { return id == sfSchedObj ? s->scb->schedObj : nullptr; }

void sessSetVoid(Sess_o* s, sessFieldId_t id, void* value) {
  if (id == sfSchedObj)
    s->scb->schedObj = value;
  else
    badField("sessSetVoid", id);
}

}
