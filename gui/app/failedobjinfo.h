// One object that failed in a run, as the statistics keep it for the
// failed objects window: the mapped message number, that message's text
// and the object's full name. The texts live in the statistics' pool.
#pragma once

struct FailedObjInfo {
  int msgNum;
  char* msgText;
  char* objName;
};
