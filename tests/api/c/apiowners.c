/*
 * A program of C alone, run by a user without privileges, beside objects
 * of another owner that the super-user stored on the same node under
 * /cq/d (a backup version /cq/d/theirs, archive copies of /cq/d/x and
 * /cq/d/y): it stores a backup version /cq/d/mine and an archive copy of
 * /cq/d/x of its own, lists the node's objects, and tries to update,
 * delete and store objects of the other owner and of its own. Each attempt prints one
 * line "STEP RC"; the test judges the codes and the store.
 *
 *   apiowners DIRECTORY NODE PASSWORD OTHER-OWNER
 *
 * Exits 1 when a step it needs fails, or 0 after "done".
 */
#include <stdio.h>
#include <string.h>

#include "zqvapi.h"

static uint32_t handle;

static void setName(ApiObjectName* n, const char* ll) {
  memset(n, 0, sizeof *n);
  strcpy(n->fs, "/cq");
  strcpy(n->hl, "/d");
  strcpy(n->ll, ll);
  n->objType = ZQV_OBJ_FILE;
}

static void setAttr(ApiObjectAttributes* attr, const char* owner, char* info) {
  memset(attr, 0, sizeof *attr);
  attr->version = 1;
  snprintf(attr->owner, sizeof attr->owner, "%s", owner);
  attr->sizeEst.lo = 5;
  attr->objInfo = info;
  attr->objInfoLen = (uint16_t)(strlen(info) + 1);
}

/* One object of a few bytes in its own transaction, as the owner given. */
static int16_t store(const char* ll, int sendType, const char* owner) {
  ApiObjectName n;
  ApiBindResult bind;
  ApiObjectAttributes attr;
  ApiArchiveSendBlock ab;
  DataBlk d;
  char bytes[] = "hello", info[] = "mine";
  uint16_t reason = 0;
  int16_t rc, end;
  setName(&n, ll);
  memset(&bind, 0, sizeof bind);
  bind.version = 1;
  setAttr(&attr, owner, info);
  ab.version = 1;
  ab.description = info;
  memset(&d, 0, sizeof d);
  d.version = 1;
  d.bufferLen = 5;
  d.bufferPtr = bytes;
  if ((rc = zqvBeginTxn(handle)) != 0) return rc;
  if ((rc = zqvBindMC(handle, &n, (uint32_t)sendType, &bind)) == 0 &&
      (rc = zqvSendObj(handle, sendType, &ab, &n, &attr, &d)) == 0)
    rc = zqvEndSendObj(handle);
  end = zqvEndTxn(handle, rc == 0 ? ZQV_VOTE_COMMIT : ZQV_VOTE_ABORT, &reason);
  return rc != 0 ? rc : end;
}

struct Listed {
  uint32_t mineCg, theirsCg;
  zqUint64_t mineId, theirsId, highest;
};

/* The active versions and the archive copies of /cq/d, every owner's. */
static int list(struct Listed* l, const char* other) {
  ApiObjectName n;
  ApiBackupQuery bq;
  ApiBackupQueryResponse br;
  ApiArchiveQuery aq;
  ApiArchiveQueryResponse ar;
  DataBlk d;
  char all[] = "*";
  int16_t rc;
  setName(&n, "/*");
  memset(&bq, 0, sizeof bq);
  bq.version = 1;
  bq.objName = &n;
  bq.objState = ZQV_STATE_ACTIVE;
  if ((rc = zqvBeginQuery(handle, ZQV_QRY_BACKUP, &bq)) != 0) return printf("backup-query %d\n", rc), 1;
  for (;;) {
    memset(&br, 0, sizeof br);
    br.version = 2;
    d.version = 1;
    d.bufferLen = sizeof br;
    d.bufferPtr = (char*)&br;
    if ((rc = zqvGetNextQObj(handle, &d)) != ZQV_RC_MORE_DATA_PENDING) break;
    printf("backup %s%s owner=%s\n", br.objName.hl, br.objName.ll, br.owner);
    if (strcmp(br.objName.ll, "/mine") == 0) l->mineCg = br.copyGroup;
    if (strcmp(br.objName.ll, "/theirs") == 0) l->theirsCg = br.copyGroup;
  }
  zqvEndQuery(handle);
  setName(&n, "/x");
  memset(&aq, 0, sizeof aq);
  aq.version = 1;
  aq.objName = &n;
  aq.insDateUpper.year = 0xFFFF;
  aq.expDateUpper.year = 0xFFFF;
  aq.descr = all;
  if ((rc = zqvBeginQuery(handle, ZQV_QRY_ARCHIVE, &aq)) != 0) return printf("archive-query %d\n", rc), 1;
  for (;;) {
    memset(&ar, 0, sizeof ar);
    ar.version = 1;
    d.version = 1;
    d.bufferLen = sizeof ar;
    d.bufferPtr = (char*)&ar;
    if ((rc = zqvGetNextQObj(handle, &d)) != ZQV_RC_MORE_DATA_PENDING) break;
    printf("archive %s%s owner=%s id=%lu\n", ar.objName.hl, ar.objName.ll, ar.owner, (unsigned long)ar.objId.lo);
    if (strcmp(ar.owner, other) == 0)
      l->theirsId = ar.objId;
    else
      l->mineId = ar.objId;
    if (ar.objId.lo > l->highest.lo) l->highest = ar.objId;
  }
  zqvEndQuery(handle);
  return l->mineCg && l->theirsCg && l->mineId.lo && l->theirsId.lo ? 0 : (printf("listing incomplete\n"), 1);
}

static int16_t deleteArchive(zqUint64_t id) {
  ApiDeleteInfo del;
  memset(&del, 0, sizeof del);
  del.archInfo.version = 1;
  del.archInfo.objId = id;
  return zqvDeleteObj(handle, ZQV_DEL_ARCHIVE, del);
}

static int16_t deleteBackup(const char* ll, uint32_t cg) {
  ApiDeleteInfo del;
  ApiObjectName n;
  setName(&n, ll);
  memset(&del, 0, sizeof del);
  del.backInfo.version = 1;
  del.backInfo.objName = &n;
  del.backInfo.copyGroup = cg;
  return zqvDeleteObj(handle, ZQV_DEL_BACKUP, del);
}

static int16_t update(const char* ll, int sendType, const char* owner, uint32_t act) {
  ApiObjectName n;
  ApiObjectAttributes attr;
  char info[] = "changed";
  setName(&n, ll);
  setAttr(&attr, owner, info);
  return zqvUpdateObj(handle, sendType, NULL, &n, &attr, act);
}

int main(int argc, char** argv) {
  ApiSetUpBlock setup;
  ApiVersion version;
  ApiRegisterFSBlock reg;
  struct Listed l;
  zqUint64_t unlisted;
  char fs[] = "/cq", type[] = "CQ";
  const char* other;
  uint16_t reason = 0;
  int16_t rc;

  if (argc != 5) {
    fprintf(stderr, "usage: apiowners DIRECTORY NODE PASSWORD OTHER-OWNER\n");
    return 2;
  }
  other = argv[4];
  memset(&setup, 0, sizeof setup);
  setup.version = 2;
  snprintf(setup.zqviDir, sizeof setup.zqviDir, "%s", argv[1]);
  snprintf(setup.zqviLog, sizeof setup.zqviLog, "%s", argv[1]);
  snprintf(setup.logName, sizeof setup.logName, "cowners.log");
  if ((rc = zqvSetUp(0, &setup)) != ZQV_RC_OK) return printf("zqvSetUp %d\n", rc), 1;
  zqvQueryApiVersion(&version);
  if ((rc = zqvInit(&handle, &version, argv[2], NULL, argv[3], "CPROGRAM", NULL, NULL)) != 0)
    return printf("zqvInit %d\n", rc), 1;
  memset(&reg, 0, sizeof reg);
  reg.version = 1;
  reg.fsName = fs;
  reg.fsType = type;
  /* The super-user's objects are there already: 2062, registered. */
  if ((rc = zqvRegisterFS(handle, &reg)) != 0 && rc != 2062) return printf("zqvRegisterFS %d\n", rc), 1;

  /* Its own objects, with the owner left to the library. */
  if ((rc = store("/mine", ZQV_SEND_BACKUP, "")) != 0) return printf("store-backup %d\n", rc), 1;
  if ((rc = store("/x", ZQV_SEND_ARCHIVE, "")) != 0) return printf("store-archive %d\n", rc), 1;
  printf("store-as-other %d\n", store("/forged", ZQV_SEND_BACKUP, other));

  memset(&l, 0, sizeof l);
  if (list(&l, other) != 0) return 1;
  unlisted = l.highest;
  unlisted.lo += 100;

  printf("update-their-backup %d\n", update("/theirs", ZQV_SEND_BACKUP, "", ZQV_UPD_INFO));
  printf("update-their-archive %d\n", update("/y", ZQV_SEND_ARCHIVE, "", ZQV_UPD_INFO));
  printf("update-shared-archive %d\n", update("/x", ZQV_SEND_ARCHIVE, "", ZQV_UPD_INFO));
  printf("give-away-my-backup %d\n", update("/mine", ZQV_SEND_BACKUP, other, ZQV_UPD_OWNER));
  printf("update-my-backup %d\n", update("/mine", ZQV_SEND_BACKUP, "", ZQV_UPD_INFO));

  if ((rc = zqvBeginTxn(handle)) != 0) return printf("zqvBeginTxn %d\n", rc), 1;
  printf("delete-their-archive %d\n", deleteArchive(l.theirsId));
  printf("delete-their-backup %d\n", deleteBackup("/theirs", l.theirsCg));
  printf("delete-unlisted-archive %d\n", deleteArchive(unlisted));
  printf("delete-unlisted-backup %d\n", deleteBackup("/never", l.mineCg));
  printf("delete-my-archive %d\n", deleteArchive(l.mineId));
  printf("delete-my-backup %d\n", deleteBackup("/mine", l.mineCg));
  printf("commit %d\n", zqvEndTxn(handle, ZQV_VOTE_COMMIT, &reason));

  if ((rc = zqvTerminate(handle)) != ZQV_RC_OK) return printf("zqvTerminate %d\n", rc), 1;
  if ((rc = zqvCleanUp(0)) != ZQV_RC_OK) return printf("zqvCleanUp %d\n", rc), 1;
  printf("done\n");
  return 0;
}
