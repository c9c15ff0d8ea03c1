// The scheduler: the SCHEDULE command of zqvc. A state machine that asks
// the server when the node's next scheduled event is due, sleeps until then
// (or, in prompted mode, waits until the server calls), runs the event's
// command through the driver's dispatcher, runs operating-system commands
// and the commands before and after an event through the shell, reports the
// result to the server and prunes the schedule log.
//
// External-timer file, written in place of a sleep when an outside timer
// program takes the scheduler's place between events, one item a line:
//   the sleep in minutes ("%lu"), then " EXECUTE" when the event is to run
//   after it; the event name; the action name; the objects text; the
//   options text; the start of the event window as time text, a blank and
//   date text.
// A file whose first word (up to 9 characters, any case) is "EXECUTE" when
// the scheduler starts makes the next query run the pending event at once.
#pragma once

#include <cstdint>

#include "cusched.h"
#include "timer.h"

struct Sess_o;
struct AcceptorObj;
struct SchedObj;

// Runs one command line; its return code.
typedef int (*schedDispatch_t)(void* argument, char* commandLine);

enum schedState_t {
  SCHED_SLEEP_THEN_QUERY = 1,
  SCHED_SLEEP_THEN_EXECUTE = 2,
  SCHED_SLEEP_THEN_RETRY = 3,
  SCHED_QUERY = 4,
  SCHED_EXECUTE = 5,
  SCHED_WAIT_FOR_SERVER = 6,
  SCHED_WRITE_TIMER = 7,
  SCHED_STOP = 8,
};

enum {
  SCHED_CMD_SIZE = 1280,   // a pre- or post-command the schedule gives
  SCHED_LINE_SIZE = 2048,  // the command line of an event
  SCHED_ADDRESS_SIZE = 65,
  SCHED_PORT_SIZE = 35,
  // The results of the query besides the session's and the verbs' codes.
  RC_SCHED_MODE_REFUSED = 303,   // the server allows neither mode
  RC_SCHED_NOT_POLLING = 304,    // polling asked, the server allows prompted only
  RC_SCHED_NOT_PROMPTED = 305,   // prompted asked, the server allows polling only
};

struct schedPriv_t {
  int state;
  cuSchedEvent_t event;
  uint16_t mode;          // in use: 1 polling, 2 prompted
  uint16_t acceptedMode;  // what the server accepted
  int lastSchedMode;      // SCHEDMODE at the previous query
  int16_t maxCmdRetries, retryPeriod, querySchedPeriod;
  int running;
  int sleepMinutes;
  zqTimer_t* timer;
  int immediateSleeps;
  int externalTimer, execute;
  char* timerPath;
  Sess_o* session;
  schedDispatch_t dispatch;
  void* dispatchArgument;
  zqSleepCallback_t sleepCallback;
  void* sleepCallbackArgument;
  char address[SCHED_ADDRESS_SIZE];
  char port[SCHED_PORT_SIZE];
  AcceptorObj* acceptor;
  char preCmd[SCHED_CMD_SIZE];
  char postCmd[SCHED_CMD_SIZE];
  SchedObj* self;
};

struct SchedObj {
  int (*InitScheduler)(SchedObj* object);
  // Steps until the running flag drops; the last step's result.
  int (*Scheduler)(SchedObj* object);
  // One step: 0, or the error that stopped a query.
  int (*DoState)(SchedObj* object);
  int (*ExecuteSchedule)(SchedObj* object);
  int (*QueryPendingSchedule)(SchedObj* object);
  cuSchedEvent_t* (*GetCurrentSchedule)(SchedObj* object);
  void (*UseImmediateSleeps)(SchedObj* object, int flag);
  void (*UseExternalTimer)(SchedObj* object, const char* path);
  // The QUERY SCHEDULE listing: 0, or -1 on an error other than the end.
  int (*QuerySchedules)(Sess_o* session);
  schedPriv_t* priv;
};

// How the scheduler waits: the default is zqvSleep. Tests and benchmarks
// drive the clock through it; null puts the default back.
struct schedClock_t {
  int (*sleep)(uint32_t seconds, zqSleepCallback_t callback, void* argument);
};

extern "C" {

// The object, or null when memory is short. The session, the dispatcher
// that runs one command line, and the sleep callback of the countdowns.
SchedObj* new_SchedObj(Sess_o* session, schedDispatch_t dispatch, void* dispatchArgument,
                       zqSleepCallback_t sleepCallback, void* sleepCallbackArgument);
// Stops and deletes the acceptor, takes the scheduler off the session and
// frees everything; null accepted.
void delete_SchedObj(SchedObj* object);

// Session slot 13 while the scheduler runs: after the session layer has
// reopened a lost session, the event's start is announced again (or the
// session is opened anew as a backup session). 0, or the error.
int ReopenSchedSessionHandler(Sess_o* session);

// Prunes the schedule log after an event. 0 (also when nothing is to be
// pruned), or -1 with message 1485, the log left as it was.
int PruneScheduleLog(void);

// Runs a command that the schedule or the options give, through /bin/sh,
// with a fixed PATH, a clean environment and no inherited descriptor; its
// text is logged first. Waiting: the wait status; else 0. 0 and message
// 1821 when no process can be had.
int osCmdExecute(const char* command, int wait);

void schedSetClock(const schedClock_t* clock);

// The QUERY SCHEDULE listing: each of the node's schedules as the server
// describes it. 0, or -1 on an error other than the end of the list.
int QuerySchedules(Sess_o* session);

}
