// Base of the engines that draw one kind of tree node in a list view. The
// trees own one per node type (by node type) and delete them through this
// base. The base knows the parts every row shares: the selection symbol,
// the tree lines with the expander box and folder icon, the marker of
// inactive versions, and the hit areas of a row. Its pictures become
// pixmaps on first use, at the size of that first row, and are freed with
// the engine on the display where they were made.
#pragma once

#include "basetree.h"
#include "drawoptions.h"
#include "zqtypes.h"

class DcgColumnHeaderList;
class MotifDrawingContext;
class Range;
// As Xlib has them, without its macros in every includer.
typedef struct _XDisplay Display;
using DPixmapId = unsigned long;

// A picture made into a pixmap, with the size it came out at.
struct DEnginePicture {
  DPixmapId id = 0;
  int width = 0, height = 0;
};

class DListDrawingEngineBase {
 public:
  DListDrawingEngineBase() = default;
  DListDrawingEngineBase(const DListDrawingEngineBase&) = delete;
  DListDrawingEngineBase& operator=(const DListDrawingEngineBase&) = delete;

  // node is the row's record (DcgBaseNode*).
  virtual void ciDrawCellContents(void* node, Range& cell, DDrawOptions* options, MotifDrawingContext* context,
                                  DcgColumnHeaderList* columns);
  // The row's pixel width; -1 leaves it to the list's fixed cell width.
  virtual int ciGetCellWidth(void* node, Range& cell, DDrawOptions* options, MotifDrawingContext* context);
  virtual void ciChangeDirSymbol(void* node, Range cell, zqBool_t open);
  // Hit areas of a row; all answer TRUE.
  virtual zqBool_t ciGetTreeSymRect(void* node, Range* cell, Range* out, MotifDrawingContext* context, int level);
  virtual zqBool_t ciGetFolderSymRect(void* node, Range* cell, Range* out, MotifDrawingContext* context, int level);
  virtual zqBool_t ciGetSelSymRect(void* node, Range* cell, Range* out);
  virtual zqBool_t ciGetNameRect(void* node, Range* cell, Range* out);
  virtual void ciDrawSelectionSymbol(Range* cell, MotifDrawingContext* context, zqSelState_t state);
  virtual void ciDrawHierSymbol(Range* cell, MotifDrawingContext* context, zqBool_t collapsable, zqBool_t expanded);
  virtual void ciDrawDirectoryLines(Range& cell, MotifDrawingContext* context, DDrawOptions* options);
  // The marker slot at *x: drawn unless skip; *x moves one slot (H) on in
  // any case, so that names line up whether or not it shows.
  virtual void ciDrawActiveSymbol(Range* cell, DDrawOptions* options, MotifDrawingContext* context, int* x,
                                  zqBool_t skip);
  virtual ~DListDrawingEngineBase();

  // Path mode: the file engine shows path (not owned) in its name column.
  void ciDisplayPath(zqBool_t on, char* path) {
    pathMode = on;
    pathText = path;
  }
  int ciGetIndendOffset(Range& cell, MotifDrawingContext* context, unsigned short level);
  void DrawBackground(Range* cell, MotifDrawingContext* context);
  static void FillRect(Range* r, unsigned int pixel, MotifDrawingContext* context);
  // Clips to the rectangle (negative corners moved in); an empty one
  // clips everything away.
  static void ciSetClipRectangle(MotifDrawingContext* context, Range* r);
  static void ciSetClipRectangle(MotifDrawingContext* context);
  // Text colour and font into the GC.
  static void useText(MotifDrawingContext* context, unsigned long pixel);

  // The font's height (ascent + descent); 0 without a font.
  static int fontHeight(MotifDrawingContext* context);
  // Standard colours of a row: background and text, swapped when highlighted.
  static unsigned long backgroundPixel(MotifDrawingContext* context, zqBool_t highlighted);
  static unsigned long textPixel(MotifDrawingContext* context, zqBool_t highlighted);

  // A name as the rows show it: without its leading "/" unless it is "/".
  static const char* shownName(const char* name);

  // Whether the pixmaps were made, for tests.
  bool selectionMade() const { return selectionPixmapsMade; }
  int iconSideMade() const { return madeSide; }

 protected:
  // The node has server attributes that say it is an inactive version.
  static bool isInactiveVersion(const DcgBaseNode* node);
  // Draws text at the row's baseline in the current GC.
  static void drawText(MotifDrawingContext* context, const Range& cell, int x, const char* text);
  void copyPicture(MotifDrawingContext* context, const DEnginePicture& p, int x, int y);

  zqBool_t pathMode = 0;
  char* pathText = nullptr;

 private:
  void makeSelectionPixmaps(MotifDrawingContext* context, int side);
  void makeMarkerPixmaps(MotifDrawingContext* context, int side);
  void makeFolderPixmaps(MotifDrawingContext* context, int side);
  DEnginePicture makePicture(MotifDrawingContext* context, const char* picture, int side, bool highlighted);
  void freePicture(DEnginePicture& p);

  DEnginePicture selectionPixmaps[4];
  bool selectionPixmapsMade = false;
  DEnginePicture markerPixmaps[2];  // normal, highlighted
  bool markerPixmapsMade = false;
  DEnginePicture folderPixmaps[ICON_KINDS][2];
  bool folderPixmapsMade = false;
  Display* display = nullptr;
  int madeSide = 0;
};
