// What the agent takes from its own installation and nowhere else: the
// directory its program lies in (the super-user's, writable by nobody
// else), the system options file and the message repository there. The
// client's environment, its installation directory, its options files and
// its repository path carry no weight: they are the user's to choose.
#pragma once

#include <string>

#include "tcasegment.h"

struct optionObject;

extern "C" {

// The directory of the running program, with its '/': 0, or 138 when it
// is not the super-user's or others may write to it.
int tcaFindInstallation(std::string* dir);

// A file of the installation the agent may read: a regular file, not a
// link, the super-user's and writable by nobody else. 0; 104 when it is
// missing; 138 otherwise.
int tcaCheckInstalledFile(const std::string& path);

// The agent's option object (optionObjectP): the defaults for the
// client's type, the host name as node name, the stanza of the client's
// SERVERNAME in the installation's system options file, PASSWORDACCESS
// generate. 0, 138 for a system options file that may not be trusted, or
// the option layer's code.
int tcaLoadOptions(const std::string& dir, const tcaLayout_t& layout, optionObject** out);

// The message repository of the installation: the client's file name when
// the installation has it, else the default one. 0, or 104.
int tcaOpenMessages(const std::string& dir, const tcaLayout_t& layout);

}
