// The status line of the tree windows: which directory is being read, how
// many entries arrived, which node was opened, whether a filter is in
// force. The texts are composed from numbered messages and sent as inform
// 3603 (and 3610 for the filter state) to a window or to a controller,
// which passes them to its window; a null receiver only gets the text
// composed. Long reads spin the busy cursor.
#pragma once

#include <cstdint>

class DBaseWindow;
class DcgBaseController;
class DcgFileSystemTree;

// Kind of status text. Negative and above 4: the text of the message
// record's own message number.
enum MessageType_t : int {
  STATUS_IDLE = 0,          // message 15783; the cursor stops spinning
  STATUS_AFTER_OPEN = 1,    // the after-open text of the record's node; path holds the tree
  STATUS_LOADING = 2,       // message 15782 with path and count; the cursor spins
  STATUS_FILTERING = 3,     // message 15785 with path
  STATUS_READING_DIR = 4,   // message 15784 with path
};

struct MessageSpec_t {
  uint16_t msgNo = 0;
  char* path = nullptr;   // shortened in place to 60 characters where it is shown
  void* node = nullptr;   // STATUS_AFTER_OPEN
  int count = 0;          // STATUS_LOADING
};

class DcgStatusBar {
 public:
  // The composed text, valid until the next call of the same function for
  // the same kind of receiver. A kind that needs a message record and has
  // none is a programming error: an assertion, and an empty text.
  static char* cgCustomMessage(DBaseWindow* window, MessageType_t kind, MessageSpec_t* spec);
  static char* cgCustomMessage(DcgBaseController* controller, MessageType_t kind, MessageSpec_t* spec);
  // Message 15781 with the node's path; first sends 3610 with the tree's
  // filter state for the node.
  static char* cgMessageAfterOpen(DBaseWindow* window, DcgFileSystemTree* tree, void* node);
  static char* cgMessageAfterOpen(DcgBaseController* controller, DcgFileSystemTree* tree, void* node);
  static char* cgMessageAfterOpen(DcgFileSystemTree* tree, void* node);
  static void cgUpdateFilterButton(DBaseWindow* window, int state);
  static void cgUpdateFilterButton(DcgBaseController* controller, int state);
  // The load callback of the tree windows (data: the controller): every
  // fifth entry shows the count, -1 ends the read. Always 0: the status
  // line never stops a read.
  static int cgLoadTreeCallback(char* path, int count, void* controller);

  // Installs the status line, the busy cursor and the message boxes as the
  // file trees' window services.
  static void cgInstallTreeHooks();

  static constexpr int kTextRoom = 1100;
  static constexpr unsigned short kPathShown = 60;
};
