// The colour model of the application: the built-in standard colours, the
// visuals and colormaps chosen for true-colour and index-colour screens,
// and the pixel value of a colour on a true-colour visual.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>

// Standard colours by index (red, green, blue). 0 and 1 are placeholders:
// the application replaces their pixels with the default background and
// foreground. The views use 0, 1, 2 black, 3 white, 4 red, 6 blue, 9 yellow.
using MotifRgb = std::array<std::uint8_t, 3>;
inline constexpr int kMotifStandardColors = 20;
extern const std::array<MotifRgb, kMotifStandardColors> MotifStandardColors;

// Left shift that puts an 8-bit component's top bit on the mask's top bit
// (negative: shift right); 0 for an empty mask.
int getShift(unsigned long mask);
// The pixel of rgb on a visual with these component masks.
unsigned long truePixelFor(const MotifRgb& rgb, unsigned long redMask, unsigned long greenMask,
                           unsigned long blueMask);

// Among the screen's visuals of its root depth the first TrueColor, else the
// first DirectColor; null when there is neither.
Visual* GetTrueColorVisual(Display* display, int screen);
// A new colormap for that visual (0 when there is none); on a DirectColor
// visual it holds the grey ramp. The caller frees it with XFreeColormap.
Colormap GetTrueColorXMap(Display* display, int screen);
// Among the screen's 8-bit visuals the first PseudoColor or TrueColor;
// null when there is neither.
Visual* GetIndexColorVisual(Display* display, int screen);
Colormap GetIndexColorXMap(Display* display, int screen);

// 24 when the screen offers a 24-bit PseudoColor, TrueColor or DirectColor
// visual, else 8.
int GetMaxDepth(Display* display, int screen);
// True for a root depth above 8; otherwise whether GetMaxDepth finds 24.
bool is24BitPossible(Display* display, int screen);

// Allocates one read-write cell at a time for rgb[0..count) and stores the
// colour in it, stopping at the first refusal. Returns the cells obtained.
int allocColors(Display* display, Colormap colormap, int count, unsigned long* pixels, const MotifRgb* rgb);
// Stores black in each of the cells and frees them.
void releaseColors(Display* display, Colormap colormap, int count, unsigned long* pixels);
