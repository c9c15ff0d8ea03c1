// Operation results as event messages: which event a client message
// becomes and with which inserts, seen in the error log that every report
// is written to.

#include "windowfixture.h"

#include "rclog.h"

namespace {

class EventReports : public wintest::WindowTest {};

TEST_F(EventReports, ClientMessagesBecomeTheirEventMessages) {
  struct Case {
    unsigned msgNo;
    int rc;
    const char* logged;
  } cases[] = {
      {5064, 12, "An unexpected error (code 12) occurred for /fs/dir/file."},
      {5064, 0x10C, "An unexpected error (code 12) occurred for /fs/dir/file."},  // low byte
      {5065, 0, "An unexpected error (code 0) occurred for /fs/dir/file."},
      {1130, 3, "The include/exclude list could not be read for /fs."},
      {5057, 0, "Access to /fs/dir/file is denied."},
      {5163, 0, "Access to /fs/dir/file is denied."},
      {5166, 0, "The operation on /fs/dir/file failed (code 265)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msgNo);
    std::size_t before = errorLog().size();
    EXPECT_EQ(DcgRCLog::cgLog(c.msgNo, nullptr, c.rc, "/fs", "/dir/", "file", 0), 0);
    std::string added = errorLog().substr(before);
    EXPECT_NE(added.find(c.logged), std::string::npos) << added;
  }
}

TEST_F(EventReports, UnmappedMessagesAreOnlyFormattedWhenTheNamesFitThem) {
  std::size_t before = errorLog().size();
  // 14000 has no event message of its own: it is formatted as it stands.
  EXPECT_EQ(DcgRCLog::cgLog(14000, nullptr, 0, "/home", nullptr, nullptr, 1), 0);
  EXPECT_NE(errorLog().find("The file space /home cannot be added on the server.", before), std::string::npos);
  // 1836 wants a number the call cannot pass.
  EXPECT_EQ(DcgRCLog::cgLog(1836, nullptr, 0, "mail", nullptr, nullptr, 0), RC_BAD_ARG);
  // Null inserts are empty names.
  EXPECT_EQ(DcgRCLog::cgLog(5057, nullptr, 0, "/fs", nullptr, nullptr, 0), 0);
  EXPECT_NE(errorLog().find("Access to /fs is denied."), std::string::npos) << errorLog();
}

}  // namespace
