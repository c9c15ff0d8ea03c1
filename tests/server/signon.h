// The sign-on verbs as the server takes them: SignOn, SignOnEnhanced, the
// SignOnAuth exchange, SignOnAsAdmin and SignOff. Their answers, in order:
//
//   SignOn          -> (node client, server bit 6: nothing until SignOnEnhanced)
//                      SignOnResp; with authentication off, AuthResult too
//   SignOnEnhanced  -> SignOnEResp, then the SignOnResp held back
//   SignOnAuth (16) -> SignOnAuth (16): the client's challenge and the server's
//   SignOnAuth (8)  -> AuthResult
//   SignOnAsAdmin   -> SignOnAsAdminResp
//
// An open-registration session (type 2) is never authenticated and gets no
// AuthResult.
#pragma once

#include "verbs.h"

namespace zqs {

void onSignOn(Conn& conn, const Frame& verb, Fields& log);
void onSignOnEnhanced(Conn& conn, const Frame& verb, Fields& log);
void onSignOnAuth(Conn& conn, const Frame& verb, Fields& log);
void onSignOnAsAdmin(Conn& conn, const Frame& verb, Fields& log);
void onSignOff(Conn& conn, const Frame& verb, Fields& log);

}  // namespace zqs
