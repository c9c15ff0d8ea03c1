// The interface library for the benchmarks that drive it against the
// storage-server stand-in: its files in a directory of their own, named
// by ZQVI_DIR and ZQVI_LOG, and signed-on handles with the file space
// /bench; the session of a handle and its socket, for the raw sides.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "anchor.h"
#include "apisetup.h"
#include "filespaceverbs.h"
#include "session.h"
#include "tcpip.h"
#include "zqvapi.h"

namespace bench {

[[noreturn]] inline void apiFail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

class ApiLibrary {
 public:
  explicit ApiLibrary(const std::string& dir) : dir_(dir) {
    std::filesystem::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", dir + "/zqcameng.txt",
                               std::filesystem::copy_options::overwrite_existing);
    setenv("ZQVI_DIR", dir.c_str(), 1);
    setenv("ZQVI_LOG", dir.c_str(), 1);
  }

  // A signed-on handle (with large buffers, for the owner given) with the
  // file space /bench registered.
  uint32_t open(int port, bool large = false, const char* owner = nullptr) {
    FILE* f = std::fopen((dir_ + "/zqv.sys").c_str(), "w");
    std::fprintf(f, "SERVERNAME STANDIN\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT %d\n  NODENAME NODE1\n%s", port,
                 large ? "  LARGECOMMBUFFERS YES\n" : "");
    std::fclose(f);
    ApiVersion v = {ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL};
    uint32_t h = 0;
    if (int16_t rc = zqvInit(&h, &v, nullptr, owner, "secret99", nullptr, nullptr, nullptr))
      apiFail("zqvInit " + std::to_string(rc));
    cuFSAdd(sessionOf(h), "/bench", "BENCH", nullptr, 0, '/', 0, 0, 0, 0, 0);
    if (GetMyFSTable(anchorOf(h)->info) != 0) apiFail("file spaces");
    return h;
  }

  // The stand-in's policy file: one class with a backup copy group.
  std::string policy() const {
    const std::string path = dir_ + "/policy";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("set node=NODE1 default=STANDARD\n  class name=STANDARD number=1\n    backup number=11\n", f);
    std::fclose(f);
    return path;
  }

  static ApiAnchor* anchorOf(uint32_t h) {
    ApiAnchor* a = nullptr;
    anFindAnchor(h, &a);
    return a;
  }
  static Sess_o* sessionOf(uint32_t h) { return anchorOf(h)->info->session; }
  // The session's socket, with nothing of ours left unsent on it.
  static int socketOf(Sess_o* s) {
    s->sessFlushVerb(s);
    return TcpStateOf(s->sessGetCommt(s))->sock;
  }

 private:
  std::string dir_;
};

}  // namespace bench
