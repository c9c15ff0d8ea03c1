// The backup and archive change verbs as the server takes them, each inside
// a transaction the client begins and ends with its vote; what they change
// is stored when the server commits, and nothing when it aborts.
//
//   BackIns, ArchIns  a new backup version or archive copy of the signed-on
//                     node, with the data verbs that follow it in the
//                     transaction; on commit a backup version comes in
//                     active and the active version of its key (file space,
//                     type, both names) goes inactive
//   BackDel           the key's active version goes inactive
//   BackRebind        every version of the key takes the new class
//   BackUpd           the active version takes the owner (selector bit 1)
//                     and the attribute record (bit 2) the verb carries
//   BackRename        every version of the old key takes the new names (the
//                     new key's active version, if any, goes inactive)
//   ArchDel, ArchUpd  the node's archive copy of that id is deleted, or
//                     takes the owner (bit 1), attributes (bit 2) and
//                     description (bit 4) the verb carries
//
// A change that finds nothing to change aborts the transaction with
// --missing-reason (default 2). Names, attribute records and descriptions
// are kept as the verbs carried them, owners as text.
#pragma once

#include "verbs.h"

namespace zqs {

void onBackIns(Conn& conn, const Frame& verb, Fields& log);
void onArchIns(Conn& conn, const Frame& verb, Fields& log);
void onBackDel(Conn& conn, const Frame& verb, Fields& log);
void onBackRebind(Conn& conn, const Frame& verb, Fields& log);
void onBackUpd(Conn& conn, const Frame& verb, Fields& log);
void onBackRename(Conn& conn, const Frame& verb, Fields& log);
void onArchDel(Conn& conn, const Frame& verb, Fields& log);
void onArchUpd(Conn& conn, const Frame& verb, Fields& log);
// A data verb inside a transaction joins the object its last insert began.
void onObjectData(Conn& conn, const Frame& verb, Fields& log);

}  // namespace zqs
