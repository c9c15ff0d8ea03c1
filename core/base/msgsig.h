// The insert signature of every message the program knows (see msgfmt.h),
// generated from the message source at build time. A repository text is
// used only when its conversions take exactly these arguments.
#pragma once

// NULL for a number the program does not know: such a text may hold no
// argument-taking conversion.
const char* msgExpectedSignature(unsigned number);

// Replaces the table for the messages of a test (NULL restores the built one).
void msgSetSignatureLookup(const char* (*lookup)(unsigned number));
// The signature the reader holds a text of this number to.
const char* msgSignatureOf(unsigned number);
