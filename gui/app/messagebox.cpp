/*
 * Shows texts and numbered messages in modal boxes and turns the button pressed into a result.
 * msgAlertBoxNLS formats a message and hands it to msgAlertBoxString, which picks one of the four
 * box functions by style; these differ only in kind and buttons and end in showBox. msgAlertString
 * joins the same path for printed messages, except for two texts that it shows without any message
 * lookup.
 */
#include "messagebox.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "guiutil.h"
#include "motifsimpledialog.h"
#include "msgrepo.h"
#include "msgsig.h"
#include "nls.h"
#include "soup.h"

namespace {

constexpr std::size_t kShownLength = 999;
constexpr int kDefaultTitle = 15322;
constexpr int kAlertTitle = 15640;
constexpr int kOkText = 15641, kCancelText = 15642, kYesText = 15643, kNoText = 15644;
constexpr char kBoxName[] = "messageBox";

std::string cut(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > kShownLength) s.resize(kShownLength);
  return s;
}

// Every text is copied before the next is fetched: the repository hands
// them all out in one shared buffer, which a caller's text may be too.
int showBox(int kind, const char* text, const char* title, int button1, int button2) {
  std::string shown = cut(text);
  std::string heading = cut(title);
  MotifApplication* app = ciSoupApplication();
  if (shown.empty() || !app) return 0;
  std::string first = DGuiUtil::ciGetNLSMessage(button1);
  std::string second = button2 ? DGuiUtil::ciGetNLSMessage(button2) : "";
  // A null second button text gives a box with one button.
  return MotifDoSimpleDialog(app, kBoxName, kind, heading.c_str(), shown.c_str(), first.c_str(),
                             button2 ? second.c_str() : nullptr, nullptr);
}

}  // namespace

int msg_DoWarningBox(const char* text, const char* title) { return showBox(kMotifError, text, title, kOkText, 0); }

int msg_DoContinueBox(const char* text, const char* title) {
  return showBox(kMotifQuestion, text, title, kOkText, kCancelText);
}

int msg_DoInfoBox(const char* text, const char* title) {
  return showBox(kMotifInformation, text, title, kOkText, 0);
}

int msg_DoQuestionBox(const char* text, const char* title) {
  return showBox(kMotifQuestion, text, title, kYesText, kNoText);
}

int msgAlertBoxString(const char* text, int style, const char* title) {
  if (style < MSG_STYLE_WARNING || style > MSG_STYLE_QUESTION) return 0;
  // Copied before the default title is fetched, because text may lie in the buffer that the lookup
  // overwrites.
  std::string shown = cut(text);
  std::string heading = cut(title ? title : DGuiUtil::ciGetNLSMessage(kDefaultTitle));
  switch (style) {
    case MSG_STYLE_WARNING:
      msg_DoWarningBox(shown.c_str(), heading.c_str());
      return 1;
    case MSG_STYLE_CONTINUE:
      // Only the first button counts as consent; cancel gives 0, and so does a box that could not
      // be shown.
      return msg_DoContinueBox(shown.c_str(), heading.c_str()) == 1 ? 1 : 0;
    case MSG_STYLE_INFORMATION:
      msg_DoInfoBox(shown.c_str(), heading.c_str());
      return 1;
    default:
      return msg_DoQuestionBox(shown.c_str(), heading.c_str()) == 1 ? 1 : 0;
  }
}

int msgAlertBoxNLS(unsigned short msgNo, int style, const char* title) {
  char text[kNlsMsgBufSize] = {};
  // No inserts are passed: a text that wants some is not formatted.
  const char* wants = msgSignatureOf(msgNo);
  if (!(wants && *wants)) nlsnprintf(text, sizeof text, msgNo);
  // Taken for messages that want inserts and for those whose formatting came out empty. Going
  // through "%s" keeps percent signs in the message from being read as formats.
  if (!text[0]) std::snprintf(text, sizeof text, "%s", DGuiUtil::ciGetNLSMessage(msgNo));
  return msgAlertBoxString(text, style, title);
}

void msgAlertString(char* text) {
  if (!text) return;
  // This has to come before any lookup. Title and button are fixed words here, and without an
  // application object the text goes to stderr.
  if (std::strncmp(text, "QRV0113E", 8) == 0 || std::strncmp(text, "QRV0101E", 8) == 0) {
    MotifApplication* app = ciSoupApplication();
    if (app)
      MotifDoSimpleDialog(app, kBoxName, kMotifError, "error", text, "OK", nullptr, nullptr);
    else
      std::fputs(text, stderr);
    return;
  }
  std::string shown = cut(text);
  std::string heading = cut(DGuiUtil::ciGetNLSMessage(kAlertTitle));
  msg_DoWarningBox(shown.c_str(), heading.c_str());
}

void msgInfoString(char*) { std::fputs("msginfostring\n", stderr); }

// The result lies in the repository's shared buffer, so it must be used or copied before the next
// lookup.
char* dUnxTextGet(int msgNo) { return DGuiUtil::ciGetNLSMessage(msgNo); }

char* dUnxTextGetCB(void*, int msgNo) { return DGuiUtil::ciGetNLSMessage(msgNo); }
