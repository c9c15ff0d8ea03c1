// The handle list, the call-order table and its two routines, and the
// date converters.
#include "anchor.h"

#include <cstring>

#include "apidata.h"
#include "apiowner.h"
#include "apirc.h"
#include "corrstable.h"
#include "date.h"
#include "heap.h"
#include "session.h"
#include "trace.h"

// Keeps the process's handle node and decides which interface call may follow which. Creation puts
// a zeroed, marked node at the head of globalAnchor, and lookups start there and check the marker
// before giving the node out. An entry point finds its node, raises an event that picks the
// pending state from sTable, does its work and then commits that state. Deletion has the working
// blocks released first, then frees the info block and unlinks the node, after which a new handle
// can be made.
static const char trSrcFile[] = "anchor.cpp";

ApiAnchor* globalAnchor = nullptr;

namespace {

// No state has the value -1, so the scans can stop on this row and need no row count.
constexpr int16_t kEnd = -1;

// ROW(IDLE, BINDMC, IDLE_BOUND) becomes {API_ST_IDLE, API_EV_BINDMC, API_ST_IDLE_BOUND}, that is
// {9, 4, 10}.
#define ROW(state, event, next) {API_ST_##state, API_EV_##event, API_ST_##next}

}  // namespace

// By state, the calls it allows and the state each leads to.
constexpr ApiStateRow sTable[] = {
    ROW(IDLE, BEGINTXN, TXN),
    ROW(IDLE, TERMINATE, TERMINATED),
    ROW(IDLE, REGISTERFS, IDLE),
    ROW(IDLE, DELETEFS, IDLE),
    ROW(IDLE, UPDATEFS, IDLE),
    ROW(IDLE, CHANGEPW, IDLE),
    ROW(IDLE, LOGEVENT, IDLE),
    ROW(IDLE, QUERYSESSOPTIONS, IDLE),
    ROW(IDLE, SETACCESS, IDLE),
    ROW(IDLE, QUERYACCESS, IDLE),
    ROW(IDLE, DELETEACCESS, IDLE),
    ROW(IDLE, BINDMC, IDLE_BOUND),
    ROW(IDLE, BEGINGETDATA, GETDATA),
    ROW(IDLE, BEGINQUERY, QUERY),

    ROW(IDLE_BOUND, BEGINTXN, TXN_BOUND),
    ROW(IDLE_BOUND, TERMINATE, TERMINATED),
    ROW(IDLE_BOUND, REGISTERFS, IDLE_BOUND),
    ROW(IDLE_BOUND, DELETEFS, IDLE_BOUND),
    ROW(IDLE_BOUND, UPDATEFS, IDLE_BOUND),
    ROW(IDLE_BOUND, CHANGEPW, IDLE_BOUND),
    ROW(IDLE_BOUND, BINDMC, IDLE_BOUND),
    ROW(IDLE_BOUND, LOGEVENT, IDLE_BOUND),
    ROW(IDLE_BOUND, QUERYSESSOPTIONS, IDLE_BOUND),
    ROW(IDLE_BOUND, SETACCESS, IDLE_BOUND),
    ROW(IDLE_BOUND, QUERYACCESS, IDLE_BOUND),
    ROW(IDLE_BOUND, DELETEACCESS, IDLE_BOUND),
    ROW(IDLE_BOUND, BEGINGETDATA, GETDATA_BOUND),
    ROW(IDLE_BOUND, BEGINQUERY, QUERY_BOUND),

    ROW(TXN, BINDMC, TXN_BOUND),
    ROW(TXN, ENDTXN_COMMIT, IDLE),
    ROW(TXN, DELETEOBJ, TXN),
    ROW(TXN, TERMINATE, TERMINATED),
    ROW(TXN, ENDTXN_ABORT, IDLE),

    ROW(TXN_BOUND, BINDMC, TXN_BOUND),
    ROW(TXN_BOUND, DELETEOBJ, TXN_BOUND),
    ROW(TXN_BOUND, SENDOBJ, SENDOBJ),
    ROW(TXN_BOUND, UPDATEOBJ, TXN_BOUND),
    ROW(TXN_BOUND, ENDTXN_COMMIT, IDLE_BOUND),
    ROW(TXN_BOUND, ENDTXN_ABORT, IDLE_BOUND),
    ROW(TXN_BOUND, TERMINATE, TERMINATED),

    // A commit is refused while an object is under way; an abort ends the
    // transaction in the plain idle state, whichever it came from.
    ROW(SENDOBJ, SENDDATA, SENDOBJ),
    ROW(SENDOBJ, ENDSENDOBJ, TXN_BOUND),
    ROW(SENDOBJ, ENDTXN_ABORT, IDLE),
    ROW(SENDOBJ, TERMINATE, TERMINATED),

    ROW(GETDATA, GETOBJ, GETOBJ),
    ROW(GETDATA, ENDGETDATA, IDLE),
    ROW(GETDATA, TERMINATE, TERMINATED),

    ROW(GETDATA_BOUND, GETOBJ, GETOBJ_BOUND),
    ROW(GETDATA_BOUND, ENDGETDATA, IDLE_BOUND),
    ROW(GETDATA_BOUND, TERMINATE, TERMINATED),

    ROW(GETOBJ, GETDATA, GETOBJ),
    ROW(GETOBJ, ENDGETOBJ, GETDATA),
    ROW(GETOBJ, ENDGETDATA, IDLE),
    ROW(GETOBJ, TERMINATE, TERMINATED),

    ROW(GETOBJ_BOUND, GETDATA, GETOBJ_BOUND),
    ROW(GETOBJ_BOUND, ENDGETOBJ, GETDATA_BOUND),
    ROW(GETOBJ_BOUND, ENDGETDATA, IDLE_BOUND),
    ROW(GETOBJ_BOUND, TERMINATE, TERMINATED),

    ROW(QUERY, GETNEXTQOBJ, QUERY),
    ROW(QUERY, ENDQUERY, IDLE),
    ROW(QUERY, TERMINATE, TERMINATED),

    ROW(QUERY_BOUND, GETNEXTQOBJ, QUERY_BOUND),
    ROW(QUERY_BOUND, ENDQUERY, IDLE_BOUND),
    ROW(QUERY_BOUND, TERMINATE, TERMINATED),

    {kEnd, kEnd, kEnd},
};

#undef ROW

namespace {

// Fails when a state comes back after a row of another state: 9, 9, 10 passes, while 9, 10, 9
// fails at i = 0, j = 2 because row 1 holds 10. anRunStateMachine leaves a state's rows at the
// first foreign one, so it would never see a row placed further down.
constexpr bool groupedByState() {
  // Once a state's rows end, no later row has that state again.
  for (size_t i = 0; sTable[i].state != kEnd; ++i)
    for (size_t j = i + 1; sTable[j].state != kEnd; ++j)
      if (sTable[j].state == sTable[i].state && sTable[j - 1].state != sTable[i].state) return false;
  return true;
}

// The info block and everything that hangs off it.
void freeInfo(ApiHandleInfo* info) {
  // The whole buffer is wiped, not just the text up to its terminator, and with explicit_bzero
  // because a plain memset just before a free may be optimised away.
  if (info->password) {
    explicit_bzero(info->password, ZQV_PASSWORD_MAX + 1);
    ZQV_FREE(info->password);
  }
  if (info->session) delete_SessionObject(info->session);
  if (info->fsTable) delete_CorrSTable(info->fsTable);
  if (info->accessRules) ZQV_FREE(info->accessRules);
  // The options stay, being the process's object and not the handle's. The working blocks must be
  // gone by now, since their pointers are lost with this block.
  ZQV_FREE(info);
}

}  // namespace

extern "C" {

int anCreateAnchor(ApiAnchor** out) {
  if (globalAnchor) return ZQV_RC_BAD_CALL_SEQUENCE;
  auto* a = static_cast<ApiAnchor*>(ZQV_CALLOC(1, static_cast<int>(sizeof(ApiAnchor))));
  if (!a) return ZQV_RC_NO_MEMORY;
  auto* info = static_cast<ApiHandleInfo*>(ZQV_CALLOC(1, static_cast<int>(sizeof(ApiHandleInfo))));
  // The node is not on the list yet, so freeing it is enough, and the list and *out stay as they
  // were.
  if (!info) {
    ZQV_FREE(a);
    return ZQV_RC_NO_MEMORY;
  }
  // Only the fields that are not zero need setting; the zeroed pointers tell freeInfo that there
  // is nothing to release.
  info->marker = kInfoMarker;
  info->state = API_ST_IDLE;
  info->pending = API_ST_NONE;
  a->marker = kAnchorMarker;
  a->handle = 1;
  a->info = info;
  a->next = globalAnchor;
  a->previous = nullptr;
  if (globalAnchor) globalAnchor->previous = a;
  globalAnchor = a;
  *out = a;
  return 0;
}

int anFindAnchor(uint32_t handle, ApiAnchor** out) {
  ApiAnchor* a = globalAnchor;
  while (a && a->handle != handle) a = a->next;
  if (!a) {
    TRACE(TR_API, "anFindAnchor: Anchor not found. handle = %lu.\n", static_cast<unsigned long>(handle));
    return ZQV_RC_HANDLE_NOT_FOUND;
  }
  // A damaged marker ends the search with the same code as an unknown number, and *out is not
  // written in either case.
  if (a->marker != kAnchorMarker) {
    TRACE(TR_API, "anFindAnchor: Anchor's magic number does not match. magic = %lu.\n",
          static_cast<unsigned long>(a->marker));
    return ZQV_RC_HANDLE_NOT_FOUND;
  }
  *out = a;
  return 0;
}

ApiAnchor* anFromClientUse(void* clientUse) {
  // Compares addresses and reads markers of listed nodes only, so a stale or foreign clientUse is
  // never dereferenced.
  for (ApiAnchor* a = globalAnchor; a; a = a->next)
    if (a == clientUse && a->marker == kAnchorMarker) return a;
  return nullptr;
}

int anDeleteAnchor(uint32_t handle) {
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc != 0) return rc;
  // Whatever a handle's operations still hold goes with it.
  apiEndTxn(a);
  // These calls get the node and can reach its blocks only through a->info, so they must come
  // before freeInfo.
  apiFreeSendInfo(a);
  apiFreeGetInfo(a);
  apiFreeBindBlock(a);
  apiFreeQueryInfo(a);
  apiFreeOwnerBook(a);
  freeInfo(a->info);
  a->info = nullptr;
  // Without a predecessor the node is the head, and globalAnchor moves on; for a single node it
  // becomes null, which anCreateAnchor requires.
  if (a->previous)
    a->previous->next = a->next;
  else
    globalAnchor = a->next;
  if (a->next) a->next->previous = a->previous;
  TRACE(TR_API, "anDeleteAnchor: Free the space for myAnchor handle is %d\n", static_cast<int>(handle));
  a->marker = 0;
  ZQV_FREE(a);
  return 0;
}

int anRunStateMachine(ApiAnchor* anchor, int16_t event) {
  if (!anchor) {
    TRACE(TR_API, "anRunStateMachine: Anchor is NULL\n");
    return ZQV_RC_INVALID_PARM;
  }
  ApiHandleInfo* info = anchor->info;
  const int16_t s = static_cast<int16_t>(info->state);
  const ApiStateRow* row = sTable;
  while (row->state != kEnd && row->state != s) ++row;
  // A terminated handle ends here: state 1 has no rows, so every event is refused.
  if (row->state == kEnd) {
    TRACE(TR_API, "anRunStateMachine: Session may not be initialized\n");
    return ZQV_RC_BAD_CALL_SEQUENCE;
  }
  while (row->state == s && row->event != event) ++row;
  // The end row also differs from s, so the scan cannot leave the table. In state 12 a SENDOBJ
  // finds its row and makes 8 pending; in state 11 there is no such row, and the call is refused
  // with pending unchanged.
  if (row->state != s) {
    TRACE(TR_API, "anRunStateMachine: Bad sequence call, event = %d, state = %d.\n", event, s);
    return ZQV_RC_BAD_CALL_SEQUENCE;
  }
  info->pending = static_cast<uint16_t>(row->next);
  return 0;
}

int anFinishStateMachine(ApiAnchor* anchor) {
  if (!anchor) {
    TRACE(TR_API, "anFinishStateMachine: Anchor is NULL\n");
    return ZQV_RC_INVALID_PARM;
  }
  ApiHandleInfo* info = anchor->info;
  if (info->pending == API_ST_NONE) return API_RC_NO_PENDING_STATE;
  info->state = info->pending;
  // Clearing it makes one event good for one commit; a second call without a new event changes
  // nothing and gives API_RC_NO_PENDING_STATE.
  info->pending = API_ST_NONE;
  return 0;
}

void anMutexInit(void) {}
void anMutexDestroy(void) {}

// The routines beneath take the source first, so both wrappers swap their arguments.
void Date2ZqvDate(zqDate_t* out, const nfDate* in) { dateNfdateToZqdate(in, out); }
void ZqvDate2Date(nfDate* out, const zqDate_t* in) { dateZqdateToNfdate(in, out); }

}

// Turns a misplaced row into a build error.
static_assert(groupedByState(), "the call-order table is grouped by state");
