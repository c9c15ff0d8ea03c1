// Free drawing helpers of the toolkit: the default font's metrics, string
// drawing and measuring in the core's text mode, menu-label mnemonics, and
// named pictures as X pixmaps.
//
// Text mode (the first field of the core's NLS object): 1 single-byte
// text, 2 wide-character text (the char* is then a wchar_t string), 3
// multi-byte text. Lengths and character steps go through the NLS object.
#pragma once

#include <X11/Intrinsic.h>

#include <cstddef>

#include "icon.h"

class MotifApplication;
class MotifDrawingContext;

// The first font of w's XmNfontList, with its maximum-bounds metrics
// stored through each pointer given (height = ascent + descent). With
// fontSet given, it receives the list's first entry when that is a font
// set, else null. Null when the list has no core font; nothing is stored
// then but the font set.
XFontStruct* GetDefaultFont(Widget w, short* maxWidth, short* height, short* lbearing, short* rbearing,
                            short* ascent, short* descent, XFontSet* fontSet);

// The current text mode of the core (1 while the core reports nothing else).
int MotUtilTextMode();

// Draws text with its baseline origin at (x, y) on the context's drawable
// with its GC. Modes 2 and 3 need the context's font set and draw nothing
// without it; unknown modes draw nothing.
void MotUtilDrawString(MotifDrawingContext* context, int x, int y, const char* text);

// Width of text in pixels in the context's font (modes 2 and 3: its font
// set when it has one). 0 without a context, text or font; 1 for an
// unknown mode.
int MotUtilTextWidth(MotifDrawingContext* context, const char* text);

// Prepares a menu label whose mnemonic letter follows marker: out (of
// outSize bytes, always terminated) receives the label without its first
// marker, and *mnemonic points into label at the letter after it. Returns
// 1 when label has a marker, else 0 with out holding the copy and
// *mnemonic untouched; 0 for a null label, out or size. A label too long
// for out is cut at a character boundary.
int MotUtilPrepareMnemonic(const char* label, char marker, char* out, std::size_t outSize, const char** mnemonic);

// The named picture of the icon library as a pixmap of the given depth on
// the application's display: set bits and dark pixels in standard colour 1,
// the rest in standard colour 0, indexed pictures through the application's
// pixel table for that depth. A missing name gives the question mark.
// width and height (either may be null) receive the picture's size. 0 for
// a null application, which leaves the size pointers alone.
Pixmap MotUtilIconToPixmap(const char* name, MotifApplication* application, int depth, int* width, int* height);
// The same scaled to the requested size by mode; with transparent set,
// index 0 of an indexed picture is drawn in transparentPixel.
Pixmap MotUtilIconToPixmap(const char* name, MotifApplication* application, int depth, int requestedWidth,
                           int requestedHeight, MotifIconConvertMode_t mode, int* width, int* height,
                           char transparent, unsigned long transparentPixel);
