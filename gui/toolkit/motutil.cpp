// Font metrics, text drawing and measuring, and mnemonic preparation.

#include "motutil.h"

#include <Xm/Xm.h>

#include <cstring>
#include <cwchar>

#include "motifapplication.h"
#include "motifdrawingcontext.h"
#include "nlsinfo.h"
#include "motifvalues.h"

namespace {

// Wraps Xlib and Motif calls for fonts, strings, menu labels and icons behind helpers that take a
// widget, drawing context or application. Drawing and measuring both switch on the core's text
// mode, read afresh at each call, and pick the matching Xlib routine; character steps and lengths
// of single-byte and multi-byte text come from the same NLS object. The icon helpers turn the
// application's colours into pixel arguments for the icon loader. A missing widget, context or
// application ends a helper early with 0, null or nothing drawn.
enum TextMode { kSingleByte = 1, kWide = 2, kMultiByte = 3 };

const NlsInfoObject& nlsOps() { return *nlsInfoOrDefault(); }

void store(short* to, int value) {
  if (to) *to = static_cast<short>(value);
}

// Bytes taken by the first n characters of s.
std::size_t bytesOfChars(const char* s, std::size_t n) {
  const char* p = s;
  // The walk also ends at the terminator, so a count beyond the text cannot step past it.
  for (std::size_t i = 0; i < n && *p; i++) p = nlsOps().charAdv(p);
  return static_cast<std::size_t>(p - s);
}

// The table getPixelForIndex reads for this depth.
unsigned long* pixelTable(MotifApplication* app, int depth) {
  return depth < 9 ? app->indexPixels.data() : app->truePixels.data();
}

int pixelArg(MotifApplication* app, int index) { return static_cast<int>(app->getPixelForIndex(index)); }

}  // namespace

XFontStruct* GetDefaultFont(Widget w, short* maxWidth, short* height, short* lbearing, short* rbearing,
                            short* ascent, short* descent, XFontSet* fontSet) {
  if (!w) return nullptr;
  auto list = MotifGetValue<XmFontList>(w, XmNfontList);
  if (!list) return nullptr;
  XFontStruct* font = nullptr;
  XmFontContext context = nullptr;
  if (XmFontListInitFontContext(&context, list)) {
    XmStringCharSet charset = nullptr;
    if (!XmFontListGetNextFont(context, &charset, &font)) font = nullptr;
    // The call above allocates charset, so it is freed here along with the context; XtFree accepts
    // null, which covers a list without a font.
    XtFree(charset);
    XmFontListFreeFontContext(context);
  }
  // The list is walked again through its entries because an entry reports whether it holds a font
  // or a font set. type starts as a plain font, so a list with no entry clears *fontSet.
  if (fontSet && XmFontListInitFontContext(&context, list)) {
    XmFontType type = XmFONT_IS_FONT;
    XtPointer first = nullptr;
    if (XmFontListEntry entry = XmFontListNextEntry(context)) first = XmFontListEntryGetFont(entry, &type);
    XmFontListFreeFontContext(context);
    if (type == XmFONT_IS_FONTSET && first) {
      *fontSet = static_cast<XFontSet>(first);
      XExtentsOfFontSet(*fontSet);
    } else if (type == XmFONT_IS_FONT) {
      *fontSet = nullptr;
    }
  }
  // *fontSet may already be filled when this returns null, so callers cannot take a null result to
  // mean that no font set was found.
  if (!font) return nullptr;
  const XCharStruct& b = font->max_bounds;
  store(maxWidth, b.width);
  store(lbearing, b.lbearing);
  store(rbearing, b.rbearing);
  store(ascent, b.ascent);
  store(descent, b.descent);
  store(height, b.ascent + b.descent);
  return font;
}

int MotUtilTextMode() { return nlsOps().codeSetKind; }

void MotUtilDrawString(MotifDrawingContext* c, int x, int y, const char* text) {
  if (!c || !text || !c->display || !c->drawable || !c->gc) return;
  switch (MotUtilTextMode()) {
    case kSingleByte:
      XDrawString(c->display, c->drawable, c->gc, x, y, text, static_cast<int>(nlsOps().strByteLen(text)));
      break;
    case kMultiByte:
      if (c->fontSet)
        XmbDrawString(c->display, c->drawable, c->fontSet, c->gc, x, y, text,
                      static_cast<int>(nlsOps().strByteLen(text)));
      break;
    case kWide:
      if (c->fontSet) {
        auto* wide = reinterpret_cast<const wchar_t*>(text);
        XwcDrawString(c->display, c->drawable, c->fontSet, c->gc, x, y, wide, static_cast<int>(std::wcslen(wide)));
      }
      break;
    default:
      break;
  }
}

// Without a font the width is 0: a caller sizing a face from it gets an
// empty text area rather than a crash.
int MotUtilTextWidth(MotifDrawingContext* c, const char* text) {
  if (!c || !text) return 0;
  auto plainWidth = [c](const char* t, std::size_t n) {
    return c->font ? XTextWidth(c->font, t, static_cast<int>(n)) : 0;
  };
  XRectangle ink{}, logical{};
  switch (MotUtilTextMode()) {
    case kSingleByte:
      return plainWidth(text, nlsOps().strCharLen(text));
    case kMultiByte: {
      std::size_t chars = nlsOps().strCharLen(text);
      if (!c->fontSet) return plainWidth(text, chars);
      // XmbTextExtents counts bytes, not characters: three characters of two bytes each give chars
      // 3 and a length of 6. The logical width is returned because it includes the spacing around
      // the ink.
      XmbTextExtents(c->fontSet, text, static_cast<int>(bytesOfChars(text, chars)), &ink, &logical);
      return logical.width;
    }
    case kWide: {
      auto* wide = reinterpret_cast<const wchar_t*>(text);
      std::size_t chars = std::wcslen(wide);
      if (!c->fontSet) return plainWidth(text, chars);
      XwcTextExtents(c->fontSet, wide, static_cast<int>(chars), &ink, &logical);
      return logical.width;
    }
    default:
      return 1;
  }
}

// The output buffer is the caller's and menu labels come from the message
// repository, which is outside input: the copy is bounded by outSize.
int MotUtilPrepareMnemonic(const char* label, char marker, char* out, std::size_t outSize, const char** mnemonic) {
  if (!label || !out || outSize == 0) return 0;
  const NlsInfoObject& ops = nlsOps();
  std::size_t length = 0;
  for (const char* p = label; *p;) {
    const char* next = ops.charAdv(p);
    // The first test keeps a charAdv that does not advance from looping forever, and outSize - 1
    // keeps a byte for the terminator.
    if (next == p || static_cast<std::size_t>(next - label) > outSize - 1) break;
    length = static_cast<std::size_t>(next - label);
    p = next;
  }
  std::memcpy(out, label, length);
  out[length] = '\0';
  // The search runs on label, not on the cut copy, so a marker beyond the cut still returns 1 and
  // sets *mnemonic, which stays valid only as long as label does.
  const char* found = ops.strChr(label, static_cast<unsigned char>(marker));
  if (!found) return 0;
  if (mnemonic) *mnemonic = found + 1;
  auto at = static_cast<std::size_t>(found - label);
  // For "E&xit" with marker '&', at is 1 and length 5, so 4 bytes move, "xit" and its terminator,
  // leaving "Exit".
  if (at < length) std::memmove(out + at, out + at + 1, length - at);
  return 1;
}

Pixmap MotUtilIconToPixmap(const char* name, MotifApplication* app, int depth, int* width, int* height) {
  if (!app) return 0;
  return Icon::IconServerLoadToBitmap(name, app->display, app->rootWindow, pixelArg(app, 1), pixelArg(app, 0), depth,
                                      pixelTable(app, depth), width, height);
}

Pixmap MotUtilIconToPixmap(const char* name, MotifApplication* app, int depth, int requestedWidth,
                           int requestedHeight, MotifIconConvertMode_t mode, int* width, int* height,
                           char transparent, unsigned long transparentPixel) {
  if (!app) return 0;
  return Icon::IconServerLoadToSizedBitmap(name, app->display, app->rootWindow, pixelArg(app, 1), pixelArg(app, 0),
                                           depth, requestedWidth, requestedHeight, mode, pixelTable(app, depth),
                                           width, height, transparent, transparentPixel);
}
