// File spaces of the interface library, and the entry steps that the
// calls which change the node's server records share.
#pragma once

#include <cstdint>

#include "zqvapi.h"

struct ApiAnchor;
struct ApiHandleInfo;

extern "C" {

// The handle looked up and its call-order event raised: 0 and *out, or
// the first error.
int apiOpenCall(uint32_t handle, int16_t event, ApiAnchor** out);
// A signed-on session whose file-space table is the node's own: 0; the
// sign-on's error; 2300 while FROMNODE is set (the table is then another
// node's, and a change through its numbers would act on whatever own file
// space shares one).
int apiOwnNodeChange(ApiAnchor* anchor);
// 1 while the FROMNODE option is set.
int apiFromNodeSet(const ApiHandleInfo* info);

// Sends the file-space query for q's name or pattern, to the FROMNODE node
// when that is set (the session's query node then too), else to the own
// node; the query's error.
int beginQueryFS(ApiAnchor* anchor, const ApiFileSpaceQuery* q);
// The next file space into the caller's ApiFSQueryResponse (of the version
// it holds); *size := the record's size. 0; 121 at the end; 2001, 2009,
// 2065, 2210 for the caller's block; the reader's error.
int getNextFS(ApiAnchor* anchor, DataBlk* out, uint32_t* size);

}
