// The facts of the current sign-on: the session every controller uses and
// the node and owner the program acts for. Acting for another node is how
// an access rule lets a user restore or retrieve another node's files.
#pragma once

#include "session.h"
#include "zqtypes.h"

// The kinds of deletion cgGetDeleteState asks about.
enum deleteState_t { DELETE_ARCHIVE = 1, DELETE_BACKUP = 2, DELETE_EITHER = 3 };

class DcgAppState {
 public:
  DcgAppState() = default;
  virtual ~DcgAppState();
  DcgAppState(const DcgAppState&) = delete;
  DcgAppState& operator=(const DcgAppState&) = delete;

  // The session is not owned: the shut-down sequence deletes it.
  void cgSetCurrentSession(Sess_o* session) { currentSession = session; }
  Sess_o* cgGetCurrentSession() { return currentSession; }
  // Keeps heap copies; a null text leaves that field empty.
  void cgSetFromNodeOwner(const char* node, const char* owner);
  // Copies into the caller's buffers, each of at least kNameBuffer bytes;
  // an empty field gives "".
  void cgGetFromNodeOwner(char* node, char* owner);
  // 1 when the sign-on allows the deletion kind for the node acted for.
  zqBool_t cgGetDeleteState(deleteState_t kind);
  // 1 when the server offers restartable restores.
  zqBool_t cgGetRestartableState();

  static constexpr int kNameBuffer = 65;  // a node or owner name and its terminator

 private:
  Sess_o* currentSession = nullptr;
  char* fromNode = nullptr;
  char* fromOwner = nullptr;
};
