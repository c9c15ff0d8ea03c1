// Rewriting a user's file whole: the preferences file, a saved trace and the
// option files. The new text goes to a private file beside the old one and
// is renamed over it, so a failed or interrupted write leaves the old file
// as it was instead of a truncated one.
#pragma once

#include <sys/types.h>

#include <string_view>

// Replaces the file at path with text. A symbolic link at path is kept and
// the file it names is replaced. An existing file keeps its permission bits
// (setuid, setgid and sticky bits dropped) and its owner and group; a new one
// gets newMode. 0, or the errno of the step that failed; the temporary file
// is removed on every failure.
int cgReplaceFile(const char* path, std::string_view text, mode_t newMode);

// Replaces whatever stands at path with a new file that holds text, private
// to the caller (0600, the caller's owner and group), for files that hold
// traces or names. The path itself is replaced: a symbolic link found there
// is not followed, so a link planted in place of the file cannot send the
// text elsewhere. A directory or a special file at path is refused (EISDIR,
// EINVAL). 0, or the errno of the step that failed; a failed write leaves
// the old entry as it was and removes the temporary file.
int cgReplaceFilePrivate(const char* path, std::string_view text);
