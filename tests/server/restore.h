// Retrieve and restore as the server streams them.
//
//   ObjRtrv         (in a transaction the client begins) for each listed id
//                   of a backup version (copy type 11) or archive copy (10)
//                   the session may see, in the order listed: BeginObjData
//                   with the id, the stored data verbs, EndObjData with the
//                   id and its reason (0; 5 for an object without data; or
//                   --object-end); ids the server does not have are passed
//                   over. A Confirm after every --stream-confirm objects,
//                   whose reply other than 1 stops the stream. Then EndTxn
//                   as --retrieve-end gives it (default commit).
//   ObjRtrvPartial  as ObjRtrv, with 24 bytes per id: id, offset and
//                   length (u64 each); a range other than 0, 0 comes as
//                   PartialObjData verbs of the stored data's bytes from
//                   offset (at most 32764 a verb), cut at the data's end.
//   NoQueryRestore  (outside a transaction) the backup versions of the file
//                   space that the owner pattern and the name entry's
//                   patterns take (active ones; all with the inactive byte;
//                   those active at the point in time when one is given),
//                   in the order of their restore-order words, in groups:
//                   the server's BeginTxn, per object BackInsNorm (BackIns's
//                   layout) with its names and attributes, its data and
//                   EndObjData; a further name of a hard-linked file (same
//                   file space and inode, type flag 0x100 in its attribute
//                   record) comes without data. A group ends with the
//                   server's EndTxn commit once it holds the sign-on's
//                   maximum objects or has sent the request's byte limit of
//                   data; the client
//                   answers EndTxnResp. --mount-at N sends MediaMount before
//                   the Nth object when the request lets the server ask for
//                   mounts; MediaMountResp 1 goes on, 2 stops, 3 skips the
//                   object, 4 goes on without further mounts. A Confirm
//                   after every --stream-confirm objects gets ConfirmRespNum.
//                   A stop (a reply of 2, an EndTxnResp vote 2) ends the
//                   stream at once. Last comes EndNoQueryRestore with
//                   --restore-end (default 0), 2 when nothing matched.
//                   While it runs the restore is remembered; a request with
//                   the restartable byte restarts a remembered one of the
//                   same node, file space, owner and names at the last
//                   object of its last group the client committed,
//                   or ends at once with reason 37 when there is none. A
//                   restore that ends, or is stopped, is forgotten; one whose
//                   connection is lost stays.
//   VB_RestoreQry   (in a transaction) the named node's remembered restores
//                   whose owner the pattern takes, as VB_RestoreQryResp with
//                   the stored options block
//   CancelRestore   (in a transaction) forgets the node's remembered restore
//                   of that number and point-in-time date; the server ends
//                   the transaction: commit, or --missing-reason
#pragma once

#include "verbs.h"

namespace zqs {

void onObjRtrv(Conn& conn, const Frame& verb, Fields& log);
void onObjRtrvPartial(Conn& conn, const Frame& verb, Fields& log);
void onNoQueryRestore(Conn& conn, const Frame& verb, Fields& log);
void onRestQry(Conn& conn, const Frame& verb, Fields& log);
void onCancelRestore(Conn& conn, const Frame& verb, Fields& log);

}  // namespace zqs
