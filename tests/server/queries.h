// The backup and archive queries as the server answers them: inside a
// transaction the client begins, one answer verb per match and then the
// server's EndTxn, commit, or abort reason 2 when nothing matched.
//
//   BackActiveQry  the active versions of one file space of the signed-on
//                  node, of the type asked (255: any), as BackActiveQryResp
//   BackQry        the named node's versions of one file space whose type,
//                  high-level and low-level names and owner match the
//                  patterns, in the state asked (1 active, 2 inactive,
//                  other both); with a point in time, only the versions
//                  that were active then; as BackQryResp, or
//                  BackQryRespEnhanced2 (--query-form)
//   ArchQry        the named node's archive copies of one file space by
//                  type, names, owner and description patterns (an empty
//                  description pattern takes any) and the two date ranges
//                  (bounds included), as ArchQryResp or ArchQryRespEnhanced2
//   ArchDescQry    the distinct description and owner pairs of the named
//                  node's archive copies by description and owner pattern
//                  and insertion range, as ArchDescQryResp: the description,
//                  the owner, the number of copies, the node, the latest
//                  insertion date (with --desc-number filespace one answer
//                  per description, owner and file space, the number being
//                  the file space's); with --desc-confirm a Confirm after
//                  every N answers, whose reply other than 1 ends them
//                  (commit)
//
// Patterns are matched as pattern.h says, names byte for byte as stored.
// Answers come in order of file space, names and id. The flag bytes of the
// answers are 1, the media class is --media-class. Another node's objects
// are seen through its access rules (filespaces.h).
#pragma once

#include "store.h"
#include "verbs.h"

namespace zqs {

void onBackActiveQry(Conn& conn, const Frame& verb, Fields& log);
void onBackQry(Conn& conn, const Frame& verb, Fields& log);
void onArchQry(Conn& conn, const Frame& verb, Fields& log);
void onArchDescQry(Conn& conn, const Frame& verb, Fields& log);

// The objects of node that the signed-on session may see.
// The objects the hostile switches add beside first, when the switch is
// on and has not played on the connection: copies of first under five
// names a client must refuse; a link "lnk" to --link-target beside first and a copy
// of first below it, both stored now so that their data can be sent.
std::vector<ObjectRecord> hostileNameCopies(Conn& conn, const ObjectRecord& first);
std::vector<ObjectRecord> hostileLinkParent(Conn& conn, const ObjectRecord& first);
std::vector<ObjectRecord> visibleObjects(Conn& conn, const std::string& node, bool archive, std::uint32_t fsid,
                                         const ObjectFilter& filter = {});
// Whether the signed-on session may see the object.
bool maySee(Conn& conn, const ObjectRecord& o);

}  // namespace zqs
