/* zqvexample: signs on, stores one object, finds it and reads it back.
 *
 *   cc zqvexample.c -lApiZQ -o zqvexample
 *   ./zqvexample NODE PASSWORD
 *
 * The library reads zqv.sys and its messages from its installation
 * directory, or from the directory ZQVI_DIR names.
 */
#include <stdio.h>
#include <string.h>

#include "zqvapi.h"

static int failed(uint32_t handle, const char* call, int16_t rc) {
  char text[ZQV_RC_MSG_SIZE];
  zqvRCMsg(handle, rc, text);
  fprintf(stderr, "%s: %s\n", call, text);
  return 1;
}

int main(int argc, char** argv) {
  ApiVersion version;
  ApiRegisterFSBlock fs;
  ApiObjectName name;
  ApiBindResult bound;
  ApiObjectAttributes attr;
  ApiBackupQuery query;
  ApiBackupQueryResponse found;
  ApiGetList list;
  DataBlk blk;
  char data[] = "Hello from zqvexample.";
  char fsName[] = "/example", fsType[] = "EXAMPLE", back[64];
  uint32_t handle = 0;
  uint16_t reason = 0;
  int16_t rc;

  if (argc != 3) {
    fprintf(stderr, "usage: zqvexample NODE PASSWORD\n");
    return 2;
  }
  zqvQueryApiVersion(&version);
  if ((rc = zqvInit(&handle, &version, argv[1], NULL, argv[2], "EXAMPLE", NULL, NULL)) != 0)
    return failed(handle, "zqvInit", rc);

  /* The file space the object is kept in (2062: it is registered already). */
  memset(&fs, 0, sizeof fs);
  fs.version = 1;
  fs.fsName = fsName;
  fs.fsType = fsType;
  if ((rc = zqvRegisterFS(handle, &fs)) != 0 && rc != 2062) return failed(handle, "zqvRegisterFS", rc);

  /* One object, sent in a transaction of its own. */
  memset(&name, 0, sizeof name);
  strcpy(name.fs, fsName);
  strcpy(name.hl, "/greetings");
  strcpy(name.ll, "/hello");
  name.objType = ZQV_OBJ_FILE;
  memset(&bound, 0, sizeof bound);
  bound.version = 1;
  memset(&attr, 0, sizeof attr);
  attr.version = 1;
  attr.sizeEst.lo = sizeof data;
  memset(&blk, 0, sizeof blk);
  blk.version = 1;
  blk.bufferPtr = data;
  blk.bufferLen = sizeof data;
  if ((rc = zqvBeginTxn(handle)) != 0) return failed(handle, "zqvBeginTxn", rc);
  if ((rc = zqvBindMC(handle, &name, ZQV_SEND_BACKUP, &bound)) != 0) return failed(handle, "zqvBindMC", rc);
  if ((rc = zqvSendObj(handle, ZQV_SEND_BACKUP, NULL, &name, &attr, &blk)) != 0)
    return failed(handle, "zqvSendObj", rc);
  if ((rc = zqvEndSendObj(handle)) != 0) return failed(handle, "zqvEndSendObj", rc);
  if ((rc = zqvEndTxn(handle, ZQV_VOTE_COMMIT, &reason)) != 0) return failed(handle, "zqvEndTxn", rc);

  /* Its active backup version, and the identifier to fetch it by. */
  memset(&query, 0, sizeof query);
  query.version = 1;
  query.objName = &name;
  query.objState = ZQV_STATE_ACTIVE;
  if ((rc = zqvBeginQuery(handle, ZQV_QRY_BACKUP, &query)) != 0) return failed(handle, "zqvBeginQuery", rc);
  memset(&found, 0, sizeof found);
  found.version = 2;
  blk.bufferPtr = (char*)&found;
  blk.bufferLen = sizeof found;
  if ((rc = zqvGetNextQObj(handle, &blk)) != ZQV_RC_MORE_DATA_PENDING) return failed(handle, "zqvGetNextQObj", rc);
  /* A name has one active version: the rest of the answer is not needed. */
  if ((rc = zqvEndQuery(handle)) != 0) return failed(handle, "zqvEndQuery", rc);

  /* The object's data back. */
  memset(&list, 0, sizeof list);
  list.version = 1;
  list.numObjId = 1;
  list.objId = &found.objId;
  if ((rc = zqvBeginGetData(handle, 0, ZQV_GET_BACKUP, &list)) != 0) return failed(handle, "zqvBeginGetData", rc);
  memset(back, 0, sizeof back);
  blk.bufferPtr = back;
  blk.bufferLen = sizeof back - 1;
  if ((rc = zqvGetObj(handle, &found.objId, &blk)) != ZQV_RC_END_OF_DATA) return failed(handle, "zqvGetObj", rc);
  if ((rc = zqvEndGetObj(handle)) != 0) return failed(handle, "zqvEndGetObj", rc);
  if ((rc = zqvEndGetData(handle)) != 0) return failed(handle, "zqvEndGetData", rc);
  printf("%s%s%s: %s\n", name.fs, name.hl, name.ll, back);

  if ((rc = zqvTerminate(handle)) != 0) return failed(handle, "zqvTerminate", rc);
  return 0;
}
