// The cell list's model at 10^3, 10^4 and 10^5 rows: appends outside and
// inside batch mode, inserts at row 0, removing every row one by one from
// the front with all widths known, removing all at once, and a 1,000-step
// drag held below a 50-row area. Prints nanoseconds per operation (they
// should not grow with the rows) and, for the scroll, the rows drawn per
// step (one copy plus the row that came into view).
#include <chrono>
#include <cstdio>

#include "cellliststate.h"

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

}  // namespace

int main() {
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
  }
  std::printf("(ns per operation)\n");
  return 0;
}
