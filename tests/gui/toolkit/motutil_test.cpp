// Font metrics, string drawing and measuring in each text mode, and named
// pictures as pixmaps.

#include <gtest/gtest.h>

#include <Xm/Label.h>

#include <cstring>
#include <cwchar>

#include "guienv.h"
#include "motifapplication.h"
#include "motifdrawingcontext.h"
#include "motificonbutton.h"
#include "motiflineform.h"
#include "motutil.h"
#include "nlsinfo.h"
#include "testshell.h"
#include "xinput.h"

namespace {

// Puts the core's NLS object in a given text mode for one test.
class TextMode {
 public:
  // saved_ takes the old pointer before nls is redirected to the member copy. The global then
  // points into this object, so it must stay in place, and nested instances must end in reverse
  // order.
  explicit TextMode(int mode) : saved_(nls) {
    object_ = *nlsInfoOrDefault();
    object_.codeSetKind = mode;
    nls = &object_;
  }
  ~TextMode() { nls = saved_; }

 private:
  NlsInfoObject* saved_;
  NlsInfoObject object_{};
};

TEST(DefaultFont, MetricsOfTheWidgetsFirstFont) {
  MotifApplication& a = zqgui::app();
  Widget label = XmCreateLabel(a.topLevel, const_cast<char*>("metrics"), nullptr, 0);
  short width = 0, height = 0, lbearing = 0, rbearing = 0, ascent = 0, descent = 0;
  // An invalid non-null value, so the later comparison proves that the call wrote the font set; it
  // must not be dereferenced before that.
  XFontSet set = reinterpret_cast<XFontSet>(1);
  XFontStruct* font = GetDefaultFont(label, &width, &height, &lbearing, &rbearing, &ascent, &descent, &set);
  ASSERT_NE(font, nullptr);
  const XCharStruct& b = font->max_bounds;
  EXPECT_EQ(width, b.width);
  EXPECT_EQ(ascent, b.ascent);
  EXPECT_EQ(descent, b.descent);
  EXPECT_EQ(height, b.ascent + b.descent);
  EXPECT_EQ(lbearing, b.lbearing);
  EXPECT_EQ(rbearing, b.rbearing);
  EXPECT_EQ(set, a.defaultFontSet);  // the same list as the application's
  EXPECT_EQ(font->fid, a.defaultFont->fid);
  // Any pointer may be left out.
  EXPECT_EQ(GetDefaultFont(label, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), font);
  // A null widget gives a null font.
  EXPECT_EQ(GetDefaultFont(nullptr, &width, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  XtDestroyWidget(label);
}

// A render table whose only font is client-side (Xft): it has no core font.
XmRenderTable clientSideFonts() {
  Arg args[2];
  XtSetArg(args[0], XmNfontType, XmFONT_IS_XFT);
  XtSetArg(args[1], XmNfontName, "Sans-10");
  XmRendition r = XmRenditionCreate(zqgui::app().topLevel, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), args, 2);
  // The table keeps its own hold on the rendition, so r can be freed here. The caller owns the
  // returned table and frees it with XmRenderTableFree.
  XmRenderTable table = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
  XmRenditionFree(r);
  return table;
}

TEST(DefaultFont, NoneForAClientSideFont) {
  XmRenderTable table = clientSideFonts();
  Widget label = XmCreateLabel(zqgui::app().topLevel, const_cast<char*>("xft"), nullptr, 0);
  XtVaSetValues(label, XmNrenderTable, table, nullptr);
  // A marker value: a lookup that finds no font must leave the output alone, so 7 has to survive.
  short width = 7;
  EXPECT_EQ(GetDefaultFont(label, &width, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(width, 7);
  XtDestroyWidget(label);
  XmRenderTableFree(table);
}

// Without a core font the character spacers are empty and the metrics are
// looked up again next time; the picture-and-text button measures with the
// application's font.
TEST(DefaultFont, ItsUsersCopeWithoutOne) {
  MotifApplication& a = zqgui::app();
  XmRenderTable table = clientSideFonts();
  zqgui::TestShell shell("noFont");
  MotifLineForm form(shell.parent(), "form", 'C', 0);
  XtVaSetValues(form.widget, XmNlabelRenderTable, table, XmNbuttonRenderTable, table, nullptr);
  // With only a client-side font in the form, both calls must leave font null and charHeight 0,
  // and create neither of the two helper widgets looked up below.
  form.addCharSpace(2);
  form.addCharSpace(1.5f);
  EXPECT_EQ(form.font, nullptr);
  EXPECT_EQ(form.charHeight, 0);
  EXPECT_EQ(XtNameToWidget(form.widget, "dummylabel"), nullptr);
  EXPECT_EQ(XtNameToWidget(form.widget, "dummywidget"), nullptr);
  auto* button = new MotifIconTextButton(&form, "button", "bkup24", "text", &a, nullptr, nullptr);
  form += button;
  EXPECT_EQ(GetDefaultFont(button->widget, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  // The widget's own list yields no core font, so the expected height is ascent plus descent of
  // the application's font.
  EXPECT_EQ(button->fontHeight, a.defaultFont->max_bounds.ascent + a.defaultFont->max_bounds.descent);
  EXPECT_GT(button->textWidth, 0);
  ASSERT_TRUE(shell.show());
  // The client-side table is taken away and a list with a core font put in its place. The next
  // addCharSpace must then find the font, which shows that the earlier failure was not remembered.
  XtVaSetValues(form.widget, XmNlabelRenderTable, nullptr, nullptr);
  XmFontList plain = XmFontListCreate(a.defaultFont, const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
  XtVaSetValues(form.widget, XmNlabelFontList, plain, nullptr);
  form.addCharSpace(1);
  EXPECT_NE(form.font, nullptr);
  EXPECT_EQ(form.charHeight, a.defaultFont->max_bounds.ascent + a.defaultFont->max_bounds.descent);
  XmFontListFree(plain);
  XmRenderTableFree(table);
}

TEST(TextWidth, FollowsTheTextMode) {
  MotifApplication& a = zqgui::app();
  MotifDrawingContext context(&a);
  ASSERT_NE(context.font, nullptr);
  const char* text = "Width of this";
  // The server font's own measure is the reference for mode 1 and for the fall-back in mode 3.
  const int plain = XTextWidth(context.font, text, static_cast<int>(std::strlen(text)));
  // The modes set below hold only inside their blocks; outside them the program's own mode, 1,
  // applies.
  EXPECT_EQ(MotUtilTextMode(), 1);
  EXPECT_EQ(MotUtilTextWidth(&context, text), plain);
  EXPECT_EQ(MotUtilTextWidth(&context, ""), 0);
  EXPECT_EQ(MotUtilTextWidth(nullptr, text), 0);
  EXPECT_EQ(MotUtilTextWidth(&context, nullptr), 0);

  char** missing = nullptr;
  int missingCount = 0;
  char* defaultString = nullptr;
  XFontSet set = XCreateFontSet(a.display, "-*-fixed-medium-r-normal--13-*", &missing, &missingCount, &defaultString);
  if (missing) XFreeStringList(missing);
  ASSERT_NE(set, nullptr);
  XRectangle ink{}, logical{};
  {
    // Mode 3 measures with the font set when the context has one. The expected value is the
    // logical width, which includes the spacing around the glyphs, not the ink width.
    TextMode multiByte(3);
    context.fontSet = nullptr;
    EXPECT_EQ(MotUtilTextWidth(&context, text), plain);  // no font set: the font
    context.fontSet = set;
    XmbTextExtents(set, text, static_cast<int>(std::strlen(text)), &ink, &logical);
    EXPECT_EQ(MotUtilTextWidth(&context, text), logical.width);
    EXPECT_EQ(MotUtilTextWidth(&context, ""), 0);
  }
  {
    // In mode 2 the char pointer really addresses wchar_t data, so the caller casts and the length
    // counts wide characters. Passing ordinary char text in this mode would read it in units of
    // the wrong size.
    TextMode wide(2);
    const wchar_t* wideText = L"Wide text";
    XwcTextExtents(set, wideText, static_cast<int>(std::wcslen(wideText)), &ink, &logical);
    EXPECT_EQ(MotUtilTextWidth(&context, reinterpret_cast<const char*>(wideText)), logical.width);
    EXPECT_EQ(MotUtilTextWidth(&context, reinterpret_cast<const char*>(L"")), 0);
  }
  {
    // A mode outside the known ones yields the fixed width 1, whatever the text.
    TextMode unknown(7);
    EXPECT_EQ(MotUtilTextWidth(&context, text), 1);
  }
  // Without a font nothing is measured, and nothing breaks.
  context.font = nullptr;
  context.fontSet = nullptr;
  EXPECT_EQ(MotUtilTextWidth(&context, text), 0);
  // The context's pointer to this set was cleared above, so it does not keep a freed set.
  XFreeFontSet(a.display, set);
}

TEST(DrawString, DrawsOnlyWhereTheModeHasWhatItNeeds) {
  MotifApplication& a = zqgui::app();
  Pixmap p = XCreatePixmap(a.display, a.rootWindow, 120, 20, static_cast<unsigned>(a.depth));
  XGCValues values{};
  values.foreground = a.getPixelForIndex(3);
  values.font = a.defaultFont->fid;
  GC gc = XCreateGC(a.display, p, GCForeground | GCFont, &values);
  MotifDrawingContext context(&a);
  context.drawable = p;
  context.gc = gc;
  // Fills the pixmap with colour 2, draws in colour 3 under the given mode and returns how many
  // pixels have colour 3. A result of 0 means nothing was drawn; this relies on the two indexes
  // having different pixel values. The mode ends with the lambda, so it does not leak into the
  // next call.
  auto clearAndDraw = [&](int mode) {
    XSetForeground(a.display, gc, a.getPixelForIndex(2));
    XFillRectangle(a.display, p, gc, 0, 0, 120, 20);
    XSetForeground(a.display, gc, a.getPixelForIndex(3));
    TextMode m(mode);
    MotUtilDrawString(&context, 2, 15, "Drawn");
    int set = 0;
    for (unsigned long px : zqgui::imageOf(a.display, p).pixels) set += px == a.getPixelForIndex(3);
    return set;
  };
  const int single = clearAndDraw(1);
  EXPECT_GT(single, 0);
  context.fontSet = nullptr;
  EXPECT_EQ(clearAndDraw(3), 0);  // multi-byte text needs a font set
  EXPECT_EQ(clearAndDraw(7), 0);
  // Nothing is compared here: the calls pass if a null context and a null text are simply ignored.
  MotUtilDrawString(nullptr, 0, 0, "x");
  MotUtilDrawString(&context, 0, 0, nullptr);
  XFreeGC(a.display, gc);
  XFreePixmap(a.display, p);
}

TEST(IconToPixmap, BothFormsWithTheApplicationsColours) {
  MotifApplication& a = zqgui::app();
  // Markers that no real size can equal; both forms must return 0 without an application and leave
  // them as they are.
  int w = -1, h = -1;
  EXPECT_EQ(MotUtilIconToPixmap("bkup24", nullptr, a.depth, &w, &h), 0u);
  EXPECT_EQ(MotUtilIconToPixmap("bkup24", nullptr, a.depth, 48, 48, MOTIF_ICON_FIT, &w, &h, 0, 0), 0u);
  EXPECT_EQ(w, -1);  // untouched
  EXPECT_EQ(h, -1);

  // The short form keeps the picture's own size, 24 by 24. The caller owns the pixmap and frees
  // it.
  Pixmap p = MotUtilIconToPixmap("bkup24", &a, a.depth, &w, &h);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 24);
  // Index 0 of the picture is the application's background.
  EXPECT_EQ(zqgui::pixelAt(a.display, p, 0, 0), a.getPixelForIndex(0));
  XFreePixmap(a.display, p);

  // An unknown name still gives a pixmap, 16 wide, so callers cannot detect a missing picture by
  // testing for 0. The height pointer may be null.
  p = MotUtilIconToPixmap("no such picture", &a, a.depth, &w, nullptr);
  EXPECT_NE(p, 0u);
  EXPECT_EQ(w, 16);
  XFreePixmap(a.display, p);

  const unsigned long red = a.getPixelForIndex(4);
  // The sized form with the exact option stretches the 24 by 24 picture to 48 by 48. The last two
  // arguments replace the background: the corner, which showed colour index 0 above, must now be
  // red.
  p = MotUtilIconToPixmap("bkup24", &a, a.depth, 48, 48, MOTIF_ICON_EXACT, &w, &h, 1, red);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(zqgui::pixelAt(a.display, p, 0, 0), red);
  // Reads the pixmap back from the server, so the width is checked on the drawable itself and not
  // just on the reported numbers.
  zqgui::PixelImage img = zqgui::imageOf(a.display, p);
  EXPECT_EQ(img.width, 48);
  XFreePixmap(a.display, p);
}

}  // namespace
