// Push buttons that show pictures: one to three (normal, armed while
// pressed, insensitive), or a picture and a text composed into one face
// with a half-tone copy for the insensitive state.
#pragma once

#include "motifbutton.h"

class MotifApplication;

class MotifIconButton : public MotifPushButton {
 public:
  MotifIconButton(MotifComponent* parent, const char* name, const char* iconName, MotifApplication* application,
                  MotifCallback cb, void* data);
  // armedIcon and insensitiveIcon may be null; the margins are 0.
  MotifIconButton(MotifComponent* parent, const char* name, const char* normalIcon, const char* armedIcon,
                  const char* insensitiveIcon, MotifApplication* application, MotifCallback cb, void* data);
  ~MotifIconButton() override;

  // Shows the picture both normally and when insensitive.
  void setNormalIcon(const char* iconName);

  MotifApplication* application = nullptr;
  Pixmap normalPixmap = 0;
  Pixmap armedPixmap = 0;
  Pixmap insensitivePixmap = 0;

 private:
  Pixmap convert(const char* iconName);
};

class MotifIconTextButton : public MotifPushButton {
 public:
  // The face: half a character of room, the picture, half a character, the
  // text, half a character; as high as the taller of picture and font.
  MotifIconTextButton(MotifComponent* parent, const char* name, const char* iconName, const char* text,
                      MotifApplication* application, MotifCallback cb, void* data);
  ~MotifIconTextButton() override;

  MotifApplication* application = nullptr;
  Pixmap facePixmap = 0;
  Pixmap insensitiveFacePixmap = 0;
  Pixmap iconPixmap = 0;
  char* text = nullptr;
  int iconWidth = 0;
  int iconHeight = 0;
  int textWidth = 0;
  int fontHeight = 0;
  int fontMaxWidth = 0;
  int fontAscent = 0;
  int faceWidth = 0;
  int faceHeight = 0;

 private:
  void compose(const char* iconName);
};

// Paints every pixel (x, y) of a width x height drawable with x + y odd in
// the GC's foreground: the checkerboard of an insensitive face. False when
// the point list cannot be allocated (nothing is drawn then).
bool MotifHalfTone(Display* display, Drawable d, GC gc, int width, int height);
