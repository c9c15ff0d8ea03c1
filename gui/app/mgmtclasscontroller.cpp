// The management classes of the node's policy set as texts for the policy
// information window.

#include "mgmtclasscontroller.h"

#include <cstring>

#include "basewindow.h"
#include "cursor.h"
#include "date.h"
#include "heap.h"
#include "informcodes.h"
#include "messagebox.h"
#include "nls.h"
#include "numfmt.h"
#include "policyobject.h"
#include "pool.h"
#include "rcmap.h"
#include "sesscheck.h"
#include "strutil.h"
#include "session.h"
#include "soup.h"
#include "trace.h"
#include "windowmakers.h"

static const char trSrcFile[] = "mgmtclasscontroller.cpp";

namespace {

// 15945 to 15950 are left out because serializationMsg and modeMsg work them out from the codes.
enum : unsigned {
  kMsgActivation = 15924,
  kMsgClassName = 15925,
  kMsgDescription = 15926,
  kMsgGroupHeading = 15927,
  kMsgGroupName = 15928,
  kMsgGroupType = 15929,
  kMsgFrequency = 15930,
  kMsgVersionsExist = 15931,
  kMsgVersionsDeleted = 15932,
  kMsgRetainExtra = 15933,
  kMsgRetainOnly = 15934,
  kMsgSerialization = 15935,
  kMsgMode = 15936,
  kMsgDestination = 15937,
  kMsgRetainVersion = 15938,
  kMsgArchiveFrequency = 15939,
  kMsgServerLine = 15941,
  kMsgNoLimit = 15942,
  kMsgDays = 15943,
  kMsgVersions = 15944,
  kMsgBackupType = 15951,
  kMsgArchiveType = 15952,
  kMsgOnCommand = 15527,
};

// A value of exactly 10000 stands for no limit in the fields that allow it; 9999 is still shown as
// a number.
constexpr unsigned kNoLimit = 10000;
constexpr int kPoolKb = 4;
constexpr int kTextRoom = 1024;

// Serialization 1 static, 2 shared static, 3 shared dynamic, 4 dynamic;
// mode 1 modified, 2 absolute; anything else has no text.
unsigned serializationMsg(unsigned code) { return code >= 1 && code <= 4 ? 15944 + code : 0; }
// Mode 1 gives 15949 and mode 2 gives 15950. The 0 for other codes becomes an empty text in
// messageText and a blank value in AddStringLine.
unsigned modeMsg(unsigned code) { return code >= 1 && code <= 2 ? 15948 + code : 0; }

// The text may lie in the shared message buffer, so it has to be copied before the next message is
// fetched.
const char* messageText(unsigned msgNo) {
  const char* t = msgNo ? nlmessage(msgNo) : nullptr;
  return t ? t : "";
}

// Does nothing while the soup holds no cursor object.
void spin(zqBool_t on) {
  if (auto* cursor = static_cast<DCursor*>(gSoup[SOUP_CURSOR])) cursor->ciSpinCursor(on);
}

}  // namespace

DcgMgmtClassController::DcgMgmtClassController(DcgBaseController* parent, MotifComponent* app, MotifComponent* hub,
                                               Sess_o* s)
    : DcgBaseController(parent), application(app), hubView(hub), session(s) {}

// The windows go first, while the texts and pairs they were filled from still exist.
DcgMgmtClassController::~DcgMgmtClassController() {
  delete closedWindow;
  delete policyWindow;
  dropPairs();
  dropPolicyTexts();
}

// The list holds pointers to names that live in the pool, so list and pool go together, and a pool
// number of -1 means there is none. The five text pointers lead into the same pool and are nulled
// with it; pointers taken from them earlier are no longer valid.
void DcgMgmtClassController::dropPolicyTexts() {
  delete_LinkedList(classNames);
  classNames = nullptr;
  if (policyPool != -1) mpDestroy(policyPool);
  policyPool = -1;
  serverLine = domainName = policySetName = activationLine = defaultClassName = nullptr;
  defaultClassIndex = 0;
}

// The pairs and both their texts live in pairPool, so asking for another class ends the life of
// the previous class's lines.
void DcgMgmtClassController::dropPairs() {
  delete_LinkedList(pairs);
  pairs = nullptr;
  if (pairPool != -1) mpDestroy(pairPool);
  pairPool = -1;
}

// Gives the user the warning and the caller -1, so a method can end with it in one statement.
int DcgMgmtClassController::outOfMemory() {
  msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(RC_NO_MEMORY)), MSG_STYLE_WARNING, nullptr);
  return -1;
}

// Other codes end here with 0 and are not passed on to the parent.
int DcgMgmtClassController::cgListenToInforms(unsigned short code, void*) {
  switch (code) {
    case INF_SHOW: return open();
    case INF_CLOSE: return close();
    default: return 0;
  }
}

int DcgMgmtClassController::open() {
  // A window that is already open is only shown again, without another session check.
  if (policyWindow) {
    policyWindow->ciShowWindow();
    return 0;
  }
  spin(bTrue);
  // Without a session the check counts as passed, and the window then finds empty texts and no
  // classes. The cursor spins only around this call, and stops before the warning box can appear.
  int rc = session ? CheckSession(session, session->sessIsUninit(session) == 1 ? 1 : 0) : 0;
  spin(bFalse);
  if (rc != 0) {
    msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), MSG_STYLE_WARNING, nullptr);
    return rc;
  }
  // The window reads the policy set and the default class's lines as it
  // fills itself.
  policyWindow = cgWinPolicyInfo(this);
  return 0;
}

// Called from the window's own close button: it is only hidden here.
int DcgMgmtClassController::close() {
  // The window cannot be deleted while its own button callback is still running. It is parked in
  // closedWindow and deleted at the next close or with the controller, so at most one closed
  // window waits. The next INF_SHOW makes a new one.
  if (policyWindow) {
    policyWindow->ciHideWindow();
    delete closedWindow;
    closedWindow = policyWindow;
    policyWindow = nullptr;
  }
  // The parent is told even when no window was open.
  if (parentController) parentController->cgListenToInforms(INF_MGMT_CLASSES_CLOSED, nullptr);
  return 0;
}

// Null becomes an empty text, so a null result can only mean that the pool had no room.
char* DcgMgmtClassController::keep(const char* text) { return mpStrDup(policyPool, text ? text : ""); }

int DcgMgmtClassController::cgGetPolicyInfo() {
  PolicyObject* policy = session ? session->sessGetPolicy(session) : nullptr;
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> DcgMgmtClassController::cgGetPolicyInfo\n");
  // Everything from an earlier call goes first, including the class list, so an index taken from
  // the old list must not be used with the new one.
  dropPolicyTexts();
  policyPool = mpCreate(kPoolKb);
  if (policyPool == -1) return outOfMemory();
  PolicySet* set = policy ? policy->psqGetPolHdr(policy, 0) : nullptr;
  // Stays empty without a policy set, which makes the activation line an empty text. The buffer is
  // used again for the server line, so each text is kept before the next is formatted.
  char line[kTextRoom] = "";
  if (set) {
    char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
    dateFmt(&set->activationDate, date, time);
    nlsnprintf(line, sizeof line, kMsgActivation, date, time);
  }
  activationLine = keep(line);
  const char* server = session ? session->sessGetString(session, sfServerName) : nullptr;
  nlsnprintf(line, sizeof line, kMsgServerLine, server ? server : "");
  serverLine = keep(line);
  defaultClassName = keep(set ? set->defaultMCName : "");
  domainName = keep(set ? set->domainName : "");
  policySetName = keep(set ? set->policySetName : "");
  // One check covers all five copies. It must come before the loop below, which compares each name
  // with defaultClassName.
  if (!serverLine || !defaultClassName || !domainName || !policySetName || !activationLine) return outOfMemory();
  // A node without a policy set has no classes to list.
  if (!set) return 0;

  char** names = policy->psqGetMCList(policy, 0);
  if (!names) return outOfMemory();
  classNames = new_LinkedList(nullptr);
  int rc = classNames ? 0 : RC_NO_MEMORY;
  unsigned short i = 0;
  // The name array ends with a null entry. A failure ends the loop through rc instead of
  // returning, so that the array is still freed below.
  for (char** n = names; rc == 0 && *n; ++n, ++i) {
    // With the names A, B and C and the default B the index becomes 1. If no name matches it stays
    // 0, the first class.
    if (std::strcmp(*n, defaultClassName) == 0) defaultClassIndex = i;
    char* copy = keep(*n);
    if (!copy || !llInsertAtBottom(classNames, copy)) rc = RC_NO_MEMORY;
  }
  ZQV_FREE(names);
  return rc ? outOfMemory() : 0;
}

// Returns a return code, not -1, and shows no box; cgGetMgmtClassInfo reports the failure once for
// all lines. An empty value is stored as one blank. The pair joins the list only when both texts
// were copied.
int DcgMgmtClassController::AddStringLine(unsigned int labelMsg, const char* value) {
  auto* pair = static_cast<DcgPolicyPair*>(mpAlloc(pairPool, sizeof(DcgPolicyPair)));
  if (!pair) return RC_NO_MEMORY;
  // The value first: it may be a message text in the buffer that the
  // label's message is formatted through.
  pair->value = mpStrDup(pairPool, utIsEmptyString(value) ? " " : value);
  char label[kTextRoom] = "";
  nlsnprintf(label, sizeof label, labelMsg);
  pair->label = mpStrDup(pairPool, label);
  if (!pair->label || !pair->value || !llInsertAtBottom(pairs, pair)) return RC_NO_MEMORY;
  return 0;
}

// With noLimit set, 10000 gives the "no limit" text; without it, 10000 is formatted as an ordinary
// number. The number is turned into digits first because the format message takes a text insert.
int DcgMgmtClassController::AddNumLine(unsigned int labelMsg, unsigned int value, zqBool_t noLimit,
                                       unsigned int noLimitValue, unsigned int formatMsg) {
  if (noLimit == 1 && value == noLimitValue) return AddStringLine(labelMsg, messageText(kMsgNoLimit));
  char number[100] = "", text[kTextRoom] = "";
  const char* digits = numFormatUint32ToString(value, number, sizeof number, 0);
  nlsnprintf(text, sizeof text, formatMsg, digits ? digits : "");
  return AddStringLine(labelMsg, text);
}

// Fills pairs with label and value lines in the order they are to be shown. An index past the
// list, or a class the policy does not know, gives 0 with an empty list, so 0 alone does not mean
// that there are lines.
int DcgMgmtClassController::cgGetMgmtClassInfo(unsigned short index) {
  PolicyObject* policy = session ? session->sessGetPolicy(session) : nullptr;
  if (Trace[TR_ENTER]) trPrintf(trSrcFile, __LINE__, "Entering --> DcgMgmtClassController::cgGetMgmtClassInfo\n");
  dropPairs();
  pairs = new_LinkedList(nullptr);
  pairPool = mpCreate(kPoolKb);
  if (!pairs || pairPool == -1) {
    dropPairs();
    return outOfMemory();
  }
  // index counts in classNames, so cgGetPolicyInfo has to have run before; without its list no
  // class is found.
  llNode_t* item = classNames ? llGetItemAt(classNames, index) : nullptr;
  const char* name = item ? static_cast<const char*>(llGetData(classNames, item)) : nullptr;
  pmMgmtClass* mc = name && policy ? policy->psqGetMC(policy, name, 0) : nullptr;
  if (!mc) return 0;

  // From here on the first failure in rc skips all the remaining lines.
  int rc = AddStringLine(kMsgClassName, mc->name);
  if (!rc) rc = AddStringLine(kMsgDescription, mc->description);
  // A class without a backup group gets no lines for it; the archive group below is handled the
  // same way.
  if (const pmBackupCopyGroup* cg = mc->backupCG; cg && !rc) {
    // The rows stand in display order. Frequency is the one value that has no unlimited form, so
    // 10000 there is shown as days.
    const struct {
      unsigned label, value, format;
      zqBool_t noLimit;
    } numbers[] = {
        {kMsgFrequency, cg->frequency, kMsgDays, bFalse},
        {kMsgVersionsExist, cg->value4040, kMsgVersions, bTrue},
        {kMsgVersionsDeleted, cg->value4050, kMsgVersions, bTrue},
        {kMsgRetainExtra, cg->value4060, kMsgDays, bTrue},
        {kMsgRetainOnly, cg->value4070, kMsgDays, bTrue},
    };
    // The blank value leaves the heading standing alone above the group's lines.
    rc = AddStringLine(kMsgGroupHeading, " ");
    if (!rc) rc = AddStringLine(kMsgGroupName, cg->name);
    if (!rc) rc = AddStringLine(kMsgGroupType, messageText(kMsgBackupType));
    for (const auto& n : numbers)
      if (!rc) rc = AddNumLine(n.label, n.value, n.noLimit, kNoLimit, n.format);
    if (!rc) rc = AddStringLine(kMsgSerialization, messageText(serializationMsg(cg->serialization)));
    if (!rc) rc = AddStringLine(kMsgMode, messageText(modeMsg(cg->mode)));
    if (!rc) rc = AddStringLine(kMsgDestination, cg->destination);
  }
  if (const pmArchiveCopyGroup* cg = mc->archiveCG; cg && !rc) {
    rc = AddStringLine(kMsgGroupHeading, " ");
    if (!rc) rc = AddStringLine(kMsgGroupName, cg->name);
    if (!rc) rc = AddStringLine(kMsgGroupType, messageText(kMsgArchiveType));
    // The archive frequency is a fixed text; no number is read from the group for it.
    if (!rc) rc = AddStringLine(kMsgArchiveFrequency, messageText(kMsgOnCommand));
    if (!rc) rc = AddNumLine(kMsgRetainVersion, cg->value4080, bTrue, kNoLimit, kMsgDays);
    if (!rc) rc = AddStringLine(kMsgSerialization, messageText(serializationMsg(cg->serialization)));
    if (!rc) rc = AddStringLine(kMsgMode, messageText(modeMsg(cg->mode)));
    if (!rc) rc = AddStringLine(kMsgDestination, cg->destination);
  }
  // A half-filled list is dropped, so after a failure the caller finds no lines instead of an
  // incomplete class.
  if (rc) {
    dropPairs();
    return outOfMemory();
  }
  return 0;
}
