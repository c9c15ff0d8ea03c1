// The insert signature of every message the program knows (see msgfmt.h),
// generated from the message source at build time. A repository text is
// used only when its conversions take exactly these arguments.
#pragma once

// NULL for a number the program does not know: such a text may hold no
// argument-taking conversion.
const char* msgExpectedSignature(unsigned number);

// Where the reader takes the signatures from; a test installs its own for
// the messages it makes up.
struct msgSignatureReaders {
  const char* (*expected)(unsigned number);  // as msgExpectedSignature
};

// Installs the readers (NULL, or a null slot: the built table).
void msgSetSignatureReaders(const msgSignatureReaders* readers);

// The signature the reader holds a text of this number to.
const char* msgSignatureOf(unsigned number);
