// Rewriting a user's file whole: the preferences file, a saved trace and the
// option files. The new text goes to a private file beside the old one and
// is renamed over it, so a failed or interrupted write leaves the old file
// as it was instead of a truncated one.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Replaces the file at path with text. A symbolic link at path is kept and
// the file it names is replaced. An existing file keeps its permission bits
// (setuid, setgid and sticky bits dropped) and its owner and group; a new one
// gets newMode. 0, or the errno of the step that failed; the temporary file
// is removed on every failure.
int cgReplaceFile(const char* path, std::string_view text, mode_t newMode);

// The same in two steps, for files that must change together: prepare
// writes the new text to its temporary file beside the target (mode and
// owners as above) and leaves the target alone; commit renames it over
// the target. Files prepared together are committed only once every one
// of them was prepared, so a failed write changes none of them. What is
// neither committed nor discarded is removed with the object.
class cgPendingReplace {
 public:
  cgPendingReplace() = default;
  ~cgPendingReplace() { discard(); }
  cgPendingReplace(const cgPendingReplace&) = delete;
  cgPendingReplace& operator=(const cgPendingReplace&) = delete;

  // 0, or the errno of the step that failed (nothing is left behind then).
  int prepare(const char* path, std::string_view text, mode_t newMode);
  // 0, or the errno of the rename (the target then stays as it was).
  int commit();
  // Removes a prepared temporary file; nothing when there is none.
  void discard();
  bool prepared() const { return !temp.empty(); }
  // The file that commit replaces: a symbolic link's target.
  const std::string& targetPath() const { return target; }

 private:
  std::string temp, target;
};

// Replaces whatever stands at path with a new file that holds text, private
// to the caller (0600, the caller's owner and group), for files that hold
// traces or names. The path itself is replaced: a symbolic link found there
// is not followed, so a link planted in place of the file cannot send the
// text elsewhere. A directory or a special file at path is refused (EISDIR,
// EINVAL). 0, or the errno of the step that failed; a failed write leaves
// the old entry as it was and removes the temporary file.
int cgReplaceFilePrivate(const char* path, std::string_view text);
