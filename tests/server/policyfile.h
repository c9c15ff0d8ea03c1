// A node's policy set as the server keeps it and the policy-set query
// carries it, and the small text file a run reads policy sets from:
//
//   # a comment line; blank lines are passed over
//   set node=ALPHA domain=STANDARD name=ACTIVE default=STANDARD grace=9
//   class name=STANDARD number=1 description="The usual class"
//   backup number=11 frequency=0 versions=2 mode=modified destination=BACKUPPOOL
//   archive number=12 retain=365 serialization=static
//   class name=LONG number=2
//   ...
//
// A "set" line starts the set of its node (replacing any the store holds);
// "class" lines belong to the set above them, "backup" and "archive" lines
// to the class above them. Each word is key=value; a value may be quoted
// with double quotes to hold blanks. The keys, their item codes in the
// policy-set record and their defaults:
//
//   set      node (required), domain (2010, STANDARD), name (2020, ACTIVE),
//            activated (2030, the time of loading), default (2040, required),
//            default-number (2050, the number of the class named default, or 0),
//            grace (2060, 0), v2070 (0), v2080 (0)
//   class    name (3010, required), number (3020, required), description
//            (3030, empty), technique (3040, 3), v3050 (0), flag (3060, 0),
//            text (3070, empty)
//   backup   name (4010, STANDARD), number (4020, required), frequency (4030, 0),
//            versions (4040, 2), versions-deleted (4050, 1), retain-extra
//            (4060, 30), retain-only (4070, 60)
//   archive  name (4010, STANDARD), number (4020, required), frequency (4030, 0),
//            retain (4080, 365)
//   both     serialization (4090: static 1, shrstatic 2, shrdynamic 3,
//            dynamic 4, or a byte; shrstatic), mode (4100: modified 1,
//            absolute 2, or a byte; modified), destination (4110,
//            BACKUPPOOL or ARCHIVEPOOL)
//
// A u16 value may also be written "nolimit" (10000). Nothing is checked
// beyond the form of each value: a set whose default names no class, or a
// class with two backup copy groups, is kept as written, for tests of a
// client that meets one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdate.h"

namespace zqs {

struct CopyGroupSetup {
  bool archive = false;
  std::string name = "STANDARD";
  std::uint32_t number = 0;
  std::uint16_t frequency = 0;                          // 4030
  std::array<std::uint16_t, 4> backupValues{2, 1, 30, 60};  // 4040 to 4070
  std::uint16_t retain = 365;                           // 4080
  std::uint8_t serialization = 2;
  std::uint8_t mode = 1;
  std::string destination;
};

struct ClassSetup {
  std::string name;
  std::uint32_t number = 0;
  std::string description;
  std::uint8_t technique = 3;
  std::uint16_t value3050 = 0;
  std::uint8_t flag3060 = 0;
  std::string text3070;
  std::vector<CopyGroupSetup> groups;  // in the order given
};

struct PolicySetup {
  std::string node;  // upper-cased
  std::string domain = "STANDARD";
  std::string name = "ACTIVE";
  std::optional<NetworkDate> activated;  // none: the time the set is stored
  std::string defaultClass;
  std::optional<std::uint32_t> defaultNumber;  // none: the default class's number
  std::uint32_t grace = 0;
  std::uint16_t value2070 = 0, value2080 = 0;
  std::vector<ClassSetup> classes;  // in the order given

  // The number item 2050 carries.
  std::uint32_t defaultClassNumber() const;
};

// Reads the policy sets of a file; returns an empty text, or "FILE:LINE: what".
std::string readPolicyFile(const std::string& path, std::vector<PolicySetup>& out);

}  // namespace zqs
