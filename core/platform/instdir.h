// The installation directory: where the message repository, the help
// volumes, the system options file and the trusted agent are found when
// ZQV_DIR (ZQVI_DIR for the interface library) does not say otherwise.
//
// The build fixes it in one setting. An absolute setting is taken as it
// stands. A relative one names the directory below the installation's
// prefix, and the prefix is where the running code was installed: the
// directory of the program (or of libApiZQ, for the library's code) and
// the build's path from the programs' (or libraries') directory to the
// installation directory. So an installation moved as a whole, or made
// with another prefix than the build was configured with, finds its own
// files. A process started set-user-id or set-group-id takes the
// directory the build was configured with.
#pragma once

extern "C" {

// The installation directory, without a trailing '/'. It never fails: when
// the running code's file cannot be found, the directory the build was
// configured with is given.
const char* psGetInstallDir(void);

}
