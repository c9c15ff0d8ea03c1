// The commands that change who may use the node's data and what the server
// keeps for it: QUERY, DELETE and SET ACCESS, DELETE FILESPACE and SET
// PASSWORD.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "accessruleverbs.h"
#include "browse.h"
#include "clcprompt.h"
#include "corrstable.h"
#include "filespaceverbs.h"
#include "heap.h"
#include "identity.h"
#include "logon.h"
#include "nls.h"
#include "objectname.h"
#include "optobject.h"
#include "rcmsg.h"
#include "restoreverbs.h"
#include "sesscheck.h"
#include "session.h"
#include "strutil.h"
#include "zqcquery.h"
#include "zqvccb.h"

// Handlers that list, grant and remove access rules, delete file spaces and change the password,
// working on the session and file-space table of zqvcCB, except for SetPassword, which is given
// its session. Each checks its operands or session first and then talks to the server. PrintAccess
// reads the rules one response at a time; for a deletion it also keeps their ids, so that the
// numbers shown can be turned back into rules by deleteChosenRules. SetAccess has the object
// validated against the server before it defines a rule, and DeleteFilespace repeats its menu
// until a choice is made or the user stops.
static const char trSrcFile[] = "zqcaccess.cpp";

namespace {

enum : unsigned {
  kMsgUserStopped = 1074,
  kMsgNoArchiveFs = 1083,
  kMsgNoBackupFs = 1084,
  kMsgQueryFailed = 1091,
  kMsgNoArchiveMatch = 1099,
  kMsgNoBackupMatch = 1100,
  kMsgTooManyOperands = 1102,
  kMsgEndOfInput = 1116,
  kMsgBadFsChoice = 1118,
  kMsgDeletingFs = 1119,
  kMsgFsNotDeleted = 1120,
  kMsgFsDeleted = 1121,
  kMsgFsMissing = 1122,
  kMsgFsCode27 = 1126,
  kMsgNotAllowed = 1132,
  kMsgBadRuleNumber = 1137,
  kMsgBadRule = 1140,
  kMsgCompleted = 1148,
  kMsgNotAuthorized = 1507,
  kMsgChooseFs = 11004,
  kMsgBackupWord = 11013,
  kMsgArchiveWord = 11014,
  kMsgConfirmFs = 11317,
  kMsgNoFileSpaces = 11318,
  kMsgChooseRules = 11319,
  kMsgListStopped = 11323,
  kMsgListDrained = 11324,
};

constexpr int kIdsGrowth = 100;
constexpr size_t kAnswerMax = 128;
constexpr int kRcNotAllowed = 28;

zqvcCB_t& cb() { return zqvcCB; }

const char* queryNode(Sess_o* s) { return zqcQueryNode(s); }

void report(int rc, const char* name = "") { zqcReport(rc, name); }

const char* commandText(int deleting) { return deleting ? "Delete Access" : "Query Access"; }

std::string messageText(unsigned msg) { return zqcMessageText(msg); }

// Null counts as empty, and text longer than the width is kept whole, so a long node name pushes
// the later columns right instead of being cut.
std::string padded(const char* text, size_t width) {
  std::string s(text ? text : "");
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The end every path of the access listing shares.
void PrintAccessExit(int rc, int deleting, int* ids, fileSpec_t* spec) {
  // A user's abort is told as a completed command; other failures go through report. The ids and
  // the spec are both released here, so a caller must not use them afterwards.
  if (rc == 0 || rc == RC_ABORT_BY_USER) nlprintf(kMsgCompleted, commandText(deleting));
  else report(rc);
  if (ids) ZQV_FREE(ids);
  fmDeleteFileSpec(spec);
}

// The object name a rule shows: "*" for a rule on everything, else the
// file space's name with the rule's path and file patterns.
std::string ruleObjectName(fileSpec_t* spec, corrSTable_t* table, const std::string& everything) {
  if (spec->fsID == 0 && std::strcmp(spec->hl, "*") == 0 && everything == spec->ll) return "*";
  if (spec->fsID != 0) {
    const char* fs = table->ctGetFilespaceName(table, table->ctFindItem(table, spec->fsID, nullptr));
    fmSetFileSpace(spec, fs ? fs : "");
  } else {
    fmSetPathName(spec, "*");
  }
  // A path that is only "*" or only the delimiter would clutter the joined name, so it is emptied
  // first. The spec is changed in place, which is harmless to the caller because the next response
  // fills it again.
  if (std::strcmp(spec->hl, "*") == 0 || std::strcmp(spec->hl, spec->dirDelimiterStr) == 0) fmSetPathName(spec, "");
  const char* full = fmGetFullName(spec);
  return full ? full : "";
}

// DELETE ACCESS after the listing: the numbers the user names go.
int deleteChosenRules(Sess_o* s, const int* ids, int count) {
  nlprintf(kMsgChooseRules);
  std::fflush(stdout);
  std::string answer;
  if (!clcReadLine(answer, kAnswerMax)) {
    nlprintf(kMsgEndOfInput);
    return RC_FINISHED;
  }
  // One slot more than the count lets the user's number, which starts at 1, be the index directly;
  // slot 0 stays unused.
  std::vector<bool> gone(static_cast<size_t>(count) + 1, false);
  bool any = false;
  size_t at = 0;
  // Blanks, commas, tabs and newlines all separate numbers. With five rules listed, "1, 3 3 9"
  // deletes rules 1 and 3, passes over the second 3, reports 9 as bad and still ends with 0.
  while ((at = answer.find_first_not_of(" ,\t\n", at)) != std::string::npos) {
    size_t end = answer.find_first_of(" ,\t\n", at);
    std::string token = answer.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end;
    // Stopping does not undo anything: for "2 q" rule 2 is already deleted on the server when the
    // q is reached, and the result is still RC_FINISHED.
    if (token[0] == 'Q' || token[0] == 'q') {
      nlprintf(kMsgUserStopped);
      return RC_FINISHED;
    }
    int n = 0;
    if (Num2Int(token.c_str(), &n) != 0 || n < 1 || n > count) {
      nlprintf(kMsgBadRuleNumber, token.c_str());
      continue;
    }
    // A number given twice names a rule that is already gone.
    if (gone[static_cast<size_t>(n)]) continue;
    // Number n was shown for the id stored at n - 1. The first failure ends the command, leaving
    // earlier deletions done and later numbers untried.
    int rc = cuAuthDel(s, static_cast<uint32_t>(ids[n - 1]));
    if (rc != 0) {
      report(rc);
      return rc;
    }
    gone[static_cast<size_t>(n)] = true;
    any = true;
  }
  // An empty answer, or one with only bad numbers, has deleted nothing and gets no completion
  // message.
  if (!any) return RC_FINISHED;
  nlprintf(kMsgCompleted, commandText(1));
  return 0;
}

}  // namespace

int PrintAccess(int deleting) {
  zqvcCB_t& c = cb();
  Sess_o* s = c.session;
  int rc = CheckSession(s, 0);
  if (rc != 0) {
    if (rc != RC_ABORT_BY_USER) report(rc);
    else nlprintf(kMsgCompleted, commandText(deleting));
    return rc;
  }
  fileSpec_t* spec = fmNewFileSpec("", "", "");
  if (!spec) {
    report(RC_NO_MEMORY);
    return RC_NO_MEMORY;
  }
  const std::string everything = std::string(spec->dirDelimiterStr) + "*";
  // The table is set to the queried node before it is loaded, because ruleObjectName looks up
  // file-space names in it.
  ctTempSetFromNode(c.fsTable, s, queryNode(s));
  if (c.fsTable->ctGetTable(c.fsTable) != 0) {
    nlprintf(kMsgCompleted, commandText(deleting));
    fmDeleteFileSpec(spec);
    return 0;
  }
  // From here on responses may be waiting on the session, so the paths that leave before the end
  // of the list flush the stream; otherwise the next command would read leftover rules.
  rc = cuAuthQry(s);
  if (rc != 0) {
    PrintAccessExit(rc, deleting, nullptr, spec);
    return rc;
  }
  int* ids = nullptr;
  int capacity = 0;
  if (deleting) {
    ids = static_cast<int*>(ZQV_MALLOC(sizeof(int) * kIdsGrowth));
    if (!ids) {
      cuFlushServerStream(s);
      report(RC_NO_MEMORY);
      fmDeleteFileSpec(spec);
      return RC_NO_MEMORY;
    }
    capacity = kIdsGrowth;
  }
  std::string backupWord = messageText(kMsgBackupWord), archiveWord = messageText(kMsgArchiveWord);
  int shown = 0, lines = 0;
  for (;;) {
    uint32_t id = 0;
    uint8_t type = 0;
    char node[ZQC_NAME_SIZE * 4] = "", user[ZQC_NAME_SIZE * 4] = "";
    rc = cuGetAuthQryResp(s, &id, &type, node, sizeof node, user, sizeof user, spec);
    if (rc != 0) break;
    // An empty user stands for root on the server side; SetAccess makes the opposite change when
    // it defines a rule.
    if (!user[0]) std::snprintf(user, sizeof user, "root");
    std::string object = ruleObjectName(spec, c.fsTable, everything);
    char line[4200];
    // The number is shown + 1 because the counter rises only after the line is out. The printed
    // length is then the offset of the rest, so a query line starts at column 0.
    int len = deleting ? std::snprintf(line, sizeof line, "%3d   ", shown + 1) : 0;
    std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "%-8s %s  %s  %s",
                  (type == AUTH_RULE_BACKUP ? backupWord : archiveWord).c_str(), padded(node, 10).c_str(),
                  padded(user, 10).c_str(), object.c_str());
    // A non-zero result ends the listing early. It becomes the command's result, so the deletion
    // prompt is not reached unless that result equals RC_FINISHED.
    int r = ZqcDisplayResp(line, deleting ? ZQC_LIST_DELETE : ZQC_LIST_ARCHIVE, &lines);
    if (r != 0) {
      nlprintf(kMsgListStopped);
      cuFlushServerStream(s);
      nlprintf(kMsgListDrained);
      rc = r;
      break;
    }
    if (deleting) {
      // Rule 101 finds shown equal to the capacity of 100 and the array grows to 200. The old
      // pointer stays in ids until the larger block is there, so it can still be freed when memory
      // is short.
      if (shown == capacity) {
        int* grown = static_cast<int*>(ZQV_REALLOC(ids, sizeof(int) * static_cast<size_t>(capacity + kIdsGrowth)));
        if (!grown) {
          cuFlushServerStream(s);
          report(RC_NO_MEMORY);
          ZQV_FREE(ids);
          fmDeleteFileSpec(spec);
          return RC_NO_MEMORY;
        }
        ids = grown;
        capacity += kIdsGrowth;
      }
      ids[shown] = static_cast<int>(id);
    }
    ++shown;
  }
  std::putchar('\n');
  // RC_FINISHED is the normal end of the list. A query turns it into 0; a deletion goes on to the
  // prompt only if a rule was listed, and otherwise returns RC_FINISHED.
  if (rc == RC_FINISHED && !deleting) {
    rc = 0;
    nlprintf(kMsgCompleted, commandText(0));
  } else if (rc == RC_FINISHED) {
    rc = shown > 0 ? deleteChosenRules(s, ids, shown) : RC_FINISHED;
  } else if (rc == RC_ABORT_BY_USER) {
    nlprintf(kMsgCompleted, commandText(deleting));
  } else {
    report(rc);
  }
  if (ids) ZQV_FREE(ids);
  fmDeleteFileSpec(spec);
  return rc;
}

// Only the last character decides and the file system is not looked at: with "/" as the delimiter,
// "/home/" gives 1 and "/home" gives 0. Null or empty text gives 0.
int isADirectory(const char* name, const fileSpec_t* spec) {
  size_t n = name ? std::strlen(name) : 0;
  return n > 0 && name[n - 1] == spec->dirDelimiter ? 1 : 0;
}

int SetAccess(void) {
  zqvcCB_t& c = cb();
  Sess_o* s = c.session;
  int rc = CheckSession(s, 1);
  if (rc != 0) return rc;
  // Operand 0 is not read here: the type, object and node in slots 1 to 3 are required, and the
  // user in slot 4 is optional.
  if (c.operandCount < 4 || !c.operands[1] || !c.operands[2] || !c.operands[3]) {
    nlprintf(kMsgBadRule);
    return 1;
  }
  // A copy is upper-cased, so the operand itself keeps the case the user typed.
  std::string typeWord = c.operands[1];
  StrUpper(typeWord.data());
  int type;
  if (Abbrev(typeWord.c_str(), "BACKUP", 1)) type = AUTH_RULE_BACKUP;
  else if (Abbrev(typeWord.c_str(), "ARCHIVE", 1)) type = AUTH_RULE_ARCHIVE;
  else {
    nlprintf(kMsgBadRule);
    return 1;
  }
  const char* object = c.operands[2];
  const char* node = c.operands[3];
  // Without a user operand the rule covers "*"; root is sent as an empty name, which PrintAccess
  // shows as root again.
  std::string user = c.operandCount > 4 && c.operands[4] ? c.operands[4] : "*";
  if (user == "root") user.clear();
  bool backup = type == AUTH_RULE_BACKUP;
  fileSpec_t* spec = nullptr;
  int v = buValidateAccess(s, type, &spec, c.fsTable, object);
  // Failure is assumed, and only a matched object clears it, so no rule is defined for an object
  // that did not validate.
  rc = 1;
  switch (v) {
    case HL_ACCESS_MATCHED: rc = 0; break;
    case HL_ACCESS_NO_FS: nlfprintf(stderr, backup ? kMsgNoBackupFs : kMsgNoArchiveFs, object); break;
    case HL_ACCESS_NO_MATCH: {
      std::string name = std::string(spec ? spec->fs : "") + (spec ? spec->hl : "") + (spec ? spec->ll : "");
      // An object ending in the delimiter gets the message about a missing file space; another one
      // gets the message that no file matched.
      if (spec && isADirectory(object, spec))
        nlfprintf(stderr, backup ? kMsgNoBackupFs : kMsgNoArchiveFs, name.c_str());
      else
        nlfprintf(stderr, backup ? kMsgNoBackupMatch : kMsgNoArchiveMatch, name.c_str());
      break;
    }
    case HL_ACCESS_QUERY_FAILED: nlfprintf(stderr, kMsgQueryFailed); break;
    default: nlfprintf(stderr, kMsgBadRule); break;
  }
  if (rc == 0) {
    rc = cuAuthDef(s, static_cast<uint8_t>(type), node, user.c_str(), spec);
    if (rc == kRcNotAllowed) {
      nlprintf(kMsgNotAllowed, backup ? "Backup" : "Archive", node);
      rc = 1;
    } else if (rc == 0) {
      nlprintf(kMsgCompleted, "Set Access");
    }
  }
  fmDeleteFileSpec(spec);
  return rc;
}

int DeleteFilespace(void) {
  zqvcCB_t& c = cb();
  Sess_o* s = c.session;
  // Either psGetpswdA must agree or the node name must have been set in the options; without one
  // of them the command ends before the session is used.
  if (!psGetpswdA() && !(optionObjectP && optionObjectP->privateData && optionObjectP->privateData->nodeNameSet)) {
    nlprintf(kMsgNotAuthorized);
    return 1;
  }
  int rc = zqcCheckSession(0);
  if (rc != 0) return rc;
  corrSTable_t* t = c.fsTable;
  ctTempSetFromNode(t, s, queryNode(s));
  if (t->ctGetTable(t) != 0) return -1;
  int count = t->ctGetNumEntries(t);
  if (count == 0) {
    nlprintf(kMsgNoFileSpaces, queryNode(s));
    return 0;
  }
  _CorrSInfo** index = t->ctMakeIndexArray(t);
  if (!index) return -1;
  // Frees the index array on whichever return leaves the loop below.
  struct Release {
    _CorrSInfo** index;
    ~Release() { ZQV_FREE(index); }
  } release{index};
  for (;;) {
    PrintFilespaceTable(t, index);
    nlprintf(kMsgChooseFs, count);
    int r = CheckResp(kMsgChooseFs);
    if (r == 1 || r == RC_ABORT_BY_USER) {
      nlprintf(kMsgUserStopped);
      return 1;
    }
    // A list choice comes back negated: the answer 3 arrives as -3 and selects index[2]. Zero or a
    // number beyond the count falls through to the message, and the table is printed again.
    if (r <= 0 && -r >= 1 && -r <= count) {
      _CorrSInfo* e = index[-r - 1];
      const char* fs = t->ctGetFilespaceName(t, e);
      // This text is for messages only; the deletion below goes by the file-space id.
      std::string name = fs ? zqcVisibleText(fs, std::strlen(fs)) : "";
      nlprintf(kMsgConfirmFs, name.c_str());
      // Declining here returns 0, whereas stopping at the menu returns 1.
      if (!PromptYN()) {
        nlprintf(kMsgUserStopped);
        return 0;
      }
      nlprintf(kMsgDeletingFs, name.c_str());
      rc = cuFSDel(s, t->ctGetfsID(t, e), CU_COPY_ALL);
      if (rc == 0) {
        nlprintf(kMsgFsDeleted, name.c_str());
        return 0;
      }
      nlprintf(kMsgFsNotDeleted, name.c_str());
      if (rc == 27) nlprintf(kMsgFsCode27);
      else if (rc == 20) nlprintf(kMsgFsMissing, name.c_str());
      else report(rc, name.c_str());
      return rc;
    }
    nlprintf(kMsgBadFsChoice);
  }
}

int SetPassword(int first, char** operands, int count, Sess_o* session) {
  // When first is 0 the passwords start at operand 1, so three operands are allowed; otherwise
  // they start at operand 0 and two are. A password left out is passed on as null.
  int max = first == 0 ? 3 : 2;
  if (count > max) {
    nlfprintf(stderr, kMsgTooManyOperands);
    return 1;
  }
  int base = first == 0 ? 1 : 0;
  char* current = count > base && operands ? operands[base] : nullptr;
  char* fresh = count > base + 1 && operands ? operands[base + 1] : nullptr;
  // Upper-casing works in the caller's buffers, the same ones that are wiped after NewPassword
  // returns.
  if (current) StrUpper(current);
  if (fresh) StrUpper(fresh);
  int rc = NewPassword(session, current, fresh);
  // The passwords typed on the line go from the command line's copy now.
  if (current) explicit_bzero(current, std::strlen(current));
  if (fresh) explicit_bzero(fresh, std::strlen(fresh));
  return rc;
}
