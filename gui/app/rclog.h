// Operation results to the server's event log: a client message becomes
// the event message the server knows for it.
#pragma once

#include "zqtypes.h"

struct Sess_o;

class DcgRCLog {
 public:
  // Sends (or with queue 1 queues in the session) the event message that
  // stands for client message msgNo with its inserts (null ones are empty);
  // a message with no event message is only formatted and logged here.
  // cuLogEvent's return code; 109 for an unmapped message whose text takes
  // other inserts than up to three names.
  static int cgLog(unsigned int msgNo, Sess_o* session, int rc, const char* insert1, const char* insert2,
                   const char* insert3, zqBool_t queue);
};
