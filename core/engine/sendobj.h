// Sending one object of a transaction group: its insert (or update) verb
// with the name, owner, management class, the 97-byte attribute record and
// the estimated size, then its data verbs (datasend.h), and afterwards a
// second look at the file: one that changed while it was read is reported
// with 153 and its fresh attributes, and the transaction list applies the
// copy group's serialization.
//
// The insert's size estimate: the object data stream's length (the file's
// size plus the stream's 10 bytes) plus one, rounded up to whole KB, plus
// 100 KB after the server refused an estimate; 0 for an object without
// data. Links and mount points give their size as it is (plus 1 KB after a
// refusal).
#pragma once

#include <cstdint>

#include "attrib.h"
#include "backupobj.h"

struct Sess_o;
struct ConfirmSettings;
struct idObject;

enum {
  RC_OBJECT_CHANGED = 153,      // the object changed while it was read
  SD_ESTIMATE_RAISE = 102400,   // what a refused estimate adds the next time
  SD_LINK_ESTIMATE_RAISE = 1024,
};

extern "C" {

// The binding state of an attribute block: what survives a second reading
// of the object's attributes.
struct AttrState {
  void* boundClass;
  uint32_t classNumber;
  uint32_t cgNumber;
  nfDate serverDate;
  uint8_t flags;  // the binding result (bits 0-2) and bit 7
};

void SaveAttrState(const Attrib* attrib, AttrState* state);
void RestoreAttrState(Attrib* attrib, const AttrState* state);

// The insert estimate of a block (see above), with the NODATA test flag 0.
zqUint64_t sdInsertEstimate(const TxnBlock* block);

// Sends the block's verbs and data. 0, or the code that becomes the
// block's state: 152 the object vanished, 153 it changed while read (the
// block then holds the fresh attributes), 155 its compressed data grew
// after some of it was sent, 154 no compressor, a verb, file or confirm
// code, or the callback's answer to code 67 when it was not 140. Sets the
// block's bytesSent and bytesRead. The block's file names are as they
// were on every way out.
int sdSendObj(Sess_o* session, TxnBlock* block, BackupStatusCallback callback, void* userData,
              ConfirmSettings* confirm, int compressAlways, idObject* idCache);

// Whether the local object of a committed block is still the one whose
// copy was stored: no attempt found it changed while it was read, and it
// has not changed since it was last looked at. Anything else, or a failed
// look, says no: a program that deletes local objects after their copy
// was committed must not delete one whose stored copy may differ.
int baStillAsStored(const TxnBlock* block);

}
