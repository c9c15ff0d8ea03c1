// Browsing queries (browse.h): the point-in-time bound and the lookup of
// one stored directory object.
#include "browse.h"

#include <climits>
#include <cstring>

#include "archiveverbs.h"
#include "backupverbs.h"
#include "objectname.h"
#include "txnverbs.h"
#include "zqtypes.h"

namespace {
nfDate pointInTime;
}  // namespace

nfDate* toDateptr = nullptr;

void hlSettoDate(const nfDate* date) {
  if (!date) return hlResettoDate();
  pointInTime = *date;
  toDateptr = &pointInTime;
}
void hlResettoDate(void) { toDateptr = nullptr; }

namespace {

constexpr uint8_t kObjDir = 2;
constexpr uint8_t kArchiveList = 2;

// Dates compare by their seven bytes, most significant first.
bool later(const nfDate& a, const nfDate& b) { return std::memcmp(&a, &b, sizeof a) > 0; }

}  // namespace

int hlQryOneObj(Sess_o* s, int type, fileSpec_t* spec, uint8_t versionState, const char* node, const char* owner,
                uint8_t flag, Attrib* attribOut, ServerAttrib* serverAttribOut, const char* description) {
  if (attribOut) std::memset(attribOut, 0, sizeof *attribOut);
  if (serverAttribOut) std::memset(serverAttribOut, 0, sizeof *serverAttribOut);
  int rc = cuBeginTxn(s);
  if (rc != 0) return rc;
  if (type == HL_BACKUP) {
    rc = cuBackQry(s, node, spec, kObjDir, 0, 0, owner, versionState, flag, nullptr);
  } else {
    nfDate lowest{}, highest;
    dateSetMinusInfinite(&lowest);
    dateSetPlusInfinite(&highest);
    rc = cuArchQry(s, node, spec, kObjDir, 0, 0, owner, kArchiveList, &lowest, &highest, &lowest, &highest,
                   description);
  }
  if (rc != 0) return rc;

  char hl[PATH_MAX + 1], ll[PATH_MAX + 1];
  bool taken = false, noMemory = false;
  nfDate newest{};
  for (;;) {
    Attrib attrib{};
    ServerAttrib sattr{};
    rc = type == HL_BACKUP
             ? cuGetBackQryResp(s, nullptr, hl, sizeof hl, ll, sizeof ll, &attrib, &sattr)
             : cuGetArchQryResp(s, nullptr, hl, sizeof hl, ll, sizeof ll, &attrib, &sattr, nullptr, 0);
    if (rc != 0) break;
    if (toDateptr && later(sattr.insDate, *toDateptr)) continue;
    // The stream is read to its end whatever happens, so that the session stays in step.
    if (fmSetPathName(spec, hl) != 0 || fmSetFileName(spec, ll) != 0) noMemory = true;
    if (taken && !later(sattr.insDate, newest)) continue;
    taken = true;
    newest = sattr.insDate;
    if (attribOut) *attribOut = attrib;
    if (serverAttribOut) *serverAttribOut = sattr;
  }
  if (rc == RC_FINISHED) return noMemory ? RC_NO_MEMORY : 0;
  return rc;
}
