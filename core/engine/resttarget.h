// Where a restored object may go. Names come from the server and become
// local paths, and a restore often runs as the superuser, so every name is
// checked when it arrives, and every target is reached from a trusted root
// (the destination the user gave, else the file space's own mount point)
// one directory at a time, never through a symbolic link: a link planted
// in the path, by the server's names or by a local user, cannot carry a
// write elsewhere.
//
// A file is written to a fresh private file beside its target and renamed
// over it once it is whole, so that an existing target is replaced and
// never written through, and a failed object leaves no half-written file.
// A target that had further hard links keeps them on its old content.
#pragma once

#include <cstdint>
#include <string>

#include "attrib.h"

struct stat;

struct fileSpec_t;

// Why the names of one server object cannot be used, or null when they
// can: hl empty or made of delimiter-led components, none empty, "." or
// ".."; ll the delimiter and one such component (the delimiter alone only
// for the file-space root, whose hl is empty); no NUL anywhere.
const char* rtCheckServerName(char delimiter, const char* hl, const char* ll);

// Whether hl + ll lies at or below the literal directory part of what was
// asked for (the query's path and name up to their first wildcard).
bool rtUnderQuery(const fileSpec_t* query, const char* hl, const char* ll);

// fs + hl + ll as one local path, without a doubled delimiter where a file
// space "/" meets its path.
std::string rtJoin(const char* fs, const char* hl, const char* ll);

// A directory reached from a trusted root. The walk makes missing
// directories (mode 0777 less the creation mask) when asked.
struct rtDir {
  int fd = -1;
  rtDir() = default;
  rtDir(const rtDir&) = delete;
  rtDir& operator=(const rtDir&) = delete;
  ~rtDir();
  void reset(int newFd = -1);
  // The descriptor for the caller to keep (and close); dir holds none after.
  int release();
};

// Opens root (following links: the user named it; made when missing),
// then each component of rel in turn with O_NOFOLLOW | O_DIRECTORY. 0 and
// dir; RC_ACCESS_DENIED, RC_NOT_FOUND (a component is missing and make is
// 0), RC_FIO_NOT_A_DIR (a component is a link or not a directory),
// RC_PATH_TOO_LONG, or the translated error.
//
// While an rtWalkScope lives, the directory reached last is held: a walk to
// it again, or below it, starts from its descriptor instead of the root.
// The objects of one directory come one after another, and each is walked
// to more than once; what was reached without a link stays so, and a
// directory removed meanwhile takes no new names (see rtForgetWalks).
int rtWalk(const std::string& root, const std::string& rel, bool make, rtDir* dir);

// The status of last in rel below root, without following links: 0, or
// the walk's error or RC_NOT_FOUND. No descriptor is made for it.
int rtStatBelow(const std::string& root, const std::string& rel, const std::string& last, struct stat* st);

// Walks of one restore run; nested scopes share the held directory, which
// the outermost one closes.
struct rtWalkScope {
  rtWalkScope();
  ~rtWalkScope();
  rtWalkScope(const rtWalkScope&) = delete;
  rtWalkScope& operator=(const rtWalkScope&) = delete;
};
// Closes the held directory: the next walk starts from the root again
// (after a failure in a directory that may have been removed).
void rtForgetWalks();

// Splits target (an absolute local path) below root: rel the components
// between them, last the final one. RC_BAD_ARG when target does not lie
// below root or its rest holds "." or ".." components.
int rtSplit(const std::string& root, const std::string& target, std::string* rel, std::string* last);

// The private file beside the target last: created O_EXCL | O_NOFOLLOW,
// mode 0600, in the directory dirFd, and held under an exclusive flock on
// *lockFd until the caller closes it (after the rename or the unlink).
// Its name is made from the target's, so that the next restore of the
// target finds the file a killed one left there and removes it: only a
// regular file of the restoring user with no other name, that no live
// process holds locked. name gets its entry; path a name the file layer
// can open it by, through the directory's descriptor.
int rtCreateTemp(int dirFd, const std::string& last, std::string* name, std::string* path, int* lockFd);
// The private file's name for the target last (another one is taken
// while a live restore holds that one).
std::string rtTempName(const std::string& last);

// Renames the private file over last (RENAME_NOREPLACE when replace is
// false: RC_FIO_EXISTS when the target appeared meanwhile).
int rtCommit(int dirFd, const std::string& temp, const std::string& last, bool replace);

// Owner (where it may be set), mode and times of a restored object on its
// open descriptor; set-id bits are dropped when the owner could not be set.
void rtApplyAttrib(int fd, const Attrib* attrib);
// Access and modification times only, on an open descriptor.
void rtApplyTimes(int fd, const Attrib* attrib);
