// Picture buttons and the composed picture-and-text button.

#include "motificonbutton.h"

#include <Xm/PushB.h>

#include <algorithm>
#include <cstring>

#include "motifapplication.h"
#include "motifdrawingcontext.h"
#include "motificon.h"
#include "motutil.h"

namespace {

// Motif's label takes XmUNSPECIFIED_PIXMAP for "no picture"; a pixmap 0
// would be drawn from and fail.
XtArgVal shown(Pixmap p) { return static_cast<XtArgVal>(p ? p : XmUNSPECIFIED_PIXMAP); }

// Clears the caller's variable as well, so a second call on it does nothing.
void freePixmap(Display* d, Pixmap& p) {
  if (p && d) XFreePixmap(d, p);
  p = 0;
}

}  // namespace

// The normal picture is also set as the insensitive one, so the button keeps its face when it is
// disabled.
MotifIconButton::MotifIconButton(MotifComponent* parent, const char* n, const char* iconName,
                                 MotifApplication* app, MotifCallback cb, void* data)
    : MotifPushButton(parent, n, NoLabel{}, cb, data), application(app) {
  normalPixmap = convert(iconName);
  XtVaSetValues(widget, XmNlabelType, static_cast<XtArgVal>(XmPIXMAP), XmNlabelPixmap,
                shown(normalPixmap), XmNlabelInsensitivePixmap, shown(normalPixmap),
                nullptr);
}

MotifIconButton::MotifIconButton(MotifComponent* parent, const char* n, const char* normalIcon,
                                 const char* armedIcon, const char* insensitiveIcon, MotifApplication* app,
                                 MotifCallback cb, void* data)
    : MotifPushButton(parent, n, NoLabel{}, cb, data), application(app) {
  normalPixmap = convert(normalIcon);
  XtVaSetValues(widget, XmNlabelType, static_cast<XtArgVal>(XmPIXMAP), XmNlabelPixmap,
                shown(normalPixmap), XmNlabelInsensitivePixmap, shown(normalPixmap),
                XmNmarginHeight, static_cast<XtArgVal>(0), XmNmarginWidth, static_cast<XtArgVal>(0), nullptr);
  if (armedIcon) {
    armedPixmap = convert(armedIcon);
    XtVaSetValues(widget, XmNarmPixmap, shown(armedPixmap), nullptr);
  }
  // Overrides the normal picture set as the insensitive one above. If this icon cannot be
  // converted, the insensitive state has no picture; it does not fall back to the normal one.
  if (insensitiveIcon) {
    insensitivePixmap = convert(insensitiveIcon);
    XtVaSetValues(widget, XmNlabelInsensitivePixmap, shown(insensitivePixmap), nullptr);
  }
}

Pixmap MotifIconButton::convert(const char* iconName) {
  return application ? MotUtilIconToPixmap(iconName, application, application->depth, nullptr, nullptr) : 0;
}

// The order matters: the widget gets the new pixmap and is asked to redraw before the old one is
// freed, so it does not keep a reference to a freed pixmap.
void MotifIconButton::setNormalIcon(const char* iconName) {
  Pixmap p = convert(iconName);
  XtVaSetValues(widget, XmNlabelPixmap, shown(p), XmNlabelInsensitivePixmap, shown(p), nullptr);
  MotifRedrawLabel(widget);
  if (application) freePixmap(application->display, normalPixmap);
  normalPixmap = p;
}

MotifIconButton::~MotifIconButton() {
  // convert gives 0 without an application, so in that case there is nothing to free.
  if (!application) return;
  if (normalPixmap || armedPixmap || insensitivePixmap) {
    MotifDetachLabelPixmaps(widget);
    // MotifDetachLabelPixmaps resets only the label's two pixmaps; the armed one has to be taken
    // off separately before it is freed.
    if (widget && armedPixmap)
      XtVaSetValues(widget, XmNarmPixmap, static_cast<XtArgVal>(XmUNSPECIFIED_PIXMAP), nullptr);
  }
  freePixmap(application->display, normalPixmap);
  freePixmap(application->display, armedPixmap);
  freePixmap(application->display, insensitivePixmap);
}

// Draws a checkerboard of the points whose x + y is odd, in the foreground of gc. An empty area
// counts as success; false means only that the point buffer could not be allocated.
bool MotifHalfTone(Display* display, Drawable d, GC gc, int width, int height) {
  if (width < 1 || height < 1) return true;
  // One row at a time: a row holds at most (width + 1) / 2 odd points.
  auto* points = new ("MotifIconTextButton", "XPoint", "half tone") XPoint[static_cast<std::size_t>(width) / 2 + 2];
  if (!points) return false;
  for (int y = 0; y < height; y++) {
    int n = 0;
    // The start alternates between 1 and 0. For width 5, row 0 gets x = 1 and 3, and row 1 gets 0,
    // 2 and 4, which fits the 4 points allocated.
    for (int x = (y + 1) % 2; x < width; x += 2) points[n++] = {static_cast<short>(x), static_cast<short>(y)};
    if (n) XDrawPoints(display, d, gc, points, n, CoordModeOrigin);
  }
  delete[] points;
  return true;
}

MotifIconTextButton::MotifIconTextButton(MotifComponent* parent, const char* n, const char* iconName,
                                         const char* t, MotifApplication* app, MotifCallback cb, void* data)
    : MotifPushButton(parent, n, NoLabel{}, cb, data), application(app) {
  if (!t) t = " ";
  std::size_t length = std::strlen(t);
  text = new ("MotifIconTextButton", "char", "text") char[length + 2];
  if (text) std::memcpy(text, t, length + 1);
  if (app) compose(iconName);
}

// Paints icon and text side by side into one pixmap, because the label shows either a picture or a
// text. A half-toned copy becomes the insensitive face. The application must not be null; the
// constructor checks it before calling.
void MotifIconTextButton::compose(const char* iconName) {
  MotifApplication* app = application;
  iconPixmap = MotUtilIconToPixmap(iconName, app, app->depth, &iconWidth, &iconHeight);
  // Zero sizes keep a missing icon from taking up room in the layout below.
  if (!iconPixmap) iconWidth = iconHeight = 0;
  short maxWidth = 0, height = 0, ascent = 0;
  XFontStruct* font = GetDefaultFont(widget, &maxWidth, &height, nullptr, nullptr, &ascent, nullptr, nullptr);
  // Without a font of its own the button measures and draws with the
  // application's; without any, the face holds only the picture.
  if (!font && (font = app->defaultFont)) {
    maxWidth = font->max_bounds.width;
    ascent = font->max_bounds.ascent;
    height = static_cast<short>(font->max_bounds.ascent + font->max_bounds.descent);
  }
  fontMaxWidth = maxWidth;
  fontHeight = height;
  fontAscent = ascent;
  auto* context = new ("MotifIconTextButton", "MotifDrawingContext", "face") MotifDrawingContext(app);
  if (!context) return;
  context->font = font;
  textWidth = text ? MotUtilTextWidth(context, text) : 0;
  // Half a character is the gap before the icon, between icon and text, and after the text. With a
  // maximum width of 10, an icon of 16 and a text of 40, the gap is 5, the face 71 wide, the icon
  // at 5 and the text at 26.
  const int half = fontMaxWidth / 2;
  // X refuses a pixmap of width or height 0.
  faceWidth = std::max(textWidth + iconWidth + 3 * half, 1);
  faceHeight = std::max({fontHeight, iconHeight, 1});
  Display* d = app->display;
  const auto w = static_cast<unsigned>(faceWidth), h = static_cast<unsigned>(faceHeight);
  facePixmap = XCreatePixmap(d, app->rootWindow, w, h, static_cast<unsigned>(app->depth));
  context->drawable = facePixmap;
  XGCValues values{};
  values.foreground = app->getPixelForIndex(0);
  GC gc = XCreateGC(d, facePixmap, GCForeground, &values);
  context->gc = gc;
  // A new pixmap has undefined contents, so the whole face is filled with colour 0 before anything
  // is drawn on it.
  XFillRectangle(d, facePixmap, gc, 0, 0, w, h);
  values.foreground = app->getPixelForIndex(1);
  unsigned long mask = GCForeground;
  // The font goes into the mask only when there is one; a GC cannot be given font 0.
  if (font) values.font = font->fid, mask |= GCFont;
  XChangeGC(d, gc, mask, &values);
  if (iconPixmap)
    XCopyArea(d, iconPixmap, facePixmap, gc, 0, 0, static_cast<unsigned>(iconWidth),
              static_cast<unsigned>(iconHeight), half, (faceHeight - iconHeight) / 2);
  // The baseline centres the text vertically: with a font height of 14, an ascent of 11 and an
  // icon 32 high, it lies at 11 + 9 = 20.
  if (text && font) MotUtilDrawString(context, iconWidth + 2 * half, fontAscent + (faceHeight - fontHeight) / 2, text);
  insensitiveFacePixmap = XCreatePixmap(d, app->rootWindow, w, h, static_cast<unsigned>(app->depth));
  // XCopyArea does not use the foreground; it is set for the half tone, which overwrites every
  // other point of the copy with the background colour.
  XSetForeground(d, gc, app->getPixelForIndex(0));
  XCopyArea(d, facePixmap, insensitiveFacePixmap, gc, 0, 0, w, h, 0, 0);
  MotifHalfTone(d, insensitiveFacePixmap, gc, faceWidth, faceHeight);
  XFreeGC(d, gc);
  // The button takes the size Motif computes for the face: the face's own
  // size would put the button's shadow, highlight and margins over its
  // edges and cut the picture and the text.
  XtVaSetValues(widget, XmNlabelType, static_cast<XtArgVal>(XmPIXMAP), XmNlabelPixmap,
                static_cast<XtArgVal>(facePixmap), XmNlabelInsensitivePixmap,
                static_cast<XtArgVal>(insensitiveFacePixmap), XmNfillOnArm, static_cast<XtArgVal>(False), nullptr);
  delete context;
}

MotifIconTextButton::~MotifIconTextButton() {
  if (application) {
    // Only the two faces are ever set on the widget. The icon was copied into the face, so it
    // needs no detaching before it is freed.
    if (facePixmap || insensitiveFacePixmap) MotifDetachLabelPixmaps(widget);
    freePixmap(application->display, iconPixmap);
    freePixmap(application->display, facePixmap);
    freePixmap(application->display, insensitiveFacePixmap);
  }
  delete[] text;
  text = nullptr;
}
