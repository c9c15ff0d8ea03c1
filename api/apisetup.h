// The process state of the interface library and the sessions of its
// handles: preparing the process (explicitly by zqvSetUp, or implicitly by
// the first zqvInit and torn down with its handle), signing a handle's
// session on, and ending both.
//
// Process: not prepared (no option object) -> prepared -> not prepared
// again after zqvCleanUp or the implicit tear-down.
#pragma once

#include <cstdint>

#include "zqvapi.h"

struct ApiAnchor;
struct ApiHandleInfo;

// 1 after a successful zqvSetUp until zqvCleanUp.
extern int globalSetup;

extern "C" {

// The start common to every preparation: the core, the trace object
// (tracing off and never on the display), the option object of client
// type 5, and every message to the error log. 0, or 102 with nothing left.
int apiStartCore(void);
// Opens the message repository that the options name, with the error log.
int apiOpenRepository(void);

// The per-process preparation: the common start, the file subsystem, the
// set-up record's directories over the environment's, the platform
// start-up, the message repository and the options (SetAPIConfigOptions). A failure tears down
// what was made and is returned.
int ApiSetUp(int mtFlag, const ApiSetUpBlock* setup, const char* configFile, const char* options);

// Ends the handle *handle (when not 0: transaction, sign-off, session, the
// caller's SIGCHLD handling given back, the node freed, *handle := 0) and,
// unless zqvSetUp is in force, the whole process state. 0, or the handle
// look-up's error.
int ApiCleanUp(uint32_t* handle, int16_t rc);

// Checks the node and owner against the options before anything is
// copied: 400 for a node or owner of more than 64 characters, 2032 for an
// owner and 2033 for a node while the password is generated. Only then is
// the node taken as the node-name option, upper-cased.
int CheckNodeName(ApiAnchor* anchor, const char* node, const char* owner);

// The session's client pointer (for the login callback), the caller's
// SIGCHLD handling saved while the trusted agent runs the session, the
// owner (not while the password is generated) and the platform name. 0.
int apiSessionPrep(ApiAnchor* anchor, const char* owner, const char* applicationType);

// Makes the handle's file-space table when it has none, points it and the
// session's queries at the FROMNODE node when that option is set, and
// (re)loads it from the server: 0, 102, or the load's error.
int GetMyFSTable(ApiHandleInfo* info);

// While the agent runs the session SIGCHLD stays unblocked, so that the
// agent's end is noticed; the caller's mask and action are saved into the
// info block first and put back at the end of the session.
void apiSaveChildSignal(ApiHandleInfo* info);
void apiRestoreChildSignal(ApiHandleInfo* info);

}
