// The file-space and access-rule verbs as the server takes them.
//
//   FSAdd    (in a transaction) a new file space of the signed-on node,
//            numbered one past the node's largest; a name the node has
//            votes the transaction down (--fs-exists-reason, default 19)
//   FSUpd    (in a transaction) the fields the selector names: 1 name,
//            2 type, 4 information bytes, 8 the start and 16 the
//            completion date of the last incremental backup (the server's
//            clock), 32 occupancy, 64 capacity, 128 delimiter
//   FSDel    (in a transaction) what the byte names: 1 the file space and
//            all its objects, 10 its archive copies, 11 its backup versions
//   FSQry    the named node's file spaces whose names match the pattern, as
//            FSQryResp in order of number (occupancy at 37, capacity at
//            45, each high word first); none: abort 2, or a commit
//            (--fs-none commit)
//   AuthDef  (in a transaction) a new access rule of the signed-on node
//   AuthDel  (in a transaction) the node's rule of that number
//   AuthQry  the node's rules as AuthQryResp, in order of number
//
// A change to a number the node does not have votes the transaction down
// with --missing-reason. Another node's objects and file spaces are seen
// only through its access rules: a rule of that node whose node pattern
// matches the signed-on node and whose user pattern matches the session's
// owner opens the objects of its type (10 archive, 11 backup) in its file
// space whose names match its patterns, and lists that file space.
#pragma once

#include "store.h"
#include "verbs.h"

namespace zqs {

void onFSAdd(Conn& conn, const Frame& verb, Fields& log);
void onFSUpd(Conn& conn, const Frame& verb, Fields& log);
void onFSDel(Conn& conn, const Frame& verb, Fields& log);
void onFSQry(Conn& conn, const Frame& verb, Fields& log);
void onAuthDef(Conn& conn, const Frame& verb, Fields& log);
void onAuthDel(Conn& conn, const Frame& verb, Fields& log);
void onAuthQry(Conn& conn, const Frame& verb, Fields& log);

// The rules of node that open its objects of this type (10 archive, 11
// backup; 0 either) to the signed-on session.
std::vector<RuleRecord> rulesOpenTo(Conn& conn, const std::string& node, std::uint8_t type);

}  // namespace zqs
