// Entry and exit lines of the entry points.
#include "apitrace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "heap.h"
#include "trace.h"
#include "zqvapi.h"

// Writes one trace line when an entry point starts and one when it returns, both only while the
// API trace class is on. The entry line is built in a heap block, so a memory shortage can end a
// call before it does any work. The exit line takes the code's name from a fixed table, and the
// code is handed back so that an entry point can trace and return in one statement.
static const char trSrcFile[] = "apitrace.cpp";

namespace {

// The size of the entry line's block.
constexpr int kEntryLineSize = 1025;

struct RcName {
  int rc;
  const char* name;
};

// The # operator takes its argument unexpanded, so the text stays the symbolic name even where the
// code is itself a macro.
#define RC_NAME(n) {n, #n}
constexpr RcName kNames[] = {
    RC_NAME(ZQV_RC_OK),
    RC_NAME(ZQV_RC_NO_MEMORY),
    RC_NAME(ZQV_RC_INVALID_PARM),
    RC_NAME(ZQV_RC_END_OF_DATA),
    RC_NAME(ZQV_RC_BAD_OBJINFO_HEADER),
    RC_NAME(ZQV_RC_FILE_SPACE_NOT_FOUND),
    RC_NAME(ZQV_RC_TL_NOBCG),
    RC_NAME(ZQV_RC_TL_EXCLUDED),
    RC_NAME(ZQV_RC_TL_NOACG),
    RC_NAME(ZQV_RC_NULL_DATABLKPTR),
    RC_NAME(ZQV_RC_NULL_MESSAGE_BUFFER),
    RC_NAME(ZQV_RC_NO_SESS_BLK),
    RC_NAME(ZQV_RC_NO_POLICY_BLK),
    RC_NAME(ZQV_RC_ZERO_BUFLEN),
    RC_NAME(ZQV_RC_NULL_BUFPTR),
    RC_NAME(ZQV_RC_INVALID_OBJECT_TYPE),
    RC_NAME(ZQV_RC_INVALID_VOTE),
    RC_NAME(ZQV_RC_INVALID_ACTION),
    RC_NAME(ZQV_RC_HANDLE_NOT_FOUND),
    RC_NAME(ZQV_RC_INVALID_REPOS),
    RC_NAME(ZQV_RC_INVALID_FSNAME),
    RC_NAME(ZQV_RC_OWNER_MISMATCH),
    RC_NAME(ZQV_RC_INVALID_ACTYPE),
    RC_NAME(ZQV_RC_INVALID_SENDTYPE),
    RC_NAME(ZQV_RC_INVALID_PARAMETER),
    RC_NAME(ZQV_RC_BAD_OBJECT_STATE),
    RC_NAME(ZQV_RC_UNKNOWN_MGMT_CLASS),
    RC_NAME(ZQV_RC_NULL_FSNAME),
    RC_NAME(ZQV_RC_NUMOBJ_EXCEED),
    RC_NAME(ZQV_RC_NEWPW_REQD),
    RC_NAME(ZQV_RC_OLDPW_REQD),
    RC_NAME(ZQV_RC_GENERATE_WITH_OWNER),
    RC_NAME(ZQV_RC_GENERATE_WITH_NODE),
    RC_NAME(ZQV_RC_BAD_CALL_SEQUENCE),
    RC_NAME(ZQV_RC_FSNAME_NOTFOUND),
    RC_NAME(ZQV_RC_FS_NOT_REGISTERED),
    RC_NAME(ZQV_RC_OBJID_NOTFOUND),
    RC_NAME(ZQV_RC_WRONG_VERSION_PARM),
    RC_NAME(ZQV_RC_OBJ_NOBCG),
    RC_NAME(ZQV_RC_BAD_QUERY_TYPE),
    RC_NAME(ZQV_RC_PASSWD_TOOLONG),
    RC_NAME(ZQV_RC_FSINFO_TOOLONG),
    RC_NAME(ZQV_RC_INVALID_SETACCESS),
    RC_NAME(ZQV_RC_STRING_TOO_LONG),
    RC_NAME(ZQV_RC_MORE_DATA_PENDING),
    RC_NAME(ZQV_RC_BUFF_TOO_SMALL),
    RC_NAME(ZQV_RC_SYSTEM_OPTIONS_ERROR),
    RC_NAME(ZQV_RC_NEED_ROOT),
    RC_NAME(ZQV_RC_SERVER_ABORTED_TXN),
    RC_NAME(ZQV_RC_NULL_OBJNAME),
    RC_NAME(ZQV_RC_NULL_OBJATTRPTR),
    RC_NAME(ZQV_RC_WILDCHAR_NOTALLOWED),
    RC_NAME(ZQV_RC_NEEDTO_ENDTXN),
    RC_NAME(ZQV_RC_OBJ_NOACG),
    RC_NAME(ZQV_RC_DESC_TOOLONG),
    RC_NAME(ZQV_RC_OBJINFO_TOOLONG),
    RC_NAME(ZQV_RC_HL_TOOLONG),
    RC_NAME(ZQV_RC_FS_TOOLONG),
    RC_NAME(ZQV_RC_LL_TOOLONG),
    RC_NAME(ZQV_RC_NO_PARTIAL_SUPPORT),
    RC_NAME(ZQV_RC_PARTIAL_COMPRESSED),
    RC_NAME(ZQV_RC_BIND_NOT_DONE),
};
#undef RC_NAME
// Counts the entries without comparing them; a code added to the table needs this number raised
// too.
static_assert(std::size(kNames) == 62, "every named code once");

}  // namespace

extern "C" {

int apiTraceEntry(const char* file, int line, const char* format, ...) {
  if (!Trace[TR_API]) return 0;
  char* text = static_cast<char*>(zqvMalloc(kEntryLineSize, file, line));
  if (!text) return ZQV_RC_NO_MEMORY;
  va_list ap;
  va_start(ap, format);
  // A longer line is cut to 1024 characters and the terminator.
  std::vsnprintf(text, kEntryLineSize, format, ap);
  va_end(ap);
  // Passed through "%s" so that a percent sign brought in by an argument is not read as a
  // conversion.
  trPrintf(file, line, "%s", text);
  zqvFree(text, file, line);
  return 0;
}

const char* apiRcName(int rc) {
  // The first entry with the code wins.
  auto it = std::find_if(std::begin(kNames), std::end(kNames), [rc](const RcName& n) { return n.rc == rc; });
  return it == std::end(kNames) ? nullptr : it->name;
}

// With 102 from zqvBeginTxn the line reads "zqvBeginTxn EXIT: ZQV_RC_NO_MEMORY = >102<."; a code
// outside the table shows "rc" as its name.
int16_t apiExit(const char* entryPoint, int rc) {
  if (Trace[TR_API]) {
    const char* name = apiRcName(rc);
    trPrintf(trSrcFile, __LINE__, "%s EXIT: %s = >%d<.\n", entryPoint, name ? name : "rc", rc);
  }
  return static_cast<int16_t>(rc);
}

}
