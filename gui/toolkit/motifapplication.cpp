// The application object: display, colours, default font, event loops and
// busy cursor.

#include "motifapplication.h"

#include <X11/Shell.h>
#include <X11/cursorfont.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The core's text is single-byte: a user's multi-byte locale (UTF-8) would
// make Motif read every text as UTF-8, so the character type falls back to
// "C" there. The other categories stay as the core keeps them.
String singleByteLocale(Display*, String, XtPointer) {
  if (!std::setlocale(LC_CTYPE, "") || MB_CUR_MAX > 1 || !XSupportsLocale()) std::setlocale(LC_CTYPE, "C");
  XSetLocaleModifiers("");
  return std::setlocale(LC_CTYPE, nullptr);
}

String noFallbackResources[] = {nullptr};

bool isArgument(const char* arg, const char* word) { return arg && std::strcmp(arg, word) == 0; }

}  // namespace

MotifApplication::MotifApplication(int* argc, char** argv, const char* n) : MotifComponent(n) {
  for (int i = 1; argc && argv && i < *argc; i++)
    if (isArgument(argv[i], "poff")) flags |= 1;
  openDisplay(argc, argv);
  screenNumber = DefaultScreen(display);
  screen = ScreenOfDisplay(display, screenNumber);
  rootWindow = RootWindowOfScreen(screen);
  depth = DefaultDepthOfScreen(screen);
  trueColor = depth > 8 ? 1 : 0;
  for (int i = 2; i < kMotifStandardColors; i++) colors[i] = MotifStandardColors[i];
  if (trueColor)
    buildTrueColor();
  else
    buildIndexColor();
  readDefaults();
}

// The display is opened in separate steps: Xt's one-call start-up ends the
// process on its own when there is no display.
void MotifApplication::openDisplay(int* argc, char** argv) {
  static int noArgc = 0;
  static char* noArgv[] = {nullptr};
  if (!argc || !argv) {
    argc = &noArgc;
    argv = noArgv;
  }
  XtSetLanguageProc(nullptr, singleByteLocale, nullptr);
  XtToolkitInitialize();
  appContext = XtCreateApplicationContext();
  XtAppSetFallbackResources(appContext, noFallbackResources);
  display = XtOpenDisplay(appContext, nullptr, nullptr, "zqv", nullptr, 0, argc, argv);
  if (!display) {
    std::fputs("+-----------------------------+\n"
               "| TAVO: Can't open display !! |\n"
               "+-----------------------------+\n",
               stdout);
    XtDestroyApplicationContext(appContext);
    std::exit(1);
  }
  topLevel = XtVaAppCreateShell(nullptr, "zqv", applicationShellWidgetClass, display, XtNargc,
                                static_cast<XtArgVal>(*argc), XtNargv, reinterpret_cast<XtArgVal>(argv), nullptr);
  setWidget(topLevel);
}

void MotifApplication::buildTrueColor() {
  visual = GetTrueColorVisual(display, screenNumber);
  if (!visual) {
    buildReadOnlyColor();
    return;
  }
  colormap = GetTrueColorXMap(display, screenNumber);
  ownColormap = colormap != 0;
  for (int i = 2; i < kMotifStandardColors; i++)
    truePixels[i] = truePixelFor(colors[i], visual->red_mask, visual->green_mask, visual->blue_mask);
}

// A deep screen without a true-colour visual at its depth: the standard
// colours become shared read-only colours of the default colormap.
void MotifApplication::buildReadOnlyColor() {
  visual = DefaultVisual(display, screenNumber);
  colormap = DefaultColormap(display, screenNumber);
  for (int i = 2; i < kMotifStandardColors; i++) {
    XColor c{};
    c.red = static_cast<unsigned short>(colors[i][0] << 8);
    c.green = static_cast<unsigned short>(colors[i][1] << 8);
    c.blue = static_cast<unsigned short>(colors[i][2] << 8);
    if (!XAllocColor(display, colormap, &c)) break;
    truePixels[i] = c.pixel;
    readOnlyCount++;
  }
}

// Entries 20 and 21 of the colour table are zero: those two cells hold black.
void MotifApplication::buildIndexColor() {
  visual = GetIndexColorVisual(display, screenNumber);
  colormap = GetIndexColorXMap(display, screenNumber);
  cellCount = allocColors(display, colormap, 20, &indexPixels[2], &colors[2]);
}

// Default colours from an error dialog and the default font from a label,
// both made for the purpose and destroyed again.
void MotifApplication::readDefaults() {
  Widget label = XmCreateLabel(topLevel, const_cast<char*>(""), nullptr, 0);
  Widget dialog = XmCreateErrorDialog(topLevel, const_cast<char*>(""), nullptr, 0);
  Pixel foreground = 0, background = 0;
  XtVaGetValues(dialog, XtNforeground, &foreground, XtNbackground, &background, nullptr);
  auto& pixels = trueColor ? truePixels : indexPixels;
  pixels[0] = background;
  pixels[1] = foreground;
  XmFontList list = nullptr;
  XtVaGetValues(label, XmNfontList, &list, nullptr);
  takeFont(list);
  XtDestroyWidget(XtParent(dialog));
  XtDestroyWidget(label);
  averageCharWidth = MotifAverageCharWidth(defaultFont);
}

// The fonts live as long as the list that holds them, so the application
// keeps its own reference to the label's list. An Xft rendition has no core
// font structure: the core font "fixed" stands in for it.
void MotifApplication::takeFont(XmFontList list) {
  XmFontType type = XmFONT_IS_FONT;
  XtPointer first = nullptr;
  if (list) {
    fontList = XmFontListCopy(list);
    XmFontContext context = nullptr;
    if (XmFontListInitFontContext(&context, fontList)) {
      if (XmFontListEntry entry = XmFontListNextEntry(context)) first = XmFontListEntryGetFont(entry, &type);
      XmFontListFreeFontContext(context);
    }
    if (type != XmFONT_IS_XFT && XmFontListInitFontContext(&context, fontList)) {
      XmStringCharSet charset = nullptr;
      XFontStruct* font = nullptr;
      if (XmFontListGetNextFont(context, &charset, &font)) defaultFont = font;
      XtFree(charset);
      XmFontListFreeFontContext(context);
    }
  }
  if (first && type == XmFONT_IS_FONTSET) defaultFontSet = static_cast<XFontSet>(first);
  if (!defaultFont) defaultFont = fallbackFont = XLoadQueryFont(display, "fixed");
}

MotifApplication::~MotifApplication() {
  if (display) {
    if (!trueColor) releaseColors(display, colormap, cellCount, &indexPixels[2]);
    if (readOnlyCount) XFreeColors(display, colormap, &truePixels[2], readOnlyCount, 0);
    if (ownColormap) XFreeColormap(display, colormap);
    if (fallbackFont) XFreeFont(display, fallbackFont);
  }
  if (fontList) XmFontListFree(fontList);
  delete[] shells;
}

int MotifAverageCharWidth(const XFontStruct* font) {
  if (!font) return 10;
  int width = font->min_bounds.width;
  if (font->per_char && font->min_byte1 == 0) {
    // Row 0 is the first row of the table; characters outside it, and the
    // all-zero entries of characters the font lacks, are not counted.
    long sum = 0;
    int counted = 0;
    for (unsigned c = ' '; c <= 'z'; c++) {
      if (c < font->min_char_or_byte2 || c > font->max_char_or_byte2) continue;
      const XCharStruct& cs = font->per_char[c - font->min_char_or_byte2];
      if (!cs.width && !cs.ascent && !cs.descent && !cs.lbearing && !cs.rbearing) continue;
      sum += cs.width;
      counted++;
    }
    if (counted) width = static_cast<int>(sum / counted);
  }
  if (width < 1) width = font->max_bounds.width;
  return width < 1 ? 1 : width;
}

void MotifApplication::Run() {
  while (!quit) XtAppProcessEvent(appContext, XtIMAll);
}

void MotifApplication::Terminate() { quit = 1; }

// One event of any kind per turn: a timer or input callback that sets the
// flag ends the loop at once, not at the next X event.
void MotifApplication::ProcessEventAndWaitFor(int* flag) {
  while (flag && !*flag) XtAppProcessEvent(appContext, XtIMAll);
}

void MotifApplication::ProcessAllEventsAndReturn() {
  while (XEventsQueued(display, QueuedAlready) > 0) {
    XEvent event;
    XtAppNextEvent(appContext, &event);
    XtDispatchEvent(&event);
  }
}

void MotifApplication::Update(int n) {
  static unsigned long calls = 0;
  calls++;
  if (n < 1) n = 1;
  if (calls % static_cast<unsigned long>(n) == 0) XmUpdateDisplay(topLevel);
}

void MotifApplication::setShellCursors(Cursor cursor) {
  for (int i = 0; i < shellCount; i++)
    for (Widget w = shells[i] ? shells[i]->widget : nullptr; w; w = XtParent(w)) {
      if (!XtWindow(w)) continue;
      if (cursor)
        XDefineCursor(display, XtWindow(w), cursor);
      else
        XUndefineCursor(display, XtWindow(w));
    }
  XFlush(display);
}

void MotifApplication::StartWaitingCursor(MotifComponent*) {
  if (++waitingCursorCount != 1) return;
  Cursor watch = XCreateFontCursor(display, XC_watch);
  setShellCursors(watch);
  // The windows keep showing it after the handle is freed.
  XFreeCursor(display, watch);
}

void MotifApplication::EndWaitingCursor(MotifComponent*) {
  if (waitingCursorCount == 0) return;
  if (--waitingCursorCount == 0) setShellCursors(None);
}

void MotifApplication::addShell(MotifComponent* shell) {
  if (shellCount >= shellCapacity) {
    auto** larger = new ("MotifApplication::addShell", "MotifComponent *", "larger list")
        MotifComponent*[static_cast<std::size_t>(shellCapacity) + 10];
    if (!larger) return;
    for (int i = 0; i < shellCount; i++) larger[i] = shells[i];
    MemCheckForDelete(shells, "MotifApplication::addShell/to_small_list");
    delete[] shells;
    shells = larger;
    shellCapacity += 10;
  }
  shells[shellCount++] = shell;
}

void MotifApplication::removeShell(MotifComponent* shell) {
  for (int i = 0; i < shellCount; i++) {
    if (shells[i] != shell) continue;
    for (int j = i + 1; j < shellCount; j++) shells[j - 1] = shells[j];
    shellCount--;
    return;
  }
}

unsigned long MotifApplication::getPixelForIndex(int i) {
  if (i < 0 || i >= 256) return 0;
  return trueColor ? truePixels[i] : indexPixels[i];
}

int MotifApplication::getAverageCharWidth() { return averageCharWidth; }

void MotifApplication::setBaseDataServer(void* store) { baseDataServer = store; }

void* MotifApplication::getBaseDataServer() { return baseDataServer; }

void MotifApplication::printInfoNumber(const char* label, int value) {
  if (!(flags & 1)) return;
  int fd = open("tavo.info", O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  dprintf(fd, "%s = %d\n", label ? label : "", value);
  close(fd);
}

void MotifApplication::print() {
  std::fprintf(stderr, "MotifApplication: toplevelWidget = %p\n", static_cast<void*>(topLevel));
  std::fprintf(stderr, "MotifApplication: Display = %p\n", static_cast<void*>(display));
  std::fprintf(stderr, "MotifApplication: Screen = %p\n", static_cast<void*>(screen));
  std::fprintf(stderr, "MotifApplication: ScreenNumber = %d\n", screenNumber);
  std::fprintf(stderr, "MotifApplication: ApplicationContext= %p\n", static_cast<void*>(appContext));
  std::fprintf(stderr, "MotifApplication: RootWindow= %lx\n", rootWindow);
  std::fprintf(stderr, "MotifApplication: ScreenBitsize= %d\n", depth);
  std::fprintf(stderr, "MotifApplication: Visual= %p\n", static_cast<void*>(visual));
  std::fprintf(stderr, "MotifApplication: Colormap= %lx %lx\n", colormap,
               screen ? DefaultColormapOfScreen(screen) : 0UL);
  std::fprintf(stderr, "MotifApplication: TrueColorBit= %d\n", trueColor);
}
