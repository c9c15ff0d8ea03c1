// Server-held options: the query, the walk of its items, and applying one
// item by the rules of precedence.
#include "optserver.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "fdutil.h"
#include "optobject.h"
#include "optsessseams.h"
#include "optsharedtable.h"
#include "strutil.h"
#include "trace.h"

// Asks the session for the node's option set and applies the answer item by item. optSendQuery
// reads response after response; optCheckOptItems measures a whole response before applyItems
// touches it, because GetItemFields trusts the lengths it finds. applyItems converts each value to
// the client's code set, lets ConvertInclExcl swap an INCLEXCL item for the keyword inside it, and
// calls the object's applyServerOption slot. optApplyServerOption weighs table row, force flag and
// source byte, then hands the value on as an ordinary option line.
static const char trSrcFile[] = "optserver.cpp";

namespace {

using fdutil::get16;

constexpr int kItemHead = 5;
constexpr int kInclExclId = 222;
// One more than optServerValueMax, so the longest accepted value (1023 bytes) and its terminator
// just fit.
constexpr int kTextSize = 1024;
// Source bits that mark a value as set on this machine: file, command
// line, editor.
constexpr uint8_t kLocalSources = SRC_FILE | SRC_APPL | SRC_EDITOR;

// The range test needs the exclude ids to stay consecutive, as in the keyword table (187 to 194);
// another option numbered inside that span would pass as an exclude keyword.
bool isInclExclKeyword(int id) {
  return (id >= OID_EXCLUDE && id <= OID_EXCLUDE_SPACEMGMT) || id == OID_INCLUDE || id == OID_INCLUDE_FILE;
}

// Applies the items of one checked response.
void applyItems(optionObject* obj, const unsigned char* p, uint32_t n, int codeSet) {
  // The loop ends exactly at zero because optCheckOptItems has proved that the record lengths add
  // up to n; otherwise the unsigned n would wrap.
  while (n > 0) {
    int id = 0, length = 0, force = 0, textLength = 0;
    const char* text = nullptr;
    GetItemFields(p, &id, &length, &force, &text, &textLength);
    // Step to the next record before any skip below, so that continue cannot meet the same item
    // again.
    p += length;
    n -= static_cast<uint32_t>(length);
    if (textLength > optServerValueMax) {
      trLogPrintf(trSrcFile, __LINE__, TR_CONFIG,
                  "optSendQuery(): the value of server option %d is %d bytes long, more than %d; it is skipped.\n",
                  id, textLength, optServerValueMax);
      continue;
    }
    // The text in the response has no terminator and the next record follows it directly, so it is
    // copied before being converted and edited in place.
    char value[kTextSize];
    std::memcpy(value, text, static_cast<size_t>(textLength));
    value[textLength] = '\0';
    optSeamCvt2ClientCS(codeSet, reinterpret_cast<unsigned char*>(value), textLength);
    // This has to follow the code-set conversion, since the keyword is looked up in the client's
    // characters.
    int applyId = ConvertInclExcl(id, value);
    if (applyId == 0) continue;
    TRACE(TR_CONFIG, "calling optApplyServerOption(): item(%d) string(%s) force(%d)\n", applyId, value, force);
    int rc = obj ? obj->applyServerOption(obj, applyId, value, force) : static_cast<int>(RC_BAD_ARG);
    TRACE(TR_CONFIG, "apply server option: rc(%d) item(%d) string(%s) force(%d)\n", rc, applyId, value, force);
  }
}

}  // namespace

// Walks the records by their length fields. With 12 bytes, lengths 7 and 5 give a count of 2,
// while 7 and 6 fail because only 5 bytes remain. An empty response is valid with count 0, and
// count stays 0 on failure.
int optCheckOptItems(const unsigned char* data, uint32_t length, int* count) {
  int n = 0;
  if (count) *count = 0;
  if (length > 0 && !data) return RC_PROTOCOL_ERROR;
  while (length > 0) {
    if (length < kItemHead) return RC_PROTOCOL_ERROR;
    uint32_t len = get16(data);
    if (len < kItemHead || len > length) return RC_PROTOCOL_ERROR;
    data += len;
    length -= len;
    ++n;
  }
  if (count) *count = n;
  return 0;
}

// Each output pointer may be null. The text points into the item itself, so it lives no longer
// than the response and is bounded only by textLength, which is 0 for a 5-byte record.
void GetItemFields(const unsigned char* item, int* id, int* length, int* force, const char** text,
                   int* textLength) {
  int len = static_cast<int>(get16(item));
  if (id) *id = static_cast<int>(get16(item + 2));
  if (length) *length = len;
  if (force) *force = item[4] ? 1 : 0;
  if (text) *text = reinterpret_cast<const char*>(item + kItemHead);
  if (textLength) *textLength = len - kItemHead;
}

// For example, " exclude.dir /Tmp" returns 189 and leaves "/Tmp" in text. When no include/exclude
// keyword is found the text stays unchanged.
int ConvertInclExcl(int id, char* text) {
  if (id != kInclExclId) return id;
  if (!text) return 0;
  TRACE(TR_CONFIG, "enter ConvertInclExcl: '%s'\n", text);
  char* p = text;
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  char* end = p;
  while (*end && !isspace(static_cast<unsigned char>(*end))) ++end;
  size_t len = static_cast<size_t>(end - p);
  int keyword = 0;
  // An empty or oversized first word leaves keyword at 0, which the test below refuses. Only this
  // copy is upper-cased, so the pattern in text keeps its case.
  if (len > 0 && len < kTextSize) {
    char word[kTextSize];
    std::memcpy(word, p, len);
    word[len] = '\0';
    StrUpper(word);
    keyword = optGetOptionId(word);
  }
  if (!isInclExclKeyword(keyword)) {
    TRACE(TR_CONFIG, "Illegal syntax found in INCLEXCL option: %s\n", text);
    return 0;
  }
  while (*end && isspace(static_cast<unsigned char>(*end))) ++end;
  // Source and target overlap, hence memmove; the extra byte carries the terminator, and a keyword
  // standing alone leaves an empty text.
  std::memmove(text, end, std::strlen(end) + 1);
  return keyword;
}

// A 1 lifts both the administered test and the set-locally test in optApplyServerOption. EXCLUDE,
// for instance, has administered 0 in the table and gets through only this way.
int optAlwaysForceOpt(optionObject* /*obj*/, int id) {
  return id == OID_DOMAIN || isInclExclKeyword(id) || id == OID_QUIET || id == OID_VERBOSE ? 1 : 0;
}

int optApplyServerOption(optionObject* obj, int id, const char* text, int force) {
  if (!obj || !obj->optP || !obj->privateData || !obj->privateData->sourceBytes) return RC_BAD_ARG;
  uint8_t source = force ? SRC_SERVER_FORCED : SRC_SERVER;
  const optSharedTableEntry* row = optSTGetEntry(obj->sharedTable, id);
  // Bounds the id before it indexes sourceBytes below.
  if (!row || id >= optLastId) return OPT_RC_INVALID;
  int always = optAlwaysForceOpt(obj, id);
  // The force flag does not help here: a forced NODENAME (administered 0) is still refused. It
  // matters in the next test, where an unforced COMPRESSION gives way to one from the option file
  // and a forced one does not.
  if (!row->administered && !always) return OPT_RC_NOT_SERVER_SETTABLE;
  if (!force && !always && (obj->privateData->sourceBytes[id] & kLocalSources)) return OPT_RC_SET_LOCALLY;
  if (!text) text = "";
  TRACE(TR_CONFIG, "validating server option(%s) value(%s)\n", row->keyword, text);
  char option[kTextSize];
  // The validator takes a whole option line, such as "COMPRESSION yes". Keyword, blank and text
  // share 1023 characters, so for SUBDIR the longest text is 1016.
  int n = std::snprintf(option, sizeof option, "%s %s", row->keyword, text);
  // Cut, the value would mean something else: it is refused whole.
  if (n < 0 || n >= kTextSize) return OPT_RC_INVALID;
  return obj->validateAnyOptionStr(obj, option, 1, source);
}

int optSendQuery(Sess_o* session) {
  TRACE(TR_ENTER, "Enter function: optSenQuery\n");
  int rc = optSeamOptQry(session);
  if (rc != 0) return rc;
  // If this is null the responses are still read to the end, and each item is traced with
  // RC_BAD_ARG.
  optionObject* obj = optGetThreadOptionObjectP();
  int codeSet = optSeamServerCodeSet(session);
  bool refused = false;
  const unsigned char* data = nullptr;
  uint32_t length = 0;
  while ((rc = optSeamGetOptQryResp(session, &data, &length)) == RC_CONTINUE) {
    // After a bad response the rest of the exchange is read, so that the
    // session stays in step, but nothing more is applied.
    if (refused) continue;
    if (optCheckOptItems(data, length, nullptr) != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_CONFIG,
                  "optSendQuery(): an option-set response of %u bytes holds an item whose length does not fit "
                  "it; none of its items is applied.\n",
                  length);
      refused = true;
      continue;
    }
    applyItems(obj, data, length, codeSet);
  }
  // A negative final code is returned even after a refused response; zero or a positive one, such
  // as abort reason 2, gives way to the protocol error.
  if (refused && rc >= 0) return RC_PROTOCOL_ERROR;
  return rc;
}
