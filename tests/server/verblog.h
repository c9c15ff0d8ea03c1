// The verb log: one line per verb received or sent, and one per event of the
// stand-in itself, for tests to read back.
//
//   <conn> in  <name> <code> <length>[ <key>=<value>]...   a verb received
//   <conn> out <name> <code> <length>[ <key>=<value>]...   a verb sent
//   <conn> ev  <event>[ <key>=<value>]...                  an event
//
// conn counts the connections of a run from 1 in accept order; 0 is the
// stand-in itself. code and length are the verb's own (for a faulted verb
// sent, the ones it had before the fault, which "fault=" names). A value
// holds no blank: bytes outside '!'..'~', and '%', are written as %XX.
// Lines wait in the log's buffer until the stand-in sends anything, waits,
// forks or dies (flush), and then go out together in one write: a line is
// there before the verb it tells of leaves, and before the stand-in waits
// for the next, and lines never mix with a contact's, whose process writes
// the same file.
//
// The fields of a verb's line are what its handler read or sent (verbs.cpp,
// signon.cpp, txn.cpp); never a password, key or challenge. A verb refused
// carries malformed=<why> or sequence=<phase>, and the close that follows
// says reason=malformed or reason=sequence.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zqs {

// Bytes as upper-case hex digits, two a byte.
std::string hexText(std::span<const std::uint8_t> bytes);

// The key=value tail of a line.
class Fields {
 public:
  Fields& add(std::string_view key, std::string_view value);
  Fields& add(std::string_view key, std::uint64_t value);
  Fields& append(const Fields& more) {
    text_ += more.text_;
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class VerbLog {
 public:
  VerbLog() = default;
  VerbLog(const VerbLog&) = delete;
  VerbLog& operator=(const VerbLog&) = delete;
  ~VerbLog();
  // An empty path logs to standard output. Returns false when the file cannot be opened.
  bool open(const std::string& path);
  void verb(int conn, std::string_view dir, std::uint32_t code, std::size_t length, const Fields& fields);
  void event(int conn, std::string_view what, const Fields& fields = {});
  // Writes the lines that wait.
  void flush();

 private:
  void write(std::string_view line);
  int fd_ = -1;
  bool ownFd_ = false;
  std::string pending_;
};

}  // namespace zqs
