// Examined objects: each is reported to the program, and a long walk that
// sends nothing still keeps the session alive by pinging the server.
#include "backupobj.h"

#include "signonverbs.h"
#include "zqtypes.h"

int baCountExamined(BAObj* obj) {
  if (++obj->examined <= BA_PING_AFTER) return 0;
  obj->examined = 0;
  return cuPing(obj->session);
}

int baReportExamined(BAObj* obj, TxnBlock* record) {
  int answer = obj->callback ? obj->callback(BACK_CB_EXAMINED, record, obj->userData) : RC_CONTINUE;
  int rc = baCountExamined(obj);
  if (answer != RC_CONTINUE) return answer;
  return rc != 0 ? rc : RC_CONTINUE;
}
