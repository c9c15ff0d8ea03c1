// Include/exclude binding: whether the statements leave an object out, and
// the management class it is bound to. Files are matched by their full name
// against the compiled file list (the first entry that matches decides);
// directories are never matched but take the directory class that the
// policy object chose for the session. The result goes into the object's
// Attrib: bound class, class number, copy-group number and the binding
// result (attrib.h). Binding only reads: the lists belong to the option
// object, the classes to the session's policy set, which must have been
// queried first.
#pragma once

#include "attrib.h"

struct PolicyObject;

extern "C" {

// Operation kinds (the walk's backup type, passed as a plain int).
enum {
  PB_KIND_INCREMENTAL = 0,
  PB_KIND_INCR_BY_DATE = 1,
  PB_KIND_SELECTIVE = 2,
  PB_KIND_ARCHIVE = 3,
  PB_KIND_ARCHIVE_EXCL = 4,   // archive class and copy group, but excludes apply
  PB_KIND_SPACEMGMT = 7,
  PB_KIND_UNBOUND = 10,       // the directory listing does not bind
};

// Bind a file (any non-directory) by its full name. 0; 109 for a missing
// name or Attrib. Without a policy object nothing is bound.
int pbFileBind(PolicyObject* policy, const char* name, Attrib* attrib, int kind);
// Bind a directory to the directory class (the archive directory class for
// kinds 3 and 4); without one the result is 0 (left out). 0 or 109.
int pbDirBind(PolicyObject* policy, Attrib* attrib, int kind);
// The same for an entry of a listing; the name is not used.
int pbDirBindWithName(PolicyObject* policy, const char* name, Attrib* attrib, int kind);
// 1 when the bound object is to be left out of the operation: kinds 0-2
// when it was excluded or its class has no backup copy group; kind 3 when
// its class has no archive copy group; else (and for a null Attrib) 0.
int pbIsConsideredExcluded(const Attrib* attrib, int kind);
// 0 when a directory-exclude pattern of the policy matches path, else 3
// (also without a policy object).
int pbCheckDirExclude(PolicyObject* policy, const char* path, int fileSystemKind);

// Installs the routines above into the file layer's policy hooks, so that
// directory listings exclude and bind through them.
void pbInstallPolicyHooks(void);

}
