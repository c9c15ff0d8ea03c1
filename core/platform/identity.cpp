// Identity and privilege: the program's own executable, the borrowed
// privilege of a set-user-id install, the password directory, user and
// group names, and whether the process may prompt.
#include "identity.h"

#include "fdutil.h"
#include "heap.h"
#include "mruring.h"
#include "pool.h"
#include "pswdfile.h"
#include "psseams.h"
#include "trace.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Works from one process-wide record, extP, which psExtPConstructor fills from the real user id
// and the owner and mode of the running file. psExtPEnable and psExtPDisable read it to switch the
// effective user id to the file's owner and back, and psPswdFilePath and psSetUpPswdFI read it to
// choose the password directory and describe the install. The constructor has to run before these,
// because a zeroed record reads as real user 0 with no set-user-id bit. Name lookups stand apart
// from that state: they ask the system databases directly, or go through an idObject cache its
// caller owns.
static const char trSrcFile[] = "identity.cpp";

namespace {

psExtP_t extP;
std::string programDir;

const char* tf(uint32_t v) { return v ? "true" : "false"; }

// Refuses a name that does not fit with its terminator instead of cutting it, since a shortened
// name could be another account's.
bool copyName(const char* name, char* buffer) {
  size_t n = std::strlen(name);
  if (n >= static_cast<size_t>(PS_ID_NAME_SIZE)) return false;
  std::memcpy(buffer, name, n + 1);
  return true;
}

// The password- or group-file name of an id; false when there is none.
bool lookUpName(uint32_t id, int isGroup, char* buffer) {
  long hint = sysconf(isGroup ? _SC_GETGR_R_SIZE_MAX : _SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, so the first try then uses 1024 bytes.
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 1024);
  for (;;) {
    int rc;
    const char* name = nullptr;
    if (isGroup) {
      group g, *res = nullptr;
      rc = getgrgid_r(static_cast<gid_t>(id), &g, buf.data(), buf.size(), &res);
      if (rc == 0 && res) name = res->gr_name;
    } else {
      passwd p, *res = nullptr;
      rc = getpwuid_r(static_cast<uid_t>(id), &p, buf.data(), buf.size(), &res);
      if (rc == 0 && res) name = res->pw_name;
    }
    // ERANGE means the entry did not fit. From 1024 bytes the buffer doubles ten times to 1 MiB; a
    // further ERANGE there ends the loop as "no name".
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    // The name points into buf, so it must be copied out before buf is destroyed on return.
    return name && copyName(name, buffer);
  }
}

}  // namespace

// ---------------------------------------------------------------- who am I

extern "C" int psWhoAmI(const char* argv0, char** path) {
  *path = nullptr;
  // Success with *path still null: callers have to check the pointer as well as the return code.
  if (!argv0 || !*argv0) return 0;
  // The kernel's link names the file actually running, whatever argv[0]
  // and PATH claim.
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminator and cuts long targets silently, so a result that fills the space
  // counts as cut and fails.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf - 1)) return -1;
  buf[n] = '\0';
  struct stat st;
  if (stat("/proc/self/exe", &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111)) return -1;
  *path = ZQV_STRDUP(buf);
  return *path ? 0 : -1;
}

// ---------------------------------------------------------------- privilege

extern "C" int psExtPConstructor(char* programPath) {
  extP = psExtP_t{};
  uid_t ruid, euid, suid;
  getresuid(&ruid, &euid, &suid);
  extP.savedruid = ruid;
  if (!programPath || !*programPath) return 0;

  struct stat st;
  // The owner and mode of the file that is running, not of whatever the
  // path names by now.
  bool regular = (stat("/proc/self/exe", &st) == 0 || stat(programPath, &st) == 0) && S_ISREG(st.st_mode);
  // With no file to inspect, differing effective and real ids stand in for the set-user-id bit.
  // needSwitchUID stays 0 on this branch, so psExtPEnable and psExtPDisable do nothing.
  if (!regular) {
    if (euid != ruid) {
      extP.savedFileuid = euid;
      extP.savedFilegid = getegid();
      extP.setFileUID = 1;
    }
    if (euid == 0) extP.pswdAuthorized = 1;
  } else {
    extP.savedFileuid = st.st_uid;
    extP.savedFilegid = st.st_gid;
    extP.setFileUID = (st.st_mode & S_ISUID) ? 1 : 0;
    extP.pswdAuthorized = 1;
    // Example: real user 1000 running a file owned by 0 with mode 04755 gets setFileUID 1,
    // needSwitchUID 1 and pswdAuthorized 0. The file's own owner, or real user 0, keeps
    // pswdAuthorized at 1.
    if (ruid != 0) {
      if (!extP.setFileUID) {
        extP.pswdAuthorized = 0;
      } else if (ruid != st.st_uid) {
        extP.pswdAuthorized = 0;
        extP.needSwitchUID = 1;
      }
    }
    // Real and effective to the real user; the saved set-user-id stays so
    // that psExtPEnable can switch back (setreuid would reset it).
    if (euid != ruid && setresuid(ruid, ruid, static_cast<uid_t>(-1)) != 0) {
      trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "psExtPConstructor: cannot drop privilege, errno = %d\n", errno);
      return -1;
    }
  }
  // Cuts the caller's string in place, so it must be writable: "/opt/x/prog" becomes "/opt/x/".
  if (char* slash = std::strrchr(programPath, '/')) slash[1] = '\0';
  programDir = programPath;
  if (Trace[TR_TRUSTED])
    trPrintf(trSrcFile, __LINE__, "psExtPConstructor: savedruid = %u, savedFileuid = %u, needSwitchUID = %s\n",
             extP.savedruid, extP.savedFileuid, tf(extP.needSwitchUID));
  return 0;
}

extern "C" void psExtPDestructor(void) {
  extP = psExtP_t{};
  programDir.clear();
  programDir.shrink_to_fit();
}

extern "C" psExtP_t* psGetExtP(void) { return &extP; }
extern "C" const char* psGetProgramDir(void) { return programDir.c_str(); }

// Returns 1 only when this call switched the id, 0 when nothing had to change, -1 on failure.
// Calls nest: two enables return 1 and 0, and the two matching disables return 0 and 1.
extern "C" int psExtPEnable(void) {
  if (!extP.needSwitchUID) return 0;
  if (extP.nesting++ > 0) return 0;
  fdutil::ErrnoGuard keep;  // the callers' errno survives the switch
  if (setresuid(static_cast<uid_t>(-1), extP.savedFileuid, static_cast<uid_t>(-1)) != 0) {
    // Back to zero, so that a psExtPDisable after a failed switch has nothing to undo.
    extP.nesting = 0;
    if (Trace[TR_TRUSTED]) trPrintf(trSrcFile, __LINE__, "psExtPEnable: setresuid failed, errno = %d\n", errno);
    return -1;
  }
  return 1;
}

extern "C" int psExtPDisable(void) {
  if (!extP.needSwitchUID || extP.nesting == 0) return 0;
  if (--extP.nesting > 0) return 0;
  fdutil::ErrnoGuard keep;
  if (setresuid(static_cast<uid_t>(-1), extP.savedruid, static_cast<uid_t>(-1)) != 0) {
    if (Trace[TR_TRUSTED]) trPrintf(trSrcFile, __LINE__, "psExtPDisable: setresuid failed, errno = %d\n", errno);
    return -1;
  }
  return 1;
}

extern "C" int psGetpswdA(void) { return extP.pswdAuthorized ? 1 : 0; }
extern "C" void psSetpswdA(void) { extP.pswdAuthorized = 1; }

// ---------------------------------------------------------------- password file location

extern "C" int psPswdFilePath(char* out, int size, int* useTrustedAgent) {
  static const char etcDir[] = "/etc/tavo/";
  *useTrustedAgent = 0;
  const char* env = std::getenv("ZQV_DIR");
  std::string dir = env && *env ? env : programDir;
  // True for a program that is set-user-id to an owner other than root; such an install keeps the
  // ZQV_DIR or program directory, whoever runs it.
  bool setuidOther = extP.setFileUID && extP.savedFileuid != 0;
  if (extP.savedruid == 0) {
    if (!setuidOther) dir = etcDir;
  } else if (!extP.setFileUID) {
    dir = etcDir;
    *useTrustedAgent = 1;
  } else if (extP.savedFileuid == 0) {
    dir = etcDir;
  }
  // A directory from the options replaces whichever was chosen above, but leaves *useTrustedAgent
  // as it was set.
  const char* pd = psOptPasswordDir();
  if (pd && *pd) dir = pd;
  if (dir.empty() || dir.back() != '/') dir += '/';
  const char* server = psOptServerName();
  if (server) dir += server;
  // Equality fails too, because the terminator needs a byte: a size of 16 takes at most 15
  // characters.
  if (dir.size() >= static_cast<size_t>(size)) return RC_PATH_TOO_LONG;
  std::memcpy(out, dir.c_str(), dir.size() + 1);
  return 0;
}

extern "C" void* psSetUpPswdFI(Sess_o* session, int pool) {
  char path[PATH_MAX];
  int useTA = 0;
  if (psPswdFilePath(path, sizeof path, &useTA) != 0) return nullptr;
  unsigned char key[8];
  if (psSetUpDesKey(key, nullptr) != 0) return nullptr;
  const char* mail = psOptMailProg();
  if (Trace[TR_TRUSTED]) {
    trPrintf(trSrcFile, __LINE__, "Using password file: %s, useTrustedAgent = %s.\n", path, tf(useTA));
    trPrintf(trSrcFile, __LINE__, "savedruid = %d, savedFileuid = %d, savedFilegid = %d\n",
             static_cast<int>(extP.savedruid), static_cast<int>(extP.savedFileuid),
             static_cast<int>(extP.savedFilegid));
    trPrintf(trSrcFile, __LINE__, "setFileUID = %s, pswdAuthorized = %s needSwitchUID = %s\n", tf(extP.setFileUID),
             tf(extP.pswdAuthorized), tf(extP.needSwitchUID));
  }
  void* fi = psHookNewPswdFI(session, pool, path, mail, key, useTA, static_cast<int>(extP.setFileUID),
                             extP.savedFileuid, extP.savedFilegid);
  // Unlike a plain memset of a dying buffer, this wipe may not be optimised away. The key and path
  // live on this stack frame, so the hook has to copy whatever it needs after returning.
  explicit_bzero(key, sizeof key);
  return fi;
}

// ---------------------------------------------------------------- names

extern "C" int GetIDFromOS(uint32_t id, int isGroup, char* buffer) {
  // Always yields text: id 1234 without a usable name becomes "1234". The buffer must hold
  // PS_ID_NAME_SIZE bytes.
  if (!lookUpName(id, isGroup, buffer)) std::snprintf(buffer, PS_ID_NAME_SIZE, "%u", id);
  return 0;
}

extern "C" int GetSingleIDName(uint32_t id, char* buffer, int isGroup) {
  if (!buffer || (isGroup != 0 && isGroup != 1)) return RC_BAD_ARG;
  // An id without a name gets the code of a name that could not be had.
  return lookUpName(id, isGroup, buffer) ? 0 : RC_NO_MEMORY;
}

// Uses the real user id, so the answer is the same inside a psExtPEnable section.
extern "C" int psGetOwner(char* buffer) { return GetSingleIDName(static_cast<uint32_t>(getuid()), buffer, 0); }

// Node of a circular, doubly linked ring ordered by last use; it owns its name string.
struct idEntry_t {
  idEntry_t* next;
  idEntry_t* prev;
  uint32_t id;
  char* name;
};

namespace {

int idObjGetNameImpl(idObject* cache, uint32_t id, char* buffer, int isGroup) {
  if (!cache || !buffer || (isGroup != 0 && isGroup != 1)) return RC_BAD_ARG;
  // References into the cache, so the ring and count updates below land in the right half. User 5
  // and group 5 are separate entries.
  idEntry_t*& head = isGroup ? cache->groups : cache->users;
  int& count = isGroup ? cache->groupCount : cache->userCount;
  if (idEntry_t* e = mruring::find(head, [&](const idEntry_t* x) { return x->id == id; })) {
    mruring::toFront(head, e);
    std::strcpy(buffer, e->name);
    return 0;
  }
  char name[PS_ID_NAME_SIZE];
  // The decimal fallback is cached like a real name, so an account created later stays a number
  // here until its entry is evicted.
  GetIDFromOS(id, isGroup, name);
  // Copied before the ring is touched, so running out of memory leaves the cached entries intact.
  char* copy = ZQV_STRDUP(name);
  if (!copy) return RC_NO_MEMORY;
  idEntry_t* e;
  if (count >= ID_CACHE_MAX) {
    // The least recently used entry sits just before the head; making it
    // the head is only a turn of the ring.
    e = head->prev;
    ZQV_FREE(e->name);
    head = e;
  } else {
    e = static_cast<idEntry_t*>(ZQV_CALLOC(1, sizeof(idEntry_t)));
    if (!e) {
      ZQV_FREE(copy);
      return RC_NO_MEMORY;
    }
    mruring::pushFront(head, e);
    count++;
  }
  e->id = id;
  e->name = copy;
  std::strcpy(buffer, copy);
  return 0;
}

// The ring has no null end; the walk stops on coming back to the head, and next is read before its
// node is freed.
void freeRing(idEntry_t* head) {
  if (!head) return;
  idEntry_t* e = head;
  do {
    idEntry_t* next = e->next;
    ZQV_FREE(e->name);
    ZQV_FREE(e);
    e = next;
  } while (e != head);
}

}  // namespace

extern "C" idObject* new_idObject(void) {
  auto* cache = static_cast<idObject*>(ZQV_CALLOC(1, sizeof(idObject)));
  if (cache) cache->idObjGetName = idObjGetNameImpl;
  return cache;
}

extern "C" void delete_idObject(idObject* cache) {
  if (!cache) return;
  freeRing(cache->users);
  freeRing(cache->groups);
  ZQV_FREE(cache);
}

// ---------------------------------------------------------------- terminal and agent

extern "C" int psCanPrompt(void) {
  // tcgetpgrp gives -1 when standard input is not the controlling terminal; a background job fails
  // the group comparison instead.
  pid_t fg = tcgetpgrp(STDIN_FILENO);
  // A prompt nobody can answer fails the sign-on as a wrong password would.
  return fg != -1 && fg == getpgrp() ? 0 : RC_AUTH_FAILED;
}

extern "C" int psPtrsInitTCA(Sess_o* session) {
  return psHookInitTca(session);
}

extern "C" int psCreateSessionPool(int size, int shared) {
  int pool = mpCreate(size + 25);
  if (pool <= 0) return -1;
  if (shared) mpSetShmPoolBit(pool);
  return pool;
}
