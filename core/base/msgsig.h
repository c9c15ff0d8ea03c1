// The insert signature of every message the program knows (see msgfmt.h),
// generated from the message source at build time. A repository text is
// used only when its conversions take exactly these arguments.
#pragma once

// NULL for a number the program does not know: such a text may hold no
// argument-taking conversion.
const char* msgExpectedSignature(unsigned number);
