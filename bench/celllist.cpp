// The cell list's model at 10^3, 10^4 and 10^5 rows: appends outside and
// inside batch mode, inserts at row 0, removing every row one by one from
// the front with all widths known, removing all at once, and a 1,000-step
// drag held below a 50-row area. Prints nanoseconds per operation (they
// should not grow with the rows) and, for the scroll, the rows drawn per
// step (one copy plus the row that came into view).
//
// Then the same operations on Motif's own list, XmList, on a private Xvfb:
// append (XmListAddItemUnselected at the end), append in one call
// (XmListAddItems), insert at the front, delete the first row one by one,
// delete all (XmListDeleteAllItems) and 1,000 moves of the top row
// (XmListSetPos). Its items are made beforehand and the list is not
// realized, so that neither side draws. XmList's costs grow with its rows:
// a count whose previous one took over a minute is not run.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/List.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cellliststate.h"
#include "xvfb.h"

namespace {

struct Model : MotifCellListState {
  long verticalSets = 0, rowsDrawn = 0;
  bool widths = false;
  void setVertical(int, int, int) override { verticalSets++; }
  // As the widget does: a move by fewer rows than are shown draws only the
  // rows that came into view.
  void scrolled(int oldTop) override {
    int d = top > oldTop ? top - oldTop : oldTop - top;
    int shown = visible + partial;
    rowsDrawn += d < shown ? d : shown;
  }
  bool measure(void*, int* w) override {
    if (!widths) return false;
    *w = 100 + static_cast<int>(count % 400);
    return true;
  }
};

using Clock = std::chrono::steady_clock;

template <class F>
double perOp(long ops, F&& f) {
  auto t0 = Clock::now();
  f();
  auto t1 = Clock::now();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) /
         static_cast<double>(ops);
}

void prepare(Model& m) {
  m.setCellHeight(20);
  m.setAreaSize(400, 50 * 20);
}

struct XmListRow {
  double append = -1, batch = -1, front = -1, removeFront = -1, removeAll = -1, scroll = -1;
};

// One count through XmList; slow: the costs (ns per operation) of the
// previous count, to skip what would take too long.
XmListRow xmList(Widget shell, int n, const XmListRow& slow) {
  XmListRow r;
  std::vector<XmString> items;
  items.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) items.push_back(XmStringCreateLocalized(const_cast<char*>(("row " + std::to_string(i)).c_str())));
  auto fresh = [&] {
    Arg args[1];
    XtSetArg(args[0], XmNvisibleItemCount, 50);
    return XmCreateList(shell, const_cast<char*>("list"), args, 1);
  };
  // Growth at most quadratic: 100 times the count at 10 times the rows.
  auto fits = [&](double previousNs) { return previousNs >= 0 && previousNs * 100.0 * n / 1e9 < 60; };
  bool first = slow.append < 0;
  {
    Widget l = fresh();
    if (first || fits(slow.append))
      r.append = perOp(n, [&] {
        for (int i = 0; i < n; i++) XmListAddItemUnselected(l, items[static_cast<size_t>(i)], 0);
      });
    if (r.append >= 0 && (first || fits(slow.removeFront)))
      r.removeFront = perOp(n, [&] {
        for (int i = 0; i < n; i++) XmListDeletePos(l, 1);
      });
    XtDestroyWidget(l);
  }
  {
    Widget l = fresh();
    r.batch = perOp(n, [&] { XmListAddItems(l, items.data(), n, 0); });
    r.removeAll = perOp(n, [&] { XmListDeleteAllItems(l); });
    XtDestroyWidget(l);
  }
  {
    Widget l = fresh();
    if (first || fits(slow.front)) {
      r.front = perOp(n, [&] {
        for (int i = 0; i < n; i++) XmListAddItemUnselected(l, items[static_cast<size_t>(i)], 1);
      });
      const int steps = 1000;
      int top = n / 2 - 1000 > 0 ? n / 2 - 1000 : 1;
      r.scroll = perOp(steps, [&] {
        for (int i = 0; i < steps; i++) XmListSetPos(l, top + i % (n - top > 1 ? n - top : 1));
      });
    }
    XtDestroyWidget(l);
  }
  for (XmString x : items) XmStringFree(x);
  return r;
}

void compareWithXmList(const std::vector<std::vector<double>>& ours) {
  zqgui::Xvfb server(24);
  if (!server.ok()) {
    std::printf("\nno Xvfb (%s): no comparison with XmList\n", server.error().c_str());
    return;
  }
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  int argc = 1;
  char arg0[] = "bench_celllist";
  char* argv[] = {arg0, nullptr};
  Display* d = XtOpenDisplay(app, server.display().c_str(), "bench", "Bench", nullptr, 0, &argc, argv);
  if (d == nullptr) return;
  Widget shell = XtAppCreateShell("bench", "Bench", topLevelShellWidgetClass, d, nullptr, 0);
  std::printf("\nXmList, the same operations (ns per operation; - not run), and our model's ratio to it:\n");
  std::printf("%8s %12s %12s %12s %12s %12s %12s\n", "rows", "append", "append-batch", "insert-0", "remove-front",
              "remove-all", "scroll-step");
  XmListRow last;
  size_t k = 0;
  for (int n : {1000, 10000, 100000}) {
    XmListRow r = xmList(shell, n, last);
    auto cell = [](double v) { return v < 0 ? std::string("-") : std::to_string(static_cast<long>(v + 0.5)); };
    std::printf("%8d %12s %12s %12s %12s %12s %12s\n", n, cell(r.append).c_str(), cell(r.batch).c_str(),
                cell(r.front).c_str(), cell(r.removeFront).c_str(), cell(r.removeAll).c_str(), cell(r.scroll).c_str());
    const std::vector<double>& o = ours[k++];
    auto ratio = [](double a, double b) {
      char buf[32];
      if (b <= 0) return std::string("-");
      std::snprintf(buf, sizeof buf, "%.4f", a / b);
      return std::string(buf);
    };
    std::printf("%8s %12s %12s %12s %12s %12s %12s\n", "ratio", ratio(o[0], r.append).c_str(), ratio(o[1], r.batch).c_str(),
                ratio(o[2], r.front).c_str(), ratio(o[3], r.removeFront).c_str(), ratio(o[4], r.removeAll).c_str(),
                ratio(o[5], r.scroll).c_str());
    last = r;
  }
  XtDestroyWidget(shell);
  XtCloseDisplay(d);
  XtDestroyApplicationContext(app);
}

}  // namespace

int main() {
  std::vector<std::vector<double>> ours;
  std::printf("%8s %12s %12s %12s %12s %12s %12s %10s\n", "rows", "append", "append-batch", "insert-0",
              "remove-front", "remove-all", "scroll-step", "rows/step");
  for (int n : {1000, 10000, 100000}) {
    double append = 0, batch = 0, front = 0, removeFront = 0, removeAll = 0, scroll = 0, drawn = 0;
    {
      Model m;
      prepare(m);
      m.widths = true;
      append = perOp(n, [&] {
        for (int i = 0; i < n; i++) m.insert(m.count, nullptr, nullptr);
      });
      m.setCellWidth(50);
      // widths known: every removal recomputes the width.
      removeFront = perOp(n, [&] {
        for (int i = 0; i < n; i++) m.remove(0);
      });
    }
    {
      Model m;
      prepare(m);
      batch = perOp(n, [&] {
        m.startAdding();
        for (int i = 0; i < n; i++) m.insert(m.count, nullptr, nullptr);
        m.endAdding();
      });
      removeAll = perOp(n, [&] { m.removeAll(); });
    }
    {
      Model m;
      prepare(m);
      front = perOp(n, [&] {
        for (int i = 0; i < n; i++) m.insert(0, nullptr, nullptr);
      });
      m.setClickFunctionSet(true);
      m.setMotionScroll(1);
      m.verticalMoved(n / 2 - 1000 > 0 ? n / 2 - 1000 : 0);
      m.press(5, 49 * 20 + 5, 1);
      m.motion(5, 50 * 20 + 30);
      long before = m.rowsDrawn;
      const int steps = 1000;
      scroll = perOp(steps, [&] {
        for (int i = 0; i < steps; i++) m.timerStep(50 * 20 + 30);
      });
      drawn = static_cast<double>(m.rowsDrawn - before) / steps;
    }
    std::printf("%8d %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f %10.2f\n", n, append, batch, front, removeFront,
                removeAll, scroll, drawn);
    ours.push_back({append, batch, front, removeFront, removeAll, scroll});
  }
  std::printf("(ns per operation)\n");
  compareWithXmList(ours);
  return 0;
}
