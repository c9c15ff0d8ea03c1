// The policy-set query as the server answers it: inside a transaction the
// client begins, PSQry names a node; the server sends one PSQryResp with
// the node's policy-set record and ends the transaction with a commit, or,
// when it holds no set for the node, ends it at once with abort reason 2.
//
// The record is a sequence of items, each a u16 length (its 4-byte head
// included), a u16 code and the value, integers big-endian and texts in
// the server's code set:
//
//   2010 domain, 2020 set name, 2030 activation date (7 bytes), 2040 default
//   class name, 2050 u32 default class number, 2060 u32 grace-period class
//   number, 2070 u16, 2080 u16, then per class (in the order stored) 3000
//   holding 3010 name, 3020 u32 number, 3030 description, 3040 u8
//   technique, 3050 u16, 3060 u8 flag, 3070 text, and per copy group (in
//   the order stored) 4000 (backup) or 4001 (archive) holding 4010 name,
//   4020 u32 number, 4030 u16 frequency, 4040-4070 u16 (backup) or 4080 u16
//   (archive), 4090 u8 serialization, 4100 u8 mode, 4110 destination.
#pragma once

#include "policyfile.h"
#include "verbs.h"

namespace zqs {

void onPSQry(Conn& conn, const Frame& verb, Fields& log);

// The policy-set record of a set.
Bytes policyRecord(const PolicySetup& p, std::uint8_t codeSet);
// The longest record a set may have: a PSQryResp is a plain verb, and a
// hostile item of 4 bytes must still fit in front of it.
inline constexpr std::size_t kMaxPolicyRecord = kMaxPlainLen - 8 - 4;

}  // namespace zqs
