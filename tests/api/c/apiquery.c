/*
 * A program of C alone that lists and deletes its node's objects through
 * libApiZQ: backup versions stored (one name twice, so that one version
 * turns inactive) and archive copies that share a name; every kind of
 * query over them; a query read with too small a buffer and ended early,
 * after which the session still answers; an archive copy and a backup
 * version deleted and the result checked with further queries.
 *
 *   apiquery DIRECTORY NODE PASSWORD
 *
 * Exits with the first failing code's low byte (or 1), or 0 after "done".
 */
#include <stdio.h>
#include <string.h>

#include "zqvapi.h"

/* Stores five objects under /cq, then counts them with backup and archive queries before and after
   two deletions, comparing each count with a fixed number. The steps depend on each other: main
   signs on and fills the handle that the helpers share, the stores create the versions the queries
   expect, and the last query of main supplies the copy group that the deletion needs. The query
   helpers return a count or a negated exit code, which check turns back into a result main can
   return. */
static uint32_t handle;

/* The result is never 0, so main can return it as it is: 2062 gives 14, while 256, whose low byte
   is 0, gives 1. Being positive, it can also be negated to set it apart from a record count. */
static int failed(const char* call, int rc) {
  printf("%s failed %d\n", call, rc);
  return rc & 0xFF ? rc & 0xFF : 1;
}

/* hl and ll must fit their arrays with the closing null, since strcpy checks no length. */
static void setName(ApiObjectName* n, const char* hl, const char* ll, uint8_t type) {
  memset(n, 0, sizeof *n);
  strcpy(n->fs, "/cq");
  strcpy(n->hl, hl);
  strcpy(n->ll, ll);
  n->objType = type;
}

/* Each object gets a transaction of its own, so a second store of the same name meets a version
   already committed. descr matters to archive copies; the backups pass NULL. */
static int store(const char* ll, int sendType, const char* descr) {
  ApiObjectName n;
  ApiBindResult bind;
  ApiObjectAttributes attr;
  ApiArchiveSendBlock ab;
  DataBlk d;
  char bytes[] = "hello", info[] = "cinfo";
  uint16_t reason = 0;
  int16_t rc;
  setName(&n, "/d", ll, ZQV_OBJ_FILE);
  memset(&bind, 0, sizeof bind);
  bind.version = 1;
  memset(&attr, 0, sizeof attr);
  attr.version = 1;
  attr.sizeEst.lo = 5;
  attr.objInfo = info;
  /* Counts the closing null, so 6 bytes for cinfo, whereas the 5 data bytes below leave theirs out
     and match the size estimate. */
  attr.objInfoLen = sizeof info;
  ab.version = 1;
  ab.description = (char*)descr;
  memset(&d, 0, sizeof d);
  d.version = 1;
  d.bufferLen = 5;
  d.bufferPtr = bytes;
  if ((rc = zqvBeginTxn(handle)) != 0) return failed("zqvBeginTxn", rc);
  if ((rc = zqvBindMC(handle, &n, (uint32_t)sendType, &bind)) != 0) return failed("zqvBindMC", rc);
  if ((rc = zqvSendObj(handle, sendType, &ab, &n, &attr, &d)) != 0) return failed("zqvSendObj", rc);
  if ((rc = zqvEndSendObj(handle)) != 0) return failed("zqvEndSendObj", rc);
  if ((rc = zqvEndTxn(handle, ZQV_VOTE_COMMIT, &reason)) != 0) return failed("zqvEndTxn", rc);
  return 0;
}

/* The records of a backup query; the last one's copy group in *cg. */
static int backups(uint8_t state, uint32_t* cg) {
  ApiObjectName n;
  ApiBackupQuery q;
  ApiBackupQueryResponse r;
  DataBlk d;
  int count = 0;
  int16_t rc;
  setName(&n, "/d", "/*", ZQV_OBJ_ANY);
  memset(&q, 0, sizeof q);
  q.version = 2;
  q.objName = &n;
  q.objState = state;
  if ((rc = zqvBeginQuery(handle, ZQV_QRY_BACKUP, &q)) != 0) return -failed("zqvBeginQuery backup", rc);
  for (;;) {
    /* One record serves every call, so it is wiped to leave nothing of the previous version, and
       its version number has to be set again. */
    memset(&r, 0, sizeof r);
    r.version = 2;
    d.version = 1;
    d.bufferLen = sizeof r;
    d.bufferPtr = (char*)&r;
    if ((rc = zqvGetNextQObj(handle, &d)) != ZQV_RC_MORE_DATA_PENDING) break;
    ++count;
    if (cg) *cg = r.copyGroup;
    printf("backup %s%s%s state %u\n", r.objName.fs, r.objName.hl, r.objName.ll, (unsigned)r.objState);
  }
  /* The loop ends on any code that brings no record. Code 2 passes as an empty result only while
     nothing has been counted; after a record it is a failure. */
  if (rc != ZQV_RC_END_OF_DATA && !(rc == 2 && count == 0)) return -failed("zqvGetNextQObj backup", rc);
  if ((rc = zqvEndQuery(handle)) != 0) return -failed("zqvEndQuery", rc);
  return count;
}

/* The archive copies of /cq/d/x; the first one's identifier in *id. */
static int archives(zqUint64_t* id) {
  ApiObjectName n;
  ApiArchiveQuery q;
  ApiArchiveQueryResponse r;
  DataBlk d;
  char all[] = "*";
  int count = 0;
  int16_t rc;
  setName(&n, "/d", "/x", ZQV_OBJ_FILE);
  memset(&q, 0, sizeof q);
  q.version = 1;
  q.objName = &n;
  /* The memset would leave both upper bounds at year 0; the high value keeps the date ranges open
     at the top. */
  q.insDateUpper.year = 0xFFFF;
  q.expDateUpper.year = 0xFFFF;
  q.descr = all;
  if ((rc = zqvBeginQuery(handle, ZQV_QRY_ARCHIVE, &q)) != 0) return -failed("zqvBeginQuery archive", rc);
  for (;;) {
    memset(&r, 0, sizeof r);
    r.version = 2;
    d.version = 1;
    d.bufferLen = sizeof r;
    d.bufferPtr = (char*)&r;
    if ((rc = zqvGetNextQObj(handle, &d)) != ZQV_RC_MORE_DATA_PENDING) break;
    /* Every record is counted, but only the first sets the identifier; id may be NULL when just
       the number matters. */
    if (count++ == 0 && id) *id = r.objId;
    printf("archive %s%s%s '%s'\n", r.objName.fs, r.objName.hl, r.objName.ll, r.descr);
  }
  if (rc != ZQV_RC_END_OF_DATA && !(rc == 2 && count == 0)) return -failed("zqvGetNextQObj archive", rc);
  if ((rc = zqvEndQuery(handle)) != 0) return -failed("zqvEndQuery", rc);
  return count;
}

/* got is a count or a negated exit code: -14 comes back as 14, 3 records where 2 are wanted give
   1, and a match gives 0. */
static int check(const char* what, int got, int want) {
  if (got < 0) return -got;
  if (got != want) {
    printf("%s: %d records, not %d\n", what, got, want);
    return 1;
  }
  return 0;
}

static int brokenRead(void) {
  ApiObjectName n;
  ApiBackupQuery q;
  ApiBackupQueryResponse r;
  DataBlk d;
  int16_t rc;
  setName(&n, "/d", "/*", ZQV_OBJ_ANY);
  memset(&q, 0, sizeof q);
  q.version = 1;
  q.objName = &n;
  q.objState = ZQV_STATE_ANY;
  if ((rc = zqvBeginQuery(handle, ZQV_QRY_BACKUP, &q)) != 0) return failed("zqvBeginQuery", rc);
  memset(&r, 0, sizeof r);
  r.version = 2;
  d.version = 1;
  /* The record claims version 2 while the length covers only the version 1 layout, so the call
     must be refused before any record is handed over. */
  d.bufferLen = ZQV_BACKRESP_V1_SIZE;
  d.bufferPtr = (char*)&r;
  if ((rc = zqvGetNextQObj(handle, &d)) != ZQV_RC_BUFF_TOO_SMALL) return failed("short buffer", rc);
  /* Records are still unread here, yet ending must succeed; the next query in main then shows that
     the session still answers. */
  if ((rc = zqvEndQuery(handle)) != 0) return failed("zqvEndQuery after the failure", rc);
  return 0;
}

/* One archive copy and the version of /cq/d/b deleted in one transaction. */
static int deletes(uint32_t cg) {
  ApiDeleteInfo del;
  ApiObjectName n;
  zqUint64_t id = {0, 0};
  uint16_t reason = 0;
  int16_t rc;
  int r;
  /* The two copies share one name, so the deletion can tell them apart only by the identifier read
     here. */
  if ((r = check("archive copies", archives(&id), 2)) != 0) return r;
  if ((rc = zqvBeginTxn(handle)) != 0) return failed("zqvBeginTxn", rc);
  memset(&del, 0, sizeof del);
  del.archInfo.version = 1;
  del.archInfo.objId = id;
  if ((rc = zqvDeleteObj(handle, ZQV_DEL_ARCHIVE, del)) != 0) return failed("zqvDeleteObj archive", rc);
  setName(&n, "/d", "/b", ZQV_OBJ_FILE);
  /* Cleared again so that nothing of the archive deletion remains in the record, which is passed
     by value. */
  memset(&del, 0, sizeof del);
  del.backInfo.version = 1;
  del.backInfo.objName = &n;
  del.backInfo.copyGroup = cg;
  if ((rc = zqvDeleteObj(handle, ZQV_DEL_BACKUP, del)) != 0) return failed("zqvDeleteObj backup", rc);
  if ((rc = zqvEndTxn(handle, ZQV_VOTE_COMMIT, &reason)) != 0) return failed("zqvEndTxn", rc);
  if ((r = check("archive copies left", archives(NULL), 1)) != 0) return r;
  return check("active versions left", backups(ZQV_STATE_ACTIVE, NULL), 1);
}

int main(int argc, char** argv) {
  ApiSetUpBlock setup;
  ApiVersion version;
  ApiRegisterFSBlock reg;
  char fs[] = "/cq", type[] = "CQ";
  uint32_t cg = 0;
  int rc;

  if (argc != 4) {
    fprintf(stderr, "usage: apiquery DIRECTORY NODE PASSWORD\n");
    return 2;
  }
  memset(&setup, 0, sizeof setup);
  setup.version = 2;
  snprintf(setup.zqviDir, sizeof setup.zqviDir, "%s", argv[1]);
  snprintf(setup.zqviLog, sizeof setup.zqviLog, "%s", argv[1]);
  snprintf(setup.logName, sizeof setup.logName, "cquery.log");
  if ((rc = zqvSetUp(0, &setup)) != ZQV_RC_OK) return failed("zqvSetUp", rc);
  zqvQueryApiVersion(&version);
  if ((rc = zqvInit(&handle, &version, argv[2], NULL, argv[3], "CPROGRAM", NULL, NULL)) != 0)
    return failed("zqvInit", rc);
  memset(&reg, 0, sizeof reg);
  reg.version = 1;
  reg.fsName = fs;
  reg.fsType = type;
  /* A file space that exists already counts as a failure here, so the node must not have /cq yet;
     the record counts below rely on that too. */
  if ((rc = zqvRegisterFS(handle, &reg)) != 0) return failed("zqvRegisterFS", rc);
  /* The || chain keeps the order and stops at the first failure. The second /a makes the first one
     inactive, which gives 3 versions in all, 1 inactive and 2 active. */
  if ((rc = store("/a", ZQV_SEND_BACKUP, NULL)) != 0 || (rc = store("/a", ZQV_SEND_BACKUP, NULL)) != 0 ||
      (rc = store("/b", ZQV_SEND_BACKUP, NULL)) != 0 || (rc = store("/x", ZQV_SEND_ARCHIVE, "one")) != 0 ||
      (rc = store("/x", ZQV_SEND_ARCHIVE, "two")) != 0)
    return rc;
  if ((rc = check("all versions", backups(ZQV_STATE_ANY, NULL), 3)) != 0) return rc;
  if ((rc = check("inactive versions", backups(ZQV_STATE_INACTIVE, NULL), 1)) != 0) return rc;
  if ((rc = brokenRead()) != 0) return rc;
  /* cg comes from whichever active record is read last, so it fits /b if that is /b or if both
     names share a copy group. */
  if ((rc = check("active versions", backups(ZQV_STATE_ACTIVE, &cg), 2)) != 0) return rc;
  if ((rc = deletes(cg)) != 0) return rc;
  if ((rc = zqvTerminate(handle)) != ZQV_RC_OK) return failed("zqvTerminate", rc);
  if ((rc = zqvCleanUp(0)) != ZQV_RC_OK) return failed("zqvCleanUp", rc);
  printf("done\n");
  return 0;
}
