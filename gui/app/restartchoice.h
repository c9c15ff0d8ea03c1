// One interrupted restore as the restartable-restore dialog lists it: the
// restore controller builds one per entry of the server's restart list in
// its own pool and hands them over in a LinkedList_t; the dialog gives back
// the index of the one chosen.
#pragma once

#include "date.h"

struct RestartChoiceItem {
  unsigned int index;  // the entry's position in the restart list
  char* owner;
  // Texts of its replace, path-structure and sub-directories choices.
  unsigned int replaceMsg;
  unsigned int pathMsg;
  unsigned int subdirsMsg;
  char* source;
  char* destination;
  nfDate date;  // when the interrupted restore ran
};
