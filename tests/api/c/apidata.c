/*
 * A program of C alone that stores objects through libApiZQ and fetches
 * them back: three objects in two transactions (one of them large enough
 * to be compressed when the options allow it), then all of them, by the
 * ids a query of their active versions gives, in caller buffers of 4 bytes
 * and of 1 MB, compared with what was sent. The file space /api must be
 * registered already; what the store held before does not matter.
 *
 *   apidata DIRECTORY NODE PASSWORD
 *
 * Exits with the first failing code's low byte (or 1), or 0 after "done".
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zqvapi.h"

#define OBJECTS 3

/* 0 sends no data, 5000 fits one call, and 300000 needs several steps of 70000. The largest size
   must stay last, because getAll sizes its buffer by the last entry. */
static const uint32_t sizes[OBJECTS] = {0, 5000, 300000};
static uint32_t handle;

/* The result becomes the exit code, so it must not be 0: 2062 gives its low byte 14, while 256,
   whose low byte is 0, gives 1. */
static int failed(const char* call, int rc) {
  printf("%s failed %d\n", call, rc);
  return rc & 0xFF ? rc & 0xFF : 1;
}

/* The caller frees the result; size 0 still allocates one byte. The seed makes the objects differ,
   and i / 97 keeps the pattern from repeating every 256 bytes. With seed 2, byte 100 is (1300 + 2
   + 1) & 0xFF = 23. */
static char* content(uint32_t size, unsigned seed) {
  char* b = malloc(size ? size : 1);
  uint32_t i;
  for (i = 0; i < size; ++i) b[i] = (char)((i * 13 + seed + i / 97) & 0xFF);
  return b;
}

/* Needs an open transaction. The name is bound first, zqvSendObj takes the first piece,
   zqvSendData the rest, and zqvEndSendObj closes the object. */
static int sendOne(int i, const char* data) {
  ApiObjectName name;
  ApiBindResult bound;
  ApiObjectAttributes attr;
  DataBlk blk;
  uint32_t at, step = 70000;
  int16_t rc;
  memset(&name, 0, sizeof name);
  strcpy(name.fs, "/api");
  strcpy(name.hl, "/cdir");
  sprintf(name.ll, "/obj%d", i);
  name.objType = ZQV_OBJ_FILE;
  memset(&bound, 0, sizeof bound);
  bound.version = 1;
  if ((rc = zqvBindMC(handle, &name, ZQV_SEND_BACKUP, &bound)) != 0) return failed("zqvBindMC", rc);
  memset(&attr, 0, sizeof attr);
  attr.version = 1;
  attr.sizeEst.lo = sizes[i];
  memset(&blk, 0, sizeof blk);
  blk.version = 1;
  blk.bufferPtr = (char*)data;
  blk.bufferLen = sizes[i] < step ? sizes[i] : step;
  if ((rc = zqvSendObj(handle, ZQV_SEND_BACKUP, NULL, &name, &attr, &blk)) != 0) return failed("zqvSendObj", rc);
  /* Moves on by what the call reports as taken, not by what was offered. If each piece is taken
     whole, 300000 bytes continue at 70000, 140000, 210000 and 280000, the last piece being 20000.
     Size 0 skips the loop. */
  for (at = blk.numBytes; at < sizes[i]; at += blk.numBytes) {
    blk.bufferPtr = (char*)data + at;
    blk.bufferLen = sizes[i] - at < step ? sizes[i] - at : step;
    if ((rc = zqvSendData(handle, &blk)) != 0) return failed("zqvSendData", rc);
  }
  if ((rc = zqvEndSendObj(handle)) != 0) return failed("zqvEndSendObj", rc);
  return 0;
}

/* The ids of the active versions of /cdir/obj0 to obj2, each once. */
static int activeIds(zqUint64_t* ids) {
  ApiObjectName name;
  ApiBackupQuery q;
  ApiBackupQueryResponse r;
  DataBlk d;
  int found[OBJECTS] = {0};
  int i;
  int16_t rc;
  memset(&name, 0, sizeof name);
  strcpy(name.fs, "/api");
  strcpy(name.hl, "/cdir");
  strcpy(name.ll, "/obj*");
  name.objType = ZQV_OBJ_FILE;
  memset(&q, 0, sizeof q);
  q.version = 1;
  q.objName = &name;
  q.objState = ZQV_STATE_ACTIVE;
  if ((rc = zqvBeginQuery(handle, ZQV_QRY_BACKUP, &q)) != 0) return failed("zqvBeginQuery", rc);
  for (;;) {
    memset(&r, 0, sizeof r);
    r.version = 1;
    memset(&d, 0, sizeof d);
    d.version = 1;
    d.bufferLen = sizeof r;
    d.bufferPtr = (char*)&r;
    if ((rc = zqvGetNextQObj(handle, &d)) != ZQV_RC_MORE_DATA_PENDING) break;
    for (i = 0; i < OBJECTS; ++i) {
      char ll[16];
      sprintf(ll, "/obj%d", i);
      /* The pattern also matches names such as /obj10 left in the store, so only exact names
         count. */
      if (strcmp(r.objName.ll, ll) != 0) continue;
      if (found[i]++) return failed("two active versions of one object", 1);
      ids[i] = r.objId;
    }
  }
  if (rc != ZQV_RC_END_OF_DATA) return failed("zqvGetNextQObj", rc);
  if ((rc = zqvEndQuery(handle)) != 0) return failed("zqvEndQuery", rc);
  /* The index is reported plus one, so that object 0 does not look like code 0. */
  for (i = 0; i < OBJECTS; ++i)
    if (!found[i]) return failed("an object the query did not find", i + 1);
  return 0;
}

/* Fetches the objects in the order of the id list through a buffer of cap bytes, and compares each
   with data. */
static int getAll(char** data, uint32_t cap) {
  zqUint64_t ids[OBJECTS];
  ApiGetList list;
  DataBlk blk;
  char* buf;
  char* got;
  int i;
  int16_t rc;
  if ((rc = activeIds(ids)) != 0) return rc;
  buf = malloc(cap);
  got = malloc(sizes[OBJECTS - 1] + cap);
  memset(&list, 0, sizeof list);
  list.version = 1;
  list.numObjId = OBJECTS;
  list.objId = ids;
  if ((rc = zqvBeginGetData(handle, 0, ZQV_GET_BACKUP, &list)) != 0) return failed("zqvBeginGetData", rc);
  for (i = 0; i < OBJECTS; ++i) {
    uint32_t have = 0;
    memset(&blk, 0, sizeof blk);
    blk.version = 1;
    blk.bufferLen = cap;
    blk.bufferPtr = buf;
    rc = zqvGetObj(handle, &ids[i], &blk);
    /* The first piece comes from zqvGetObj and the later ones from zqvGetData, all through the
       same block. The piece that arrives with ZQV_RC_END_OF_DATA may hold bytes too, so it is
       copied before the loop ends. */
    for (;;) {
      if (rc != ZQV_RC_MORE_DATA_PENDING && rc != ZQV_RC_END_OF_DATA) return failed("zqvGetData", rc);
      /* Checked before the copy, which keeps it within got. */
      if (have + blk.numBytes > sizes[i]) return failed("more data than was sent", 1);
      memcpy(got + have, buf, blk.numBytes);
      have += blk.numBytes;
      if (rc == ZQV_RC_END_OF_DATA) break;
      rc = zqvGetData(handle, &blk);
    }
    if (have != sizes[i] || memcmp(got, data[i], have) != 0) return failed("compare", i + 1);
    if ((rc = zqvEndGetObj(handle)) != 0) return failed("zqvEndGetObj", rc);
  }
  if ((rc = zqvEndGetData(handle)) != 0) return failed("zqvEndGetData", rc);
  free(buf);
  free(got);
  return 0;
}

int main(int argc, char** argv) {
  ApiSetUpBlock setup;
  ApiVersion version;
  char* data[OBJECTS];
  uint16_t reason = 0;
  int i, rc;

  if (argc != 4) {
    fprintf(stderr, "usage: apidata DIRECTORY NODE PASSWORD\n");
    return 2;
  }
  memset(&setup, 0, sizeof setup);
  setup.version = 2;
  snprintf(setup.zqviDir, sizeof setup.zqviDir, "%s", argv[1]);
  snprintf(setup.zqviLog, sizeof setup.zqviLog, "%s", argv[1]);
  snprintf(setup.logName, sizeof setup.logName, "capi.log");
  if ((rc = zqvSetUp(0, &setup)) != ZQV_RC_OK) return failed("zqvSetUp", rc);
  zqvQueryApiVersion(&version);
  if ((rc = zqvInit(&handle, &version, argv[2], NULL, argv[3], "CPROGRAM", NULL, NULL)) != 0)
    return failed("zqvInit", rc);
  for (i = 0; i < OBJECTS; ++i) data[i] = content(sizes[i], (unsigned)i);

  if ((rc = zqvBeginTxn(handle)) != 0) return failed("zqvBeginTxn", rc);
  if ((rc = sendOne(0, data[0])) != 0 || (rc = sendOne(1, data[1])) != 0) return rc;
  if ((rc = zqvEndTxn(handle, ZQV_VOTE_COMMIT, &reason)) != 0) return failed("zqvEndTxn", rc);
  if ((rc = zqvBeginTxn(handle)) != 0) return failed("zqvBeginTxn", rc);
  if ((rc = sendOne(2, data[2])) != 0) return rc;
  if ((rc = zqvEndTxn(handle, ZQV_VOTE_COMMIT, &reason)) != 0) return failed("zqvEndTxn", rc);

  /* Both transactions are committed before anything is read back. Each pass queries the ids
     afresh, and data must live until both have compared against it. */
  if ((rc = getAll(data, 4)) != 0 || (rc = getAll(data, 1 << 20)) != 0) return rc;

  for (i = 0; i < OBJECTS; ++i) free(data[i]);
  if ((rc = zqvTerminate(handle)) != ZQV_RC_OK) return failed("zqvTerminate", rc);
  if ((rc = zqvCleanUp(0)) != ZQV_RC_OK) return failed("zqvCleanUp", rc);
  printf("done\n");
  return 0;
}
