// The agent's privilege and the user's reach into the process. The agent
// runs as its real user; the super-user's rights stay only as the saved
// user id and are taken up around the password file's reads and writes
// alone. The process is never dumpable, so the user can neither trace it
// nor read its memory, and it ends when its parent does.
#pragma once

#include <sys/types.h>

struct Sess_o;

extern "C" {

// First thing at start: no core file, not dumpable, a private file mask,
// no environment (nothing the user put there is read).
void tcaHarden(void);

// Asks for SIGALRM when the parent ends (renewed after every change of
// user, which clears the request). 0, or -1 when the parent is gone.
int tcaWatchParent(pid_t parent);
// The parent the agent was started by.
pid_t tcaParent(void);

// The password file of the session: a regular file of the super-user in a
// directory of the super-user's that nobody else may write, opened without
// following links, readable and writable by its owner alone; and every
// directory and link on the way to it, as named and as resolved, the
// super-user's and changed by nobody else (a shared directory must have
// the sticky bit). 0; 168 when it is missing; 106 when it may not be
// trusted. Run with the privilege.
int tcaCheckPasswordFile(const char* path);

// Slot 9 of the agent's session: the password held, else the password
// file's, read with the privilege taken up for the read alone.
int tcaReadPassword(Sess_o* session);

}

// The privilege for the life of the object. The error log is held off
// meanwhile: its name is the user's to choose, and it must never be
// written with the super-user's rights.
class tcaPrivileged {
 public:
  tcaPrivileged();
  ~tcaPrivileged();
  tcaPrivileged(const tcaPrivileged&) = delete;
  tcaPrivileged& operator=(const tcaPrivileged&) = delete;

 private:
  int switched_;
  int logging_;
};

// The real user's rights again for the life of the object, inside a
// privileged stretch (the password change after expiry holds the
// privilege for its file steps, between which it talks to the server):
// the connection and the error log are the user's. Outside one it does
// nothing. The privilege comes back at the end; a privileged stretch
// begun meanwhile only counts and gets no rights (it fails safe).
class tcaUserRights {
 public:
  tcaUserRights();
  ~tcaUserRights();
  tcaUserRights(const tcaUserRights&) = delete;
  tcaUserRights& operator=(const tcaUserRights&) = delete;

 private:
  uid_t privileged_;  // the effective user to go back to; the real one when none
  int logging_;
};
