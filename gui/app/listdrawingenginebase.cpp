// The parts every drawn row shares.

#include "listdrawingenginebase.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <climits>

#include "motifapplication.h"
#include "motifdrawingcontext.h"
#include "motutil.h"
#include "queryresp.h"
#include "range.h"

namespace {

// Indexed by the number of the selection state in ciDrawSelectionSymbol, so the order here must
// follow zqSelState_t.
constexpr const char* kSelectionPictures[4] = {"selectn", "selectp", "selectf", "selecta"};
constexpr const char* kMarkerPicture = "inact12";
// Indexed by the options' icon kind, so a new kind needs its picture at the matching place.
constexpr const char* kFolderPictures[ICON_KINDS] = {"machine", "drive", "network", "descrip", "pqwfold1", "pqwfold2"};

// Null contexts count as not drawable, so the drawing methods can be called before a window has
// its display, drawable and GC.
bool drawable(MotifDrawingContext* c) { return c && c->display && c->drawable && c->gc; }

// XRectangle keeps its corners in 16 bits. A row at y = 40000 would wrap to -25536 with a plain
// cast; here it stops at 32767.
short clampShort(long v) { return static_cast<short>(std::clamp<long>(v, SHRT_MIN, SHRT_MAX)); }

}  // namespace

// No context is at hand here, so the pixmaps are freed on the display that makePicture remembered,
// which must still be open.
DListDrawingEngineBase::~DListDrawingEngineBase() {
  for (DEnginePicture& p : selectionPixmaps) freePicture(p);
  for (DEnginePicture& p : markerPixmaps) freePicture(p);
  for (auto& pair : folderPixmaps)
    for (DEnginePicture& p : pair) freePicture(p);
}

// Clearing the entry makes a second call for the same picture do nothing.
void DListDrawingEngineBase::freePicture(DEnginePicture& p) {
  if (p.id && display) XFreePixmap(display, p.id);
  p = {};
}

void DListDrawingEngineBase::ciDrawCellContents(void*, Range&, DDrawOptions*, MotifDrawingContext*,
                                                DcgColumnHeaderList*) {}
int DListDrawingEngineBase::ciGetCellWidth(void*, Range&, DDrawOptions*, MotifDrawingContext*) { return -1; }
void DListDrawingEngineBase::ciChangeDirSymbol(void*, Range, zqBool_t) {}
void DListDrawingEngineBase::ciDrawHierSymbol(Range*, MotifDrawingContext*, zqBool_t, zqBool_t) {}

// A font with ascent 11 and descent 3 gives 14. Row geometry, indents and icon sizes are worked
// out from this number.
int DListDrawingEngineBase::fontHeight(MotifDrawingContext* c) {
  return c && c->font ? c->font->ascent + c->font->descent : 0;
}

// Colour 0 is the normal background and colour 1 the normal text; textPixel picks the opposite
// index, which gives the swap. Without an application object both give pixel 0.
unsigned long DListDrawingEngineBase::backgroundPixel(MotifDrawingContext* c, zqBool_t highlighted) {
  return c && c->application ? c->application->getPixelForIndex(highlighted ? 1 : 0) : 0;
}

unsigned long DListDrawingEngineBase::textPixel(MotifDrawingContext* c, zqBool_t highlighted) {
  return c && c->application ? c->application->getPixelForIndex(highlighted ? 0 : 1) : 0;
}

// cell must not be null. The node is not used here; it is passed for engines that override the
// method.
zqBool_t DListDrawingEngineBase::ciGetTreeSymRect(void*, Range* cell, Range* out, MotifDrawingContext* c,
                                                  int level) {
  DRowGeometry(*cell, fontHeight(c)).treeSymRect(level, out);
  return bTrue;
}

zqBool_t DListDrawingEngineBase::ciGetFolderSymRect(void*, Range* cell, Range* out, MotifDrawingContext* c,
                                                    int level) {
  DRowGeometry(*cell, fontHeight(c)).folderSymRect(level, out);
  return bTrue;
}

// There is no context to take a font from, so the geometry gets font height 0 and the area follows
// from the cell alone. ciGetNameRect works the same way.
zqBool_t DListDrawingEngineBase::ciGetSelSymRect(void*, Range* cell, Range* out) {
  DRowGeometry(*cell, 0).selSymRect(out);
  return bTrue;
}

zqBool_t DListDrawingEngineBase::ciGetNameRect(void*, Range* cell, Range* out) {
  DRowGeometry(*cell, 0).nameRect(out);
  return bTrue;
}

// One font height per level: level 3 with a font height of 14 gives 42 pixels. Without a font
// every level gives 0.
int DListDrawingEngineBase::ciGetIndendOffset(Range&, MotifDrawingContext* c, unsigned short level) {
  int f = fontHeight(c);
  if (c && c->application) c->application->printInfoNumber("Nesting Offset", f);
  return level * f;
}

// Leaves pixel as the GC's foreground, so text drawn afterwards needs useText first.
void DListDrawingEngineBase::FillRect(Range* r, unsigned int pixel, MotifDrawingContext* c) {
  if (!r || !drawable(c) || r->isEmpty()) return;
  XSetForeground(c->display, c->gc, pixel);
  XFillRectangle(c->display, c->drawable, c->gc, r->x, r->y, static_cast<unsigned>(r->width),
                 static_cast<unsigned>(r->height));
}

void DListDrawingEngineBase::DrawBackground(Range* r, MotifDrawingContext* c) {
  FillRect(r, static_cast<unsigned>(backgroundPixel(c, bFalse)), c);
}

// A negative corner is moved to 0 and the size shrinks by the same amount: x = -5 with width 20
// becomes x = 0 with width 15, and x = -30 with width 20 leaves width 0.
void DListDrawingEngineBase::ciSetClipRectangle(MotifDrawingContext* c, Range* r) {
  if (!drawable(c) || !r) return;
  long x = r->x, y = r->y, w = r->width, h = r->height;
  if (x < 0) {
    w = std::max(0L, w + x);
    x = 0;
  }
  if (y < 0) {
    h = std::max(0L, h + y);
    y = 0;
  }
  XRectangle rect{clampShort(x), clampShort(y), static_cast<unsigned short>(std::min(w, 65535L)),
                  static_cast<unsigned short>(std::min(h, 65535L))};
  // A count of 0 rectangles makes X draw nothing at all, which differs from having no clip. The
  // clip stays in the GC until the overload without a rectangle removes it.
  XSetClipRectangles(c->display, c->gc, 0, 0, &rect, w > 0 && h > 0 ? 1 : 0, Unsorted);
}

void DListDrawingEngineBase::ciSetClipRectangle(MotifDrawingContext* c) {
  if (drawable(c)) XSetClipMask(c->display, c->gc, None);
}

// Without a font in the context the GC keeps the font it had.
void DListDrawingEngineBase::useText(MotifDrawingContext* c, unsigned long pixel) {
  if (!drawable(c)) return;
  XSetForeground(c->display, c->gc, pixel);
  if (c->font) XSetFont(c->display, c->gc, c->font->fid);
}

// Sets neither colour nor font, so useText has to come first. The baseline is worked out from the
// cell and the font's two measures, both 0 without a font.
void DListDrawingEngineBase::drawText(MotifDrawingContext* c, const Range& cell, int x, const char* text) {
  if (!drawable(c) || !text || !*text) return;
  int ascent = c->font ? c->font->ascent : 0, descent = c->font ? c->font->descent : 0;
  MotUtilDrawString(c, x, DRowGeometry(cell, 0).baseline(ascent, descent), text);
}

// Returns a pointer into name, not a copy, so it lasts only as long as name does. "/home" gives
// "home", "/" stays "/" and null gives an empty text.
const char* DListDrawingEngineBase::shownName(const char* name) {
  if (!name) return "";
  return name[0] == '/' && name[1] ? name + 1 : name;
}

bool DListDrawingEngineBase::isInactiveVersion(const DcgBaseNode* node) {
  return node && node->serverAttrib && node->serverAttrib->objState == 2;
}

// The context must be non-null; the callers check it. A result with id 0 means no picture, which
// copyPicture and freePicture both skip. The highlighted form passes colour 1, the same one
// backgroundPixel gives for a highlighted row.
DEnginePicture DListDrawingEngineBase::makePicture(MotifDrawingContext* c, const char* picture, int side,
                                                   bool highlighted) {
  DEnginePicture p;
  MotifApplication* app = c->application;
  if (!app || side < 1) return p;
  p.id = MotUtilIconToPixmap(picture, app, app->depth, side, side, MOTIF_ICON_FIT, &p.width, &p.height,
                             highlighted ? 1 : 0, highlighted ? app->getPixelForIndex(1) : 0);
  // Kept for the destructor, which has to free the pixmap on this same display.
  display = c->display;
  madeSide = side;
  return p;
}

void DListDrawingEngineBase::copyPicture(MotifDrawingContext* c, const DEnginePicture& p, int x, int y) {
  if (!p.id || !drawable(c)) return;
  XCopyArea(c->display, p.id, c->drawable, c->gc, 0, 0, static_cast<unsigned>(p.width),
            static_cast<unsigned>(p.height), x, y);
}

void DListDrawingEngineBase::makeSelectionPixmaps(MotifDrawingContext* c, int side) {
  // Set before the pictures are made, so that one that cannot be made is not tried again for every
  // row drawn. The marker and folder pictures follow the same rule.
  selectionPixmapsMade = true;
  for (int i = 0; i < 4; i++) selectionPixmaps[i] = makePicture(c, kSelectionPictures[i], side, false);
}

void DListDrawingEngineBase::makeMarkerPixmaps(MotifDrawingContext* c, int side) {
  markerPixmapsMade = true;
  markerPixmaps[0] = makePicture(c, kMarkerPicture, side, false);
  markerPixmaps[1] = makePicture(c, kMarkerPicture, side, true);
}

void DListDrawingEngineBase::makeFolderPixmaps(MotifDrawingContext* c, int side) {
  folderPixmapsMade = true;
  for (int i = 0; i < ICON_KINDS; i++) {
    folderPixmaps[i][0] = makePicture(c, kFolderPictures[i], side, false);
    folderPixmaps[i][1] = makePicture(c, kFolderPictures[i], side, true);
  }
}

void DListDrawingEngineBase::ciDrawSelectionSymbol(Range* cell, MotifDrawingContext* c, zqSelState_t state) {
  if (!cell || !drawable(c)) return;
  DRowGeometry g(*cell, fontHeight(c));
  if (!selectionPixmapsMade) makeSelectionPixmaps(c, g.iconSide());
  // A state outside the known range is drawn as the first picture instead of reading past the
  // array.
  int i = state >= zqSelNone && state <= zqSelSelected ? static_cast<int>(state) : 0;
  DRowPoint at = g.selectionSymbol();
  copyPicture(c, selectionPixmaps[i], at.x, at.y);
}

void DListDrawingEngineBase::ciDrawActiveSymbol(Range* cell, DDrawOptions* o, MotifDrawingContext* c, int* x,
                                                zqBool_t skip) {
  if (!cell || !x) return;
  DRowGeometry g(*cell, fontHeight(c));
  // Only the drawing depends on a drawable. The step of *x below does not, so a caller that merely
  // measures a row gets the same position as one that draws it.
  if (drawable(c)) {
    if (!markerPixmapsMade) makeMarkerPixmaps(c, g.iconSide());
    if (!skip) {
      DRowPoint at = g.markerAt(*x);
      copyPicture(c, markerPixmaps[o && o->highlighted ? 1 : 0], at.x, at.y);
    }
  }
  *x += g.H;
}

void DListDrawingEngineBase::ciDrawDirectoryLines(Range& cell, MotifDrawingContext* c, DDrawOptions* o) {
  if (!o || !drawable(c)) return;
  DRowGeometry g(cell, fontHeight(c));
  // This one colour serves the tree lines, the box and its strokes. The folder icon is copied from
  // a pixmap and does not use it.
  XSetForeground(c->display, c->gc, textPixel(c, o->highlighted));
  for (const DRowLine& l : g.directoryLines(*o)) XDrawLine(c->display, c->drawable, c->gc, l.x1, l.y1, l.x2, l.y2);
  DRowBox box = g.expanderBox(*o);
  // XDrawRectangle covers one pixel more than the width it is given, so a box of side 9 passes 8.
  // A side of 0 or 1 draws no outline.
  if (box.side > 1)
    XDrawRectangle(c->display, c->drawable, c->gc, box.x, box.y, static_cast<unsigned>(box.side - 1),
                   static_cast<unsigned>(box.side - 1));
  if (box.minus)
    XDrawLine(c->display, c->drawable, c->gc, box.minusStroke.x1, box.minusStroke.y1, box.minusStroke.x2,
              box.minusStroke.y2);
  if (box.plus)
    XDrawLine(c->display, c->drawable, c->gc, box.plusStroke.x1, box.plusStroke.y1, box.plusStroke.x2,
              box.plusStroke.y2);
  if (!folderPixmapsMade) makeFolderPixmaps(c, g.iconSide());
  // A kind beyond the table falls back to the drive picture.
  int kind = o->iconKind < ICON_KINDS ? static_cast<int>(o->iconKind) : static_cast<int>(ICON_DRIVE);
  DRowPoint at = g.folderIcon(o->nestingLevel);
  copyPicture(c, folderPixmaps[kind][o->highlighted ? 1 : 0], at.x, at.y);
}
