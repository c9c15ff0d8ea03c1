// The graphical program's application object: the connection to the X
// server and the Xt application context, the colour model with its 20
// standard colours, the default font, the main and nested event loops, the
// busy cursor over every open shell, and the preferences store pointer.
// The program's own application class derives from it and builds it once.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <array>

#include "colormodel.h"
#include "motifcomponent.h"

class MotifApplication : public MotifComponent {
 public:
  // Opens the display and builds the colour model and the default font.
  // The argument "poff" turns on the layout file "tavo.info". Without a
  // display it writes a framed "Can't open display" to standard output and
  // ends the process with status 1.
  MotifApplication(int* argc, char** argv, const char* name);
  // Gives back the colour cells, colormap and font it took; the top-level
  // widget stays.
  ~MotifApplication() override;

  // The main loop, until a callback calls Terminate.
  void Run();
  void Terminate();
  // Nested loop of a modal dialog, until *flag (the caller's) is non-zero;
  // it does not look at the quit flag.
  void ProcessEventAndWaitFor(int* flag);
  // Dispatches what is already queued and returns; never blocks.
  void ProcessAllEventsAndReturn();
  // Repaints the display on every n-th call.
  void Update(int n);

  // Nested busy cursor on every registered shell; the argument is unused.
  void StartWaitingCursor(MotifComponent* c);
  void EndWaitingCursor(MotifComponent* c);
  // The registry of open dialog shells. A shell that cannot be added for
  // want of memory stays unregistered.
  void addShell(MotifComponent* shell);
  void removeShell(MotifComponent* shell);

  // Pixel of standard colour i (valid: 0 to 19); 0 outside the tables.
  unsigned long getPixelForIndex(int i);
  int getAverageCharWidth();
  void setBaseDataServer(void* store);
  void* getBaseDataServer();
  // With "poff": appends "label = value" to tavo.info in the current directory.
  void printInfoNumber(const char* label, int value);
  // Ten diagnostic lines on standard error.
  void print();

  std::array<unsigned long, 256> indexPixels{};  // index colour: 0 bg, 1 fg, 2-21 cells
  std::array<MotifRgb, 256> colors{};            // 2-19: the standard colours
  XtAppContext appContext = nullptr;
  XFontStruct* defaultFont = nullptr;
  XFontSet defaultFontSet = nullptr;  // null when the first entry is a plain font
  Colormap colormap = 0;
  Display* display = nullptr;
  Widget topLevel = nullptr;
  Screen* screen = nullptr;
  Window rootWindow = 0;
  Visual* visual = nullptr;
  std::array<unsigned long, 256> truePixels{};  // true colour: 0 bg, 1 fg, 2-19
  int trueColor = 0;
  int depth = 0;
  int screenNumber = 0;
  MotifComponent** shells = nullptr;
  void* baseDataServer = nullptr;
  int averageCharWidth = 0;
  int quit = 0;
  int waitingCursorCount = 0;
  int flags = 0;  // bit 0: tavo.info
  int shellCount = 0;
  int shellCapacity = 0;

 private:
  void openDisplay(int* argc, char** argv);
  void buildTrueColor();
  void buildIndexColor();
  void buildReadOnlyColor();
  void readDefaults();
  void takeFont(XmFontList list);
  void setShellCursors(Cursor cursor);

  // What the destructor gives back.
  int cellCount = 0;          // read-write cells in indexPixels[2...]
  int readOnlyCount = 0;      // read-only colours in truePixels[2...]
  bool ownColormap = false;
  XmFontList fontList = nullptr;      // keeps defaultFont and defaultFontSet alive
  XFontStruct* fallbackFont = nullptr;
};

// Average width of the characters space to "z" that the font has; the
// minimum-bounds width for a font without a per-character table or without
// any of them; never below 1. 10 without a font.
int MotifAverageCharWidth(const XFontStruct* font);
