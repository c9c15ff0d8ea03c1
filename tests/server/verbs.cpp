/*
 * Pairs each verb code with its handler in one table, and holds the handlers for identifying,
 * pinging and taking data along with the builder of the IdentifyResp. A caller passes a received
 * code to findHandler and calls the function it gets, which checks the frame before acting and
 * answers through the connection. Some codes share a handler: plain and extended data both reach
 * onData, and four response codes reach onReply. Each handler logs to the received verb's fields,
 * while an answer carries fields of its own.
 */
#include "verbs.h"

#include "admincmd.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "codeset.h"
#include "conn.h"
#include "filespaces.h"
#include "objects.h"
#include "optionset.h"
#include "password.h"
#include "policy.h"
#include "queries.h"
#include "restore.h"
#include "schedverbs.h"
#include "session.h"
#include "signon.h"
#include "txn.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

// IdentifyResp: fixed part of 45 bytes, then the server name and type text.
enum IdentifyRespField : std::size_t {
  // Offsets count from the start of the frame, so the first field sits right after the 4-byte
  // plain header. Name and type are 4-byte (offset, length) pairs, at 13 to 16 and 17 to 20.
  kIrKind = 4,
  kIrCodeSet = 5,
  kIrDate = 6,
  kIrName = 13,
  kIrType = 17,
  kIrLevel = 21,  // version, release, level, sublevel: u16 each
  kIrFuncMap = 29,
  kIrFixedLen = 45,
};

bool headerAlone(Conn& conn, const Frame& verb, Fields& log) {
  return wellFormed(conn, log, VerbReader(verb, kPlainHeaderLen, VerbReader::Size::Exact));
}

// Answered in every phase of the session.
void onIdentify(Conn& conn, const Frame& verb, Fields& log) {
  if (!headerAlone(conn, verb, log)) return;
  Fields out;
  Bytes answer = buildIdentifyResp(conn.config().server, out);
  conn.send(std::move(answer), std::move(out));
}

// The server answers a Ping with a Ping, in every phase.
void onPing(Conn& conn, const Frame& verb, Fields& log) {
  if (headerAlone(conn, verb, log)) conn.send(headerOnly(kPing), {});
}

// Object data is taken and counted, and kept with the object an insert of
// the open transaction began. Once a sign-on has settled the buffers, the
// extended form comes only where both sides said they take large buffers.
void onData(Conn& conn, const Frame& verb, Fields& log) {
  const auto& s = conn.session();
  // This check comes before the counters, so a verb refused here leaves the session's data totals
  // unchanged.
  if (verb.headerLen == kExtHeaderLen && s.phase != Phase::Idle && !s.largeBuffers)
    return refuseVerb(conn, log, "sequence", "not-offered");
  auto& c = conn.counters();
  c.dataVerbs++;
  // The header is left out: a 104-byte plain frame adds 100, the same frame size with an extended
  // header adds 92.
  c.dataBytes += verb.bodyLen();
  log.add("data", verb.bodyLen()).add("count", c.dataVerbs).add("total", c.dataBytes);
  onObjectData(conn, verb, log);
}

struct HandlerRow {
  std::uint32_t code;
  VerbHandler handler;
};

// The order of rows is free as long as codes are unique; of two rows with one code, only the first
// would ever be found.
constexpr HandlerRow kHandlers[] = {
    {kData, onData},
    {kConfirm, onConfirm},
    {kConfirmResp, onReply},
    {kAuthDel, onAuthDel},
    {kAuthQry, onAuthQry},
    {kArchDescQry, onArchDescQry},
    {kArchQry, onArchQry},
    {kBackQry, onBackQry},
    {kObjRtrv, onObjRtrv},
    {kObjRtrvPartial, onObjRtrvPartial},
    {kNoQueryRestore, onNoQueryRestore},
    {kRestQry, onRestQry},
    {kCancelRestore, onCancelRestore},
    {kBeginTxn, onBeginTxn},
    {kEndTxn, onEndTxn},
    {kSignOff, onSignOff},
    {kSignOnAuth, onSignOnAuth},
    {kPing, onPing},
    {kSignOn, onSignOn},
    {kSignOnEnhanced, onSignOnEnhanced},
    {kIdentify, onIdentify},
    {kSignOnAsAdmin, onSignOnAsAdmin},
    {kEndTxnResp, onReply},
    {kConfirmRespNum, onReply},
    {kMediaMountResp, onReply},
    {kBackActiveQry, onBackActiveQry},
    {kArchDel, onArchDel},
    {kArchIns, onArchIns},
    {kArchUpd, onArchUpd},
    {kBackDel, onBackDel},
    {kBackIns, onBackIns},
    {kBackRebind, onBackRebind},
    {kBackUpd, onBackUpd},
    {kBackRename, onBackRename},
    {kPSQry, onPSQry},
    {kOptQry, onOptQry},
    {kFSAdd, onFSAdd},
    {kFSUpd, onFSUpd},
    {kFSDel, onFSDel},
    {kFSQry, onFSQry},
    {kAuthDef, onAuthDef},
    {kBeginTxnEnhanced, onBeginTxnEnhanced},
    {kVerUpd, onVerUpd},
    {kOpenReg, onOpenReg},
    {kEventLog, onEventLog},
    {kExtendedData, onData},
    {0xF0, onAdmCmd},
    {kCSQryPending, onCSQryPending},
    {kCSStartOp, onCSStartOp},
    {kCSResults, onCSResults},
    {kCSQrySchedules, onCSQrySchedules},
};

}  // namespace

VerbHandler findHandler(std::uint32_t code) {
  auto it = std::find_if(std::begin(kHandlers), std::end(kHandlers), [&](const HandlerRow& r) { return r.code == code; });
  return it == std::end(kHandlers) ? nullptr : it->handler;
}

Bytes buildIdentifyResp(const ServerIdentity& id, Fields& log) {
  // Taken once, so that the frame and its log line show the same date.
  auto date = id.date.value_or(localNetworkDate());
  VerbBuilder b(kIdentifyResp, kIrFixedLen);
  b.u8(kIrKind, id.kind);
  b.u8(kIrCodeSet, id.codeSet);
  b.put(kIrDate, date);
  // The name is added first and so has offset 0; the type starts where the converted name ends. A
  // name of 6 converted bytes gives the pairs (0, 6) and (6, type length). The log below takes the
  // unconverted texts.
  b.var(kIrName, toServerCodeSet(id.codeSet, id.name));
  b.var(kIrType, toServerCodeSet(id.codeSet, id.type));
  // Four numbers fill bytes 21 to 28, right up to the function map at 29.
  for (std::size_t i = 0; i < id.level.size(); i++) b.u16(kIrLevel + 2 * i, id.level[i]);
  b.put(kIrFuncMap, id.funcMap);
  // Four 16-bit numbers need at most 20 digits, 3 dots and the closing null, 24 bytes in all.
  char level[32];
  std::snprintf(level, sizeof level, "%u.%u.%u.%u", id.level[0], id.level[1], id.level[2], id.level[3]);
  log.add("kind", id.kind).add("codeset", id.codeSet).add("date", dateText(date));
  log.add("name", id.name).add("type", id.type).add("level", level).add("map", hexText(id.funcMap));
  return b.finish();
}

}  // namespace zqs
