// The stored password file, as a foreign or damaged file reaches the
// reader.
//
// Input: the file.
// Oracles: the password read stays inside its 65 bytes; written back under
// the same key and read again, it is the same password.
#include <unistd.h>

#include <cstring>
#include <string>

#include "cipher.h"
#include "fuzzsupport.h"
#include "psseams.h"
#include "pswdfile.h"

namespace {

const unsigned char* fileKey() {
  static unsigned char key[8];
  static bool made = psSetUpDesKey(key, "fuzz.example") == 0;
  FUZZ_CHECK(made, "no file key");
  return key;
}

psPswdFileInfo_t infoFor(const std::string& path) {
  psPswdFileInfo_t fi{};
  fi.path = path.c_str();
  std::memcpy(fi.key, fileKey(), sizeof fi.key);
  return fi;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startCore();
  // The records are enciphered by the session layer's DES, as in the programs.
  psSessionHooks_t hooks{};
  desFillPlatformHooks(&hooks);
  psSetSessionHooks(&hooks);
  fileKey();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HeapBalance heap;
  const std::string path = fuzz::scratchPath("pswd");
  fuzz::writeFile(path, data, size);
  psPswdFileInfo_t fi = infoFor(path);
  char password[PS_PASSWORD_MAX + 1];
  std::memset(password, 'Z', sizeof password);
  int rc = psReadPswdFileFI(&fi, password);
  FUZZ_CHECK(rc == 0, "a file of %zu bytes is refused with %d", size, rc);
  FUZZ_CHECK(strnlen(password, sizeof password) < sizeof password, "password not terminated");

  const std::string again = fuzz::scratchPath("pswd.again");
  psPswdFileInfo_t fi2 = infoFor(again);
  FUZZ_CHECK(psWritePswdFileFI(&fi2, password) == 0, "write back");
  char back[PS_PASSWORD_MAX + 1];
  FUZZ_CHECK(psReadPswdFileFI(&fi2, back) == 0, "read back");
  FUZZ_CHECK(std::strcmp(back, password) == 0, "the password written back reads as another");
  unlink(again.c_str());
  heap.check();
  return 0;
}
