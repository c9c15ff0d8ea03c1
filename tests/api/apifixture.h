// The interface library's files in a directory of the test's own, named
// by ZQVI_DIR and ZQVI_LOG as an application's environment would; the
// storage-server stand-in that its system options file names; and the
// process state checked and put back after every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anchor.h"
#include "apisetup.h"
#include "nls_fixture.h"
#include "optobject.h"
#include "standin.h"
#include "zqvapi.h"

namespace apitest {

// Whole files, as the message layer's tests read and write them.
inline std::string slurp(const std::filesystem::path& p) { return testnls::readFile(p); }
inline void spit(const std::filesystem::path& p, const std::string& text) { testnls::writeFile(p, text); }

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr ApiVersion kVersion = {ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL};

class ApiDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqapiXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    for (const char* v : kVariables) {
      const char* now = std::getenv(v);
      if (now) saved[v] = now;
    }
    setenv("ZQVI_DIR", dir.c_str(), 1);
    setenv("ZQVI_LOG", dir.c_str(), 1);
    unsetenv("ZQVI_CONFIG");
  }

  // Whatever a failed assertion left open goes, so that the next test
  // starts in a process the library has not prepared.
  void TearDown() override {
    if (globalAnchor) zqvTerminate(globalAnchor->handle);
    if (globalSetup) zqvCleanUp(0);
    EXPECT_EQ(optionObjectP, nullptr) << "the library left its process state behind";
    for (const char* v : kVariables) {
      auto it = saved.find(v);
      if (it == saved.end())
        unsetenv(v);
      else
        setenv(v, it->second.c_str(), 1);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void repository() {
    std::filesystem::copy_file(ZQ_BINARY_DIR "/zqcameng.txt", dir / "zqcameng.txt",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::string errorLog() const { return slurp(dir / "zqierror.log"); }

  std::filesystem::path dir;

 private:
  static constexpr const char* kVariables[] = {"ZQVI_DIR", "ZQVI_LOG", "ZQVI_CONFIG"};
  std::map<std::string, std::string> saved;
};

// The node NODE1 (password SECRET99) with a policy set, on a stand-in that
// the system options file names; a second node's policy set for a test
// that adds that node.
class ApiStandInTest : public ApiDirTest {
 protected:
  void SetUp() override {
    ApiDirTest::SetUp();
    repository();
  }

  // Starts the stand-in (with extra switches) and writes the system
  // options file that names it.
  void start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--node",        "NODE1=SECRET99", "--policy", policy.path(),
                                     "--server-name", "STANDIN",        "--close-form", "rst"};
    args.insert(args.end(), extra.begin(), extra.end());
    srv = zqtest::startOnOptionsPort(port, args);
    ASSERT_TRUE(srv) << "no stand-in";
    spit(dir / "zqv.sys", "SERVERNAME STANDIN\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) +
                              "\n  NODENAME NODE1\n");
  }

  int16_t init(uint32_t& handle, const char* password = "secret99", const char* options = nullptr,
               const char* node = nullptr, const char* owner = nullptr, ApiVersion version = kVersion,
               const char* applicationType = nullptr) {
    return zqvInit(&handle, &version, node, owner, password, applicationType, nullptr, options);
  }

  // The stand-in's verb log, for the message of a failed assertion.
  std::string verbs() const {
    std::string all;
    for (const auto& l : srv->log()) all += l.raw + "\n";
    return all;
  }

  // The latest sign-on the stand-in saw.
  std::optional<zqtest::VerbLine> signOn() const {
    std::optional<zqtest::VerbLine> last;
    for (const auto& l : srv->log())
      if (l.is("in", "SignOn") && l.has("node")) last = l;
    return last;
  }

  zqtest::TempFile policy{
      "set node=NODE1 domain=STANDARD name=ACTIVE default=STANDARD grace=9 v2070=30 v2080=365\n"
      "  class name=STANDARD number=1\n"
      "    backup number=11\n"
      "    archive number=12\n"
      "set node=NODE2 domain=OTHERS name=SECOND default=STANDARD\n"
      "  class name=STANDARD number=1\n"
      "    backup number=11\n"};
  std::unique_ptr<zqtest::StandIn> srv;
  int port = 0;
};

}  // namespace apitest
