// A drawing state seeded from the application.

#include "motifdrawingcontext.h"

#include "motifapplication.h"

MotifDrawingContext::MotifDrawingContext(MotifApplication* app) : application(app) {
  if (!app) return;
  font = app->defaultFont;
  fontSet = app->defaultFontSet;
  display = app->display;
}
