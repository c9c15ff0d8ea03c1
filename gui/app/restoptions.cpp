// The restore records' defaults and the engine's view of them.

#include "restoptions.h"

#include <cstdio>
#include <cstring>

#include "attrib.h"
#include "clientoptions.h"
#include "objectname.h"
#include "operands.h"
#include "optids.h"
#include "optobject.h"
#include "restoreobj.h"

// prompt is tested first because it may be stored with replace 1 beside it. replaceAll counts only
// together with replace; alone it ends as REPLACE_NO.
void DRestoreUtil::cgMapReplaceOption(const DcgRestOptions* o, unsigned char& replaceState, char& replaceAllState) {
  if (o->prompt == 1) replaceState = REPLACE_PROMPT;
  else if (o->replace == 1 && o->replaceAll == 1) replaceState = REPLACE_ALL;
  else if (o->replace == 1) replaceState = REPLACE_YES;
  else replaceState = REPLACE_NO;
  // Prompt and No both open with OPEN_CREATE.
  replaceAllState = replaceState == REPLACE_YES ? OPEN_REPLACE : replaceState == REPLACE_ALL ? OPEN_REPLACE_READONLY
                                                                                              : OPEN_CREATE;
}

int DRestoreUtil::cgDefaultOptions(DcgRestOptions* o, cliFuncState_t operation) {
  *o = DcgRestOptions{};
  o->operation = operation;
  o->filesAndDirectories = 1;
  const clientOptions* values = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  // Without option values, or with a REPLACE value not listed here, the record asks before
  // replacing.
  switch (values ? values->replace : REPLACE_PROMPT) {
    case REPLACE_YES: o->replace = 1; break;
    case REPLACE_ALL: o->replace = o->replaceAll = 1; break;
    case REPLACE_NO: break;
    default: o->prompt = 1; break;
  }
  if (values) {
    o->skipPermissions = values->skipNTPermissions;
    o->skipSecurityCrc = values->skipNTSecurityCRC;
  }
  if (!optionObjectP) return 0;
  struct Forced {
    int id;
    uint32_t bit;
  };
  constexpr Forced kForced[] = {{OID_SKIPNTPERMISSIONS, REST_FORCED_SKIPNTPERMISSIONS},
                                {OID_SKIPNTSECURITYCRC, REST_FORCED_SKIPNTSECURITYCRC},
                                {OID_REPLACE, REST_FORCED_REPLACE},
                                {OID_IFNEWER, REST_FORCED_IFNEWER}};
  int failed = 0;
  // A failed query does not end the loop, so the remaining options are still asked about. forced
  // restarts at 0 each time, so one option's answer cannot carry over to the next.
  for (const Forced& f : kForced) {
    int forced = 0;
    failed += optIsOptServerForced(optionObjectP, f.id, &forced);
    if (forced) o->forcedMask |= f.bit;
  }
  return failed;
}

void DRestoreUtil::cgDefaultDestination(DcgRestoreDestOptions* d, cliFuncState_t operation) {
  *d = DcgRestoreDestOptions{};
  d->operation = operation;
  d->originalLocation = 1;
  d->partialPath = 1;
}

// The first choice set wins, in this order. noPath is not tested: it gives the same mode as a
// record with no choice set.
int DRestoreUtil::cgPathStructureMode(const DcgRestoreDestOptions* d, zqBool_t noBaseAllowed) {
  if (d->completePath == 1) return PRESERVE_COMPLETE;
  if (d->partialPath == 1) return PRESERVE_SUBTREE;
  if (d->noBase == 1) return noBaseAllowed ? PRESERVE_NOBASE : PRESERVE_SUBTREE;
  return PRESERVE_NONE;
}

int DRestoreUtil::cgDestinationSpec(const DcgRestoreDestOptions* d, const fileSpec_t* source, fileSpec_t** dest) {
  *dest = nullptr;
  // The directory, with its delimiter: the objects go into it.
  const size_t n = std::strlen(d->directory);
  // A full directory has 1023 characters; the added delimiter and the terminator make 1025, one
  // more than the record's room.
  char dir[REST_DEST_DIR_ROOM + 1];
  // "/home/a" becomes "/home/a/", "/home/a/" stays as it is and an empty directory becomes "/".
  // Testing n first keeps the index from going below 0.
  std::snprintf(dir, sizeof dir, "%s%s", d->directory, n && d->directory[n - 1] == '/' ? "" : "/");
  fileSpec_t* parsed = parseDestOperand(source, dir);
  if (!parsed) return RC_PATH_TOO_LONG;
  if (parsed->ll[0] == parsed->dirDelimiter && parsed->ll[1] == '\0') fmSetFileName(parsed, "");
  *dest = parsed;
  const clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  Attrib attrib{};
  // A directory whose attributes cannot be read, such as one that does not exist yet, is not taken
  // for a link. *dest is already set here, so the caller owns it even when the link is refused.
  if (o && o->followsym == 2 && fioGetAttrib(parsed, &attrib, 0) == 0 &&
      (attrib.typeFlags & ATTR_SUB_MASK) == ATTR_SUB_SYMLINK)
    return RC_DEST_IS_LINK;
  return 0;
}
