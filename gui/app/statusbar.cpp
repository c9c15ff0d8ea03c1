// The status line of the tree windows.

#include "statusbar.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "basecontroller.h"
#include "basewindow.h"
#include "cursor.h"
#include "filesystemtree.h"
#include "guiutil.h"
#include "informcodes.h"
#include "messagebox.h"
#include "msgsig.h"
#include "nls.h"
#include "soup.h"
#include "strutil.h"
#include "treeseams.h"

namespace {

// Each text is formatted with a fixed set of inserts: 15781, 15784 and 15785 take one string,
// 15782 a string and a count, 15783 none.
constexpr int kMsgAfterOpen = 15781;
constexpr int kMsgLoading = 15782;
constexpr int kMsgIdle = 15783;
constexpr int kMsgReadingDir = 15784;
constexpr int kMsgFiltering = 15785;
constexpr int kLoadStep = 5;
constexpr int kLoadEnded = -1;

DCursor* busyCursor() { return static_cast<DCursor*>(gSoup[SOUP_CURSOR]); }
// Does nothing while the cursor's slot is empty, so status messages work without a busy cursor.
void spin(bool on) {
  if (DCursor* c = busyCursor()) c->ciSpinCursor(on ? 1 : 0);
}

// The message with its inserts when the repository's text takes exactly
// these (signature letters as msgc writes them), else the missing form.
template <class... A>
void formatInto(char* out, int msgNo, const char* signature, A... args) {
  // The inserts are passed on unchecked by type, so a text that expects others than the caller
  // supplies is not formatted at all.
  const char* wants = msgSignatureOf(static_cast<unsigned>(msgNo));
  out[0] = '\0';
  if (wants && !std::strcmp(wants, signature)) {
    int body = nlsnprintf(out, DcgStatusBar::kTextRoom, static_cast<unsigned>(msgNo), args...);
    // The status line shows the text without the message identifier.
    size_t all = std::strlen(out);
    // The return value is taken as the length of the text behind the identifier. With 14
    // characters in out and a body of 5, the last 5 and the terminator move from offset 9 to the
    // front. The ranges can overlap, hence memmove.
    if (body >= 0 && static_cast<size_t>(body) < all) std::memmove(out, out + all - body, static_cast<size_t>(body) + 1);
  }
  if (!out[0]) std::snprintf(out, DcgStatusBar::kTextRoom, "??%05d??", msgNo);
}

// The text goes through "%s" so that a percent sign in it is not read as a format.
void plain(char* out, int msgNo) { std::snprintf(out, DcgStatusBar::kTextRoom, "%s", DGuiUtil::ciGetNLSMessage(msgNo)); }

// Shortens in the caller's own buffer, so the path must be writable and is changed afterwards.
// Null gives an empty text.
char* shorten(char* path) {
  static char empty[1] = "";
  if (!path) return empty;
  strCompressPathName(path, DcgStatusBar::kPathShown);
  return path;
}

void send(DBaseWindow* w, unsigned short code, void* data) {
  if (w) w->ciListenToInforms(code, data);
}
void send(DcgBaseController* c, unsigned short code, void* data) {
  if (c) c->cgListenToInforms(code, data);
}

// The node's path as the after-open text shows it.
std::string openedPath(DcgFileSystemTree* tree, void* node) {
  char fs[CG_FS_ROOM] = "", hl[CG_HL_ROOM] = "", ll[CG_LL_ROOM] = "";
  if (!tree || !node) return "";
  tree->cgGetFilespacePath(node, bTrue, fs, hl, ll, nullptr);
  // A node for which no file space comes back is shown by its own name.
  if (!fs[0]) {
    const char* name = tree->cgGetNodeName(node);
    return name ? name : "";
  }
  // A file space named "/" is left out to avoid a doubled slash: "/" with "/home" shows "/home",
  // while "/usr" with "/lib" shows "/usr/lib".
  if (std::strcmp(fs, "/")) return std::string(fs) + hl;
  return hl[0] ? hl : "/";
}

void composeAfterOpen(char* out, DcgFileSystemTree* tree, void* node) {
  std::string path = openedPath(tree, node);
  // The shortening writes into the string's buffer without updating its size, so only c_str() may
  // be used from here on.
  strCompressPathName(path.data(), DcgStatusBar::kPathShown);
  formatInto(out, kMsgAfterOpen, "s", path.c_str());
}

template <class R>
char* afterOpen(char* out, R* receiver, DcgFileSystemTree* tree, void* node) {
  // The receiver gets the address of this local, which is valid only during the send.
  int filtered = tree && node && tree->cgNodeIsFiltered(node) ? 1 : 0;
  send(receiver, INF_FILTER_BUTTON, &filtered);
  composeAfterOpen(out, tree, node);
  send(receiver, INF_STATUS_TEXT, out);
  return out;
}

template <class R>
char* custom(char* out, R* receiver, MessageType_t kind, MessageSpec_t* spec) {
  out[0] = '\0';
  // Only the idle message can do without a spec. With asserts compiled out, the others return an
  // empty text and inform nobody.
  if (kind != STATUS_IDLE && !spec) {
    assert(spec != nullptr && "msgSpecP != NULL");
    return out;
  }
  switch (kind) {
    case STATUS_IDLE:
      spin(false);
      plain(out, kMsgIdle);
      break;
    case STATUS_AFTER_OPEN:
      // For this kind the path field carries the tree's pointer, not text, so it must not reach
      // shorten(). afterOpen sends the text itself, hence the direct return.
      return afterOpen(out, receiver, reinterpret_cast<DcgFileSystemTree*>(spec->path), spec->node);
    case STATUS_LOADING:
      spin(true);
      formatInto(out, kMsgLoading, "si", shorten(spec->path), spec->count);
      break;
    case STATUS_FILTERING:
      formatInto(out, kMsgFiltering, "s", shorten(spec->path));
      break;
    case STATUS_READING_DIR:
      formatInto(out, kMsgReadingDir, "s", shorten(spec->path));
      break;
    default:
      plain(out, spec->msgNo);
      break;
  }
  send(receiver, INF_STATUS_TEXT, out);
  return out;
}

// The file trees' window services.
void hookStatus(DcgBaseController* controller, int kind, int msgNo, char* text) {
  // The text travels as the spec's path, so the loading, filtering and reading kinds may shorten
  // the caller's buffer.
  MessageSpec_t spec;
  spec.msgNo = static_cast<uint16_t>(msgNo);
  spec.path = text;
  DcgStatusBar::cgCustomMessage(controller, static_cast<MessageType_t>(kind), &spec);
}
int hookGetCursor() { return busyCursor() ? busyCursor()->ciGetCursorState() : 0; }
void hookSpin(int on) { spin(on != 0); }
void hookSetCursor(int on) {
  if (DCursor* c = busyCursor()) c->ciSetCursorState(on ? 1 : 0);
}
void hookBox(int msgNo, int style) { msgAlertBoxNLS(static_cast<unsigned short>(msgNo), style, nullptr); }

}  // namespace

// The result lies in this overload's own static buffer and holds until its next call.
char* DcgStatusBar::cgCustomMessage(DBaseWindow* window, MessageType_t kind, MessageSpec_t* spec) {
  static char text[kTextRoom];
  return custom(text, window, kind, spec);
}

char* DcgStatusBar::cgCustomMessage(DcgBaseController* controller, MessageType_t kind, MessageSpec_t* spec) {
  static char text[kTextRoom];
  return custom(text, controller, kind, spec);
}

char* DcgStatusBar::cgMessageAfterOpen(DBaseWindow* window, DcgFileSystemTree* tree, void* node) {
  static char text[kTextRoom];
  return afterOpen(text, window, tree, node);
}

char* DcgStatusBar::cgMessageAfterOpen(DcgBaseController* controller, DcgFileSystemTree* tree, void* node) {
  static char text[kTextRoom];
  return afterOpen(text, controller, tree, node);
}

// Composes the text only; no receiver is informed.
char* DcgStatusBar::cgMessageAfterOpen(DcgFileSystemTree* tree, void* node) {
  static char text[kTextRoom];
  composeAfterOpen(text, tree, node);
  return text;
}

void DcgStatusBar::cgUpdateFilterButton(DBaseWindow* window, int state) { send(window, INF_FILTER_BUTTON, &state); }

void DcgStatusBar::cgUpdateFilterButton(DcgBaseController* controller, int state) {
  send(controller, INF_FILTER_BUTTON, &state);
}

// Counts 5, 10 and 15 update the line, 7 leaves it alone, and -1 stops the cursor and restores the
// idle text. data must point to a DcgBaseController or be null.
int DcgStatusBar::cgLoadTreeCallback(char* path, int count, void* data) {
  static char text[kTextRoom];
  auto* controller = static_cast<DcgBaseController*>(data);
  if (count > 0 && count % kLoadStep == 0) {
    spin(true);
    formatInto(text, kMsgLoading, "si", shorten(path), count);
    send(controller, INF_STATUS_TEXT, text);
  } else if (count == kLoadEnded) {
    spin(false);
    plain(text, kMsgIdle);
    send(controller, INF_STATUS_TEXT, text);
  }
  return 0;
}

void DcgStatusBar::cgInstallTreeHooks() {
  // Static, so that the address handed over stays valid after this returns.
  static const cgTreeHooks hooks = {hookStatus, hookGetCursor, hookSpin, hookSetCursor, hookBox};
  cgSetTreeHooks(&hooks);
}
