// The password verbs as the server takes them, each inside a transaction
// that the client ends with its vote:
//
//   VerUpd   the signed-on node's (or administrator's) password changes
//            from the current one to the new one, both enciphered under the
//            session key when the session was authenticated; a wrong
//            current password votes the transaction down (--password-reject)
//   OpenReg  in an open-registration session, the node signed on registers
//            with its password and contact; a node the server knows votes
//            it down (--registered-reason)
//
// The change is made when the server commits.
#pragma once

#include <string>

#include "verbs.h"

namespace zqs {

void onVerUpd(Conn& conn, const Frame& verb, Fields& log);
void onOpenReg(Conn& conn, const Frame& verb, Fields& log);

// A password as the client gave it against the stored one: compared without
// regard to case (the client upper-cases what it sends) and in constant time.
bool samePassword(std::string given, std::string stored);
std::string upperText(std::string s);

}  // namespace zqs
