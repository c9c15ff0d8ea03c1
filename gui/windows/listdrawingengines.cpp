// The drawing engines of the views.

#include "listdrawingengines.h"

#include <X11/Xlib.h>

#include <cstring>

#include "appstate.h"
#include "attrib.h"
#include "columnheader.h"
#include "date.h"
#include "motifapplication.h"
#include "motifdrawingcontext.h"
#include "motutil.h"
#include "numfmt.h"
#include "policyobject.h"
#include "queryresp.h"
#include "range.h"
#include "session.h"
#include "soup.h"

namespace {

constexpr int kMarkColour = 4;   // excluded files, the open-directory triangle
constexpr int kArrowColour = 6;  // the sort arrow
// Sizes the buffer in columnText and is also the width given to the number formatter, so a change
// here reaches both.
constexpr int kSizeWidth = 12;

// The application pointer is not tested here, which is why pixel() and the printInfoNumber calls
// check it for themselves.
bool drawable(MotifDrawingContext* c) { return c && c->display && c->drawable && c->gc; }

unsigned long pixel(MotifDrawingContext* c, int index) {
  return c && c->application ? c->application->getPixelForIndex(index) : 0;
}

// X takes 16-bit coordinates, so the points are narrowed first. The GC keeps the new foreground
// afterwards, so a caller has to call useText before it draws text.
void fillPolygon(MotifDrawingContext* c, const DRowPoint p[3], unsigned long colour) {
  XPoint xp[3];
  for (int i = 0; i < 3; i++) xp[i] = {static_cast<short>(p[i].x), static_cast<short>(p[i].y)};
  XSetForeground(c->display, c->gc, colour);
  XFillPolygon(c->display, c->drawable, c->gc, xp, 3, Convex, CoordModeOrigin);
}

// Grouping and directory rows share their tail: selection symbol, the
// engine's own symbol, the tree lines.
void treeTail(DListDrawingEngineBase* e, DcgBaseNode* node, Range& cell, DDrawOptions* o, MotifDrawingContext* c) {
  // Callers fill the background before they come here; the other way round, the fill would cover
  // these symbols and lines.
  e->ciDrawSelectionSymbol(&cell, c, node->selection);
  e->ciDrawHierSymbol(&cell, c, o->collapsable, o->expanded);
  e->ciDrawDirectoryLines(cell, c, o);
}

int treeRowWidth(DcgBaseNode* node, Range& cell, DDrawOptions* o, MotifDrawingContext* c, const char* name) {
  (void)node;
  DRowGeometry g(cell, DListDrawingEngineBase::fontHeight(c));
  // A null o counts as nesting level 0, so a row can be measured without draw options although it
  // cannot be drawn without them.
  return g.indent(o ? o->nestingLevel : 0) + 3 * g.H + MotUtilTextWidth(c, name);
}

// The management class column.
void classText(const DcgBaseNode* node, int operation, char* out, int room) {
  out[0] = '\0';
  const Attrib* a = node->attrib;
  DcgAppState* state = soupAppState();
  Sess_o* sess = state ? state->cgGetCurrentSession() : nullptr;
  PolicyObject* policy = sess && sess->sessGetPolicy ? sess->sessGetPolicy(sess) : nullptr;
  if (!a || !policy) return;
  const char* name = nullptr;
  if (operation == cliBackup || operation == cliIncrByDate || operation == cliArchive) {
    // With the three low bits clear, as in flags 0x08, only an archive gets a name, from psqGetMC,
    // and a backup shows an empty column. With flags 0x01 the class number is looked up instead.
    if ((a->flags & 0x07) == 0) {
      if (operation == cliArchive && policy->psqGetMC)
        if (pmMgmtClass* mc = policy->psqGetMC(policy, nullptr, 0)) name = mc->name;
    } else if (policy->psqGetMCName) {
      name = policy->psqGetMCName(policy, a->classNumber, 0);
    }
  } else if (policy->psqGetMCName) {
    name = policy->psqGetMCName(policy, a->classNumber, 1);
  }
  if (name) {
    // strncpy adds no terminator when the name fills the space. With a room of 1024 it copies at
    // most 1023 bytes, and the next line ends the text.
    std::strncpy(out, name, static_cast<size_t>(room - 1));
    out[room - 1] = '\0';
  }
}

}  // namespace

// The call must be qualified, since the bare name would find this function again.
void FillRect(Range* r, unsigned int p, MotifDrawingContext* c) { DListDrawingEngineBase::FillRect(r, p, c); }

// ---- directories and file spaces

void DListDrawingDirectory::drawTreeRow(DcgBaseNode* node, Range& cell, DDrawOptions* o, MotifDrawingContext* c) {
  DRowGeometry g(cell, fontHeight(c));
  FillRect(&cell, static_cast<unsigned>(backgroundPixel(c, o->highlighted)), c);
  const char* name = shownName(node->name);
  // An empty name leaves out the triangle and the active symbol too, but the tail below is still
  // drawn.
  if (*name) {
    int x = g.treeTextX(o->nestingLevel);
    if (o->active) {
      DRowPoint t[3];
      g.activeTriangle(x, t);
      fillPolygon(c, t, pixel(c, kMarkColour));
    }
    // x goes in by address, so the name starts wherever this call leaves it; the triangle has
    // already used the earlier value.
    if (o->activeSymbolEnabled) ciDrawActiveSymbol(&cell, o, c, &x, isInactiveVersion(node) ? bFalse : bTrue);
    // Has to follow fillPolygon, which leaves the mark colour in the GC.
    useText(c, textPixel(c, o->highlighted));
    drawText(c, cell, x, name);
  }
  treeTail(this, node, cell, o, c);
}

void DListDrawingDirectory::ciDrawCellContents(void* n, Range& cell, DDrawOptions* o, MotifDrawingContext* c,
                                               DcgColumnHeaderList*) {
  auto* node = static_cast<DcgBaseNode*>(n);
  if (!node || !o || !drawable(c)) return;
  // Reports three cell heights, 60 for a cell 20 high; the drawing itself does not use the number.
  if (c->application) c->application->printInfoNumber("diroffset without nesting level", 3 * cell.height);
  drawTreeRow(node, cell, o, c);
}

int DListDrawingDirectory::ciGetCellWidth(void* n, Range& cell, DDrawOptions* o, MotifDrawingContext* c) {
  auto* node = static_cast<DcgBaseNode*>(n);
  // A null node gives -1, which sets it apart from a node whose name is empty.
  return node ? treeRowWidth(node, cell, o, c, shownName(node->name)) : -1;
}

void DListDrawingVolume::ciDrawCellContents(void* n, Range& cell, DDrawOptions* o, MotifDrawingContext* c,
                                            DcgColumnHeaderList*) {
  auto* node = static_cast<DcgBaseNode*>(n);
  if (node && o && drawable(c)) drawTreeRow(node, cell, o, c);
}

// ---- grouping nodes

void DListDrawingBaseNode::ciDrawCellContents(void* n, Range& cell, DDrawOptions* o, MotifDrawingContext* c,
                                              DcgColumnHeaderList*) {
  auto* node = static_cast<DcgBaseNode*>(n);
  if (!node || !o || !drawable(c)) return;
  DRowGeometry g(cell, fontHeight(c));
  FillRect(&cell, static_cast<unsigned>(backgroundPixel(c, o->highlighted)), c);
  // The raw name is tested and drawn here, without shownName, and these rows get neither a
  // triangle nor an active symbol.
  if (node->name && *node->name) {
    useText(c, textPixel(c, o->highlighted));
    drawText(c, cell, g.treeTextX(o->nestingLevel), node->name);
  }
  treeTail(this, node, cell, o, c);
}

int DListDrawingBaseNode::ciGetCellWidth(void* n, Range& cell, DDrawOptions* o, MotifDrawingContext* c) {
  auto* node = static_cast<DcgBaseNode*>(n);
  return node ? treeRowWidth(node, cell, o, c, node->name ? node->name : "") : -1;
}

// ---- files

void DListDrawingFile::columnText(DcgBaseNode* node, int itemType, int operation, char* out) {
  out[0] = '\0';
  const Attrib* a = node->attrib;
  // One case runs per call, so dates and sizes share the buffer; adding both lengths makes it
  // large enough for either.
  char buf[DATE_TIME_TEXT_SIZE + numMegKBBufSize(kSizeWidth)] = "";
  switch (itemType) {
    case COL_SIZE:
      if (a) std::strcpy(out, numFormatUint64ToMegKB(a->size, buf, kSizeWidth));
      break;
    case COL_MODIFIED:
    case COL_CREATED:
    case COL_ACCESSED:
      if (a) {
        time_t t = static_cast<time_t>(itemType == COL_MODIFIED  ? a->dep.mtime
                                       : itemType == COL_CREATED ? a->dep.ctime
                                                                 : a->dep.atime);
        std::strcpy(out, dateTimeToString(&t, buf));
      }
      break;
    case COL_SERVER_DATE:
      // A file without server attributes keeps the empty text set at the top.
      if (node->serverAttrib) std::strcpy(out, dateNfDateToString(&node->serverAttrib->insDate, buf));
      break;
    case COL_MGMT_CLASS: classText(node, operation, out, kTextRoom); break;
    default: break;
  }
}

void DListDrawingFile::ciDrawCellContents(void* n, Range& cell, DDrawOptions* o, MotifDrawingContext* c,
                                          DcgColumnHeaderList* columns) {
  auto* node = static_cast<DcgBaseNode*>(n);
  if (!node || !o || !drawable(c)) return;
  DRowGeometry g(cell, fontHeight(c));
  FillRect(&cell, static_cast<unsigned>(backgroundPixel(c, o->highlighted)), c);
  // Comes after the fill, so a row without columns is still cleared.
  if (!columns) return;
  // Exclusion wins over highlighting: an excluded file keeps the mark colour even in a highlighted
  // row.
  unsigned long textColour = o->excluded ? pixel(c, kMarkColour) : textPixel(c, o->highlighted);
  if (o->flat && c->application) c->application->printInfoNumber("fileoffset", g.H);
  int columnX = cell.x;
  char text[kTextRoom];
  // The list itself holds the iteration position, so nothing called in the loop may walk the same
  // list. Priming it again after the loop leaves it at the start for the next user.
  columns->cgPrimeIterator();
  while (DcgColHeadItem* col = columns->cgGetNextColumn()) {
    // Skipped before columnX moves, so hidden columns take no space: with widths 100, 50 (hidden)
    // and 80, the third starts at cell.x + 100.
    if (!col->visible) continue;
    Range r;
    r.setXYWH(columnX, cell.y, static_cast<int>(col->width), cell.height);
    // Keeps long text inside its column, since the drawing calls below are given the whole cell.
    ciSetClipRectangle(c, &r);
    useText(c, textColour);
    if (col->itemType == COL_NAME || col->itemType == COL_PATH) {
      const char* shown = col->itemType == COL_NAME ? shownName(node->name) : (pathMode && pathText ? pathText : "");
      int x = g.fileTextX(o->flat, o->nestingLevel, columnX);
      if (o->activeSymbolEnabled) {
        ciDrawActiveSymbol(&cell, o, c, &x, isInactiveVersion(node) ? bFalse : bTrue);
        useText(c, textColour);
      }
      drawText(c, cell, x, shown);
      ciDrawSelectionSymbol(&cell, c, node->selection);
      if (!o->flat && o->collapsable) ciDrawHierSymbol(&cell, c, o->collapsable, o->expanded);
    } else {
      columnText(node, col->itemType, o->operation, text);
      drawText(c, cell, columnX + g.H / 3, text);
    }
    columnX += static_cast<int>(col->width);
  }
  columns->cgPrimeIterator();
  // Without this, later drawing through the same GC would stay cut to the last visible column.
  ciSetClipRectangle(c);
}

// ---- the column header

void ciDrawColumnHeaderContents(void*, Range& header, unsigned int, MotifDrawingContext* c,
                                DcgColumnHeaderList* columns) {
  if (!drawable(c)) return;
  const int H = header.height;
  DListDrawingEngineBase::FillRect(&header, static_cast<unsigned>(pixel(c, 0)), c);
  if (!columns) return;
  const bool sorted = columns->getSortedMode();
  int x = header.x;
  bool first = true;
  columns->cgPrimeIterator();
  while (DcgColHeadItem* col = columns->cgGetNextColumn()) {
    if (!col->visible) continue;
    int w = static_cast<int>(col->width);
    DListDrawingEngineBase::useText(c, pixel(c, 1));
    // Drawn at the left edge of each visible column but the first, so separators fall only between
    // columns.
    if (!first) XDrawLine(c->display, c->drawable, c->gc, x, header.y, x, header.y + H - 1);
    XDrawLine(c->display, c->drawable, c->gc, x, header.y + H - 1, x + w - 1, header.y + H - 1);
    first = false;
    if (col->title[0]) {
      Range r;
      r.setXYWH(x, header.y, w, H);
      DListDrawingEngineBase::ciSetClipRectangle(c, &r);
      if (sorted && col->sorted) {
        // u is rounded down to an even number so that u / 2 puts the tip exactly in the middle.
        // For H = 24, 24 / 3 - 1 is 7 and u becomes 6: an arrow 6 wide, reaching 6 above and below
        // mid.
        int x1 = x + 2, u = (H / 3 - 1) & ~1, mid = header.y + H / 2;
        DRowPoint t[3];
        if (col->sortType == SORT_ARROW_UP) {
          // Y grows downwards, so the base lies at mid + u and the tip at mid - u points up.
          t[0] = {x1, mid + u};
          t[1] = {x1 + u / 2, mid - u};
          t[2] = {x1 + u, mid + u};
        } else {
          t[0] = {x1, mid - u};
          t[1] = {x1 + u / 2, mid + u};
          t[2] = {x1 + u, mid - u};
        }
        fillPolygon(c, t, pixel(c, kArrowColour));
        DListDrawingEngineBase::useText(c, pixel(c, 1));
      }
      int ascent = c->font ? c->font->ascent : 0, descent = c->font ? c->font->descent : 0;
      // In sorted mode titles move right with or without an arrow, so they stay aligned. For H =
      // 24 the offset is 12 instead of 8, clear of an arrow that ends at x + 8.
      MotUtilDrawString(c, x + (sorted ? H / 2 : H / 3), DRowGeometry(header, 0).baseline(ascent, descent), col->title);
      // Lifted before the next column, whose lines lie outside this rectangle.
      DListDrawingEngineBase::ciSetClipRectangle(c);
    }
    x += w;
  }
  columns->cgPrimeIterator();
}
