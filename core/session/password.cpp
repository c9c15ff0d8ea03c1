// The password object and the session's password getters.
#include "password.h"

#include <cstdio>
#include <cstring>

#include "cipher.h"
#include "identity.h"
#include "login.h"
#include "pool.h"
#include "psseams.h"
#include "pswdfile.h"
#include "randombytes.h"
#include "strutil.h"
#include "trace.h"

// Obtains the session's password from the field already held, the password file or a prompt, and
// keeps the file in step with it. sessNewpswdFI makes the object and installs the getter; the
// getter only marks a prompted password as due, and pswdFCleanUp writes it later. A generated
// password goes through pswdFStoreGenerated, which keeps the old one beside it until pswdFSettle,
// after a sign-on, decides between the two.
static const char trSrcFile[] = "password.cpp";

namespace {

constexpr char kPasswordChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-+&";
constexpr unsigned kPasswordCharCount = sizeof kPasswordChars - 1;
static_assert(kPasswordCharCount == 41);
// Bytes at or above this would favour the first characters of the set.
constexpr unsigned kAcceptBelow = 256 - 256 % kPasswordCharCount;
constexpr char kFileSuffix[] = ".PWD";
constexpr int kHashedLen = 8;
// Eight hash digits and the four characters of the suffix make 12. The terminator is not counted,
// so buffers and bounds add one byte.
static_assert(kHashedLen + sizeof kFileSuffix - 1 == PSWD_NAME_ROOM);

char* textOf(Sess_o* s, sessRef_t ref) { return static_cast<char*>(sessResolve(s, ref)); }

void* newPswdFIHook(Sess_o* s, int pool, const char* path, const char* mail, const unsigned char* key,
                    int needsAgent, int setFileOwner, unsigned uid, unsigned gid) {
  return pswdFIconstructor(s, pool, path, mail, key, needsAgent, setFileOwner, uid, gid);
}

// The two texts are lent, pointing into the session pool, while the key is copied. Without a
// password object the result is -1 and the output is untouched.
int pswdFileInfoHook(Sess_o* s, psPswdFileInfo_t* out) {
  pswdFI* fi = s ? s->sessGetpswdFIp(s) : nullptr;
  if (!fi || !out) return -1;
  out->path = textOf(s, fi->path);
  out->mailProg = textOf(s, fi->mailProg);
  std::memcpy(out->key, fi->fileKey, sizeof out->key);
  out->savedFileuid = fi->savedFileUid;
  out->savedFilegid = fi->savedFileGid;
  out->setFileUID = fi->setFileOwner;
  return 0;
}

char* passwordAddrHook(Sess_o* s) { return s ? s->sessGetPasswordAddr(s) : nullptr; }

}  // namespace

extern "C" {

void sessInstallPlatformHooks(void) {
  // The other hooks of the table belong to their own owners: kept.
  psSessionHooks_t hooks{};
  psGetSessionHooks(&hooks);
  hooks.newPswdFI = newPswdFIHook;
  hooks.getPswdFileInfo = pswdFileInfoHook;
  hooks.getPasswordAddr = passwordAddrHook;
  desFillPlatformHooks(&hooks);
  psSetSessionHooks(&hooks);
}

int GetPassword(Sess_o* s) {
  char* password = s->sessGetPasswordAddr(s);
  if (password[0]) return 0;
  loginStruct_t rec{};
  rec.prompt.nodeName = s->sessGetString(s, sfNodeName);
  rec.prompt.password = password;
  rec.prompt.capacity = LOGIN_TEXT_CAPACITY;
  rec.prompt.clientUse = s->sessGetClientUseP(s);
  int rc = gsLoginCallback(LOGIN_TYPE_PASSWORD_PROMPT, &rec);
  // The callback writes straight into the session's password field, so a text that is too long has
  // to be cleared there before the error goes back.
  if (rc == 0 && loginCheckText(password, LOGIN_TEXT_CAPACITY) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "GetPassword(): the password given is too long.\n");
    s->sessClearPassword(s);
    return RC_VERB_TOO_LONG;
  }
  // The field holds the password upper-cased, whatever the program typed in.
  if (rc == 0) StrUpper(password);
  return rc;
}

pswdFI* pswdFIconstructor(Sess_o* s, int pool, const char* path, const char* mail, const unsigned char* key,
                          int needsAgent, int setFileOwner, unsigned uid, unsigned gid) {
  if (!s || !path || !key) return nullptr;
  auto* fi = static_cast<pswdFI*>(mpAlloc(pool, static_cast<int>(sizeof(pswdFI))));
  size_t n = std::strlen(path);
  // The spare room lets pswdFAddserverName append the file name in place later, without a new
  // allocation.
  auto* copy = fi ? static_cast<char*>(mpAlloc(pool, static_cast<int>(n + PSWD_NAME_ROOM + 1))) : nullptr;
  char* mailCopy = copy && mail && *mail ? mpStrDup(pool, mail) : nullptr;  // never empty here
  // Each allocation is tried only if the one before it succeeded, so a null copy also covers a
  // missing object. A missing mail copy is a failure only when a mail program was given.
  if (!copy || (mail && *mail && !mailCopy)) return nullptr;
  std::memset(fi, 0, sizeof *fi);
  std::memcpy(copy, path, n + 1);
  fi->path = sessRefOf(s, copy);
  fi->mailProg = sessRefOf(s, mailCopy);
  std::memcpy(fi->fileKey, key, sizeof fi->fileKey);
  fi->needsAgent = needsAgent ? 1 : 0;
  fi->setFileOwner = setFileOwner ? 1 : 0;
  fi->savedFileUid = uid;
  fi->savedFileGid = gid;
  return fi;
}

int sessNewpswdFI(Sess_o* s) {
  auto* fi = static_cast<pswdFI*>(psSetUpPswdFI(s, s->scb->poolHandle));
  if (!fi) return RC_NO_MEMORY;
  s->scb->pswdFI = sessRefOf(s, fi);
  s->scb->useTca = fi->needsAgent;
  if (fi->needsAgent) return psPtrsInitTCA(s);
  // The prompt is saved before the getter is installed, because the getter falls back on it when
  // the file yields no password. With none saved it uses GetPassword.
  pswdFISetGetVer(fi, s->savedPasswordPrompt);
  s->getPassword = pswdFGetPassword;
  return 0;
}

int pswdFIgetneedTA(const pswdFI* fi) { return fi ? fi->needsAgent : 0; }

void pswdFIsetWritePswd(pswdFI* fi) {
  if (fi) fi->writePending = 1;
}

void pswdFIsetMailPswd(pswdFI* fi) {
  if (fi) fi->mailPending = 1;
}

void pswdFIresetMailPswd(pswdFI* fi) {
  if (fi) fi->mailPending = 0;
}

void pswdFISetGetVer(pswdFI* fi, sessRoutine_t routine) {
  if (fi) fi->savedPrompt = routine;
}

namespace {

// Tries the held password, the file and the prompt in that order. A password read from the file
// sets sfPasswordFromFile, which makes pswdFCleanUp clear the field afterwards.
int getPassword(Sess_o* s, pswdFI* fi) {
  if (s->sessGetPasswordAddr(s)[0]) return 0;
  int rc = psReadPswdFile(s);
  if (rc == 0) {
    s->sessSetBool(s, sfPasswordFromFile, 1);
    return 0;
  }
  // When the process may not use the file, the read's own code is returned and nobody is prompted.
  if (!psGetpswdA()) return rc;
  sessRoutine_t prompt = fi && fi->savedPrompt ? fi->savedPrompt : GetPassword;
  rc = prompt(s);
  if (rc == 0) pswdFIsetWritePswd(fi);
  return rc;
}

}  // namespace

int pswdFGetPassword(Sess_o* s) {
  TRACE(TR_TRUSTED, "Entry\n");
  pswdFI* fi = s->sessGetpswdFIp(s);
  int rc = getPassword(s, fi);
  // An empty field counts as nothing to offer even when the getter returned 0, for instance after
  // a prompt answered with an empty text.
  if (fi) fi->noneToOffer = rc != 0 || !s->sessGetPasswordAddr(s)[0];
  return rc;
}

int pswdFStoreGenerated(Sess_o* s, const char* current, const char* generated) {
  psPswdFileInfo_t info{};
  if (!current || !generated || pswdFileInfoHook(s, &info) != 0 || !info.path) return -1;
  // The current password is set aside before the file is overwritten, so an interruption between
  // the two writes still leaves it in both places.
  if (psWritePrevPswdFile(s, current) != 0) return -1;
  if (psWritePswdFileFI(&info, generated) != 0) {
    // The new password was not stored, so the kept copy is removed; otherwise pswdFUsePrevious
    // would later find it and offer it as a replaced password.
    psDeletePrevPswdFile(s);
    return -1;
  }
  return 0;
}

int pswdFUsePrevious(Sess_o* s) {
  if (!s->sessGetpswdFIp(s)) return 0;
  char* field = s->sessGetPasswordAddr(s);
  // A failed read leaves the field as it was.
  if (psReadPrevPswdFile(s) != 0 || !field[0]) return 0;
  StrUpper(field);
  s->sessSetBool(s, sfPasswordFromFile, 1);
  TRACE(TR_TRUSTED, "The stored password was refused; trying the one it replaced.\n");
  return 1;
}

// usedPrevious must say which password the successful sign-on used. Passing 0 after the kept one
// worked would drop the password the server accepts and leave the refused one in the file.
void pswdFSettle(Sess_o* s, int usedPrevious) {
  if (!s->sessGetpswdFIp(s)) return;
  if (usedPrevious)
    psRestorePrevPswdFile(s);
  else
    psDeletePrevPswdFile(s);
}

// The answer reflects the latest call of pswdFGetPassword, so it must be asked before the getter
// runs again. Without a password object it is 0.
int pswdFRefused(Sess_o* s) {
  pswdFI* fi = s->sessGetpswdFIp(s);
  return fi && !fi->noneToOffer ? 1 : 0;
}

void pswdFDeleteFiles(Sess_o* s) {
  psDeletePasswordFile(s);
  psDeletePrevPswdFile(s);
}

int pswdFCleanUp(Sess_o* s) {
  pswdFI* fi = s->sessGetpswdFIp(s);
  if (!fi) return 0;
  int rc = 0;
  if (fi->writePending) {
    // The pending mark is cleared even when the write fails, so the failure is reported once as -1
    // and the next call does not retry it. Write and mail both come before the password is cleared
    // from the session.
    rc = psWritePswdFile(s) == 0 ? 0 : -1;
    fi->writePending = 0;
  }
  if (fi->mailPending) {
    if (fi->mailProg) psMailPswd(s);
    fi->mailPending = 0;
  }
  // A password from the file stays in memory only for the exchange.
  if (s->sessGetBool(s, sfPasswordFromFile)) s->sessClearPassword(s);
  return rc;
}

int pswdFAddserverName(Sess_o* s) {
  pswdFI* fi = s->sessGetpswdFIp(s);
  char* path = fi ? textOf(s, fi->path) : nullptr;
  size_t n = path ? std::strlen(path) : 0;
  // A trailing slash marks a bare directory. Once the name is appended the path ends in .PWD, so a
  // second call returns here and nothing is added twice.
  if (n == 0 || path[n - 1] != '/') return 0;
  const char* server = s->sessGetString(s, sfServerName);
  TRACE(TR_TRUSTED, "Hashing %s to a long.\n", server);
  char hashed[kHashedLen + 1];
  if (utGenerateHashedName(server, hashed, sizeof hashed) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_TRUSTED, "pswdFAddserverName(): the server name %s cannot be hashed.\n",
                server);
    return RC_VERB_TOO_LONG;
  }
  // With a path of 4 characters, the 12 new ones fill offsets 4 to 15 and the terminator offset
  // 16, the last of the 17 bytes pswdFIconstructor allocated.
  std::snprintf(path + n, PSWD_NAME_ROOM + 1, "%s%s", hashed, kFileSuffix);
  return 0;
}

void pswdFGeneratePswd(char* buffer) {
  int filled = 0;
  while (filled < PSWD_GENERATED_LEN) {
    unsigned char draw[16];
    sessRandomBytes(draw, sizeof draw);
    // 6 times 41 is 246, so bytes from 246 up are skipped and each character has exactly six
    // accepted values. Byte 45, for example, leaves 4 and gives E. If too few bytes are accepted,
    // the outer loop draws again.
    for (unsigned char b : draw)
      if (b < kAcceptBelow && filled < PSWD_GENERATED_LEN) buffer[filled++] = kPasswordChars[b % kPasswordCharCount];
    // Wiped after each round, because the password can be worked out from these bytes.
    explicit_bzero(draw, sizeof draw);
  }
  buffer[PSWD_GENERATED_LEN] = '\0';
}

// The text is the object's own, not a copy, so a pointer taken before pswdFAddserverName will show
// the longer path afterwards.
const char* pswdFGetPswdFileName(Sess_o* s, const char** out) {
  pswdFI* fi = s->sessGetpswdFIp(s);
  const char* path = fi ? textOf(s, fi->path) : nullptr;
  if (out) *out = path;
  return path;
}

}
