// Appending 10,000 lines of 80 characters to the scrolled text on a private
// Xvfb: our MotifText::appendText (which also moves the cursor and shows
// the end after every line) beside plain XmTextInsert at the end of an
// XmScrolledText (the floor: Motif's own insert alone), in turns, round
// after round. Time per line, and the heap the filled text holds (malloc
// in use before creation and after the last line, mallinfo2), against the
// 810,000 bytes of text.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Text.h>
#include <malloc.h>

#include <cstdio>
#include <string>

#include "motifcomponent.h"
#include "motiftext.h"
#include "sidebyside.h"
#include "xvfb.h"

namespace {

constexpr int kLines = 10000;

std::string line() {
  std::string s(79, 'x');
  for (int i = 0; i < 79; i++) s[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
  return s + "\n";
}

long heapInUse() { return static_cast<long>(mallinfo2().uordblks); }

void drain(XtAppContext app, Display* d) {
  XSync(d, False);
  while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
}

}  // namespace

int main() {
  zqgui::Xvfb server(24);
  if (!server.ok()) {
    std::fprintf(stderr, "no Xvfb: %s\n", server.error().c_str());
    return 1;
  }
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  int argc = 1;
  char arg0[] = "bench_textappend";
  char* argv[] = {arg0, nullptr};
  Display* d = XtOpenDisplay(app, server.display().c_str(), "bench", "Bench", nullptr, 0, &argc, argv);
  if (!d) {
    std::fprintf(stderr, "cannot open %s\n", server.display().c_str());
    return 1;
  }
  Widget shell = XtAppCreateShell("bench", "Bench", topLevelShellWidgetClass, d, nullptr, 0);
  XtVaSetValues(shell, XtNwidth, 600, XtNheight, 400, nullptr);
  MotifComponent parent;
  parent.setWidget(shell);
  XtRealizeWidget(shell);
  drain(app, d);
  const std::string text = line();
  long oursHeap = 0, refHeap = 0;

  auto ours = [&] {
    long before = heapInUse();
    auto* t = new MotifText(&parent, "ours", 0);
    drain(app, d);
    double ns = bench::timeNs([&] {
      for (int i = 0; i < kLines; i++) t->appendText(text.c_str());
      drain(app, d);
    });
    oursHeap = heapInUse() - before;
    Widget w = t->widget;
    delete t;
    XtDestroyWidget(w);
    drain(app, d);
    return ns / kLines;
  };
  auto ref = [&] {
    long before = heapInUse();
    Arg args[3];
    Cardinal n = 0;
    XtSetArg(args[n], XmNrows, 20), n++;
    XtSetArg(args[n], XmNcolumns, 80), n++;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), n++;
    Widget t = XmCreateScrolledText(shell, const_cast<char*>("ref"), args, n);
    XtManageChild(t);
    drain(app, d);
    double ns = bench::timeNs([&] {
      for (int i = 0; i < kLines; i++) XmTextInsert(t, XmTextGetLastPosition(t), const_cast<char*>(text.c_str()));
      drain(app, d);
    });
    refHeap = heapInUse() - before;
    XtDestroyWidget(XtParent(t));
    drain(app, d);
    return ns / kLines;
  };

  bench::Pair p = bench::sideBySide(7, ours, ref);
  std::printf("append %d lines of 80 characters to a scrolled text\n", kLines);
  std::printf("  MotifText::appendText   %8.0f ns/line\n", p.ours);
  std::printf("  XmTextInsert at the end %8.0f ns/line\n", p.ref);
  std::printf("  ratio ours/ref %.2f\n", p.ratio);
  std::printf("  heap held: ours %ld bytes, ref %ld bytes, text %d bytes\n", oursHeap, refHeap, kLines * 80);
  parent.setWidget(nullptr);
  XtDestroyWidget(shell);
  XtCloseDisplay(d);
  XtDestroyApplicationContext(app);
  return 0;
}
