// The checks and the joined path of an object name (ApiObjectName).
#pragma once

#include "zqvapi.h"

// The size of getFullPath's output: the three parts and the terminator.
constexpr int kApiFullPathSize = 2307;

extern "C" {

// The first character of each part: the file space must begin with '/'
// (2016), the high-level name must be empty or begin with '/', '*' or '?'
// (2028), the low-level name must begin with '/' (2018); else 0.
int checkDirDel(const ApiObjectName* name);

// Joins the three parts into out (kApiFullPathSize bytes), collapses every
// run of '/' into one and drops a trailing '/' of a path longer than one
// character. 0; 109 for no output or name; 2017 for a path that is
// empty or does not begin with '/'.
int getFullPath(char* out, const ApiObjectName* name);

}
